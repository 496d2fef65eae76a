#include "CueFace.h"
#include "CuelanternBinaryData.h"
#include "FaceFont.h"

juce::uint8 CueFace::getFlashAlpha (int countdown) noexcept
{
    // Truncated, not rounded as Colour::withAlpha (float) does here, which
    // would put most steps of the fade one off.
    const auto a = (float) countdown / (float) fullFlashAbove;

    if (a <= 0.0f)  return 0;
    if (a >= 1.0f)  return 255;

    return (juce::uint8) (a * 255.996f);
}

juce::Colour CueFace::getTextColour (int countdown) noexcept
{
    if (countdown <= 0)
        return juce::Colours::white;

    return juce::Colours::white.darker ((float) countdown / textHalfBrightTicks);
}

juce::Colour CueFace::getGroundColour (int countdown) noexcept
{
    // Blended as the renderer blends the flash over the opaque background.
    auto ground = backgroundColour.getPixelARGB();
    ground.blend (flashColour.withAlpha (getFlashAlpha (countdown)).getPixelARGB());
    return juce::Colour (ground);
}

CueFace::Layout CueFace::getLayout (int width, int height) noexcept
{
    // Fractions of the face's width (w) or height (h), in single precision.
    constexpr float logoLeftOfW      = 0.7725f;     // the logo's box: the right 22.75 % of the face,
    constexpr float logoWidthOfW     = 0.2275f;
    constexpr float logoHeightOfH    = 0.0655f;     // just above the bottom edge
    constexpr int   logoBottomGap    = 4;
    constexpr float rowHeightOfH     = 0.1f;        // each of the two rows of texts, inside the margins
    constexpr int   margin           = 10;
    constexpr float waitingFontsInH  = 10.0f;       // the waiting text: a tenth of h, divided, not multiplied
    constexpr float idFontOfH        = 0.09f;       // the id and the command format
    constexpr float commandFontOfH   = 0.12f;       // the command, the cue list and the cue path
    constexpr float cueFontOfH       = 0.5f;        // the cue number across the middle

    const auto w = (float) width;
    const auto h = (float) height;

    const auto logoHeight = juce::roundToInt (h * logoHeightOfH);
    const auto rowHeight  = (int) (h * rowHeightOfH);
    const auto rowWidth   = juce::jmax (width - margin, 0) - margin;

    return { { juce::roundToInt (w * logoLeftOfW), height - logoHeight - logoBottomGap,
               juce::roundToInt (w * logoWidthOfW), logoHeight },
             { margin, margin, rowWidth, rowHeight },
             { margin, rowHeight + margin, rowWidth, rowHeight },
             { 0, 0, width, height },
             h / waitingFontsInH, h * idFontOfH, h * commandFontOfH, h * cueFontOfH };
}

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> CueFace::getSecondRowAreas (juce::Rectangle<int> row, float listWidth,
                                                                                 float pathWidth, float gap) noexcept
{
    const auto width = (float) row.getWidth();

    // Texts that fit side by side each have the whole row, as they always had.
    if (listWidth <= 0.0f || pathWidth <= 0.0f || listWidth + pathWidth <= width)
        return { row, row };

    // Otherwise a text that fits in half the row keeps its width, and the
    // other has the rest; two that don't have half each.
    const auto share = (width - gap) / 2.0f;
    auto listShare = share;

    if (listWidth < share)
        listShare = listWidth;
    else if (pathWidth < share)
        listShare = width - gap - pathWidth;

    // Rounded outwards, so that a text which fits its share is not cut short.
    const auto listArea = row.withWidth (juce::jmax (0, (int) std::ceil (listShare)));
    const auto pathArea = row.withLeft (juce::jmin (row.getRight(), row.getX() + (int) std::floor (listShare + gap)));
    return { listArea, pathArea };
}

float CueFace::getTextWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getRight();
}

juce::Image CueFace::loadLogo()
{
    return juce::ImageCache::getFromMemory (CuelanternBinaryData::logo_png, CuelanternBinaryData::logo_pngSize);
}

void CueFace::paintBackdrop (juce::Graphics& g, const Layout& layout, int flashCountdown, const juce::Image& logo)
{
    // The opaque flash hides the background and the logo alike.
    if (flashCountdown > fullFlashAbove)
    {
        g.fillAll (flashColour);
        return;
    }

    // Over the plain background the flash blends to one colour: filling with
    // that opaquely costs far less than blending over every pixel, and as the
    // blend is the renderer's own, the bytes are the same. Only the logo's box
    // needs every layer; it gets a pixel to spare in case rounding puts an
    // edge of the scaled logo just outside it. With no flash, the flash is
    // clear and filling with it does nothing.
    g.fillAll (getGroundColour (flashCountdown));

    const juce::Graphics::ScopedSaveState state (g);

    if (g.reduceClipRegion (layout.logoBox.expanded (1)))
    {
        g.fillAll (backgroundColour);
        g.setColour (juce::Colours::black);
        g.drawImageWithin (logo, layout.logoBox.getX(), layout.logoBox.getY(),
                           layout.logoBox.getWidth(), layout.logoBox.getHeight(),
                           juce::RectanglePlacement::centred, false);
        g.fillAll (flashColour.withAlpha (getFlashAlpha (flashCountdown)));
    }
}

void CueFace::paint (juce::Graphics& g, int width, int height, const ShowControlMessage* message,
                     int flashCountdown, const juce::Image& logo)
{
    const auto layout = getLayout (width, height);

    paintBackdrop (g, layout, flashCountdown, logo);
    paintTexts (g, layout, message, flashCountdown);
}

void CueFace::paintTexts (juce::Graphics& g, const Layout& layout, const ShowControlMessage* message, int flashCountdown)
{
    if (message == nullptr)
    {
        g.setColour (juce::Colours::white);
        g.setFont (getFaceFont (layout.waitingFontHeight));
        g.drawText (TRANS ("Waiting for midi messages"), layout.whole, juce::Justification::centred, true);
        return;
    }

    g.setColour (getTextColour (flashCountdown));

    g.setFont (getFaceFont (layout.idFontHeight));
    g.drawText ("Id: " + juce::String (message->getDeviceId()), layout.row1, juce::Justification::centredLeft, true);
    g.drawText (ShowControlMessage::getCommandFormatName (message->getCommandFormat()), layout.row1, juce::Justification::right, true);

    g.setFont (getFaceFont (layout.commandFontHeight));
    g.drawText (ShowControlMessage::getCommandName (message->getCommand()), layout.row1, juce::Justification::centred, true);

    const auto cueList = message->getCueList();
    const auto cuePath = message->getCuePath();

    const auto listText = cueList.isNotEmpty() ? "List:" + cueList : juce::String();
    const auto pathText = cuePath.isNotEmpty() ? "Path:" + cuePath : juce::String();
    const auto areas = getSecondRowAreas (layout.row2, getTextWidth (g.getCurrentFont(), listText),
                                          getTextWidth (g.getCurrentFont(), pathText), layout.commandFontHeight / 2.0f);

    if (listText.isNotEmpty())
        g.drawText (listText, areas.first, juce::Justification::centredLeft, true);

    if (pathText.isNotEmpty())
        g.drawText (pathText, areas.second, juce::Justification::centredRight, true);

    g.setFont (getFaceFont (layout.cueFontHeight));
    g.drawText (message->getCueNumber(), layout.whole, juce::Justification::centred, true);
}
