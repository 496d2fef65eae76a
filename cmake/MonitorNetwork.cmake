# The network carriers: monitor/network. The protocol pieces, which turn
# datagrams into MIDI messages and hold no socket, apart from the listener
# that owns the sockets and the Bonjour announcement.
set (CUELANTERN_NETWORK_PROTOCOL_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/network/AppleMidiSessions.cpp
    ${PROJECT_SOURCE_DIR}/monitor/network/ByteReader.cpp
    ${PROJECT_SOURCE_DIR}/monitor/network/GrandMaMscDatagram.cpp
    ${PROJECT_SOURCE_DIR}/monitor/network/IpMidiStreams.cpp
    ${PROJECT_SOURCE_DIR}/monitor/network/RtpMidiPayload.cpp)

set (CUELANTERN_NETWORK_SOURCES
    ${CUELANTERN_NETWORK_PROTOCOL_SOURCES}
    ${PROJECT_SOURCE_DIR}/monitor/network/AppleMidiListener.cpp
    ${PROJECT_SOURCE_DIR}/monitor/network/BonjourAnnouncement.cpp)

# The socket side of the carriers of raw MIDI over UDP is Linux's own.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list (APPEND CUELANTERN_NETWORK_SOURCES
          ${PROJECT_SOURCE_DIR}/monitor/network/UdpCarrierListenerLinux.cpp)
endif()
