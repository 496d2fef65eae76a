# Cross build for 64-bit ARM Linux (Raspberry Pi OS and other arm64 Debian
# systems) on an amd64 Debian with multiarch: g++-aarch64-linux-gnu and the
# libraries' arm64 -dev packages, which live beside the native ones under
# /usr/lib/aarch64-linux-gnu. Built programs run on this machine through
# qemu-user, which is how ctest runs the tests.

set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)
set (CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set (CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set (CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 loader and libraries are installed in this machine's own root.
set (CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /)

# pkg-config must see the arm64 libraries only.
set (ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

include (${CMAKE_CURRENT_LIST_DIR}/BuildMachineJuce.cmake)
