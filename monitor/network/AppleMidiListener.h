#pragma once

#include "AppleMidiSessions.h"
#include "monitor/io/PollingThread.h"
#include "monitor/io/UdpSocket.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

//==============================================================================
/**
    Takes AppleMIDI sessions from the network and hands their MIDI on.

    Two UDP ports, control and data, one after the other, on every interface,
    IPv4 and IPv6 alike. The pair starts at 5004/5005; when another program,
    or another copy of this one, has a port of it, the next even pair is
    tried, a bounded number of times. When none is free, one line says so on
    stderr and the listener stays idle: the rest of the program goes on.

    One thread sleeps until a datagram arrives, feeds each one to
    the sessions, sends their replies and hands each complete MIDI message to
    the callback, on that thread. While there are sessions it also wakes once
    a second, for the feedback and the time-outs that they need. Deleting the
    listener ends the sessions, telling each sender, and stops the thread.
*/
class AppleMidiListener
{
public:
    static constexpr int defaultControlPort = 5004;

    /** How many even port pairs are tried before giving up. */
    static constexpr int maxPortPairs = 32;

    /** Listens on the first free pair from firstControlPort on; name is what the senders show. */
    AppleMidiListener (juce::MidiInputCallback& callback, const juce::String& name,
                       int firstControlPort = defaultControlPort);
    ~AppleMidiListener();

    /** The control port listened on, the data port being the next; 0 if none was free. */
    int getControlPort() const noexcept         { return controlPort; }

    int getNumSessions() const noexcept         { return numSessions; }
    juce::uint64 getNumLostPackets() const noexcept { return numLostPackets; }

private:
    using Port = AppleMidiSessions::Port;

    bool openPorts (int firstControlPort);
    void closeSockets();
    void listen();
    void readDatagrams (UdpSocket& socket, Port port);
    void handleOutput();
    void send (const AppleMidiSessions::Datagram& datagram);

    juce::MidiInputCallback& callback;
    AppleMidiSessions sessions;
    AppleMidiSessions::Output output;
    std::vector<juce::uint8> buffer;

    UdpSocket sockets[2];    // control, data
    int controlPort = 0;

    std::atomic<int> numSessions { 0 };
    std::atomic<juce::uint64> numLostPackets { 0 };

    PollingThread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppleMidiListener)
};
