#include <gtest/gtest.h>

#include "tests/helpers/HoldingMidiCollector.h"
#include "tests/helpers/RtpMidiPackets.h"
#include "tests/helpers/ShowControlMessages.h"
#include "monitor/network/AppleMidiListener.h"

#include <atomic>
#include <mutex>

using namespace RtpMidiPackets;

namespace
{
    // Above the range the system hands out for outgoing sockets, and away
    // from the pair a running display would have.
    constexpr int testControlPort = 61004;
    constexpr int waitMs = 5000;

    const Bytes goBytes = bytesOf (makeShowControlMessage (1, 0x01, 0x01, { "12" }));

    using Collector = MidiCollector;

    // One UDP socket on a loopback address, as a sender has for each of its ports.
    class LoopbackSocket
    {
    public:
        explicit LoopbackSocket (const char* loopback, int port = 0)
            : address (juce::String (loopback)),
              bound (socket.bind ({ address, port }) == UdpSocket::BindResult::bound)
        {
        }

        bool isBound() const    { return bound; }

        void sendTo (int port, const Bytes& bytes)
        {
            socket.send (bytes.data(), bytes.size(), { address, port });
        }

        /** The next datagram, or nothing after the time limit. */
        Bytes receive()
        {
            Bytes bytes (70000);
            size_t size = 0;
            NetworkEndpoint source;
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;

            while (socket.receive (bytes.data(), bytes.size(), size, source) != UdpSocket::Received::datagram)
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                    return {};

                juce::Thread::sleep (2);
            }

            bytes.resize (size);
            return bytes;
        }

    private:
        const juce::IPAddress address;
        UdpSocket socket;
        const bool bound;

        JUCE_DECLARE_NON_COPYABLE (LoopbackSocket)
    };

    juce::String commandOf (const Bytes& bytes)
    {
        return bytes.size() >= 4 ? juce::String::charToString ((juce::juce_wchar) bytes[2]) + juce::String::charToString ((juce::juce_wchar) bytes[3])
                                 : juce::String();
    }

    // The next exchange command that the socket receives other than receiver
    // feedback, which comes whenever a second has passed since packets came.
    juce::String nextCommandBesidesFeedback (LoopbackSocket& socket)
    {
        for (;;)
        {
            const auto command = commandOf (socket.receive());

            if (command != "RS")
                return command;
        }
    }
}

TEST (AppleMidiListener, TakesASessionAndItsGoOverLoopback)
{
    Collector collector;
    auto listener = std::make_unique<AppleMidiListener> (collector, "Cuelantern on test", testControlPort);
    const auto port = listener->getControlPort();
    ASSERT_NE (port, 0);

    const juce::uint32 ssrcs[] = { 0x01010101, 0x02020202 };
    const char* loopbacks[] = { "127.0.0.1", "::1" };
    std::vector<std::unique_ptr<LoopbackSocket>> controls;
    std::vector<Bytes> expected;

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (loopbacks[i]);
        controls.push_back (std::make_unique<LoopbackSocket> (loopbacks[i]));
        auto& control = *controls.back();
        LoopbackSocket data (loopbacks[i]);

        if (! control.isBound() || ! data.isBound())
        {
            ADD_FAILURE() << "no socket on " << loopbacks[i];
            continue;
        }

        const auto invitation = exchange ("IN", 0x7000u + (juce::uint32) i, ssrcs[i], "Console");
        control.sendTo (port, invitation);
        EXPECT_EQ (commandOf (control.receive()), "OK");
        data.sendTo (port + 1, invitation);
        EXPECT_EQ (commandOf (data.receive()), "OK");

        data.sendTo (port + 1, synchronisation (ssrcs[i], 0, 99));
        const auto reply = data.receive();
        ASSERT_EQ (reply.size(), 36u);
        EXPECT_EQ (commandOf (reply), "CK");
        EXPECT_EQ (reply[8], 1);

        // A Go in its own packet, then one whose packet before it was lost.
        data.sendTo (port + 1, packet (1, ssrcs[i], goBytes));
        data.sendTo (port + 1, packet (3, ssrcs[i], { 0xf8 }));
        expected.insert (expected.end(), { goBytes, { 0xf8 } });
        EXPECT_EQ (collector.waitFor (expected.size()), expected);
    }

    EXPECT_EQ (listener->getNumSessions(), 2);
    EXPECT_EQ (listener->getNumLostPackets(), 2u);

    // Stopping tells each sender that its session ended.
    listener = nullptr;

    for (auto& control : controls)
        EXPECT_EQ (nextCommandBesidesFeedback (*control), "BY");
}

TEST (AppleMidiListener, HearsTheLastGoOfASenderThatEndsWhileTheDataPortIsBusy)
{
    // Holds the listener's thread in its first delivery, while the sender
    // fills the rest of the data port's batch, sends its last Go and ends.
    HoldingMidiCollector collector;
    AppleMidiListener listener (collector, "Cuelantern on test", testControlPort);
    const auto port = listener.getControlPort();
    ASSERT_NE (port, 0);

    const juce::uint32 ssrc = 0x03030303;
    LoopbackSocket control ("127.0.0.1"), data ("127.0.0.1");
    ASSERT_TRUE (control.isBound() && data.isBound());

    const auto invitation = exchange ("IN", 0x7100u, ssrc, "Console");
    control.sendTo (port, invitation);
    ASSERT_EQ (commandOf (control.receive()), "OK");
    data.sendTo (port + 1, invitation);
    ASSERT_EQ (commandOf (data.receive()), "OK");
    data.sendTo (port + 1, synchronisation (ssrc, 0, 99));
    ASSERT_EQ (commandOf (data.receive()), "CK");

    std::vector<Bytes> expected { { 0xf8 } };
    data.sendTo (port + 1, packet (1, ssrc, { 0xf8 }));
    ASSERT_TRUE (collector.holding.wait (waitMs));

    // The rest of the batch that the first packet began, then the Go and
    // the BY: the batch ends just before the Go, with the BY waiting too.
    for (juce::uint16 number = 2; number <= UdpSocket::maxDatagramsPerTurn; ++number)
    {
        data.sendTo (port + 1, packet (number, ssrc, { 0xf8 }));
        expected.push_back ({ 0xf8 });
    }

    data.sendTo (port + 1, packet ((juce::uint16) (UdpSocket::maxDatagramsPerTurn + 1), ssrc, goBytes));
    expected.push_back (goBytes);
    control.sendTo (port, exchange ("BY", 0x7100u, ssrc));
    collector.released.signal();

    EXPECT_EQ (collector.waitFor (expected.size()), expected);
}

TEST (AppleMidiListener, ASecondListenerTakesTheNextFreeEvenPair)
{
    Collector collector;
    AppleMidiListener first (collector, "first", testControlPort);
    AppleMidiListener second (collector, "second", testControlPort);

    ASSERT_NE (first.getControlPort(), 0);
    ASSERT_NE (second.getControlPort(), 0);
    // Another test program may hold a pair for a moment, and free it before the second looks.
    EXPECT_NE (second.getControlPort(), first.getControlPort());
    EXPECT_EQ ((second.getControlPort() - testControlPort) % 2, 0);

    // The second answers on its own pair.
    LoopbackSocket control ("127.0.0.1");
    control.sendTo (second.getControlPort(), exchange ("IN", 1, 0x0a0a0a0a));
    EXPECT_EQ (commandOf (control.receive()), "OK");
    EXPECT_EQ (second.getNumSessions(), 1);
    EXPECT_EQ (first.getNumSessions(), 0);
}

TEST (AppleMidiListener, StaysIdleWhenNoPairIsFree)
{
    // The last pair there is, taken: there is no next one. Another test
    // program may hold it for a moment, so it is taken as soon as it is free.
    const auto take = [] (int port)
    {
        auto socket = std::make_unique<LoopbackSocket> ("::", port);

        for (int attempt = 0; attempt < 100 && ! socket->isBound(); ++attempt)
        {
            juce::Thread::sleep (50);
            socket = std::make_unique<LoopbackSocket> ("::", port);
        }

        return socket;
    };

    const auto controlTaken = take (65534), dataTaken = take (65535);
    ASSERT_TRUE (controlTaken->isBound() && dataTaken->isBound());
    Collector collector;
    AppleMidiListener listener (collector, "none", 65534);

    EXPECT_EQ (listener.getControlPort(), 0);
    EXPECT_EQ (listener.getNumSessions(), 0);
}

TEST (AppleMidiListener, TakesNothingForASessionFromAnotherPortOfItsAddress)
{
    Collector collector;
    AppleMidiListener listener (collector, "Cuelantern on test", testControlPort);
    const auto port = listener.getControlPort();
    ASSERT_NE (port, 0);

    constexpr juce::uint32 ssrc = 0x03030303, token = 0x7003;
    LoopbackSocket control ("127.0.0.1"), data ("127.0.0.1"), other ("127.0.0.1");
    ASSERT_TRUE (control.isBound() && data.isBound() && other.isBound());

    const auto invitation = exchange ("IN", token, ssrc, "Console");
    control.sendTo (port, invitation);
    EXPECT_EQ (commandOf (control.receive()), "OK");
    data.sendTo (port + 1, invitation);
    EXPECT_EQ (commandOf (data.receive()), "OK");

    // From another port of the same address: its SSRC's invitation is
    // refused, its Go and its BY are nothing.
    other.sendTo (port, invitation);
    EXPECT_EQ (commandOf (other.receive()), "NO");
    other.sendTo (port + 1, packet (1, ssrc, { 0xfa }));
    other.sendTo (port, exchange ("BY", token, ssrc));
    other.sendTo (port + 1, exchange ("BY", token, ssrc));

    // The session's own invitation sent again is answered again, and its Go is heard.
    control.sendTo (port, invitation);
    EXPECT_EQ (commandOf (control.receive()), "OK");
    data.sendTo (port + 1, packet (2, ssrc, goBytes));
    EXPECT_EQ (collector.waitFor (1), std::vector<Bytes> { goBytes });
    EXPECT_EQ (listener.getNumSessions(), 1);
}
