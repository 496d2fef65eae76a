# Cross build for 64-bit Windows on Debian with MinGW-w64 (the posix thread
# model, which std::thread and JUCE's threads need) and Debian's own JUCE
# modules. zlib is Debian's libz-mingw-w64-dev; libpng and libjpeg are built
# from Debian's source packages by scripts/mingw-libraries into the folder
# named by CUELANTERN_MINGW_PREFIX. Everything is linked statically, so that
# the program imports only the system's DLLs. Built programs run on this
# machine under Wine, which is how ctest runs the tests.

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set (CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set (CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The libraries' folder is handed to every compile check as well.
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CUELANTERN_MINGW_PREFIX)

set (CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CUELANTERN_MINGW_PREFIX})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Static archives only: zlib's import library sits beside its archive.
set (CMAKE_FIND_LIBRARY_SUFFIXES .a)

set (CMAKE_EXE_LINKER_FLAGS_INIT -static)

# pkg-config must see the Windows libraries only, never the Linux avahi.
set (ENV{PKG_CONFIG_LIBDIR} ${CUELANTERN_MINGW_PREFIX}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig)
set (ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Each build folder has a Wine prefix of its own for its tests.
set (CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ${CMAKE_BINARY_DIR}/wine)

# JUCE 8 dropped MinGW: this build stays on Debian 12's JUCE 7.0.5.
include (${CMAKE_CURRENT_LIST_DIR}/BuildMachineJuce.cmake)
