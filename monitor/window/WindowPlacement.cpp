// On Linux, the framework's X connection: to map a window that was lost (see
// isShownAfterMappingAgain).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowPlacement.h"
#include "X11EventCatchUp.h"

namespace
{
    // How often, and for how long after placing the window, to look for its frame.
    constexpr int watchIntervalMs = 20;
    constexpr juce::uint32 watchTimeMs = 10000;

    // How long a window that should show may stay unmapped before it is
    // mapped again: a window manager takes a window on well within it.
    constexpr juce::uint32 mapCheckIntervalMs = 500;

    const juce::Array<juce::Displays::Display>& getDisplays()
    {
        return juce::Desktop::getInstance().getDisplays().displays;
    }

}

WindowPlacement::WindowPlacement (juce::Rectangle<int> defaultBoundsToUse)
    : defaultBounds (defaultBoundsToUse)
{
}

juce::Rectangle<int> WindowPlacement::getOpeningBounds (std::optional<juce::Rectangle<int>> remembered) const
{
    return getPlacement (remembered, {}, defaultBounds, getDisplays());
}

juce::Rectangle<int> WindowPlacement::getPlacement (std::optional<juce::Rectangle<int>> remembered,
                                                    std::optional<juce::BorderSize<int>> frame,
                                                    juce::Rectangle<int> defaultBounds,
                                                    const juce::Array<juce::Displays::Display>& displays)
{
    if (remembered)
    {
        const auto fitted = fitWithinReach (*remembered, displays);

        // A window with no area would look as though the program never started;
        // one whose title bar is off every display can't be moved back by hand.
        if (! fitted.isEmpty() && (! frame || canReachTitleBar (fitted, *frame, displays)))
            return fitted;
    }

    return getDefaultPlacement (frame, defaultBounds, displays);
}

juce::Rectangle<int> WindowPlacement::getDefaultPlacement (std::optional<juce::BorderSize<int>> frame,
                                                           juce::Rectangle<int> defaultBounds,
                                                           const juce::Array<juce::Displays::Display>& displays)
{
    // Until the frame is known it is taken as none; the window is placed
    // again once it is.
    const auto border = frame.value_or (juce::BorderSize<int>());

    for (const auto& display : displays)
        if (display.isMain)
            return border.subtractedFrom (border.addedTo (defaultBounds).constrainedWithin (display.userArea));

    return defaultBounds;
}

void WindowPlacement::place (juce::Component& windowToPlace, std::optional<juce::Rectangle<int>> bounds)
{
    window = &windowToPlace;
    // A window placed by default and placed again where it was put, as when
    // it is shown or made anew, is still placed by default.
    placingByDefault = ! bounds.has_value() || (placingByDefault && *bounds == wantedBounds);
    wantedBounds = bounds.value_or (getDefaultPlacement ({}, defaultBounds, getDisplays()));
    windowToPlace.setBounds (wantedBounds);

    placedAt = lastMapCheck = juce::Time::getMillisecondCounter();
    seenShown = false;
    startTimer (watchIntervalMs);
}

//==============================================================================
void WindowPlacement::timerCallback()
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const auto now = juce::Time::getMillisecondCounter();

    // A window that ought to show and never has is watched beyond the time:
    // a window manager that starts later still has to be handed it.
    if (peer == nullptr || (hasElapsed (placedAt, now, watchTimeMs) && (seenShown || ! window->isVisible())))
    {
        stopTimer();
        return;
    }

    if (! seenShown && hasElapsed (lastMapCheck, now, mapCheckIntervalMs))
    {
        lastMapCheck = now;
        seenShown = isShownAfterMappingAgain (*peer);
    }

    const auto frame = peer->getFrameSizeIfPresent();

    // The window manager's news of the frame may be among the events that
    // asking for it read in.
    if (! frame)
    {
        X11EventCatchUp::handleEventsLeftWaiting();
        return;
    }

    // The default placement is made again with the frame, which has to be
    // on the display too.
    const auto placement = getPlacement (placingByDefault ? std::nullopt : std::optional (wantedBounds),
                                         *frame, defaultBounds, getDisplays());

    if (placement != wantedBounds)
    {
        wantedBounds = placement;
        window->setBounds (wantedBounds);
        return;
    }

    // The window manager may tell of the frame before it moves the window, and
    // may answer a move asked for while it is still taking the window on with
    // one of its own, so this goes on watching until the time is up.
    if (window->getPosition() == wantedBounds.getPosition() + juce::Point<int> (frame->getLeft(), frame->getTop()))
        window->setTopLeftPosition (wantedBounds.getPosition());
}

juce::Rectangle<int> WindowPlacement::fitWithinReach (juce::Rectangle<int> remembered,
                                                      const juce::Array<juce::Displays::Display>& displays)
{
    // X11 keeps a window's position in 16 bits and its size in 16 unsigned
    // ones; beyond that the window lands elsewhere or is never shown, and a
    // window far larger than the screen takes the memory of its every pixel.
    constexpr int lowestPosition = -32768, highestPosition = 32767;
    const auto bounds = remembered.withPosition (juce::jlimit (lowestPosition, highestPosition, remembered.getX()),
                                                 juce::jlimit (lowestPosition, highestPosition, remembered.getY()));

    juce::Rectangle<int> area;

    for (const auto& display : displays)
        area = area.getUnion (display.userArea);

    if (area.isEmpty() || (bounds.getWidth() <= area.getWidth() && bounds.getHeight() <= area.getHeight()))
        return bounds;

    return bounds.constrainedWithin (area);
}

bool WindowPlacement::isShownAfterMappingAgain (juce::ComponentPeer& peer)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = X11EventCatchUp::getDisplay();

    if (display == nullptr || ! window->isVisible())
        return false;

    const auto windowId = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    auto* x11 = juce::X11Symbols::getInstance();
    XWindowAttributes attributes {};

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;

        if (x11->xGetWindowAttributes (display, windowId, &attributes) == 0)
            return false;
    }

    // Once mapped, or minimised by the window manager or the user, what
    // becomes of the window is theirs to say: it is left alone from then on.
    const auto shown = attributes.map_state != IsUnmapped || peer.isMinimised();
    if (! shown)
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        x11->xMapWindow (display, windowId);
    }

    if (! shown)
        X11EventCatchUp::sendBufferedRequests();

    // The question asked of the display above read its events in while
    // waiting for the answer.
    X11EventCatchUp::handleEventsLeftWaiting();
    return shown;
   #else
    juce::ignoreUnused (peer);
    return true;
   #endif
}

bool WindowPlacement::hasElapsed (juce::uint32 since, juce::uint32 now, juce::uint32 interval) noexcept
{
    // The millisecond counter wraps round after 49.7 days, which a display
    // left running reaches: the difference stays right across the wrap.
    return now - since >= interval;
}

bool WindowPlacement::canReachTitleBar (juce::Rectangle<int> bounds, juce::BorderSize<int> frame,
                                        const juce::Array<juce::Displays::Display>& displays)
{
    // Without a title bar, the window's top edge is what there is to take hold
    // of. In 64 bits, as a remembered size may be as large as an int goes.
    const juce::Rectangle<juce::int64> titleBar ((juce::int64) bounds.getX() - frame.getLeft(),
                                                 (juce::int64) bounds.getY() - frame.getTop(),
                                                 (juce::int64) bounds.getWidth() + frame.getLeftAndRight(),
                                                 juce::jmax (1, frame.getTop()));

    for (const auto& display : displays)
        if (titleBar.intersects (juce::Rectangle<juce::int64> (display.userArea.getX(), display.userArea.getY(),
                                                               display.userArea.getWidth(), display.userArea.getHeight())))
            return true;

    return false;
}
