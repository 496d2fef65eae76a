#include <gtest/gtest.h>

#include "tests/helpers/RtpMidiPackets.h"
#include "tests/helpers/ShowControlMessages.h"
#include "monitor/network/RtpMidiPayload.h"

using namespace RtpMidiPackets;

namespace
{
    constexpr juce::uint32 ssrc = 0x5eed1e55;

    // F0 7F 01 02 01 01 "1.5" F7: a Go of cue 1.5 to device 1.
    const Bytes goBytes = bytesOf (makeShowControlMessage (1, 0x01, 0x01, { "1.5" }));

    std::vector<Bytes> readAll (RtpMidiPayload& payload, const std::vector<Bytes>& datagrams)
    {
        std::vector<juce::MidiMessage> messages;

        for (const auto& datagram : datagrams)
            payload.read (datagram.data(), datagram.size(), 2.5, messages);

        std::vector<Bytes> result;

        for (const auto& message : messages)
        {
            EXPECT_EQ (message.getTimeStamp(), 2.5);
            result.push_back (bytesOf (message));
        }

        return result;
    }

    std::vector<Bytes> readAll (const std::vector<Bytes>& datagrams)
    {
        RtpMidiPayload payload;
        return readAll (payload, datagrams);
    }

    // The RTP header with other bits in its first byte.
    Bytes rtpHeaderStarting (juce::uint8 firstByte)
    {
        auto header = rtpHeader (1, ssrc);
        header[0] = firstByte;
        return header;
    }

    Bytes sysexOfLength (size_t length)
    {
        Bytes sysex (length, 0x11);
        sysex.front() = 0xf0;
        sysex.back() = 0xf7;
        return sysex;
    }

    // A journal as RFC 6295 writes one: its header (A set: one channel
    // journal follows) with the checkpoint sequence number, then the channel
    // journal of channel 1, six bytes long, holding chapter P: a program change.
    const Bytes journal { 0x20, 0x12, 0x34,
                          0x00, 0x06, 0x80,
                          0x05, 0x00, 0x00 };

    struct PacketCase
    {
        const char* what;
        Bytes datagram;
        std::vector<Bytes> expected;
    };

    const PacketCase packetCases[] =
    {
        { "a note on, short header",
          packet (1, ssrc, { 0x90, 0x3c, 0x40 }),
          { { 0x90, 0x3c, 0x40 } } },

        { "a Go in one command",
          packet (1, ssrc, goBytes),
          { goBytes } },

        { "several commands with delta times, the Go last",
          packet (1, ssrc, join ({ { 0x90, 0x3c, 0x40 },
                                   { 0x00 }, { 0xb0, 0x07, 0x64 },
                                   { 0x81, 0x10 }, { 0xc0, 0x05 },
                                   { 0xff, 0xff, 0xff, 0x7f }, { 0xf8 },
                                   { 0x05 }, goBytes })),
          { { 0x90, 0x3c, 0x40 }, { 0xb0, 0x07, 0x64 }, { 0xc0, 0x05 }, { 0xf8 }, goBytes } },

        { "running status within the list",
          packet (1, ssrc, { 0x90, 0x3c, 0x40, 0x00, 0x3e, 0x41, 0x00, 0x40, 0x00, 0x00, 0xd1, 0x22, 0x00, 0x23 }),
          { { 0x90, 0x3c, 0x40 }, { 0x90, 0x3e, 0x41 }, { 0x90, 0x40, 0x00 }, { 0xd1, 0x22 }, { 0xd1, 0x23 } } },

        { "running status survives a real-time command",
          packet (1, ssrc, { 0xe2, 0x00, 0x40, 0x00, 0xfe, 0x00, 0x7f, 0x7f }),
          { { 0xe2, 0x00, 0x40 }, { 0xfe }, { 0xe2, 0x7f, 0x7f } } },

        { "the Z flag: a delta time before the first command",
          packet (1, ssrc, { 0x83, 0x00, 0x90, 0x3c, 0x40 }, flagZ),
          { { 0x90, 0x3c, 0x40 } } },

        { "the P flag changes nothing for a receiver",
          packet (1, ssrc, { 0x90, 0x3c, 0x40 }, flagP),
          { { 0x90, 0x3c, 0x40 } } },

        { "a long header for a short list",
          join ({ rtpHeader (1, ssrc), commandSection (goBytes, 0, true) }),
          { goBytes } },

        { "a long header for a list of 300 bytes",
          packet (1, ssrc, sysexOfLength (300)),
          { sysexOfLength (300) } },

        { "a journal after the commands is stepped over",
          join ({ rtpHeader (1, ssrc), commandSection (goBytes, flagJ), journal }),
          { goBytes } },

        { "a journal with an empty command list",
          join ({ rtpHeader (1, ssrc), commandSection ({}, flagJ), journal }),
          {} },

        { "System Common commands with and without data",
          packet (1, ssrc, { 0xf2, 0x10, 0x20, 0x00, 0xf1, 0x31, 0x00, 0xf3, 0x02, 0x00, 0xf6 }),
          { { 0xf2, 0x10, 0x20 }, { 0xf1, 0x31 }, { 0xf3, 0x02 }, { 0xf6 } } },

        { "System Common ends running status",
          packet (1, ssrc, { 0x90, 0x3c, 0x40, 0x00, 0xf6, 0x00, 0x3e, 0x40 }),
          {} },

        { "undefined System Common runs to an F7 and is passed over",
          packet (1, ssrc, { 0xf5, 0x01, 0x02, 0xf7, 0x00, 0xf4, 0xf7, 0x00, 0xfa }),
          { { 0xfa } } },

        { "real-time commands inside a System Exclusive message come first",
          packet (1, ssrc, { 0xf0, 0x7f, 0xf8, 0x01, 0x02, 0xfc, 0xf7 }),
          { { 0xf8 }, { 0xfc }, { 0xf0, 0x7f, 0x01, 0x02, 0xf7 } } },

        { "a Go in three segments within one list",
          packet (1, ssrc, join ({ { 0xf0, 0x7f, 0x01, 0xf0 }, { 0x00 },
                                   { 0xf7, 0x02, 0x01, 0x01, 0xf0 }, { 0x00 },
                                   { 0xf7, '1', '.', '5', 0xf7 } })),
          { goBytes } },

        { "a cancelled segment drops the message, and its last segment with it",
          packet (1, ssrc, join ({ { 0xf0, 0x7f, 0x01, 0xf0 }, { 0x00 }, { 0xf7, 0x02, 0xf4 }, { 0x00 },
                                   { 0xf7, 0x01, 0x01, 0xf7 }, { 0x00 }, { 0x90, 0x3c, 0x40 } })),
          { { 0x90, 0x3c, 0x40 } } },

        { "a new F0 drops the message that never finished",
          packet (1, ssrc, join ({ { 0xf0, 0x01, 0x02, 0xf0 }, { 0x00 }, goBytes })),
          { goBytes } },

        { "a middle and a last segment without a first are dropped",
          packet (1, ssrc, join ({ { 0xf7, 0x01, 0xf0 }, { 0x00 }, { 0xf7, 0x02, 0xf7 } })),
          {} },

        { "a list may end with a delta time",
          packet (1, ssrc, { 0x90, 0x3c, 0x40, 0x10 }),
          { { 0x90, 0x3c, 0x40 } } },

        { "padding after the journal",
          join ({ rtpHeaderStarting (0xa0),
                  commandSection (goBytes, flagJ), journal, { 0x00, 0x00, 0x03 } }),
          { goBytes } },

        { "contributing sources and a header extension before the payload",
          join ({ rtpHeaderStarting (0x92),
                  { 1, 2, 3, 4, 5, 6, 7, 8 }, { 0xbe, 0xde, 0x00, 0x01, 9, 9, 9, 9 },
                  commandSection ({ 0xc3, 0x10 }) }),
          { { 0xc3, 0x10 } } },
    };

    struct MalformedCase
    {
        const char* what;
        Bytes datagram;
    };

    const MalformedCase malformedCases[] =
    {
        { "empty",                                  {} },
        { "shorter than an RTP header",             Bytes (11, 0x80) },
        { "an RTP header and nothing after",        rtpHeader (1, ssrc) },
        { "RTP version 1",                          join ({ { 0x40, 0x61 }, Bytes (10, 0), { 0x03, 0x90, 0x3c, 0x40 } }) },
        { "a static payload type",                  join ({ { 0x80, 0x0e }, Bytes (10, 0), { 0x03, 0x90, 0x3c, 0x40 } }) },
        { "an RTCP receiver report",                join ({ { 0x81, 0xc9, 0x00, 0x07 }, Bytes (28, 0) }) },
        { "more contributing sources than bytes",   join ({ { 0x8f, 0x61 }, Bytes (10, 0), { 0x03, 0x90, 0x3c, 0x40 } }) },
        { "padding longer than the payload",        join ({ { 0xa0, 0x61 }, Bytes (10, 0), { 0x01, 0xf8, 0x09 } }) },
        { "padding of zero bytes",                  join ({ { 0xa0, 0x61 }, Bytes (10, 0), { 0x01, 0xf8, 0x00 } }) },
        { "an extension longer than the payload",   join ({ { 0x90, 0x61 }, Bytes (10, 0), { 0xbe, 0xde, 0x00, 0x09, 0x01, 0xf8 } }) },
        { "a list longer than the datagram",        join ({ rtpHeader (1, ssrc), { 0x04, 0x90, 0x3c, 0x40 } }) },
        { "a long header cut after its first byte", join ({ rtpHeader (1, ssrc), { 0x80 } }) },
        { "a long list longer than the datagram",   join ({ rtpHeader (1, ssrc), { 0x81, 0x00 }, sysexOfLength (255) }) },
        { "a note on missing its velocity",         packet (1, ssrc, { 0x90, 0x3c }) },
        { "a status byte as a data byte",           packet (1, ssrc, { 0x90, 0x3c, 0x80 }) },
        { "a data byte without running status",     packet (1, ssrc, { 0x3c, 0x40 }) },
        { "a delta time of five bytes",             packet (1, ssrc, { 0xf8, 0x81, 0x81, 0x81, 0x81, 0x01, 0xf8 }) },
        { "a delta time cut by the list's end",     packet (1, ssrc, { 0xf8, 0x81 }) },
        { "a segment cut by the list's end",        packet (1, ssrc, { 0xf0, 0x7f, 0x01 }) },
        { "a channel status inside a segment",      packet (1, ssrc, { 0xf0, 0x7f, 0x90, 0xf7 }) },
        { "an undefined command without its F7",    packet (1, ssrc, { 0xf4, 0x01 }) },
        { "a good Go before a broken command",      packet (1, ssrc, join ({ goBytes, { 0x00, 0x90, 0x3c } })) },
    };
}

TEST (RtpMidiPayload, DeliversEveryCompleteMessageOfAPacketInOrder)
{
    for (const auto& c : packetCases)
        EXPECT_EQ (readAll ({ c.datagram }), c.expected) << c.what;
}

TEST (RtpMidiPayload, DropsAMalformedPacketWhole)
{
    for (const auto& c : malformedCases)
    {
        RtpMidiPayload payload;
        std::vector<juce::MidiMessage> messages { juce::MidiMessage::midiStart() };

        EXPECT_FALSE (payload.read (c.datagram.data(), c.datagram.size(), 0.0, messages)) << c.what;
        EXPECT_EQ (messages.size(), 1u) << c.what << ": what was there before stays";

        // Cut anywhere, the datagram can only be read within its length.
        for (size_t length = 0; length < c.datagram.size(); ++length)
        {
            const Bytes cut (c.datagram.begin(), c.datagram.begin() + (std::ptrdiff_t) length);
            payload.read (cut.data(), cut.size(), 0.0, messages);
        }
    }
}

TEST (RtpMidiPayload, ReadsTheHeaderFields)
{
    const auto datagram = join ({ rtpHeader (0xfffe, 0xa1b2c3d4, 0x0badcafe), commandSection ({ 0xf8 }) });
    RtpMidiPayload::Header header;

    ASSERT_TRUE (RtpMidiPayload::readHeader (datagram.data(), datagram.size(), header));
    EXPECT_EQ (header.payloadType, 0x61);
    EXPECT_EQ (header.sequenceNumber, 0xfffe);
    EXPECT_EQ (header.timestamp, 0x0badcafeu);
    EXPECT_EQ (header.ssrc, 0xa1b2c3d4u);
    EXPECT_EQ (header.payloadStart, 12u);
    EXPECT_EQ (header.payloadEnd, 14u);
}

TEST (RtpMidiPayload, JoinsSegmentsAcrossPackets)
{
    struct SegmentCase
    {
        const char* what;
        std::vector<Bytes> lists;
        std::vector<Bytes> expected;
    };

    const SegmentCase cases[] =
    {
        { "a Go in three segments over three packets",
          { { 0xf0, 0x7f, 0x01, 0x02, 0xf0 }, { 0xf7, 0x01, 0x01, 0xf0 }, { 0xf7, '1', '.', '5', 0xf7 } },
          { goBytes } },

        { "other commands between the segments",
          { { 0xf0, 0x7f, 0x01, 0x02, 0xf0 }, { 0xf8, 0x00, 0xf7, 0x01, 0x01, 0xf0 }, { 0xf7, '1', '.', '5', 0xf7 } },
          { { 0xf8 }, goBytes } },

        { "a cancelled segment in the second packet",
          { { 0xf0, 0x7f, 0x01, 0x02, 0xf0 }, { 0xf7, 0x01, 0xf4 }, { 0xf7, '1', '.', '5', 0xf7 } },
          {} },

        { "the message starts again after a cancel",
          { { 0xf0, 0x7f, 0x01, 0x02, 0xf0 }, { 0xf7, 0x01, 0xf4 }, goBytes },
          { goBytes } },

        { "a broken packet drops the message under way",
          { { 0xf0, 0x7f, 0x01, 0x02, 0xf0 }, { 0xf7, 0x01, 0x01, 0xf0, 0x00, 0x3c }, { 0xf7, '1', '.', '5', 0xf7 } },
          {} },

        { "running status carries over to the next packet",
          { { 0x94, 0x3c, 0x40 }, { 0x3e, 0x40 } },
          { { 0x94, 0x3c, 0x40 }, { 0x94, 0x3e, 0x40 } } },
    };

    for (const auto& c : cases)
    {
        std::vector<Bytes> datagrams;

        for (const auto& list : c.lists)
            datagrams.push_back (packet ((juce::uint16) datagrams.size(), ssrc, list));

        EXPECT_EQ (readAll (datagrams), c.expected) << c.what;
    }
}

TEST (RtpMidiPayload, APacketCutShortDropsTheMessageUnderWay)
{
    // A Go of cue 123 in three segments, whose middle packet comes broken:
    // its first and last segments must not join into a Go of cue 13.
    const auto firstSegment = packet (1, ssrc, { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, '1', 0xf0 });
    const auto lastSegment = packet (3, ssrc, { 0xf7, '3', 0xf7 });

    const MalformedCase middles[] =
    {
        { "a list that says 10 bytes and holds 3",   join ({ rtpHeader (2, ssrc), { 0x0a, 0xf7, '2', 0xf0 } }) },
        { "an RTP header and nothing after",         rtpHeader (2, ssrc) },
        { "a long header cut after its first byte",  join ({ rtpHeader (2, ssrc), { 0x80 } }) },
        { "a segment cut by the list's end",         packet (2, ssrc, { 0xf7, '2' }) },
    };

    for (const auto& middle : middles)
    {
        RtpMidiPayload payload;
        EXPECT_TRUE (readAll (payload, { firstSegment, middle.datagram }).empty()) << middle.what;
        EXPECT_FALSE (payload.isAssemblingSysex()) << middle.what;
        EXPECT_EQ (readAll (payload, { lastSegment, packet (4, ssrc, goBytes) }), std::vector<Bytes> { goBytes })
            << middle.what;
    }
}

TEST (RtpMidiPayload, ResetDropsTheMessageUnderWay)
{
    RtpMidiPayload payload;
    EXPECT_TRUE (readAll (payload, { packet (1, ssrc, { 0xf0, 0x7f, 0x01, 0x02, 0xf0 }) }).empty());
    EXPECT_TRUE (payload.isAssemblingSysex());

    payload.reset();
    EXPECT_FALSE (payload.isAssemblingSysex());
    EXPECT_TRUE (readAll (payload, { packet (3, ssrc, { 0xf7, 0x01, 0x01, '1', 0xf7 }) }).empty());
}

TEST (RtpMidiPayload, KeepsASystemExclusiveMessageUpToTheCap)
{
    // The longest list a header can count is 4095 bytes: a long message
    // comes in many segments, as a sender cuts it.
    const auto segmented = [] (size_t length)
    {
        const auto sysex = sysexOfLength (length);
        std::vector<Bytes> datagrams;

        for (size_t start = 0; start < length; start += 4000)
        {
            const auto end = std::min (length, start + 4000);
            Bytes list (sysex.begin() + (std::ptrdiff_t) start, sysex.begin() + (std::ptrdiff_t) end);

            if (start > 0)
                list.insert (list.begin(), 0xf7);

            if (end < length)
                list.push_back (0xf0);

            datagrams.push_back (packet ((juce::uint16) datagrams.size(), ssrc, list));
        }

        return datagrams;
    };

    const auto longest = (size_t) RtpMidiPayload::maxSysexBytes;
    EXPECT_EQ (readAll (segmented (longest)), std::vector<Bytes> { sysexOfLength (longest) });
    EXPECT_TRUE (readAll (segmented (longest + 1)).empty());

    // The one too long is dropped to its end; the next message is whole.
    RtpMidiPayload payload;
    auto datagrams = segmented (longest + 1);
    datagrams.push_back (packet (99, ssrc, goBytes));
    EXPECT_EQ (readAll (payload, datagrams), std::vector<Bytes> { goBytes });
}
