#pragma once

#include <juce_core/juce_core.h>

/** Reads bytes such as "F0 7F 01", as the scripts write MIDI: false when one
    is not two hex digits. */
inline bool parseHexBytes (const juce::StringArray& hexBytes, juce::MemoryBlock& bytes)
{
    for (const auto& hex : hexBytes)
    {
        if (hex.length() != 2 || ! hex.containsOnly ("0123456789abcdefABCDEF"))
            return false;

        const auto byte = (juce::uint8) hex.getHexValue32();
        bytes.append (&byte, 1);
    }

    return true;
}
