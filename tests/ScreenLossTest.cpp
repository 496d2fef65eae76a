/*
 * Checks when ScreenLoss::getNewBounds moves a window after the screens have changed, and where
 * to. Each row gives the window's bounds, its frame if known and the screens that are left, and
 * expects either new bounds or none, which means the window stays.
 */
#include <gtest/gtest.h>

#include "tests/helpers/Displays.h"
#include "monitor/window/ScreenLoss.h"

TEST (ScreenLoss, MovesOnlyAWindowThatNoScreenShowsAnyMore)
{
    // Where a lost window goes, before it is fitted to the main screen.
    const juce::Rectangle<int> defaultBounds { 500, 500, 500, 300 };
    const juce::BorderSize<int> openbox { 20, 1, 1, 1 };    // top, left, bottom, right
    const std::optional<juce::BorderSize<int>> unknown;

    const auto left  = makeDisplay ({ 0, 0, 1280, 1024 }, true);
    const auto small = makeDisplay ({ 0, 0, 800, 480 }, true);
    const auto mainOnTheRight = makeDisplay ({ 1280, 0, 1920, 1080 }, true);
    const auto secondOnTheLeft = makeDisplay ({ 0, 0, 1280, 1024 }, false);

    struct Case
    {
        const char* what;
        juce::Rectangle<int> bounds;
        std::optional<juce::BorderSize<int>> frame;
        juce::Array<juce::Displays::Display> screens;
        std::optional<juce::Rectangle<int>> moved;
    };

    // Bounds leave out the frame. At x 1281 the frame's left edge is at 1280, just past a screen
    // whose last column is 1279. A moved window must fit with its frame: on the right-hand screen
    // x becomes 1280 + 1 = 1281, and on the small one x is 800 - 500 - 1 = 299 and y is 480 - 300
    // - 1 = 179. With no screen there is nowhere to move it.
    const Case cases[] =
    {
        { "on the screen that stays",          { 100, 100, 500, 300 },  openbox, { left },  {} },
        { "on both, one goes",                 { 1000, 100, 500, 300 }, openbox, { left },  {} },
        { "on the one that went",              { 1500, 100, 500, 300 }, openbox, { left },  defaultBounds },
        { "only its frame's edge still shows", { 1279, 100, 500, 300 }, openbox, { left },  {} },
        { "its frame's edge just past it",     { 1281, 100, 500, 300 }, openbox, { left },  defaultBounds },
        { "no window manager, so no frame",    { 1281, 100, 500, 300 }, unknown, { left },  defaultBounds },
        { "no frame, its edge on the screen",  { 1279, 100, 500, 300 }, unknown, { left },  {} },
        { "title bar above, body still on it", { 100, -200, 500, 300 }, openbox, { left },  {} },
        { "the main screen went",              { 100, 100, 500, 300 },  openbox, { mainOnTheRight }, juce::Rectangle<int> { 1281, 500, 500, 300 } },
        { "onto a small main screen",          { 1500, 100, 500, 300 }, openbox, { small }, juce::Rectangle<int> { 299, 179, 500, 300 } },
        { "main screen listed second",         { 5000, 100, 500, 300 }, openbox, { secondOnTheLeft, mainOnTheRight }, juce::Rectangle<int> { 1281, 500, 500, 300 } },
        { "both screens still there",          { 1500, 100, 500, 300 }, openbox, { secondOnTheLeft, mainOnTheRight }, {} },
        { "no screen at all",                  { 1500, 100, 500, 300 }, openbox, {},        {} },
    };

    for (const auto& c : cases)
    {
        const auto moved = ScreenLoss::getNewBounds (c.bounds, c.frame, defaultBounds, c.screens);
        // Both sides become text, so a failure prints the rectangles, and "stays" can't equal any
        // of them.
        EXPECT_EQ (moved ? moved->toString() : "stays", c.moved ? c.moved->toString() : "stays") << c.what;
    }
}
