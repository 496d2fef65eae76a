#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/**
    The MIDI Show Control over Ethernet of MA Lighting's grandMA2 and dot2
    consoles: each UDP datagram is the 8 bytes "GMA", 0, "MSC", 0, a 32-bit
    little-endian length, then one MIDI Show Control message, F0 7F ... F7.

    MA's description says the length counts the whole datagram; its own
    examples, and senders made to match the consoles, count one byte less.
    Both are taken. The message is framed on its F7; a datagram whose length
    fits neither count, whose message is cut off or holds another status
    byte, or that is anything else, is no message.

    A console sends to its network's broadcast address, on a port of
    firstPort to lastPort set in its MSC settings.
*/
struct GrandMaMscDatagram
{
    static constexpr int firstPort = 6000, defaultPort = 6004, lastPort = 6100;

    /** The header and length before the message. */
    static constexpr size_t headerSize = 12;

    /** The message that the datagram carries, stamped with time; false, leaving
        message as it was, when the datagram isn't a whole one.
    */
    static bool read (const juce::uint8* data, size_t size, double time, juce::MidiMessage& message);
};
