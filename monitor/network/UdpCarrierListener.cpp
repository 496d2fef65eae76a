/*
 * Opens the sockets of both carriers, keeps the ipMIDI group joined as interfaces come and go, and
 * passes the MIDI of each datagram to the callback. The constructor opens and joins before it
 * starts the thread; from then on listen() and what it calls do the reading and change the
 * memberships, so the buffers and streams need no lock. Each wake handles a changed interface
 * first, then the readable sockets: a single one directly, several by arrival stamp. Both ways end
 * in readDatagram(), which picks the decoder by the socket's carrier.
 */
#include "UdpCarrierListener.h"
#include "Report.h"
#include "monitor/midi/MidiInputDevices.h"

#include <algorithm>

namespace
{
    juce::String getCarrierName (bool ipMidi)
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
    followInterfaces();

    // Without a socket there is nothing to read, so no thread is started. If the start fails, the
    // sockets are deleted, which makes isListeningOn() false for every port.
    if (! sockets.isEmpty() && ! thread.start())
    {
        Report::line ("MIDI Show Control over Ethernet and ipMIDI are off: their thread could not start");
        sockets.clear();
    }
}

UdpCarrierListener::~UdpCarrierListener()
{
    // Has to come before the members go: the thread uses the sockets, buffers and callback until
    // it has stopped.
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
        Report::line (getCarrierName (carrier == Carrier::ipMidi) + " is not heard on UDP port"
                      + (skipped.size() > 1 ? "s " : " ") + skipped.joinIntoString (", "));
}

void UdpCarrierListener::followInterfaces()
{
    const juce::IPAddress group (IpMidiStreams::groupAddress);
    const auto interfaces = InterfaceWatch::getMulticastInterfaces();
    juce::Array<InterfaceWatch::Interface> failed;
    auto joined = 0;

    // First what is gone, or has another address now: that frees its place.
    for (auto* socket : sockets)
    {
        // Backwards, since remove() moves the later elements down by one. The group is left first,
        // while the reference to the membership still holds.
        for (int i = socket->memberships.size(); --i >= 0;)
        {
            const auto& membership = socket->memberships.getReference (i);

            if (! interfaces.contains (membership))
            {
                socket->socket.leaveGroup (group, membership.address, membership.index);
                socket->memberships.remove (i);
            }
        }
    }

    for (const auto& available : interfaces)
    {
        // any: at least one ipMIDI socket is a member, from now or before; all: no join failed.
        // With 19 of 20 sockets joined, the interface counts both as joined and as failed.
        auto any = false, all = true;

        for (auto* socket : sockets)
        {
            if (socket->carrier != Carrier::ipMidi)
                continue;

            if (! socket->memberships.contains (available))
            {
                if (! socket->socket.joinGroup (group, available.address, available.index))
                {
                    all = false;
                    continue;
                }

                socket->memberships.add (available);
            }

            any = true;
        }

        if (any)
            ++joined;

        if (! all)
            failed.add (available);
    }

    juce::StringArray newlyFailed;

    // failedJoins still holds the last round's failures here, so an interface is told again only
    // after a round in which it didn't fail.
    for (const auto& failedJoin : failed)
        if (! failedJoins.contains (failedJoin))
            newlyFailed.add (failedJoin.address.toString());

    // Each once, however many changes it keeps failing through.
    failedJoins = failed;

    if (! newlyFailed.isEmpty())
        Report::line (juce::String ("ipMIDI could not join its group on the interface")
                      + (newlyFailed.size() > 1 ? "s with the addresses " : " with the address ")
                      + newlyFailed.joinIntoString (", ") + "; it tries again when the interfaces change");

    numJoinedInterfaces = joined;
}

//==============================================================================
void UdpCarrierListener::listen()
{
    std::vector<PollingThread::Descriptor> descriptors;

    // Descriptor i belongs to sockets[i], and the watch, if open, comes last: the loop below
    // relies on both. The sockets stay the same while the thread runs, so the list is built once.
    for (auto* socket : sockets)
        descriptors.push_back ({ socket->socket.getHandle() });

    if (interfaceWatch.isOpen())
        descriptors.push_back ({ interfaceWatch.getHandle() });

    // Room for every socket, so that no wake allocates.
    readable.reserve ((size_t) sockets.size());
    waiting.reserve ((size_t) sockets.size());

    for (;;)
    {
        const auto wake = thread.wait (descriptors, -1);

        if (wake == PollingThread::Wake::stop || wake == PollingThread::Wake::failed)
            return;

        if (interfaceWatch.isOpen() && descriptors.back().readable)
        {
            // What changed doesn't matter: every interface is looked at again.
            interfaceWatch.clear();
            // After clear(), not before: a change that comes during this look leaves a new byte to
            // wake the next wait.
            followInterfaces();
        }

        readable.clear();

        for (int i = 0; i < sockets.size(); ++i)
            if (descriptors[(size_t) i].readable)
                readable.push_back (sockets[i]);

        // A single socket has no other to be put in order with, so no stamp is asked for. With
        // none readable, after a mere interface change, the other branch finds nothing to do.
        if (readable.size() == 1)
            readDatagrams (*readable.front());
        else
            readInArrivalOrder();
    }
}

void UdpCarrierListener::readDatagrams (Socket& socket)
{
    // A bounded batch, so that a flood on one port leaves the others their turn.
    for (int i = 0; i < UdpSocket::maxDatagramsPerTurn; ++i)
        if (! readDatagram (socket))
            return;
}

void UdpCarrierListener::readInArrivalOrder()
{
    waiting.clear();

    for (auto* socket : readable)
    {
        if (const auto arrival = socket->socket.getNextArrival())
            waiting.push_back ({ socket, *arrival, 0 });
        else
            break;
    }

    // Without a stamp on each, the sockets' own order.
    if (waiting.size() < readable.size())
    {
        for (auto* socket : readable)
            readDatagrams (*socket);

        return;
    }

    // Each socket's batch is bounded as in readDatagrams.
    while (! waiting.empty())
    {
        // With 10 and 40 waiting on one socket and 20 on another, the reads go 10, 20, 40: after
        // each read the socket's next stamp replaces the one just used.
        const auto next = std::min_element (waiting.begin(), waiting.end(),
                                            [] (const Waiting& a, const Waiting& b) { return a.arrival < b.arrival; });
        // No next stamp, be it that nothing was read, the batch is used up or no stamp is to be
        // had, takes the socket out of this turn.
        const auto arrival = readDatagram (*next->socket) && ++next->numRead < UdpSocket::maxDatagramsPerTurn
                                 ? next->socket->socket.getNextArrival()
                                 : std::nullopt;

        if (arrival)
            next->arrival = *arrival;
        else
            waiting.erase (next);
    }
}

bool UdpCarrierListener::readDatagram (Socket& socket)
{
    size_t size = 0;
    NetworkEndpoint source;
    const auto received = socket.socket.receive (buffer.get(), (size_t) UdpSocket::maxDatagramBytes, size, source);

    if (received == UdpSocket::Received::nothing)
        return false;

    // Dropped, yet counted as read, so that the batch goes on to what waits behind it.
    if (received == UdpSocket::Received::tooLong)
        return true;

    const auto time = MidiInputDevices::getSecondsNow();
    messages.clear();

    if (socket.carrier == Carrier::ipMidi)
    {
        const IpMidiStreams::Sender sender { source.address, source.port };
        // Back from UDP port to network port: with the default first port 21928, 21930 gives 3.
        ipMidiStreams.read (buffer.get(), size, sender, socket.port - ports.firstIpMidiPort + 1, time, messages);
    }
    else
    {
        juce::MidiMessage message;

        if (GrandMaMscDatagram::read (buffer.get(), size, time, message))
            messages.push_back (message);
    }

    // The source is null, as no MidiInput stands behind these messages. They are handed on before
    // the next datagram is read, which clears them.
    for (const auto& message : messages)
        callback.handleIncomingMidiMessage (nullptr, message);

    return true;
}
