#include "RtpMidiPayload.h"
#include "ByteReader.h"

namespace
{
    constexpr juce::uint8 sysexStart = 0xf0, sysexEnd = 0xf7, sysexCancel = 0xf4;

    bool isRealTime (juce::uint8 byte) noexcept     { return byte >= 0xf8; }
    bool isStatus (juce::uint8 byte) noexcept       { return byte >= 0x80; }
}

//==============================================================================
struct RtpMidiPayload::Reader
{
    ByteReader list;
    double time;
    std::vector<juce::MidiMessage>& messages;

    bool atEnd() const noexcept                 { return list.isExhausted(); }
    juce::uint8 peek() const noexcept           { return list.peekByte(); }
    juce::uint8 next() noexcept                 { return list.readByte(); }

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
    ByteReader reader (data, size);
    const auto first = reader.readByte();

    // RTCP shares the first byte's layout; its packet types read here as 72 to 76.
    header.payloadType    = reader.readByte() & 0x7f;
    header.sequenceNumber = reader.readBigEndian16();
    header.timestamp      = reader.readBigEndian32();
    header.ssrc           = reader.readBigEndian32();

    if (reader.hasFailed() || (first >> 6) != 2 || header.payloadType < 96)
        return false;

    reader.skip (4 * (size_t) (first & 0x0f));   // the contributing sources

    if ((first & 0x20) != 0)   // padding, counted by the last byte
    {
        const auto padding = reader.peekLastByte();

        if (padding == 0)
            return false;

        reader.dropLast (padding);
    }

    if ((first & 0x10) != 0)   // a header extension, counted in 32-bit words after its own word
    {
        reader.skip (2);
        reader.skip (4 * (size_t) reader.readBigEndian16());
    }

    if (reader.hasFailed())
        return false;

    header.payloadStart = reader.getPosition();
    header.payloadEnd = header.payloadStart + reader.getNumBytesLeft();
    return true;
}

bool RtpMidiPayload::read (const juce::uint8* data, size_t size, double time, std::vector<juce::MidiMessage>& messages)
{
    Header header;

    if (! readHeader (data, size, header))
        return false;

    // A packet of this sender's that is cut short may have carried a piece
    // of the message under way: what follows it can't continue that message.
    const auto dropPacket = [this]
    {
        reset();
        return false;
    };

    // B: a long header, J: a journal after the list, Z: a delta time before
    // the first command, P: its status byte was not sent on the wire.
    ByteReader payload (data + header.payloadStart, header.payloadEnd - header.payloadStart);
    const auto flags = payload.readByte();
    auto length = (size_t) (flags & 0x0f);

    if ((flags & 0x80) != 0)
        length = (length << 8) | payload.readByte();

    // The journal, if any, is whatever follows the list: it isn't read.
    Reader reader { payload.readSection (length), time, messages };

    if (payload.hasFailed())
        return dropPacket();

    const auto numBefore = messages.size();

    if (readList (reader, (flags & 0x20) != 0))
        return true;

    messages.erase (messages.begin() + (std::ptrdiff_t) numBefore, messages.end());
    return dropPacket();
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
        reader.next();
        reader.deliver (&first, 1);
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
        reader.next();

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
