# The Debian packages that a native build needs, the same on Debian 12 and 13.
# Sourced by scripts/build, and by tests/debian13/run for the root it builds in.

# shellcheck disable=SC2034  # read by the scripts that source this
build_packages=(cmake make g++ pkg-config juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxss-dev libxfixes-dev libavahi-client-dev
    fonts-dejavu-core fontconfig-config googletest libgtest-dev libbenchmark-dev ccache)
