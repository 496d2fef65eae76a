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
    ${PROJECT_SOURCE_DIR}/monitor/network/BonjourAnnouncement.cpp
    ${PROJECT_SOURCE_DIR}/monitor/network/Report.cpp
    ${PROJECT_SOURCE_DIR}/monitor/network/UdpCarrierListener.cpp)

# The interfaces that can take multicast, and word of their changes: the
# kernel's netlink on Linux, the IP helper on Windows.
if (WIN32)
    list (APPEND CUELANTERN_NETWORK_SOURCES ${PROJECT_SOURCE_DIR}/monitor/network/InterfaceWatchWindows.cpp)
else()
    list (APPEND CUELANTERN_NETWORK_SOURCES ${PROJECT_SOURCE_DIR}/monitor/network/InterfaceWatchLinux.cpp)
endif()

# Bonjour through the system's own: avahi's daemon on Linux, DnsServiceRegister on Windows.
if (WIN32)
    list (APPEND CUELANTERN_NETWORK_SOURCES ${PROJECT_SOURCE_DIR}/monitor/network/BonjourAnnouncementWindows.cpp)
else()
    list (APPEND CUELANTERN_NETWORK_SOURCES ${PROJECT_SOURCE_DIR}/monitor/network/BonjourAnnouncementLinux.cpp)
endif()
