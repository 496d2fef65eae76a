#include "ScreenLoss.h"
#include "WindowPlacement.h"

std::optional<juce::Rectangle<int>> ScreenLoss::getNewBounds (juce::Rectangle<int> bounds,
                                                              std::optional<juce::BorderSize<int>> frame,
                                                              juce::Rectangle<int> defaultBounds,
                                                              const juce::Array<juce::Displays::Display>& screens)
{
    // With no screen at all there is nowhere better to go.
    if (screens.isEmpty())
        return {};

    // A window that has been shown for a while and has no frame has no window
    // manager to frame it.
    const auto border = frame.value_or (juce::BorderSize<int>());
    const auto framed = border.addedTo (bounds);

    for (const auto& screen : screens)
        if (framed.intersects (screen.totalArea))
            return {};

    return WindowPlacement::getPlacement (bounds, border, defaultBounds, screens);
}
