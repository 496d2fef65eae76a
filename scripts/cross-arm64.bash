# What scripts/build --arch arm64 adds to a build: the cross compiler, the
# arm64 -dev packages beside the native ones (Debian multiarch), qemu-user to
# run what is built, and the toolchain file. Sourced by scripts/build.
#
# The benchmarks are left out: under emulation they would time qemu.

# shellcheck disable=SC2034  # both are read by scripts/build

cross_packages=(g++-aarch64-linux-gnu qemu-user-static libstdc++6:arm64
    libasound2-dev:arm64 libfreetype-dev:arm64 libfontconfig-dev:arm64 libpng-dev:arm64
    libjpeg-dev:arm64 zlib1g-dev:arm64 libx11-dev:arm64 libxext-dev:arm64 libxinerama-dev:arm64
    libxrandr-dev:arm64 libxcursor-dev:arm64 libxrender-dev:arm64 libxss-dev:arm64 libxfixes-dev:arm64
    libavahi-client-dev:arm64
    libgtest-dev:arm64)

cross_cmake_args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DCUELANTERN_BENCHMARKS=OFF)

cross_prepare() { :; }
