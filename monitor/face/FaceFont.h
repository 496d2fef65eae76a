#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/**
    The font of every text on the face: the default sans-serif typeface, plain,
    at a height measured as JUCE 7 measures it (ascent plus descent of the
    face's own metrics).

    JUCE 8 measures a font's height the portable way unless told otherwise, and
    its Graphics starts from such a font, so setting only a height there would
    draw every text at another size. The legacy metrics keep the face's
    proportions on both.
*/
inline juce::Font getFaceFont (float height)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain)
               .withMetricsKind (juce::TypefaceMetricsKind::legacy);
   #else
    return juce::Font (height);
   #endif
}
