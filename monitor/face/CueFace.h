#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "monitor/ShowControlMessage.h"

//==============================================================================
/**
    The monitor's face: how it is laid out at a size and painted for a
    message and a flash countdown. It needs no MIDI, timer or settings, so a
    face can be painted, tested and measured on its own; MainComponent paints
    its own state with it.

    The flash: a message starts the countdown at flashTicks; above
    fullFlashAbove the face is covered in flashColour, below it the flash
    fades out one step per tick, and at 0 it is over. The texts come back to
    white with it: darker by the countdown over textHalfBrightTicks, so half
    as bright at that many ticks.
*/
class CueFace
{
public:
    static constexpr int flashTicks = 25;
    static constexpr int fullFlashAbove = 20;
    static constexpr float textHalfBrightTicks = 7.0f;

    static inline const juce::Colour backgroundColour { 0xff1c1c1c };
    static inline const juce::Colour flashColour      { 0xff00ff3e };

    /** The opacity of the arrival flash for a countdown, as a byte. */
    static juce::uint8 getFlashAlpha (int countdown) noexcept;

    /** The colour of the message texts for a countdown: white once the flash is over. */
    static juce::Colour getTextColour (int countdown) noexcept;

    /** What the flash leaves of the plain background for a countdown: the
        colour of every pixel that no text or logo covers. */
    static juce::Colour getGroundColour (int countdown) noexcept;

    /** Where everything goes on a face of the given size. */
    struct Layout
    {
        juce::Rectangle<int> logoBox, row1, row2, whole;
        float waitingFontHeight, idFontHeight, commandFontHeight, cueFontHeight;
    };

    static Layout getLayout (int width, int height) noexcept;

    /** Where the cue list and the cue path go on the second row, given how
        wide each text is: the whole row each, unless they would overlap;
        then each has its share, with a gap between, and is cut short with
        an ellipsis where it is still too wide.
    */
    static std::pair<juce::Rectangle<int>, juce::Rectangle<int>> getSecondRowAreas (juce::Rectangle<int> row,
                                                                                  float listWidth, float pathWidth,
                                                                                  float gap) noexcept;

    /** How wide a text is in a font, as drawText lays it out. */
    static float getTextWidth (const juce::Font&, const juce::String&);

    /** The logo, decoded once for the whole program. */
    static juce::Image loadLogo();

    /** Paints a whole face of the given size: the waiting face when there is
        no message, otherwise the message's, under the flash of the countdown.
    */
    static void paint (juce::Graphics&, int width, int height, const ShowControlMessage* message,
                       int flashCountdown, const juce::Image& logo);

    /** Paints the texts of a face over whatever lies beneath them: the
        waiting text when there is no message, otherwise the message's, in
        the text colour of the countdown. paint draws them over its backdrop.
    */
    static void paintTexts (juce::Graphics&, const Layout&, const ShowControlMessage* message, int flashCountdown);

private:
    static void paintBackdrop (juce::Graphics&, const Layout&, int flashCountdown, const juce::Image& logo);

    CueFace() = delete;
};
