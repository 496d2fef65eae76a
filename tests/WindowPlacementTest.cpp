#include <gtest/gtest.h>

#include "tests/helpers/Displays.h"
#include "monitor/window/WindowPlacement.h"

namespace
{
    juce::String toString (juce::Rectangle<int> r)
    {
        return r.toString().replace (" ", ",");
    }
}

TEST (WindowPlacement, OpensAtTheRememberedBoundsUnlessAWindowThereCouldNotBeUsed)
{
    const juce::Rectangle<int> defaultBounds { 500, 500, 500, 300 };
    const juce::BorderSize<int> openbox { 20, 1, 1, 1 };    // top, left, bottom, right
    const std::optional<juce::BorderSize<int>> unknown;

    const auto screen = makeDisplay ({ 0, 0, 1280, 1024 }, true);
    const auto small  = makeDisplay ({ 0, 0, 800, 600 }, true);
    const auto right  = makeDisplay ({ 1280, 0, 1920, 1080 }, false);
    const auto mainOnTheRight = makeDisplay ({ 1280, 0, 1920, 1080 }, true);
    const auto secondOnTheLeft = makeDisplay ({ 0, 0, 1280, 1024 }, false);

    struct Case
    {
        const char* what;
        juce::Rectangle<int> remembered;
        std::optional<juce::BorderSize<int>> frame;
        juce::Array<juce::Displays::Display> displays;
        juce::String opened;
    };

    const Case cases[] =
    {
        { "first start",                      { 500, 500, 500, 300 },   unknown, { screen }, "500,500,500,300" },
        { "partly off the left",              { -300, 400, 500, 300 },  openbox, { screen }, "-300,400,500,300" },
        { "partly off the right",             { 1200, 100, 400, 300 },  openbox, { screen }, "1200,100,400,300" },
        { "partly off the bottom",            { 100, 980, 400, 300 },   openbox, { screen }, "100,980,400,300" },
        { "partly off the bottom right",      { 1000, 900, 400, 300 },  openbox, { screen }, "1000,900,400,300" },
        { "title bar one pixel on screen",    { 1, 1, 500, 300 },       openbox, { screen }, "1,1,500,300" },
        { "title bar just above the screen",  { 100, 0, 400, 300 },     openbox, { screen }, "500,500,500,300" },
        { "title bar just left of it",        { -402, 100, 400, 300 },  openbox, { screen }, "500,500,500,300" },
        { "just right of the screen",         { 1281, 100, 400, 300 },  openbox, { screen }, "500,500,500,300" },
        { "just below the screen",            { 100, 1044, 400, 300 },  openbox, { screen }, "500,500,500,300" },
        { "far away",                         { 5000, 5000, 500, 300 }, openbox, { screen }, "500,500,500,300" },
        { "garbage, far away",                { -2000000000, -2000000000, 500, 300 }, openbox, { screen }, "500,500,500,300" },
        { "off screen, frame not yet known",  { 5000, 5000, 500, 300 }, unknown, { screen }, "5000,5000,500,300" },
        { "no width",                         { 100, 100, 0, 300 },     unknown, { screen }, "500,500,500,300" },
        { "negative height",                  { 100, 100, 400, -5 },    unknown, { screen }, "500,500,500,300" },
        { "no area, small main display",      { 100, 100, 0, 0 },       unknown, { small },  "300,300,500,300" },
        { "off a small main display, framed", { 5000, 5000, 500, 300 }, openbox, { small },  "299,299,500,300" },
        { "on the second display",            { 1500, 100, 500, 300 },  openbox, { screen, right }, "1500,100,500,300" },
        { "second display unplugged",         { 1500, 100, 500, 300 },  openbox, { screen }, "500,500,500,300" },
        { "main display listed second",       { 5000, 5000, 500, 300 }, openbox, { secondOnTheLeft, mainOnTheRight }, "1281,500,500,300" },
        { "no display known",                 { 100, 100, 0, 300 },     unknown, {}, "500,500,500,300" },
        { "across both displays",             { 1, 20, 3198, 1000 },    openbox, { screen, right }, "1,20,3198,1000" },
        { "as large as the screen",           { 0, 20, 1280, 1024 },    openbox, { screen }, "0,20,1280,1024" },

        // Sizes no display could show, and positions beyond X11's 16 bits:
        // the size is brought within the displays' area and the window moved
        // into it, then mended as usual once the frame shows the title bar lost.
        { "a million square",                 { 500, 500, 1000000, 1000000 }, unknown, { screen }, "0,0,1280,1024" },
        { "a million square, framed",         { 500, 500, 1000000, 1000000 }, openbox, { screen }, "500,500,500,300" },
        { "40 000 wide",                      { 500, 500, 40000, 300 },  unknown, { screen }, "0,500,1280,300" },
        { "40 000 wide, framed",              { 500, 500, 40000, 300 },  openbox, { screen }, "0,500,1280,300" },
        { "60 000 high",                      { 500, 500, 500, 60000 },  unknown, { screen }, "500,0,500,1024" },
        { "60 000 high, framed",              { 500, 500, 500, 60000 },  openbox, { screen }, "500,500,500,300" },
        { "largest int size",                 { 500, 500, 2147483647, 2147483647 }, unknown, { screen }, "0,0,1280,1024" },
        { "largest int size, framed",         { 500, 500, 2147483647, 2147483647 }, openbox, { screen }, "500,500,500,300" },
        { "65 535 at -32 768",                { -32768, -32768, 65535, 65535 }, unknown, { screen }, "0,0,1280,1024" },
        { "32 767 at 0",                      { 0, 0, 32767, 32767 },   unknown, { screen }, "0,0,1280,1024" },
        { "too wide for both displays",       { 100, 100, 5000, 300 },  unknown, { screen, right }, "0,100,3200,300" },
        { "beyond X11's positions",           { 100000, -100000, 500, 300 }, unknown, { screen }, "32767,-32768,500,300" },
        { "beyond X11's positions, framed",   { 100000, -100000, 500, 300 }, openbox, { screen }, "500,500,500,300" },
        { "every int at its limit, framed",   { -2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647 }, openbox, { screen }, "500,500,500,300" },
        { "every int at its limit, no display", { -2147483647 - 1, 0, 2147483647, 2147483647 }, openbox, {}, "500,500,500,300" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toString (WindowPlacement::getPlacement (c.remembered, c.frame, defaultBounds, c.displays)), c.opened)
            << c.what;
}

TEST (WindowPlacement, WithNothingRememberedOpensAtTheDefaultBoundsWhollyOnTheMainDisplay)
{
    const juce::Rectangle<int> defaultBounds { 500, 500, 500, 300 };
    const juce::BorderSize<int> openbox { 20, 1, 1, 1 };    // top, left, bottom, right
    const juce::BorderSize<int> windows10 { 31, 8, 8, 8 };
    const std::optional<juce::BorderSize<int>> unknown;

    // A 1920 x 1080 screen at 150 % is 1280 x 720 to the program, less a
    // taskbar of 40 at the bottom.
    const auto fullHd       = makeDisplay ({ 0, 0, 1920, 1080 }, true);
    const auto laptop       = makeDisplay ({ 0, 0, 1366, 768 }, true);
    const auto sevenInch    = makeDisplay ({ 0, 0, 800, 480 }, true);
    const auto scaled       = makeDisplay ({ 0, 0, 1280, 680 }, true);
    const auto tiny         = makeDisplay ({ 0, 0, 480, 320 }, true);
    const auto mainOnTheRight  = makeDisplay ({ 1280, 0, 1366, 768 }, true);
    const auto secondOnTheLeft = makeDisplay ({ 0, 0, 1280, 1024 }, false);
    const auto mainAbove    = makeDisplay ({ 0, -768, 1366, 768 }, true);
    const auto secondBelow  = makeDisplay ({ 0, 0, 1920, 1080 }, false);

    struct Case
    {
        const char* what;
        std::optional<juce::BorderSize<int>> frame;
        juce::Array<juce::Displays::Display> displays;
        juce::String opened;
    };

    const Case cases[] =
    {
        { "1920 x 1080",                        unknown, { fullHd },    "500,500,500,300" },
        { "1920 x 1080, framed",                openbox, { fullHd },    "500,500,500,300" },
        { "1366 x 768",                         unknown, { laptop },    "500,468,500,300" },
        { "1366 x 768, framed",                 openbox, { laptop },    "500,467,500,300" },
        { "800 x 480",                          unknown, { sevenInch }, "300,180,500,300" },
        { "800 x 480, framed",                  openbox, { sevenInch }, "299,179,500,300" },
        { "1080 rows at 150 %, framed",         windows10, { scaled },  "500,372,500,300" },
        { "narrower than the window",           unknown, { tiny },      "0,20,480,300" },
        { "narrower than the window, framed",   openbox, { tiny },      "1,20,478,299" },
        { "main display listed second",         openbox, { secondOnTheLeft, mainOnTheRight }, "1281,467,500,300" },
        { "main display above the second",      openbox, { mainAbove, secondBelow }, "500,-301,500,300" },
        { "no display known",                   openbox, {},            "500,500,500,300" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (toString (WindowPlacement::getPlacement (std::nullopt, c.frame, defaultBounds, c.displays)), c.opened)
            << c.what;

        // A remembered placement that can't be used opens the same way.
        if (c.frame)
        {
            EXPECT_EQ (toString (WindowPlacement::getPlacement (juce::Rectangle<int> { 9000, 9000, 100, 100 },
                                                                c.frame, defaultBounds, c.displays)), c.opened)
                << c.what << ", remembered far away";
        }
    }
}

TEST (WindowPlacement, TellsATimeHasPassedAcrossTheMillisecondCounterWrappingRound)
{
    constexpr juce::uint32 last = 0xffffffff;

    struct Case { juce::uint32 since, now, interval; bool elapsed; };
    const Case cases[] = {
        { 1000,        1499,   500,   false },
        { 1000,        1500,   500,   true },
        { last - 100,  last,   500,   false },   // 49.7 days up, just before the wrap
        { last - 100,  200,    500,   false },   // just after it
        { last - 100,  399,    500,   true },
        { last - 9999, 5000,   10000, true },
        { last - 4999, 4999,   10000, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WindowPlacement::hasElapsed (c.since, c.now, c.interval), c.elapsed)
            << c.since << " to " << c.now << " against " << c.interval;
}
