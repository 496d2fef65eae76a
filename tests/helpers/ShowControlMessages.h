#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A MIDI Show Control message as a console sends it: the header, then the
    texts separated by zeros, wrapped in F0 ... F7. */
inline juce::MidiMessage makeShowControlMessage (int deviceId, int commandFormat, int command, juce::StringArray texts = {})
{
    std::vector<juce::uint8> bytes { 0x7f, (juce::uint8) deviceId, 0x02, (juce::uint8) commandFormat, (juce::uint8) command };

    for (int i = 0; i < texts.size(); ++i)
    {
        if (i > 0)
            bytes.push_back (0);

        for (auto* c = texts[i].toRawUTF8(); *c != 0; ++c)
            bytes.push_back ((juce::uint8) *c);
    }

    return juce::MidiMessage::createSysExMessage (bytes.data(), (int) bytes.size());
}
