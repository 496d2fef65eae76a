#include "Report.h"

#include <iostream>

void Report::line (const juce::String& text)
{
    const auto whole = "Cuelantern: " + text;

    // In one write with its line end, so that lines from two threads don't mix.
    std::cerr << (whole + "\n") << std::flush;

   #if JUCE_WINDOWS
    // The framework's debug output is OutputDebugString on Windows; elsewhere
    // it is standard error again.
    juce::Logger::outputDebugString (whole);
   #endif
}
