# The network carriers: monitor/network. The protocol pieces, which turn
# datagrams into MIDI messages and hold no socket, apart from the listener
# that owns the sockets and the Bonjour announcement.
set (CUELANTERN_NETWORK_PROTOCOL_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/network/AppleMidiSessions.cpp
    ${PROJECT_SOURCE_DIR}/monitor/network/RtpMidiPayload.cpp)

set (CUELANTERN_NETWORK_SOURCES ${CUELANTERN_NETWORK_PROTOCOL_SOURCES})

# The listener's sockets and the announcement through avahi are Linux's own
# so far: elsewhere the program hears its MIDI inputs only.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set (CUELANTERN_NETWORK_SESSIONS ON)
    list (APPEND CUELANTERN_NETWORK_SOURCES
          ${PROJECT_SOURCE_DIR}/monitor/network/AppleMidiListener.cpp
          ${PROJECT_SOURCE_DIR}/monitor/network/BonjourAnnouncement.cpp)
else()
    set (CUELANTERN_NETWORK_SESSIONS OFF)
endif()
