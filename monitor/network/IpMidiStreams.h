#pragma once

#include "monitor/midi/MidiStreamAssembler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

//==============================================================================
/**
    ipMIDI: raw MIDI bytes in UDP datagrams to the multicast group 225.0.0.37,
    port 21928 for network port 1 up to 21947 for port 20.

    A datagram may hold several messages, with running status, and a long
    System Exclusive message may come in several datagrams; so each sender
    (address and port) on each network port is a byte stream of its own, and
    no message is ever made of the pieces of two.

    Each network port keeps at most maxStreamsPerPort streams, so that no
    sender, however many addresses and ports it sends from, makes this grow,
    and senders on one network port never take the places of another's. A
    new stream beyond them takes the place of the one heard from least
    recently, leaving those in the middle of a System Exclusive message to
    the last: senders of short messages can't push out a console whose Go
    waits for its second datagram.
*/
class IpMidiStreams
{
public:
    IpMidiStreams();
    ~IpMidiStreams();

    static constexpr int firstUdpPort = 21928, numPorts = 20;
    static constexpr const char* groupAddress = "225.0.0.37";
    static constexpr int maxStreamsPerPort = 16, maxStreams = maxStreamsPerPort * numPorts;

    /** The network port, 1 to numPorts, that a UDP port stands for; 0 if none. */
    static int getNetworkPort (int udpPort) noexcept;

    struct Sender
    {
        juce::IPAddress address;
        int port = 0;
    };

    /** Appends the messages that a datagram from sender to a network port
        (1 to numPorts) completes to messages, in order, each stamped with time.
    */
    void read (const juce::uint8* data, size_t size, const Sender& sender, int networkPort,
               double time, std::vector<juce::MidiMessage>& messages);

    int getNumStreams() const noexcept;

private:
    struct Stream;

    Stream& findStream (const Sender& sender, int networkPort);

    std::array<std::vector<std::unique_ptr<Stream>>, (size_t) numPorts> streamsOfPorts;
    juce::uint64 useCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IpMidiStreams)
};
