#include "RtpMidiPayload.h"

namespace
{
    constexpr juce::uint8 sysexStart = 0xf0, sysexEnd = 0xf7, sysexCancel = 0xf4;

    constexpr size_t rtpHeaderSize = 12;

    bool isRealTime (juce::uint8 byte) noexcept     { return byte >= 0xf8; }
    bool isStatus (juce::uint8 byte) noexcept       { return byte >= 0x80; }
}

//==============================================================================
struct RtpMidiPayload::Reader
{
    const juce::uint8* data;
    size_t position, end;
    double time;
    std::vector<juce::MidiMessage>& messages;

    bool atEnd() const noexcept                 { return position >= end; }
    juce::uint8 peek() const noexcept           { return data[position]; }
    juce::uint8 next() noexcept                 { return data[position++]; }

    void deliver (const juce::uint8* bytes, int size)
    {
        messages.emplace_back (bytes, size, time);
    }

    MidiStreamAssembler::Deliver toMessages()
    {
        return [this] (const juce::uint8* bytes, int size) { deliver (bytes, size); };
    }
};

//==============================================================================
bool RtpMidiPayload::readHeader (const juce::uint8* data, size_t size, Header& header) noexcept
{
    if (data == nullptr || size < rtpHeaderSize || (data[0] >> 6) != 2)
        return false;

    // RTCP shares the first byte's layout; its packet types read here as 72 to 76.
    header.payloadType = data[1] & 0x7f;

    if (header.payloadType < 96)
        return false;

    header.sequenceNumber = juce::ByteOrder::bigEndianShort (data + 2);
    header.timestamp      = juce::ByteOrder::bigEndianInt (data + 4);
    header.ssrc           = juce::ByteOrder::bigEndianInt (data + 8);

    auto start = rtpHeaderSize + 4 * (size_t) (data[0] & 0x0f);   // after the contributing sources
    auto end = size;

    if (start > end)
        return false;

    if ((data[0] & 0x20) != 0)   // padding, counted by the last byte
    {
        const auto padding = (size_t) data[size - 1];

        if (padding == 0 || padding > end - start)
            return false;

        end -= padding;
    }

    if ((data[0] & 0x10) != 0)   // a header extension, counted in 32-bit words after its own word
    {
        if (end - start < 4)
            return false;

        const auto extension = 4 + 4 * (size_t) juce::ByteOrder::bigEndianShort (data + start + 2);

        if (extension > end - start)
            return false;

        start += extension;
    }

    header.payloadStart = start;
    header.payloadEnd = end;
    return true;
}

bool RtpMidiPayload::read (const juce::uint8* data, size_t size, double time, std::vector<juce::MidiMessage>& messages)
{
    Header header;

    if (! readHeader (data, size, header) || header.payloadStart >= header.payloadEnd)
        return false;

    // B: a long header, J: a journal after the list, Z: a delta time before
    // the first command, P: its status byte was not sent on the wire.
    auto position = header.payloadStart;
    const auto flags = data[position++];
    auto length = (size_t) (flags & 0x0f);

    if ((flags & 0x80) != 0)
    {
        if (position >= header.payloadEnd)
            return false;

        length = (length << 8) | data[position++];
    }

    // The journal, if any, is whatever follows the list: it isn't read.
    if (length > header.payloadEnd - position)
        return false;

    const auto numBefore = messages.size();
    Reader reader { data, position, position + length, time, messages };

    if (readList (reader, (flags & 0x20) != 0))
        return true;

    messages.erase (messages.begin() + (std::ptrdiff_t) numBefore, messages.end());
    reset();
    return false;
}

void RtpMidiPayload::reset() noexcept
{
    stream.reset();
}

//==============================================================================
bool RtpMidiPayload::readList (Reader& reader, bool firstHasDeltaTime)
{
    for (auto first = true; ! reader.atEnd(); first = false)
    {
        if (! first || firstHasDeltaTime)
        {
            // One to four bytes, each but the last with its top bit set.
            int numBytes = 0;

            for (;;)
            {
                if (reader.atEnd() || ++numBytes > 4)
                    return false;

                if (! isStatus (reader.next()))
                    break;
            }

            // A list may end with a delta time that nothing follows.
            if (reader.atEnd())
                return true;
        }

        if (! readCommand (reader))
            return false;
    }

    return true;
}

bool RtpMidiPayload::readCommand (Reader& reader)
{
    const auto first = reader.peek();

    if (isRealTime (first))
    {
        reader.deliver (&reader.data[reader.position++], 1);
        return true;
    }

    if (first == sysexStart || first == sysexEnd)
        return readSysexSegment (reader);

    if (first == 0xf4 || first == 0xf5)
        return skipUndefinedCommand (reader);

    // A channel status may be left out of the commands that follow.
    juce::uint8 bytes[3] = { stream.takeStatus (first) };

    if (bytes[0] == 0)
        return false;

    if (isStatus (first))
        ++reader.position;

    const auto numDataBytes = MidiStreamAssembler::getNumDataBytes (bytes[0]);

    for (int i = 1; i <= numDataBytes; ++i)
    {
        if (reader.atEnd() || isStatus (reader.peek()))
            return false;

        bytes[i] = reader.next();
    }

    reader.deliver (bytes, 1 + numDataBytes);
    return true;
}

bool RtpMidiPayload::readSysexSegment (Reader& reader)
{
    // F0 begins a message, dropping one that never finished; F7 continues
    // the one under way. Real-time bytes may come in between the data bytes,
    // and are delivered where they stand.
    if (reader.next() == sysexStart)
        stream.beginSysex();
    else
        stream.continueSysex();

    while (! reader.atEnd())
    {
        const auto byte = reader.next();

        if (! isStatus (byte))
        {
            stream.addSysexByte (byte);
        }
        else if (isRealTime (byte))
        {
            reader.deliver (&byte, 1);
        }
        else if (byte == sysexStart)
        {
            return true;   // more segments to come
        }
        else if (byte == sysexEnd)
        {
            stream.endSysex (reader.toMessages());
            return true;
        }
        else if (byte == sysexCancel)
        {
            stream.cancelSysex();
            return true;
        }
        else
        {
            return false;
        }
    }

    return false;   // a segment must end within its list
}

bool RtpMidiPayload::skipUndefinedCommand (Reader& reader)
{
    // F4 and F5 have no meaning in MIDI; in a list, their data bytes run to an F7.
    stream.takeStatus (reader.next());

    while (! reader.atEnd())
    {
        const auto byte = reader.next();

        if (byte == sysexEnd)
            return true;

        if (isStatus (byte) && ! isRealTime (byte))
            return false;
    }

    return false;
}
