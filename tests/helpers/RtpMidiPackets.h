#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Datagrams of RTP-MIDI (RFC 6295) and of the AppleMIDI session exchange, built byte by byte.
using Bytes = std::vector<juce::uint8>;

namespace RtpMidiPackets
{
    // The command section's flags: long header, journal, delta time first, phantom status.
    constexpr juce::uint8 flagB = 0x80, flagJ = 0x40, flagZ = 0x20, flagP = 0x10;

    inline Bytes join (std::initializer_list<Bytes> parts)
    {
        Bytes all;

        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());

        return all;
    }

    inline Bytes bytesOf (const juce::MidiMessage& message)
    {
        return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
    }

    inline Bytes bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() };
    }

    inline void appendBigEndian (Bytes& bytes, juce::uint64 value, int numBytes)
    {
        for (int i = numBytes - 1; i >= 0; --i)
            bytes.push_back ((juce::uint8) (value >> (8 * i)));
    }

    /** The RTP header: version 2, no padding, extension or contributors, payload type 97. */
    inline Bytes rtpHeader (juce::uint16 sequenceNumber, juce::uint32 ssrc, juce::uint32 timestamp = 0x01020304)
    {
        Bytes header { 0x80, 0x61 };
        appendBigEndian (header, sequenceNumber, 2);
        appendBigEndian (header, timestamp, 4);
        appendBigEndian (header, ssrc, 4);
        return header;
    }

    /** A command section holding the list, with a short header while its
        length fits four bits and a long one after. */
    inline Bytes commandSection (const Bytes& list, juce::uint8 flags = 0, bool longHeader = false)
    {
        const auto length = list.size();
        Bytes section;

        if (longHeader || length > 15)
        {
            section.push_back ((juce::uint8) (flagB | flags | ((length >> 8) & 0x0f)));
            section.push_back ((juce::uint8) (length & 0xff));
        }
        else
        {
            section.push_back ((juce::uint8) (flags | length));
        }

        return join ({ section, list });
    }

    inline Bytes packet (juce::uint16 sequenceNumber, juce::uint32 ssrc, const Bytes& list, juce::uint8 flags = 0)
    {
        return join ({ rtpHeader (sequenceNumber, ssrc), commandSection (list, flags) });
    }

    /** An exchange datagram of AppleMIDI sessions: IN, OK, NO or BY, with an optional name. */
    inline Bytes exchange (const char* command, juce::uint32 token, juce::uint32 ssrc,
                           const juce::String& name = {}, juce::uint32 version = 2)
    {
        Bytes bytes { 0xff, 0xff, (juce::uint8) command[0], (juce::uint8) command[1] };
        appendBigEndian (bytes, version, 4);
        appendBigEndian (bytes, token, 4);
        appendBigEndian (bytes, ssrc, 4);

        if (name.isNotEmpty())
        {
            const auto text = bytesOf (name);
            bytes.insert (bytes.end(), text.begin(), text.end());
            bytes.push_back (0);
        }

        return bytes;
    }

    /** A clock synchronisation datagram, CK, with its count and three timestamps. */
    inline Bytes synchronisation (juce::uint32 ssrc, int count, juce::uint64 first,
                                  juce::uint64 second = 0, juce::uint64 third = 0)
    {
        Bytes bytes { 0xff, 0xff, 'C', 'K' };
        appendBigEndian (bytes, ssrc, 4);
        bytes.insert (bytes.end(), { (juce::uint8) count, 0, 0, 0 });
        appendBigEndian (bytes, first, 8);
        appendBigEndian (bytes, second, 8);
        appendBigEndian (bytes, third, 8);
        return bytes;
    }
}
