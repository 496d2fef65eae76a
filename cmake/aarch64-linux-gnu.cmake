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

# JUCE's package is the build machine's: its CMake files and juceaide, which
# runs at build time only, are under the build machine's multiarch folder.
execute_process (COMMAND dpkg-architecture --query DEB_BUILD_MULTIARCH
                 OUTPUT_VARIABLE buildMultiarch
                 OUTPUT_STRIP_TRAILING_WHITESPACE)
set (JUCE_DIR /usr/lib/${buildMultiarch}/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package of the build machine")
