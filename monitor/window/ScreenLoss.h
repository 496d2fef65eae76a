#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Where a window goes when the screens change under it: a window that no
    longer overlaps any screen is put where the remembered placement would put
    it on a start, which for a window off every screen is the default bounds
    on the main screen. A window that still overlaps a screen stays where it is.
*/
class ScreenLoss
{
public:
    /** The bounds to move the window to, or nothing when it is to stay.
        bounds are the window's own, inside its frame, when it has one.
    */
    static std::optional<juce::Rectangle<int>> getNewBounds (juce::Rectangle<int> bounds,
                                                             std::optional<juce::BorderSize<int>> frame,
                                                             juce::Rectangle<int> defaultBounds,
                                                             const juce::Array<juce::Displays::Display>& screens);
};
