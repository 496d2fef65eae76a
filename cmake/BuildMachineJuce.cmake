# For a cross build: JUCE's package is the build machine's, its CMake files
# and juceaide (which runs at build time only) under the build machine's
# multiarch folder. Included by the toolchain files.
execute_process (COMMAND dpkg-architecture --query DEB_BUILD_MULTIARCH
                 OUTPUT_VARIABLE buildMultiarch
                 OUTPUT_STRIP_TRAILING_WHITESPACE)
set (JUCE_DIR /usr/lib/${buildMultiarch}/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package of the build machine")
