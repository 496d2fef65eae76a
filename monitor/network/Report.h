#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Where the network's pieces tell of what they could not do (a port taken by
    another program, a thread that did not start): one line each, which starts
    "Cuelantern: ", on standard error.

    On Windows the line goes to the debugger's output as well, which a viewer
    of it shows: a program started from the Start Menu has no standard error
    that anyone sees.
*/
class Report
{
public:
    /** Writes one line: the program's name, then the text. Safe from any thread. */
    static void line (const juce::String& text);

private:
    Report() = delete;
};
