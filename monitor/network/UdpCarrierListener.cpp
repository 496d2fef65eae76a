#include "UdpCarrierListener.h"
#include "monitor/midi/MidiInputDevices.h"

#include <iostream>

namespace
{
    const char* getCarrierName (bool ipMidi)
    {
        return ipMidi ? "ipMIDI" : "MIDI Show Control over Ethernet";
    }
}

//==============================================================================
UdpCarrierListener::UdpCarrierListener (juce::MidiInputCallback& callbackToUse)
    : UdpCarrierListener (callbackToUse, Ports())
{
}

UdpCarrierListener::UdpCarrierListener (juce::MidiInputCallback& callbackToUse, Ports portsToUse)
    : callback (callbackToUse),
      ports (portsToUse),
      buffer ((size_t) UdpSocket::maxDatagramBytes),
      thread ("Cuelantern UDP MIDI", [this] { listen(); })
{
    openSockets (Carrier::showControl, ports.firstMscPort, ports.lastMscPort);
    openSockets (Carrier::ipMidi, ports.firstIpMidiPort, ports.firstIpMidiPort + IpMidiStreams::numPorts - 1);
    joinGroupOnEveryInterface();

    if (! sockets.isEmpty() && ! thread.start())
    {
        std::cerr << "Cuelantern: MIDI Show Control over Ethernet and ipMIDI are off: their thread could not start" << std::endl;
        sockets.clear();
    }
}

UdpCarrierListener::~UdpCarrierListener()
{
    thread.stop();
}

bool UdpCarrierListener::isListeningOn (int udpPort) const
{
    return std::any_of (sockets.begin(), sockets.end(), [udpPort] (const Socket* s) { return s->port == udpPort; });
}

void UdpCarrierListener::openSockets (Carrier carrier, int firstPort, int lastPort)
{
    juce::StringArray skipped;

    for (int port = firstPort; port <= lastPort; ++port)
    {
        auto socket = std::make_unique<Socket>();
        socket->port = port;
        socket->carrier = carrier;

        // On every interface, sharing the port with whoever else binds it
        // shared: each of them hears every broadcast and multicast.
        if (socket->socket.bind ({ juce::IPAddress::any(), port }, UdpSocket::Sharing::shared) == UdpSocket::BindResult::bound)
            sockets.add (std::move (socket));
        else
            skipped.add (juce::String (port));
    }

    if (! skipped.isEmpty())
        std::cerr << "Cuelantern: " << getCarrierName (carrier == Carrier::ipMidi) << " is not heard on UDP port"
                  << (skipped.size() > 1 ? "s " : " ") << skipped.joinIntoString (", ") << std::endl;
}

void UdpCarrierListener::joinGroupOnEveryInterface()
{
    const juce::IPAddress group (IpMidiStreams::groupAddress);
    auto joined = 0;

    // Joined again after each change: a membership already held stays.
    for (const auto& interfaceAddress : InterfaceWatch::getMulticastInterfaces())
    {
        auto any = false;

        for (auto* socket : sockets)
            if (socket->carrier == Carrier::ipMidi)
                any = socket->socket.joinGroup (group, interfaceAddress) || any;

        if (any)
            ++joined;
    }

    numJoinedInterfaces = joined;
}

//==============================================================================
void UdpCarrierListener::listen()
{
    std::vector<PollingThread::Descriptor> descriptors;

    for (auto* socket : sockets)
        descriptors.push_back ({ socket->socket.getHandle() });

    if (interfaceWatch.isOpen())
        descriptors.push_back ({ interfaceWatch.getHandle() });

    for (;;)
    {
        const auto wake = thread.wait (descriptors, -1);

        if (wake == PollingThread::Wake::stop || wake == PollingThread::Wake::failed)
            return;

        if (interfaceWatch.isOpen() && descriptors.back().readable)
        {
            // What changed doesn't matter: every interface is looked at again.
            interfaceWatch.clear();
            joinGroupOnEveryInterface();
        }

        for (int i = 0; i < sockets.size(); ++i)
            if (descriptors[(size_t) i].readable)
                readDatagrams (*sockets[i]);
    }
}

void UdpCarrierListener::readDatagrams (Socket& socket)
{
    // A bounded batch, so that a flood on one port leaves the others their turn.
    for (int i = 0; i < UdpSocket::maxDatagramsPerTurn; ++i)
    {
        size_t size = 0;
        NetworkEndpoint source;
        const auto received = socket.socket.receive (buffer.get(), (size_t) UdpSocket::maxDatagramBytes, size, source);

        if (received == UdpSocket::Received::nothing)
            return;

        if (received == UdpSocket::Received::tooLong)
            continue;

        const auto time = MidiInputDevices::getSecondsNow();
        messages.clear();

        if (socket.carrier == Carrier::ipMidi)
        {
            const IpMidiStreams::Sender sender { source.address, source.port };
            ipMidiStreams.read (buffer.get(), size, sender, socket.port - ports.firstIpMidiPort + 1, time, messages);
        }
        else
        {
            juce::MidiMessage message;

            if (GrandMaMscDatagram::read (buffer.get(), size, time, message))
                messages.push_back (message);
        }

        for (const auto& message : messages)
            callback.handleIncomingMidiMessage (nullptr, message);
    }
}
