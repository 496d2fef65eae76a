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

    const auto framed = frame.value_or (juce::BorderSize<int>()).addedTo (bounds);

    for (const auto& screen : screens)
        if (framed.intersects (screen.totalArea))
            return {};

    return WindowPlacement::getPlacement (bounds, frame, defaultBounds, screens);
}
