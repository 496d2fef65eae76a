#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A display of the framework's whose whole area is its user area, as the
// placement rules see one.
inline juce::Displays::Display makeDisplay (juce::Rectangle<int> area, bool isMain)
{
    juce::Displays::Display display {};
    display.isMain = isMain;
    display.totalArea = area;
    display.userArea = area;
    display.scale = 1.0;
    display.dpi = 96.0;
    return display;
}
