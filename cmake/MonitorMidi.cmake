# The system's MIDI inputs: monitor/midi. The set of open inputs and the
# byte-stream assembler that every carrier of raw MIDI bytes shares,
# everywhere; each platform's own inputs behind the device seam: on Linux the
# monitor's own sequencer client and the step from a sequencer event to MIDI,
# on Windows the framework's WinMM inputs.
set (CUELANTERN_MIDI_STREAM_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/midi/MidiStreamAssembler.cpp)

set (CUELANTERN_MIDI_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/midi/MidiInputSet.cpp
    ${CUELANTERN_MIDI_STREAM_SOURCES})

set (CUELANTERN_SEQUENCER_EVENT_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/midi/SequencerEventConverter.cpp)

if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list (APPEND CUELANTERN_MIDI_SOURCES
          ${PROJECT_SOURCE_DIR}/monitor/midi/MidiInputDevicesLinux.cpp
          ${PROJECT_SOURCE_DIR}/monitor/midi/AlsaMidiInputDevices.cpp
          ${CUELANTERN_SEQUENCER_EVENT_SOURCES})
elseif (WIN32)
    list (APPEND CUELANTERN_MIDI_SOURCES ${PROJECT_SOURCE_DIR}/monitor/midi/MidiInputDevicesWindows.cpp)
endif()
