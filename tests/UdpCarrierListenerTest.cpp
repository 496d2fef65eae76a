#include <gtest/gtest.h>

#include "tests/helpers/HoldingMidiCollector.h"
#include "tests/helpers/RtpMidiPackets.h"
#include "tests/helpers/ShowControlMessages.h"
#include "monitor/network/UdpCarrierListener.h"

using RtpMidiPackets::bytesOf;
using RtpMidiPackets::join;

namespace
{
    const Bytes go = bytesOf (makeShowControlMessage (0x7f, 0x7f, 0x01, { "35.000", "1.1" }));

    Bytes grandMaDatagram (const Bytes& message)
    {
        const auto length = (juce::uint8) (12 + message.size() - 1);
        return join ({ { 'G', 'M', 'A', 0, 'M', 'S', 'C', 0, length, 0, 0, 0 }, message });
    }

    void send (juce::DatagramSocket& socket, int port, const Bytes& bytes)
    {
        ASSERT_EQ (socket.write ("127.0.0.1", port, bytes.data(), (int) bytes.size()), (int) bytes.size());
    }

    // A socket that has its port to itself, as a program that doesn't share it.
    class ExclusiveSocket
    {
    public:
        explicit ExclusiveSocket (int port)
            : bound (socket.bind ({ juce::IPAddress::any(), port }) == UdpSocket::BindResult::bound) {}

        bool isBound() const    { return bound; }

    private:
        UdpSocket socket;
        const bool bound;

        JUCE_DECLARE_NON_COPYABLE (ExclusiveSocket)
    };

    // Four ports for grandMA2's datagrams, then ipMIDI's 20, that nothing else
    // on this machine has: test programs of other builds run at the same time.
    // The port below them stays bound while this lives, and a test takes
    // ports only once it has bound the port below them: two tests that
    // probe the same ports at once never both take them.
    class FreePorts
    {
    public:
        FreePorts()
        {
            constexpr int numPorts = 4 + IpMidiStreams::numPorts;
            juce::Random random;

            for (;;)
            {
                const auto first = 40001 + (numPorts + 1) * random.nextInt (20000 / (numPorts + 1));
                guard = std::make_unique<ExclusiveSocket> (first - 1);

                if (guard->isBound() && areFree (first, numPorts))
                {
                    ports = { first, first + 3, first + 4 };
                    return;
                }
            }
        }

        UdpCarrierListener::Ports ports;

    private:
        static bool areFree (int first, int numPorts)
        {
            for (int port = first; port < first + numPorts; ++port)
                if (! ExclusiveSocket (port).isBound())
                    return false;

            return true;
        }

        std::unique_ptr<ExclusiveSocket> guard;

        JUCE_DECLARE_NON_COPYABLE (FreePorts)
    };
}

TEST (UdpCarrierListener, HandsOnTheMidiOfEveryCarrierAndPort)
{
    const FreePorts freePorts;
    const auto ports = freePorts.ports;
    const auto lastIpMidiPort = ports.firstIpMidiPort + IpMidiStreams::numPorts - 1;
    MidiCollector collector;
    UdpCarrierListener listener (collector, ports);

    for (int port = ports.firstMscPort; port <= lastIpMidiPort; ++port)
        EXPECT_TRUE (listener.isListeningOn (port)) << port;

    EXPECT_FALSE (listener.isListeningOn (lastIpMidiPort + 1));

    // A port's messages are awaited before the next port's datagrams go:
    // loopback may hand datagrams to different sockets out of their order.
    juce::DatagramSocket sender;
    send (sender, ports.firstMscPort, grandMaDatagram (go));
    EXPECT_EQ (collector.waitFor (1).size(), 1u);
    send (sender, ports.lastMscPort, Bytes (40, 0x47));            // junk, no message
    send (sender, ports.lastMscPort, grandMaDatagram (go));
    EXPECT_EQ (collector.waitFor (2).size(), 2u);

    // ipMIDI: a Go behind a note, and one in two datagrams on the last network port.
    send (sender, ports.firstIpMidiPort, join ({ { 0x90, 0x3c, 0x40 }, go }));
    EXPECT_EQ (collector.waitFor (4).size(), 4u);
    send (sender, lastIpMidiPort, Bytes (go.begin(), go.begin() + 6));
    send (sender, lastIpMidiPort, Bytes (go.begin() + 6, go.end()));

    const std::vector<Bytes> expected { go, go, { 0x90, 0x3c, 0x40 }, go, go };
    EXPECT_EQ (collector.waitFor (expected.size()), expected);
}

TEST (UdpCarrierListener, SharesItsPortsAndSkipsOneThatIsTaken)
{
    const FreePorts freePorts;
    const auto ports = freePorts.ports;
    const auto taken = ports.firstMscPort + 1;
    const ExclusiveSocket holder (taken);
    ASSERT_TRUE (holder.isBound());

    MidiCollector collector, secondCollector;
    UdpCarrierListener listener (collector, ports);
    UdpCarrierListener second (secondCollector, ports);

    for (auto* l : { &listener, &second })
    {
        EXPECT_FALSE (l->isListeningOn (taken));
        EXPECT_TRUE (l->isListeningOn (ports.firstMscPort));
        EXPECT_TRUE (l->isListeningOn (ports.lastMscPort));
        EXPECT_TRUE (l->isListeningOn (ports.firstIpMidiPort + 10));
    }

    // A unicast datagram reaches one of the two sharers.
    juce::DatagramSocket sender;
    send (sender, ports.lastMscPort, grandMaDatagram (go));

    for (int i = 0; i < 100 && collector.getNumReceived() + secondCollector.getNumReceived() == 0; ++i)
        juce::Thread::sleep (50);

    // Time for a second delivery, were there one.
    juce::Thread::sleep (200);
    EXPECT_EQ (collector.getNumReceived() + secondCollector.getNumReceived(), 1u);
}

TEST (UdpCarrierListener, NamesThePortsItSkipsInOneLineOnStandardError)
{
    struct SkipCase
    {
        std::vector<int> taken;     // after the first port of each carrier
        const char* line;           // with %1 and %2 for the ports taken
    };

    const SkipCase cases[] =
    {
        { { 1 },    "Cuelantern: MIDI Show Control over Ethernet is not heard on UDP port %1\n" },
        { { 1, 3 }, "Cuelantern: MIDI Show Control over Ethernet is not heard on UDP ports %1, %2\n" },
        { { 5 },    "Cuelantern: ipMIDI is not heard on UDP port %1\n" },
        { { 4, 6 }, "Cuelantern: ipMIDI is not heard on UDP ports %1, %2\n" },
    };

    for (const auto& c : cases)
    {
        const FreePorts freePorts;
        const auto ports = freePorts.ports;
        std::vector<std::unique_ptr<ExclusiveSocket>> holders;
        auto expected = juce::String (c.line);

        for (size_t i = 0; i < c.taken.size(); ++i)
        {
            const auto port = ports.firstMscPort + c.taken[i];
            holders.push_back (std::make_unique<ExclusiveSocket> (port));
            ASSERT_TRUE (holders.back()->isBound()) << port;
            expected = expected.replace ("%" + juce::String (i + 1), juce::String (port));
        }

        MidiCollector collector;
        testing::internal::CaptureStderr();
        const UdpCarrierListener listener (collector, ports);
        const auto written = juce::String (testing::internal::GetCapturedStderr());

        // A join that fails on some interface of this machine has a line of its own.
        juce::StringArray skipLines;

        for (const auto& l : juce::StringArray::fromLines (written.trimCharactersAtEnd ("\n")))
        {
            EXPECT_TRUE (l.startsWith ("Cuelantern: ")) << l;

            if (l.contains ("is not heard"))
                skipLines.add (l + "\n");
        }

        EXPECT_EQ (skipLines.joinIntoString (""), expected) << written;
        EXPECT_TRUE (written.endsWith ("\n")) << written;
    }
}

#if ! JUCE_WINDOWS
TEST (UdpCarrierListener, ReadsWhatWaitsOnSeveralPortsInTheOrderItArrived)
{
    // Holds the listener's thread in its first delivery, while a datagram
    // at a time gathers on four other ports: the grandMA2 ports, which the
    // listener looks at first, are not read first.
    const FreePorts freePorts;
    const auto ports = freePorts.ports;
    const Bytes note { 0x90, 0x3c, 0x40 }, stop = bytesOf (makeShowControlMessage (1, 0x01, 0x02, { "3" }));
    HoldingMidiCollector collector;
    UdpCarrierListener listener (collector, ports);
    juce::DatagramSocket sender;

    send (sender, ports.firstIpMidiPort, note);
    ASSERT_TRUE (collector.holding.wait (MidiCollector::waitMs));

    send (sender, ports.firstIpMidiPort + 1, join ({ stop, stop, stop }));
    send (sender, ports.firstMscPort, grandMaDatagram (go));
    send (sender, ports.firstIpMidiPort + 2, note);
    send (sender, ports.lastMscPort, grandMaDatagram (stop));

    // Loopback can leave a datagram to another socket for the system's
    // softirq thread to deliver, a moment after the send returned.
    juce::Thread::sleep (100);
    collector.released.signal();

    const std::vector<Bytes> expected { note, stop, stop, stop, go, note, stop };
    EXPECT_EQ (collector.waitFor (expected.size()), expected);
}
#endif
