#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Puts a window with a native title bar exactly at its remembered bounds, or,
    when a window there couldn't be used or nothing is remembered, at the
    default bounds on the main display, moved (and only if need be made
    smaller) so that it is wholly on that display.
    Remembered bounds come from a file that may have been edited, damaged or
    copied from another machine: a size larger than the displays' area is
    brought within it, and a position within the range that X11 can express.

    The bounds are those that the framework reports for the window: the area
    inside the title bar and frame.

    A new window is placed before the window manager has framed it, when the
    framework can't yet allow for the frame: the window manager then puts the
    frame's corner where the window's own corner was asked to go, and the window
    lands lower and further right by the title bar and border. So for a few
    seconds after placing it, this watches for the frame and, whenever the
    window turns up that far off, moves it back to where it was asked to be.

    A window shown while the window manager is still starting can be lost by
    it and never be mapped. So until the window has been seen mapped, or
    minimised, this shows it again every half second that it is not.
*/
class WindowPlacement  : private juce::Timer
{
public:
    explicit WindowPlacement (juce::Rectangle<int> defaultBounds);

    /** Where a window goes that has nothing remembered, before any display is looked at. */
    juce::Rectangle<int> getDefaultBounds() const noexcept     { return defaultBounds; }

    /** The bounds to open at: the remembered ones, unless they have no area;
        with nothing remembered, the default placement.
    */
    juce::Rectangle<int> getOpeningBounds (std::optional<juce::Rectangle<int>> remembered) const;

    /** Where a window with these remembered bounds goes: there, unless a
        window there couldn't be used, as it has no area or, once its frame is
        known, its title bar is outside every display's user area; then, as
        when nothing is remembered, to the default placement. A window wider
        or taller than the displays' area is first made to fit it, and moved
        into it.
    */
    static juce::Rectangle<int> getPlacement (std::optional<juce::Rectangle<int>> remembered,
                                              std::optional<juce::BorderSize<int>> frame,
                                              juce::Rectangle<int> defaultBounds,
                                              const juce::Array<juce::Displays::Display>& displays);

    /** The default bounds, frame included, moved onto the main display's
        user area, and made smaller only where they are larger than it: so
        exactly the default bounds wherever they fit.
    */
    static juce::Rectangle<int> getDefaultPlacement (std::optional<juce::BorderSize<int>> frame,
                                                     juce::Rectangle<int> defaultBounds,
                                                     const juce::Array<juce::Displays::Display>& displays);

    /** True once interval milliseconds of the millisecond counter have passed since since. */
    static bool hasElapsed (juce::uint32 since, juce::uint32 now, juce::uint32 interval) noexcept;

    /** Gives the window these bounds, or with none the default placement,
        and makes sure of them once its frame is known.
    */
    void place (juce::Component& window, std::optional<juce::Rectangle<int>> bounds);

private:
    //==============================================================================
    void timerCallback() override;
    bool isShownAfterMappingAgain (juce::ComponentPeer& peer);

    static juce::Rectangle<int> fitWithinReach (juce::Rectangle<int> remembered,
                                                const juce::Array<juce::Displays::Display>& displays);

    static bool canReachTitleBar (juce::Rectangle<int> bounds, juce::BorderSize<int> frame,
                                  const juce::Array<juce::Displays::Display>& displays);

    const juce::Rectangle<int> defaultBounds;
    juce::Rectangle<int> wantedBounds;
    bool placingByDefault = false;
    juce::Component::SafePointer<juce::Component> window;
    juce::uint32 placedAt = 0;
    juce::uint32 lastMapCheck = 0;
    bool seenShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowPlacement)
};
