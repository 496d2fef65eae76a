# The sockets and the thread that waits on them, over the system's own
# sockets: monitor/io. The MIDI reader waits on the same thread class as the
# network's listeners, so these are part of the core, which runs without a
# network.
set (CUELANTERN_IO_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/io/PollingThread.cpp
    ${PROJECT_SOURCE_DIR}/monitor/io/UdpSocket.cpp)

if (WIN32)
    list (APPEND CUELANTERN_IO_SOURCES
          ${PROJECT_SOURCE_DIR}/monitor/io/PollingThreadWindows.cpp
          ${PROJECT_SOURCE_DIR}/monitor/io/UdpSocketWindows.cpp)
else()
    list (APPEND CUELANTERN_IO_SOURCES
          ${PROJECT_SOURCE_DIR}/monitor/io/PollingThreadPosix.cpp
          ${PROJECT_SOURCE_DIR}/monitor/io/UdpSocketPosix.cpp)
endif()
