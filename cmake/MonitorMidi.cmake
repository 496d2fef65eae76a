# The system's MIDI inputs: monitor/midi. The device seam, the framework's
# inputs and the set of open inputs everywhere; on Linux the monitor's own
# sequencer client and the step from a sequencer event to MIDI.
set (CUELANTERN_MIDI_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/midi/MidiInputDevices.cpp
    ${PROJECT_SOURCE_DIR}/monitor/midi/MidiInputSet.cpp)

set (CUELANTERN_SEQUENCER_EVENT_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/midi/SequencerEventConverter.cpp)

if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list (APPEND CUELANTERN_MIDI_SOURCES
          ${PROJECT_SOURCE_DIR}/monitor/midi/AlsaMidiInputDevices.cpp
          ${CUELANTERN_SEQUENCER_EVENT_SOURCES})
endif()
