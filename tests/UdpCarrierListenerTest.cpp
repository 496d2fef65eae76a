#include <gtest/gtest.h>

#include "MidiCollector.h"
#include "RtpMidiPackets.h"
#include "ShowControlMessages.h"
#include "monitor/network/UdpCarrierListener.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using RtpMidiPackets::bytesOf;
using RtpMidiPackets::join;

namespace
{
    // Above the range the system hands out for outgoing sockets, and away
    // from the ports a running display has.
    const UdpCarrierListener::Ports testPorts { 61100, 61103, 61200 };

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
}

TEST (UdpCarrierListener, HandsOnTheMidiOfEveryCarrierAndPort)
{
    MidiCollector collector;
    UdpCarrierListener listener (collector, testPorts);

    for (int port = 61100; port <= 61103; ++port)
        EXPECT_TRUE (listener.isListeningOn (port)) << port;

    for (int port = 61200; port < 61200 + IpMidiStreams::numPorts; ++port)
        EXPECT_TRUE (listener.isListeningOn (port)) << port;

    EXPECT_FALSE (listener.isListeningOn (61104));

    juce::DatagramSocket sender;
    send (sender, 61100, grandMaDatagram (go));
    send (sender, 61103, Bytes (40, 0x47));                // junk, no message
    send (sender, 61103, grandMaDatagram (go));

    // ipMIDI: a Go behind a note, and one in two datagrams on the last network port.
    send (sender, 61200, join ({ { 0x90, 0x3c, 0x40 }, go }));
    send (sender, 61219, Bytes (go.begin(), go.begin() + 6));
    send (sender, 61219, Bytes (go.begin() + 6, go.end()));

    const std::vector<Bytes> expected { go, go, { 0x90, 0x3c, 0x40 }, go, go };
    EXPECT_EQ (collector.waitFor (expected.size()), expected);
}

TEST (UdpCarrierListener, SharesItsPortsAndSkipsOneThatIsTaken)
{
    // A socket that doesn't share its port holds 61101.
    const auto holder = socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (61101);
    ASSERT_EQ (bind (holder, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);

    MidiCollector collector, secondCollector;
    UdpCarrierListener listener (collector, testPorts);
    UdpCarrierListener second (secondCollector, testPorts);

    for (auto* l : { &listener, &second })
    {
        EXPECT_FALSE (l->isListeningOn (61101));
        EXPECT_TRUE (l->isListeningOn (61100));
        EXPECT_TRUE (l->isListeningOn (61102));
        EXPECT_TRUE (l->isListeningOn (61210));
    }

    // A unicast datagram reaches one of the two sharers.
    juce::DatagramSocket sender;
    send (sender, 61102, grandMaDatagram (go));

    for (int i = 0; i < 100 && collector.getNumReceived() + secondCollector.getNumReceived() == 0; ++i)
        juce::Thread::sleep (50);

    // Time for a second delivery, were there one.
    juce::Thread::sleep (200);
    EXPECT_EQ (collector.getNumReceived() + secondCollector.getNumReceived(), 1u);

    close (holder);
}
