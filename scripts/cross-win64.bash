# What scripts/build --arch win64 adds to a build: MinGW-w64 with the posix
# thread model, its zlib, the static libpng and libjpeg that
# scripts/mingw-libraries builds from Debian's sources (it needs dpkg-dev to
# unpack them), Wine to run what is built, NSIS for the installer, and the
# toolchain file. Sourced by scripts/build.
#
# The benchmarks are left out: under Wine they would time Wine.

# shellcheck disable=SC2034  # both are read by scripts/build
cross_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
    wine64 nsis)

# The libraries' folder, once they are built. $root is scripts/build's.
# shellcheck disable=SC2154
cross_prepare()
{
    local prefix
    prefix=$("$root/scripts/mingw-libraries")
    cross_cmake_args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake" -DCUELANTERN_MINGW_PREFIX="$prefix"
        -DCUELANTERN_BENCHMARKS=OFF)
}
