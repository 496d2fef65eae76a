#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <vector>

// A SysEx whose payload encodes its sequence number and whose length varies with it.
inline juce::MidiMessage numberedSysEx (int number)
{
    std::vector<juce::uint8> payload;
    payload.push_back ((juce::uint8) (number & 0x7f));
    payload.push_back ((juce::uint8) ((number >> 7) & 0x7f));
    payload.push_back ((juce::uint8) ((number >> 14) & 0x7f));

    for (int i = 0; i < number % 40; ++i)
        payload.push_back ((juce::uint8) ((number + i) & 0x7f));

    return juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size())
               .withTimeStamp ((double) number);
}

// The sequence number that numberedSysEx gave a message.
inline int numberOf (const juce::MidiMessage& message)
{
    auto* data = message.getSysExData();
    return data[0] | (data[1] << 7) | (data[2] << 14);
}

inline bool sameMessage (const juce::MidiMessage& a, const juce::MidiMessage& b)
{
    return a.getRawDataSize() == b.getRawDataSize()
        && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0
        && a.getTimeStamp() == b.getTimeStamp();
}
