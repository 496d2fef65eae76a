#include "WindowPlacement.h"

namespace
{
    // How often, and for how long after placing the window, to look for its frame.
    constexpr int watchIntervalMs = 20;
    constexpr juce::uint32 watchTimeMs = 10000;
}

WindowPlacement::WindowPlacement (juce::Rectangle<int> defaultBoundsToUse)
    : defaultBounds (defaultBoundsToUse)
{
}

juce::Rectangle<int> WindowPlacement::getOpeningBounds (juce::Rectangle<int> remembered) const
{
    // A window with no area would look as though the program never started.
    return remembered.isEmpty() ? getDefaultBoundsOnMainDisplay ({}) : remembered;
}

void WindowPlacement::place (juce::Component& windowToPlace, juce::Rectangle<int> bounds)
{
    window = &windowToPlace;
    wantedBounds = bounds;
    windowToPlace.setBounds (bounds);

    watchUntil = juce::Time::getMillisecondCounter() + watchTimeMs;
    startTimer (watchIntervalMs);
}

//==============================================================================
void WindowPlacement::timerCallback()
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    if (peer == nullptr || juce::Time::getMillisecondCounter() > watchUntil)
    {
        stopTimer();
        return;
    }

    const auto frame = peer->getFrameSizeIfPresent();

    if (! frame)
    {
        // The window manager's news of the frame can be left waiting among
        // events that were read while the window was first painted, with nothing
        // more arriving to wake the event loop: setting the title makes the
        // display send an event back, and with it the waiting ones are handled.
        peer->setTitle (window->getName());
        return;
    }

    if (! canReachTitleBar (wantedBounds, *frame))
    {
        wantedBounds = getDefaultBoundsOnMainDisplay (*frame);
        window->setBounds (wantedBounds);
        return;
    }

    // The window manager may tell of the frame before it moves the window, and
    // may answer a move asked for while it is still taking the window on with
    // one of its own, so this goes on watching until the time is up.
    if (window->getPosition() == wantedBounds.getPosition() + juce::Point<int> (frame->getLeft(), frame->getTop()))
        window->setTopLeftPosition (wantedBounds.getPosition());
}

juce::Rectangle<int> WindowPlacement::getDefaultBoundsOnMainDisplay (juce::BorderSize<int> frame) const
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return frame.subtractedFrom (frame.addedTo (defaultBounds).constrainedWithin (display->userArea));

    return defaultBounds;
}

bool WindowPlacement::canReachTitleBar (juce::Rectangle<int> bounds, juce::BorderSize<int> frame)
{
    // Without a title bar, the window's top edge is what there is to take hold of.
    const juce::Rectangle<int> titleBar (bounds.getX() - frame.getLeft(),
                                         bounds.getY() - frame.getTop(),
                                         bounds.getWidth() + frame.getLeftAndRight(),
                                         juce::jmax (1, frame.getTop()));

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.userArea.intersects (titleBar))
            return true;

    return false;
}
