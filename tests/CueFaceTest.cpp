#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "CuelanternBinaryData.h"
#include "tests/helpers/ShowControlMessages.h"
#include "monitor/face/CueFace.h"
#include "monitor/face/FaceFont.h"

namespace
{
    const juce::Colour background = CueFace::backgroundColour;
    const juce::Colour green      = CueFace::flashColour;
    const juce::Colour unpainted  { 0xffff00ff };

    constexpr int go = 0x01, stop = 0x02, lighting = 0x01;

    juce::MidiMessage goMessage (juce::StringArray texts)   { return makeShowControlMessage (1, lighting, go, texts); }

    juce::String hex (juce::Colour c)   { return juce::String::toHexString ((int) c.getARGB()); }

    const juce::Image& getLogo()
    {
        static const auto logo = juce::ImageCache::getFromMemory (CuelanternBinaryData::logo_png,
                                                                  CuelanternBinaryData::logo_pngSize);
        return logo;
    }

    /** Reads pixels of an image without locking it again for each one. */
    struct Pixels
    {
        explicit Pixels (const juce::Image& imageToRead)
            : image (imageToRead), data (image, juce::Image::BitmapData::readOnly) {}

        juce::Colour operator() (int x, int y) const    { return data.getPixelColour (x, y); }

        juce::Image image;
        juce::Image::BitmapData data;
    };

    /** The smallest rectangle holding every pixel of the area that passes the test. */
    template <typename Predicate>
    juce::Rectangle<int> findPixels (const juce::Image& image, juce::Rectangle<int> area, Predicate&& test)
    {
        area = area.getIntersection (image.getBounds());
        int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                if (test (x, y))
                {
                    left = juce::jmin (left, x);   right  = juce::jmax (right, x + 1);
                    top  = juce::jmin (top, y);    bottom = juce::jmax (bottom, y + 1);
                }
            }
        }

        return juce::Rectangle<int>::leftTopRightBottom (left, top, juce::jmax (left, right), juce::jmax (top, bottom));
    }

    juce::Rectangle<int> findNonBackground (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground = background)
    {
        const Pixels pixels (image);
        return findPixels (image, area, [&] (int x, int y) { return pixels (x, y) != ground; });
    }

    juce::Rectangle<int> findColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        const Pixels pixels (image);
        return findPixels (image, area, [&] (int x, int y) { return pixels (x, y) == colour; });
    }

    juce::Rectangle<int> findDifferences (const juce::Image& a, const juce::Image& b)
    {
        const Pixels pixelsOfA (a), pixelsOfB (b);
        const auto lineBytes = (size_t) (a.getWidth() * pixelsOfA.data.pixelStride);
        juce::Rectangle<int> lines;

        // Most lines are alike: compare them whole, and look closer only where they differ.
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (pixelsOfA.data.getLinePointer (y), pixelsOfB.data.getLinePointer (y), lineBytes) != 0)
                lines = lines.isEmpty() ? juce::Rectangle<int> (0, y, a.getWidth(), 1) : lines.getUnion ({ 0, y, a.getWidth(), 1 });

        return findPixels (a, lines, [&] (int x, int y) { return pixelsOfA (x, y) != pixelsOfB (x, y); });
    }

    /** Where a line of text drawn in a rectangle puts ink: the outline of its glyphs. */
    juce::Rectangle<float> getInk (const juce::String& text, float fontHeight, juce::Rectangle<int> area, juce::Justification justification)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (getFaceFont (fontHeight), text, 0.0f, 0.0f);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) area.getX(), (float) area.getY(),
                              (float) area.getWidth(), (float) area.getHeight(), justification);
        juce::Path path;
        glyphs.createPath (path);
        return path.getBounds();
    }

    /** True when the drawn pixels cover the ink, give or take the smoothed edges. */
    testing::AssertionResult coversInk (juce::Rectangle<int> drawn, juce::Rectangle<float> ink)
    {
        const auto tolerance = 2.0f;

        if (std::abs ((float) drawn.getX() - ink.getX()) <= tolerance
             && std::abs ((float) drawn.getY() - ink.getY()) <= tolerance
             && std::abs ((float) drawn.getRight() - ink.getRight()) <= tolerance
             && std::abs ((float) drawn.getBottom() - ink.getBottom()) <= tolerance)
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << "drawn " << drawn.toString() << ", ink at " << ink.toString();
    }

    /** The pixels that a line of text in a font height may touch in a rectangle. */
    juce::Rectangle<int> getLine (juce::Rectangle<int> area, float fontHeight)
    {
        return area.toFloat().withSizeKeepingCentre ((float) area.getWidth(), fontHeight)
                   .getSmallestIntegerContainer().expanded (0, 1);
    }

    /** Where the logo's 300 x 97 image lands: scaled to fit its box, centred. */
    juce::Rectangle<int> getLogoArea (juce::Rectangle<int> logoBox)
    {
        return juce::RectanglePlacement (juce::RectanglePlacement::centred)
                   .appliedTo (getLogo().getBounds().toFloat(), logoBox.toFloat())
                   .getSmallestIntegerContainer();
    }

    // The face's texts over its backdrop painted as plain layers, one over
    // the other with nothing skipped or merged: the background, the logo
    // centred in its box, the flash over all. The face's own paint, which
    // fills most of the window once with the colour that the layers blend
    // to, must match it exactly.
    void paintPlainLayers (juce::Graphics& g, int width, int height, const ShowControlMessage* message, int countdown)
    {
        const auto layout = CueFace::getLayout (width, height);

        g.fillAll (background);
        g.setColour (juce::Colours::black);
        g.drawImageWithin (getLogo(), layout.logoBox.getX(), layout.logoBox.getY(),
                           layout.logoBox.getWidth(), layout.logoBox.getHeight(),
                           juce::RectanglePlacement::centred, false);

        if (countdown > CueFace::fullFlashAbove)
            g.fillAll (green);

        if (countdown >= 1 && countdown <= CueFace::fullFlashAbove)
            g.fillAll (green.withAlpha (CueFace::getFlashAlpha (countdown)));

        CueFace::paintTexts (g, layout, message, countdown);
    }

    //==============================================================================
    struct CueFaces  : public testing::Test
    {
        /** Shows a message under the flash at a countdown. */
        void show (const juce::MidiMessage& message, int countdown = 0)
        {
            ASSERT_TRUE (ShowControlMessage::isShowControlMessage (message));
            lastMessage.parse (message);
            received = true;
            flashCountdown = countdown;
        }

        enum class Painter { face, plainLayers };

        /** Paints the face into an image that starts out in a colour the face never uses. */
        juce::Image paint (int width, int height, juce::Image::PixelFormat format = juce::Image::ARGB,
                           Painter painter = Painter::face)
        {
            juce::Image image (format, width, height, false);
            juce::Graphics g (image);
            g.fillAll (unpainted);
            const auto* message = received ? &lastMessage : nullptr;

            if (painter == Painter::face)
                CueFace::paint (g, width, height, message, flashCountdown, logo);
            else
                paintPlainLayers (g, width, height, message, flashCountdown);

            return image;
        }

        const juce::Image logo = CueFace::loadLogo();
        ShowControlMessage lastMessage;
        bool received = false;
        int flashCountdown = 0;
    };

    struct Size
    {
        int width, height;
    };

    const Size facesTried[] = { { 600, 400 }, { 500, 300 } };
}

//==============================================================================
TEST (CueFaceHelpers, FlashAlphaByteForEachCountdown)
{
    // The fade runs from opaque at 20 down to almost clear at 1; the byte is
    // the fraction times 255.996, truncated.
    const std::pair<int, int> table[] = { { -5, 0 }, { 0, 0 }, { 1, 12 }, { 2, 25 }, { 5, 63 }, { 7, 89 }, { 10, 127 },
                                          { 14, 179 }, { 19, 243 }, { 20, 255 }, { 21, 255 }, { 24, 255 }, { 25, 255 } };

    for (auto [countdown, alpha] : table)
        EXPECT_EQ ((int) CueFace::getFlashAlpha (countdown), alpha) << "countdown " << countdown;
}

TEST (CueFaceHelpers, TextColourForEachCountdown)
{
    const std::pair<int, int> table[] = { { -1, 255 }, { 0, 255 }, { 1, 223 }, { 2, 198 }, { 7, 127 }, { 10, 105 },
                                          { 19, 68 }, { 20, 66 }, { 21, 63 }, { 24, 57 } };

    for (auto [countdown, level] : table)
    {
        const auto expected = juce::Colour ((juce::uint8) level, (juce::uint8) level, (juce::uint8) level, (juce::uint8) 0xff);
        EXPECT_EQ (hex (CueFace::getTextColour (countdown)), hex (expected)) << "countdown " << countdown;
    }
}

TEST (CueFaceHelpers, LayoutForEachSize)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> logoBox, row1, row2;
        float waiting, id, command, cue;
    };

    const Case table[] = {
        { 600, 400, { 464, 370, 136, 26 }, { 10, 10, 580, 40 }, { 10, 50, 580, 40 }, 40.0f, 36.0f, 48.0f, 200.0f },
        { 500, 300, { 386, 276, 114, 20 }, { 10, 10, 480, 30 }, { 10, 40, 480, 30 }, 30.0f, 27.0f, 36.0f, 150.0f },
        // 1001 * 0.7725 = 773.27 and 1001 * 0.2275 = 227.73; 777 * 0.0655 = 50.89; 77.7 truncates to 77
        { 1001, 777, { 773, 722, 228, 51 }, { 10, 10, 981, 77 }, { 10, 87, 981, 77 }, 77.7f, 69.93f, 93.24f, 388.5f },
        // 20 * 0.7725 = 15.45 and 20 * 0.2275 = 4.55; the rows have no width left
        { 20, 10, { 15, 5, 5, 1 }, { 10, 10, 0, 1 }, { 10, 11, 0, 1 }, 1.0f, 0.9f, 1.2f, 5.0f },
        // Below 10 pixels wide the row width goes negative and is passed on as it is
        { 1, 1, { 1, -3, 0, 0 }, { 10, 10, -10, 0 }, { 10, 10, -10, 0 }, 0.1f, 0.09f, 0.12f, 0.5f },
        // Ties round to even: 1800 * 0.7725 = 1390.5 and 1800 * 0.2275 = 409.5
        { 1800, 1000, { 1390, 930, 410, 66 }, { 10, 10, 1780, 100 }, { 10, 110, 1780, 100 }, 100.0f, 90.0f, 120.0f, 500.0f },
    };

    for (auto& c : table)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto layout = CueFace::getLayout (c.width, c.height);

        EXPECT_EQ (layout.logoBox, c.logoBox);
        EXPECT_EQ (layout.row1, c.row1);
        EXPECT_EQ (layout.row2, c.row2);
        EXPECT_EQ (layout.whole, juce::Rectangle<int> (c.width, c.height));
        EXPECT_FLOAT_EQ (layout.waitingFontHeight, c.waiting);
        EXPECT_FLOAT_EQ (layout.idFontHeight, c.id);
        EXPECT_FLOAT_EQ (layout.commandFontHeight, c.command);
        EXPECT_FLOAT_EQ (layout.cueFontHeight, c.cue);
    }
}

TEST (CueFaceHelpers, LogoBoxKeepsToTheBottomRightCornerAtEveryWidth)
{
    for (int width = 1; width <= 40000; ++width)
    {
        const auto box = CueFace::getLayout (width, width / 2 + 1).logoBox;
        ASSERT_EQ (box.getRight(), width) << "width " << width;
        ASSERT_EQ (box.getBottom(), width / 2 + 1 - 4) << "width " << width;
    }
}

//==============================================================================
TEST_F (CueFaces, WaitingFaceShowsOnlyTheLogoAndTheCentredText)
{
    ASSERT_EQ (getLogo().getBounds(), juce::Rectangle<int> (300, 97));

    for (auto size : facesTried)
    {
        SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
        const auto image = paint (size.width, size.height);
        const auto layout = CueFace::getLayout (size.width, size.height);
        const auto logoArea = getLogoArea (layout.logoBox);
        const auto ink = getInk ("Waiting for midi messages", layout.waitingFontHeight, layout.whole, juce::Justification::centred);
        const auto textArea = ink.getSmallestIntegerContainer().expanded (2);

        const Pixels pixels (image);
        const auto elsewhere = findPixels (image, image.getBounds(), [&] (int x, int y)
        {
            return ! logoArea.contains (x, y) && ! textArea.contains (x, y) && pixels (x, y) != background;
        });

        EXPECT_TRUE (elsewhere.isEmpty()) << "drawn at " << elsewhere.toString();

        const auto logo = findNonBackground (image, logoArea);
        EXPECT_TRUE (layout.logoBox.contains (logo)) << logo.toString();
        EXPECT_GT (logo.getWidth(), logoArea.getWidth() / 2) << logo.toString();

        const auto text = findNonBackground (image, textArea);
        EXPECT_TRUE (coversInk (text, ink));
        EXPECT_FALSE (findColour (image, text, juce::Colours::white).isEmpty());
    }
}

TEST_F (CueFaces, FlashBlendsGreenOverTheBackgroundByCountdown)
{
    // Green at the flash alpha over 0x1c1c1c, blended as the renderer does:
    // the premultiplied green plus the background times (256 - alpha) / 256.
    const std::pair<int, juce::uint32> table[] = { { 24, 0xff00ff3e }, { 21, 0xff00ff3e }, { 20, 0xff00ff3e },
                                                   { 19, 0xff01f33c }, { 10, 0xff0e8d2d }, { 7, 0xff126b28 },
                                                   { 2, 0xff19321f },  { 1, 0xff1a261d },  { 0, 0xff1c1c1c } };

    for (auto [countdown, argb] : table)
    {
        // What the scripts are told to expect, too.
        EXPECT_EQ (hex (CueFace::getGroundColour (countdown)), hex (juce::Colour (argb))) << "countdown " << countdown;

        show (goMessage ({ "1", "2", "3" }), countdown);

        for (auto size : facesTried)
        {
            for (auto format : { juce::Image::ARGB, juce::Image::RGB })
            {
                const auto image = paint (size.width, size.height, format);
                const int w = size.width, h = size.height;

                for (auto point : { juce::Point<int> (1, 1), { w - 2, 1 }, { 1, h - 2 }, { w / 2, h - 2 }, { w / 4, h * 3 / 4 } })
                    EXPECT_EQ (hex (image.getPixelAt (point.x, point.y)), hex (juce::Colour (argb)))
                        << "countdown " << countdown << " at " << point.toString() << " of " << w << " x " << h;
            }
        }
    }
}

TEST_F (CueFaces, EachTextOfTheMessageFaceStandsInItsPlace)
{
    using Layout = CueFace::Layout;

    struct Case
    {
        const char* what;
        juce::MidiMessage with;
        std::optional<juce::MidiMessage> without;    // none: the text is all there is above the logo
        juce::String text;
        juce::Rectangle<int> Layout::* place;
        float Layout::* fontHeight;
        juce::Justification justification;
    };

    const auto noFormat = 0x40, noCommand = 0x0c;

    const Case table[] = {
        { "device id",      makeShowControlMessage (127, noFormat, noCommand), {}, "Id: 127",
                            &Layout::row1, &Layout::idFontHeight, juce::Justification::centredLeft },
        { "command format", makeShowControlMessage (1, lighting, noCommand), makeShowControlMessage (1, noFormat, noCommand), "Lighting",
                            &Layout::row1, &Layout::idFontHeight, juce::Justification::right },
        { "command",        makeShowControlMessage (1, noFormat, stop), makeShowControlMessage (1, noFormat, noCommand), "Stop",
                            &Layout::row1, &Layout::commandFontHeight, juce::Justification::centred },
        { "cue list",       goMessage ({ "", "2" }), goMessage ({ "", "" }), "List:2",
                            &Layout::row2, &Layout::commandFontHeight, juce::Justification::centredLeft },
        { "cue path",       goMessage ({ "", "", "3" }), goMessage ({ "", "" }), "Path:3",
                            &Layout::row2, &Layout::commandFontHeight, juce::Justification::centredRight },
        { "cue number",     goMessage ({ "12" }), goMessage ({ "" }), "12",
                            &Layout::whole, &Layout::cueFontHeight, juce::Justification::centred },
    };

    for (auto size : facesTried)
    {
        const int w = size.width, h = size.height;
        const auto layout = CueFace::getLayout (w, h);

        for (auto& c : table)
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (w) + " x " + juce::String (h));

            show (c.with);
            const auto withText = paint (w, h);
            juce::Rectangle<int> text;

            if (c.without.has_value())
            {
                show (*c.without);
                const auto withoutText = paint (w, h);

                // The text is where the two faces differ; without it, its place is blank.
                text = findDifferences (withText, withoutText);
                EXPECT_TRUE (findNonBackground (withoutText, text).isEmpty()) << "place " << text.toString();
            }
            else
            {
                text = findNonBackground (withText, layout.whole.withBottom (layout.logoBox.getY()));
            }

            // The text's line is one font height tall, centred on its rectangle:
            // the command's font is taller than its row, so it may spill over.
            const auto place = layout.*(c.place);
            const auto fontHeight = layout.*(c.fontHeight);
            const auto line = getLine (place, fontHeight);
            EXPECT_TRUE (line.contains (text)) << text.toString() << " outside " << line.toString();
            EXPECT_TRUE (coversInk (text, getInk (c.text, fontHeight, place, c.justification)));
        }
    }
}

TEST_F (CueFaces, MessageFaceDrawsOnlyInTheRowsTheMiddleAndTheLogo)
{
    show (makeShowControlMessage (1, lighting, go, { "12", "3", "4" }));

    for (auto size : facesTried)
    {
        SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
        const auto image = paint (size.width, size.height);
        const auto layout = CueFace::getLayout (size.width, size.height);
        const auto row1 = getLine (layout.row1, layout.commandFontHeight);
        const auto row2 = getLine (layout.row2, layout.commandFontHeight);
        const auto middle = getLine (layout.whole, layout.cueFontHeight);
        const auto logoArea = getLogoArea (layout.logoBox);

        const Pixels pixels (image);
        const auto elsewhere = findPixels (image, image.getBounds(), [&] (int x, int y)
        {
            return ! row1.contains (x, y) && ! row2.contains (x, y) && ! middle.contains (x, y)
                     && ! logoArea.contains (x, y) && pixels (x, y) != background;
        });

        EXPECT_TRUE (elsewhere.isEmpty()) << "drawn at " << elsewhere.toString();

        for (auto area : { row1, row2, middle, logoArea })
            EXPECT_FALSE (findNonBackground (image, area).isEmpty()) << "nothing in " << area.toString();
    }
}

TEST_F (CueFaces, GoWithoutACuePathLeavesTheRightOfRowTwoBlank)
{
    show (goMessage ({ "12", "3" }));

    for (auto size : facesTried)
    {
        const auto image = paint (size.width, size.height);
        const auto row2 = CueFace::getLayout (size.width, size.height).row2;

        EXPECT_FALSE (findNonBackground (image, row2.withWidth (row2.getWidth() / 2)).isEmpty());
        EXPECT_TRUE (findNonBackground (image, row2.withTrimmedLeft (row2.getWidth() / 2)).isEmpty());
    }
}

TEST (CueFaceHelpers, SecondRowGivesTextsThatWouldOverlapEachItsShare)
{
    const juce::Rectangle<int> row { 10, 30, 480, 30 };

    struct Case { const char* what; float list, path; const char* listArea; const char* pathArea; };
    const Case cases[] = {
        { "both fit",                    100.0f, 200.0f, "10 30 480 30", "10 30 480 30" },
        { "both fit exactly",            280.0f, 200.0f, "10 30 480 30", "10 30 480 30" },
        { "only a list",                 900.0f,   0.0f, "10 30 480 30", "10 30 480 30" },
        { "only a path",                   0.0f, 900.0f, "10 30 480 30", "10 30 480 30" },
        { "a short list, a long path",   100.5f, 900.0f, "10 30 101 30", "130 30 360 30" },
        { "a long list, a short path",   900.0f, 100.5f, "10 30 360 30", "389 30 101 30" },
        { "both long",                   900.0f, 600.0f, "10 30 230 30", "260 30 230 30" },
    };

    for (const auto& c : cases)
    {
        const auto [listArea, pathArea] = CueFace::getSecondRowAreas (row, c.list, c.path, 20.0f);
        EXPECT_EQ (listArea.toString(), c.listArea) << c.what;
        EXPECT_EQ (pathArea.toString(), c.pathArea) << c.what;
    }
}

TEST_F (CueFaces, ALongCueListAndALongCuePathAreNotDrawnOverEachOther)
{
    // 106 bytes in all: a Go that fits in any MIDI Show Control message.
    show (goMessage ({ "12.5", "1234567890.1234567890.1234567890.1234567890", "9876543210.9876543210.9876543210.98765" }));

    for (auto size : facesTried)
    {
        const auto image = paint (size.width, size.height);
        const auto row2 = CueFace::getLayout (size.width, size.height).row2;
        const Pixels pixels (image);

        // Somewhere between the two texts, a band of columns with nothing on it.
        int longestBlank = 0, blank = 0;
        bool textSeen = false;

        for (int x = row2.getX(); x < row2.getRight(); ++x)
        {
            bool empty = true;

            for (int y = row2.getY(); y < row2.getBottom() && empty; ++y)
                empty = pixels (x, y) == background;

            if (! empty)
            {
                if (textSeen)
                    longestBlank = juce::jmax (longestBlank, blank);

                textSeen = true;
                blank = 0;
            }
            else if (textSeen)
            {
                ++blank;
            }
        }

        EXPECT_GE (longestBlank, size.height * 0.12f / 4.0f) << size.width << " x " << size.height;
    }
}

TEST_F (CueFaces, TextsShareOneColourThatBrightensAsTheFlashFades)
{
    const std::pair<int, int> table[] = { { 24, 57 }, { 20, 66 }, { 7, 127 }, { 1, 223 }, { 0, 255 } };

    for (auto [countdown, level] : table)
    {
        show (goMessage ({ "1", "2", "3" }), countdown);
        const auto textColour = juce::Colour ((juce::uint8) level, (juce::uint8) level, (juce::uint8) level);

        for (auto size : facesTried)
        {
            SCOPED_TRACE ("countdown " + juce::String (countdown) + " at " + juce::String (size.width) + " x " + juce::String (size.height));
            const auto image = paint (size.width, size.height);
            const auto layout = CueFace::getLayout (size.width, size.height);
            const Pixels pixels (image);
            const auto ground = pixels (1, 1);

            auto between = [] (int value, int a, int b)
            {
                return value >= juce::jmin (a, b) - 1 && value <= juce::jmax (a, b) + 1;
            };

            // Inside each text the fully covered pixels carry the text colour
            // itself; its smoothed edges lie between that and the ground.
            for (auto area : { layout.row1, layout.row2, layout.whole.withSizeKeepingCentre (size.width, size.height / 2) })
            {
                const auto text = findNonBackground (image, area, ground);
                ASSERT_FALSE (text.isEmpty());
                EXPECT_FALSE (findColour (image, text, textColour).isEmpty()) << "no " << hex (textColour) << " in " << text.toString();

                const auto otherColours = findPixels (image, text, [&] (int x, int y)
                {
                    const auto p = pixels (x, y);
                    return ! (between (p.getRed(),   ground.getRed(),   level)
                           && between (p.getGreen(), ground.getGreen(), level)
                           && between (p.getBlue(),  ground.getBlue(),  level));
                });

                EXPECT_TRUE (otherColours.isEmpty()) << "other colours in " << otherColours.toString();
            }
        }
    }
}

TEST_F (CueFaces, PaintsTinyWindowsWithoutFault)
{
    // The ground each frame leaves in the top left corner, where no text
    // reaches, except in a window of one pixel, which the faint edge of the
    // cue number may tint.
    const std::pair<int, juce::uint32> frames[] = { { -1, 0xff1c1c1c }, { 24, 0xff00ff3e }, { 10, 0xff0e8d2d }, { 0, 0xff1c1c1c } };

    for (auto [countdown, argb] : frames)
    {
        if (countdown >= 0)
            show (goMessage ({ "1", "2", "3" }), countdown);

        for (auto size : { Size { 20, 10 }, Size { 9, 5 }, Size { 1, 1 } })
        {
            const auto corner = paint (size.width, size.height).getPixelAt (0, 0);
            const auto tolerance = size.width == 1 ? 16 : 0;
            const auto expected = juce::Colour (argb);

            EXPECT_NEAR (corner.getRed(),   expected.getRed(),   tolerance) << size.width << " x " << size.height << ", countdown " << countdown;
            EXPECT_NEAR (corner.getGreen(), expected.getGreen(), tolerance) << size.width << " x " << size.height << ", countdown " << countdown;
            EXPECT_NEAR (corner.getBlue(),  expected.getBlue(),  tolerance) << size.width << " x " << size.height << ", countdown " << countdown;
        }
    }
}

TEST_F (CueFaces, PaintMatchesThePlainLayersPixelForPixel)
{
    // Odd sizes, logos held by their box's height and by its width, and
    // sizes at which the logo's edges fall between pixels.
    const Size sizes[] = { { 500, 300 }, { 600, 400 }, { 333, 217 }, { 1001, 777 }, { 2000, 100 }, { 100, 2000 },
                           { 301, 97 }, { 57, 1003 }, { 20, 10 }, { 9, 5 }, { 1, 1 } };

    auto check = [&] (const juce::String& face)
    {
        for (auto size : sizes)
        {
            for (auto format : { juce::Image::ARGB, juce::Image::RGB })
            {
                const auto diff = findDifferences (paint (size.width, size.height, format),
                                                   paint (size.width, size.height, format, Painter::plainLayers));

                ASSERT_TRUE (diff.isEmpty()) << face << " at " << size.width << " x " << size.height
                                             << (format == juce::Image::RGB ? " RGB" : " ARGB")
                                             << ": differs in " << diff.toString();
            }
        }
    };

    check ("waiting face");

    for (int countdown = CueFace::flashTicks - 1; countdown >= 0; --countdown)
    {
        show (goMessage ({ "12", "3", "4" }), countdown);
        check ("countdown " + juce::String (countdown));
    }
}

TEST_F (CueFaces, FaceCoversEveryPixel)
{
    // The monitor is marked opaque, so its face is painted without what lies
    // beneath it: every frame must leave no pixel of a transparent image uncovered.
    auto check = [&] (const juce::String& face)
    {
        for (auto size : { Size { 500, 300 }, Size { 333, 217 }, Size { 9, 5 }, Size { 1, 1 } })
        {
            juce::Image image (juce::Image::ARGB, size.width, size.height, true);

            {
                juce::Graphics g (image);
                CueFace::paint (g, size.width, size.height, received ? &lastMessage : nullptr, flashCountdown, logo);
            }

            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    ASSERT_EQ (pixels.getPixelColour (x, y).getAlpha(), 255)
                        << face << " at " << size.width << " x " << size.height << ", pixel " << x << ", " << y;
        }
    };

    check ("waiting face");

    for (int countdown = CueFace::flashTicks - 1; countdown >= 0; --countdown)
    {
        show (goMessage ({ "12", "3", "4" }), countdown);
        check ("countdown " + juce::String (countdown));
    }
}
