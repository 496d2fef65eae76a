/*
 * Checks how IpMidiStreams turns datagrams back into MIDI messages. A stream is told apart by the
 * sender's address, its UDP port and the network port, and keeps running status and unfinished
 * System Exclusive messages from one datagram to the next. The tests feed datagrams through
 * readAll into a streams object that they own, so a later call carries on where the last one
 * stopped. They also cover the limit on the number of streams and the numbering of the network
 * ports.
 */
#include <gtest/gtest.h>

#include "tests/helpers/RtpMidiPackets.h"
#include "tests/helpers/ShowControlMessages.h"
#include "monitor/network/IpMidiStreams.h"

using RtpMidiPackets::bytesOf;
using RtpMidiPackets::join;

namespace
{
    // The three senders differ from console in one thing each, the UDP port or the address, so a
    // test can show that either is enough to keep streams apart.
    const IpMidiStreams::Sender console { juce::IPAddress ("10.0.0.2"), 21928 };
    const IpMidiStreams::Sender otherPortOfConsole { juce::IPAddress ("10.0.0.2"), 40000 };
    const IpMidiStreams::Sender desk { juce::IPAddress ("10.0.0.3"), 21928 };

    const Bytes go = bytesOf (makeShowControlMessage (1, 0x01, 0x01, { "1.5", "2" }));
    // The head has the F0 but no F7, and the tail has the F7 but no F0, so neither half gives a
    // message by itself.
    const Bytes goHead (go.begin(), go.begin() + 5);
    const Bytes goTail (go.begin() + 5, go.end());

    struct Datagram
    {
        IpMidiStreams::Sender sender;
        int networkPort;
        Bytes bytes;
    };

    // Returns the messages completed during this call only; what is left unfinished stays in
    // streams for the next call.
    std::vector<Bytes> readAll (IpMidiStreams& streams, const std::vector<Datagram>& datagrams)
    {
        std::vector<juce::MidiMessage> messages;

        for (const auto& d : datagrams)
            streams.read (d.bytes.data(), d.bytes.size(), d.sender, d.networkPort, 3.0, messages);

        std::vector<Bytes> result;

        for (const auto& message : messages)
        {
            EXPECT_EQ (message.getTimeStamp(), 3.0);
            result.push_back (bytesOf (message));
        }

        return result;
    }
}

TEST (IpMidiStreams, AssemblesEachSenderAndPortOnItsOwn)
{
    struct Case
    {
        const char* what;
        std::vector<Datagram> datagrams;
        std::vector<Bytes> expected;
    };

    // In the second case 3e 41 has no status byte of its own and takes the 90 before it, which
    // gives 90 3e 41. Where a head is followed by a whole Go, the new F0 drops the five bytes
    // waiting, so one Go comes out and not two.
    const Case cases[] =
    {
        { "a Go in one datagram",
          { { console, 1, go } },
          { go } },
        { "a Go behind other messages, with running status",
          { { console, 2, join ({ { 0x90, 0x3c, 0x40, 0x3e, 0x41, 0xf8, 0xc0, 0x05 }, go }) } },
          { { 0x90, 0x3c, 0x40 }, { 0x90, 0x3e, 0x41 }, { 0xf8 }, { 0xc0, 0x05 }, go } },
        { "a System Exclusive message over two datagrams",
          { { console, 20, goHead }, { console, 20, goTail } },
          { go } },
        { "running status over two datagrams",
          { { console, 1, { 0x91, 0x3c, 0x40 } }, { console, 1, { 0x3e, 0x40 } } },
          { { 0x91, 0x3c, 0x40 }, { 0x91, 0x3e, 0x40 } } },
        { "two senders' halves are never joined",
          { { console, 1, goHead }, { desk, 1, goTail } },
          {} },
        { "nor a sender's halves on two network ports",
          { { console, 1, goHead }, { console, 2, goTail } },
          {} },
        { "nor those from two of its own UDP ports",
          { { console, 1, goHead }, { otherPortOfConsole, 1, goTail } },
          {} },
        { "another sender between the halves changes nothing",
          { { console, 1, goHead }, { desk, 1, { 0x90, 0x3c, 0x40 } }, { console, 1, goTail } },
          { { 0x90, 0x3c, 0x40 }, go } },
        { "a message cut short by the next datagram's status",
          { { console, 1, goHead }, { console, 1, go } },
          { go } },
        { "an empty datagram",
          { { console, 1, {} } },
          {} },
    };

    for (const auto& c : cases)
    {
        // Fresh for each case, so no half message is carried into the next.
        IpMidiStreams streams;
        EXPECT_EQ (readAll (streams, c.datagrams), c.expected) << c.what;
    }
}

TEST (IpMidiStreams, KeepsAtMostItsLimitOfStreamsAndForgetsTheLeastRecentFirst)
{
    IpMidiStreams streams;
    readAll (streams, { { console, 1, goHead } });

    // As many others as fit beside it, all heard after it, and one more.
    for (int i = 0; i < IpMidiStreams::maxStreams; ++i)
    {
        // Each new UDP port makes a new stream, and F0 01 leaves it in the middle of a message.
        // The last round brings one stream more than the limit, and the console's, heard longest
        // ago, has to go.
        readAll (streams, { { { juce::IPAddress ("10.0.1.1"), 1000 + i }, 1, { 0xf0, 0x01 } } });
        EXPECT_LE (streams.getNumStreams(), IpMidiStreams::maxStreams);
    }

    EXPECT_EQ (streams.getNumStreams(), IpMidiStreams::maxStreams);
    EXPECT_TRUE (readAll (streams, { { console, 1, goTail } }).empty()) << "its first half was forgotten";

    // One kept in use survives the newcomers.
    IpMidiStreams kept;

    for (int i = 0; i < 2 * IpMidiStreams::maxStreams; ++i)
    {
        // Heard again before each newcomer, so there are older streams to forget first. A
        // real-time byte such as f8 may stand inside a System Exclusive message, so those sent
        // after the half Go below do not break it off.
        readAll (kept, { { console, 1, { 0xf8 } } });
        readAll (kept, { { { juce::IPAddress ("10.0.1.1"), 1000 + i }, 1, { 0xf8 } } });

        if (i == IpMidiStreams::maxStreams)
            readAll (kept, { { console, 1, goHead } });
    }

    // Had the console's stream been forgotten, the tail would find no head and nothing would come
    // out.
    EXPECT_EQ (readAll (kept, { { console, 1, goTail } }), std::vector<Bytes> { go });
}

TEST (IpMidiStreams, NamesTheNetworkPortOfEachUdpPort)
{
    // The network port is the UDP port less 21927: 21928 gives 1 and 21947 gives 20. The
    // neighbours on both sides of that range, 21927 and 21948, give 0, which stands for no network
    // port.
    const std::pair<int, int> cases[] = { { 21927, 0 }, { 21928, 1 }, { 21929, 2 }, { 21947, 20 }, { 21948, 0 }, { 6004, 0 } };

    for (const auto& [udpPort, networkPort] : cases)
        EXPECT_EQ (IpMidiStreams::getNetworkPort (udpPort), networkPort) << udpPort;
}
