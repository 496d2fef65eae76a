#pragma once

#include "GrandMaMscDatagram.h"
#include "InterfaceWatch.h"
#include "IpMidiStreams.h"
#include "monitor/io/UdpSocket.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

//==============================================================================
/**
    Takes the show network's carriers of raw MIDI over UDP, with nothing to
    set up, and hands their MIDI on:

    - grandMA2's and dot2's MIDI Show Control over Ethernet, on every port
      that a console may be set to (6000 to 6100), broadcast or unicast;
    - ipMIDI, on the group 225.0.0.37 and all its 20 network ports, joined on
      every IPv4 interface that can take multicast, and on each one that comes
      up or gets its address later. The membership of an interface that goes
      is left, so that interfaces coming and going (a dock, a USB adapter)
      never use up the system's memberships per socket; a join that fails
      is told once on stderr and tried again at the next change.

    Every socket listens on every interface and shares its port, so that
    other copies of this program and other software (qmidinet, a console's
    editor) hear the same broadcasts and multicasts beside it. A port that
    can't be had is skipped, and one line on stderr names the ports skipped;
    the rest goes on.

    One thread sleeps with no time-out until a datagram arrives or an
    interface changes, and hands each complete MIDI message to the callback,
    on that thread. Datagrams that wait on several sockets at once are read
    in the order they arrived, where the system stamps them: a console's Go
    that came just after another sender's burst comes after it too, however
    long the thread was kept from reading. Deleting the listener stops the thread.
*/
class UdpCarrierListener
{
public:
    /** Where each carrier listens: the defaults are what consoles and ipMIDI use. */
    struct Ports
    {
        int firstMscPort = GrandMaMscDatagram::firstPort;
        int lastMscPort = GrandMaMscDatagram::lastPort;
        int firstIpMidiPort = IpMidiStreams::firstUdpPort;
    };

    /** Listens where consoles and ipMIDI send. */
    explicit UdpCarrierListener (juce::MidiInputCallback& callback);
    UdpCarrierListener (juce::MidiInputCallback& callback, Ports ports);
    ~UdpCarrierListener();

    /** True if the UDP port, of either carrier, is listened on. */
    bool isListeningOn (int udpPort) const;

    /** How many interfaces the ipMIDI group was last joined on. */
    int getNumJoinedInterfaces() const noexcept     { return numJoinedInterfaces; }

private:
    enum class Carrier
    {
        showControl,
        ipMidi
    };

    struct Socket
    {
        UdpSocket socket;
        int port = 0;
        Carrier carrier = Carrier::showControl;
        juce::Array<InterfaceWatch::Interface> memberships;     // ipMIDI's group, on these
    };

    void openSockets (Carrier carrier, int firstPort, int lastPort);
    void followInterfaces();
    void listen();
    void readDatagrams (Socket& socket);
    void readInArrivalOrder();
    bool readDatagram (Socket& socket);

    juce::MidiInputCallback& callback;
    const Ports ports;
    IpMidiStreams ipMidiStreams;
    juce::HeapBlock<juce::uint8> buffer;        // left untouched, so not resident, until datagrams arrive
    std::vector<juce::MidiMessage> messages;

    struct Waiting
    {
        Socket* socket;
        juce::int64 arrival;
        int numRead;
    };

    std::vector<Socket*> readable;      // in one wake
    std::vector<Waiting> waiting;

    juce::OwnedArray<Socket> sockets;
    InterfaceWatch interfaceWatch;
    juce::Array<InterfaceWatch::Interface> failedJoins;     // told already
    std::atomic<int> numJoinedInterfaces { 0 };
    PollingThread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UdpCarrierListener)
};
