/*
 * Checks which datagrams GrandMaMscDatagram::read takes and which it turns down. Test datagrams
 * are put together from a 12-byte header and a message, then spoilt by cutting them, changing a
 * byte or miscounting the length. One test expects the message back byte for byte with the time
 * stamp passed in; the other expects false and an untouched message.
 */
#include <gtest/gtest.h>

#include "tests/helpers/RtpMidiPackets.h"
#include "tests/helpers/ShowControlMessages.h"
#include "monitor/network/GrandMaMscDatagram.h"

using RtpMidiPackets::bytesOf;
using RtpMidiPackets::join;

namespace
{
    // Built from MA's description: the signature, the length in little-endian
    // order, then the message; the length counts the datagram, less shortBy.
    Bytes datagram (const Bytes& message, int shortBy = 1)
    {
        // A message of 3 bytes with shortBy 1 gives 12 + 3 - 1 = 14, sent as 0e 00 00 00. A
        // shortBy of -1 wraps round as an unsigned size and comes out as one too many, here 16.
        const auto length = (juce::uint32) (12 + message.size() - (size_t) shortBy);
        return join ({ { 'G', 'M', 'A', 0, 'M', 'S', 'C', 0 },
                       { (juce::uint8) length, (juce::uint8) (length >> 8), (juce::uint8) (length >> 16), (juce::uint8) (length >> 24) },
                       message });
    }

    // What a console sends: device 127, All Types, the cue with three
    // decimals, then 0 and the executor and page.
    const Bytes go = bytesOf (makeShowControlMessage (0x7f, 0x7f, 0x01, { "35.000", "1.1" }));
    const Bytes stop = bytesOf (makeShowControlMessage (0x7f, 0x7f, 0x02, { "35.000", "1.1" }));
    const Bytes timedGo = bytesOf (makeShowControlMessage (0x7f, 0x7f, 0x04, {}));
    const Bytes fire = bytesOf (makeShowControlMessage (0x01, 0x01, 0x07, {}));

    // Takes its argument by value, so the caller's bytes stay whole. A length beyond the size
    // would add zeros instead of cutting.
    Bytes cutAt (Bytes bytes, size_t length)
    {
        bytes.resize (length);
        return bytes;
    }

    // The index must lie within the bytes, as it is not checked.
    Bytes withByte (Bytes bytes, size_t index, juce::uint8 value)
    {
        bytes[index] = value;
        return bytes;
    }
}

TEST (GrandMaMscDatagram, ReadsTheMessageOfADatagramWithEitherLength)
{
    struct Case
    {
        const char* what;
        Bytes datagram;
        Bytes expected;
    };

    // In the last case the length covers a zero byte behind the F7, yet only the Go is expected:
    // the message ends at its F7, not where the length ends.
    const Case cases[] =
    {
        { "a Go, its length one short as MA's examples write it",  datagram (go, 1),       go },
        { "a Go, its length the whole datagram",                   datagram (go, 0),       go },
        { "a Stop",                                                datagram (stop),        stop },
        { "a Timed Go without a cue",                              datagram (timedGo, 0),  timedGo },
        { "a Fire to device 1",                                    datagram (fire),        fire },
        { "framed on its F7, a byte after it in the length",      datagram (join ({ go, { 0x00 } }), 0), go },
    };

    for (const auto& c : cases)
    {
        juce::MidiMessage message;
        // Asserted, since the checks below mean nothing without a message.
        ASSERT_TRUE (GrandMaMscDatagram::read (c.datagram.data(), c.datagram.size(), 4.5, message)) << c.what;
        EXPECT_EQ (bytesOf (message), c.expected) << c.what;
        EXPECT_EQ (message.getTimeStamp(), 4.5) << c.what;
    }
}

TEST (GrandMaMscDatagram, TakesNothingFromADatagramThatIsNotAWholeOne)
{
    const auto good = datagram (go);

    struct Case
    {
        const char* what;
        Bytes datagram;
    };

    // The lengths two short and one long mark the limits: only the whole size and one less are
    // taken. The big-endian case moves the low length byte from index 8 to 11, which reverses the
    // field because the other three bytes are 0 in a datagram under 256 bytes. Index 16 is the
    // fifth byte of the message, behind the 12 of the header.
    const Case cases[] =
    {
        { "empty",                                   {} },
        { "the header alone",                        cutAt (good, 12) },
        { "cut before its F7, the length one short", datagram (cutAt (go, go.size() - 1), 1) },
        { "cut before its F7, the length whole",     datagram (cutAt (go, go.size() - 1), 0) },
        { "a length two short",                      datagram (go, 2) },
        { "a length one long",                       datagram (go, -1) },
        { "a length in big-endian order",            withByte (withByte (good, 8, 0), 11, good[8]) },
        { "another signature",                       withByte (good, 2, 'B') },
        { "no zero after GMA",                       withByte (good, 3, ' ') },
        { "a System Exclusive message not universal real time", datagram ({ 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }) },
        { "a note instead of a message",             datagram ({ 0x90, 0x3c, 0x40 }) },
        { "a status byte inside the message",        withByte (good, 16, 0x90) },
        { "a real-time byte inside the message",     withByte (good, 16, 0xf8) },
        { "junk of the right length",                datagram (Bytes (20, 0x55)) },
    };

    for (const auto& c : cases)
    {
        // A MIDI Start is in none of the cases, so a read that fails but still writes to the
        // message would show.
        juce::MidiMessage message = juce::MidiMessage::midiStart();
        // For the empty case data() may be null, with a size of 0.
        EXPECT_FALSE (GrandMaMscDatagram::read (c.datagram.data(), c.datagram.size(), 0.0, message)) << c.what;
        EXPECT_TRUE (message.isMidiStart()) << c.what << ": the message is left as it was";

        // Cut anywhere, it can only be read within its length.
        for (size_t length = 0; length < c.datagram.size(); ++length)
        {
            const auto cut = cutAt (c.datagram, length);
            GrandMaMscDatagram::read (cut.data(), cut.size(), 0.0, message);
        }
    }

    // A whole datagram cut anywhere short of its F7 is nothing.
    for (size_t length = 0; length < good.size(); ++length)
    {
        juce::MidiMessage message;
        const auto cut = cutAt (good, length);
        // The last cut takes off the F7 alone. As good counts one short, its length then equals
        // the bytes that are left, and only the absence of the F7 gives it away.
        EXPECT_FALSE (GrandMaMscDatagram::read (cut.data(), cut.size(), 0.0, message)) << length;
    }
}
