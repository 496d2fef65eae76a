# The fake MIDI inputs that the tests, the harnesses and the benchmarks give
# the monitor, compiled once for all of them.
add_library (CuelanternFakeDevices STATIC ${PROJECT_SOURCE_DIR}/tests/helpers/FakeMidiInputDevices.cpp)
cuelantern_own_sources (${PROJECT_SOURCE_DIR}/tests/helpers/FakeMidiInputDevices.cpp)
target_link_libraries (CuelanternFakeDevices PUBLIC CuelanternCore)
