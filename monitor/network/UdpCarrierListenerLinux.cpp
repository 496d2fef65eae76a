/*
 * Receives MIDI sent in UDP datagrams on two ranges of ports and hands the messages to a JUCE MIDI
 * callback. The constructor binds the sockets, subscribes to interface changes and joins the
 * multicast group before it starts the thread, so the list of sockets is complete by the time the
 * thread reads it. From then on one thread waits on all the descriptors, joins the group again
 * when interfaces change, and reads, parses and delivers datagrams. The destructor wakes that
 * thread through a pipe and closes the descriptors once it has stopped.
 */
#include "UdpCarrierListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

namespace
{
    // On every interface, sharing the port with whoever else binds it with
    // address reuse: each of them hears every broadcast and multicast.
    int openSharedSocket (int port)
    {
        // Non-blocking, because readDatagrams reads until a call fails: on a blocking socket the
        // thread would hang there once the queue was empty.
        const auto fd = socket (AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return -1;

        const int on = 1, off = 0;
        setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
        // Only the groups that this socket joins, not every group of the port that others join.
        setsockopt (fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof (off));

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_ANY);
        address.sin_port = htons ((uint16_t) port);

        if (bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) < 0)
        {
            close (fd);
            return -1;
        }

        return fd;
    }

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
    : juce::Thread ("Cuelantern UDP MIDI"),
      callback (callbackToUse),
      ports (portsToUse),
      buffer ((size_t) maxDatagramBytes)
{
    // Without the pipe nothing could wake the thread from its endless poll, so no socket is opened
    // and no thread started.
    if (pipe2 (wakeUpPipe, O_CLOEXEC | O_NONBLOCK) < 0)
    {
        std::cerr << "Cuelantern: MIDI Show Control over Ethernet and ipMIDI are off: " << std::strerror (errno) << std::endl;
        return;
    }

    openSockets (Carrier::showControl, ports.firstMscPort, ports.lastMscPort);
    // The last port is inclusive, hence the minus one: a first port of 5000 and 4 ports would give
    // 5000 to 5003.
    openSockets (Carrier::ipMidi, ports.firstIpMidiPort, ports.firstIpMidiPort + IpMidiStreams::numPorts - 1);
    // Subscribed before the first join, so that an interface appearing between the two is still
    // reported and joined by the thread.
    openInterfaceWatch();
    joinGroupOnEveryInterface();

    if (! sockets.empty())
        startThread();
}

UdpCarrierListener::~UdpCarrierListener()
{
    if (isThreadRunning())
    {
        // The flag alone would go unnoticed while poll waits without a time limit; the byte makes
        // the pipe readable, which ends run. The descriptors are closed only afterwards, as their
        // numbers could otherwise be reused while the thread still polls them.
        signalThreadShouldExit();
        const char wakeUp = 0;
        [[maybe_unused]] const auto written = write (wakeUpPipe[1], &wakeUp, 1);
        stopThread (10000);
    }

    for (const auto& socket : sockets)
        close (socket.fd);

    for (auto fd : { interfaceWatch, wakeUpPipe[0], wakeUpPipe[1] })
        if (fd >= 0)
            close (fd);
}

bool UdpCarrierListener::isListeningOn (int udpPort) const
{
    // Tells whether the port was bound, not whether the multicast group was joined on it.
    return std::any_of (sockets.begin(), sockets.end(), [udpPort] (const Socket& s) { return s.port == udpPort; });
}

void UdpCarrierListener::openSockets (Carrier carrier, int firstPort, int lastPort)
{
    // A port that can't be opened doesn't stop the rest; the failures are gathered into one line
    // per carrier.
    juce::StringArray skipped;

    for (int port = firstPort; port <= lastPort; ++port)
    {
        const auto fd = openSharedSocket (port);

        if (fd >= 0)
            sockets.push_back ({ fd, port, carrier });
        else
            skipped.add (juce::String (port) + " (" + juce::String (std::strerror (errno)) + ")");
    }

    if (! skipped.isEmpty())
        std::cerr << "Cuelantern: " << getCarrierName (carrier == Carrier::ipMidi) << " is not heard on UDP port"
                  << (skipped.size() > 1 ? "s " : " ") << skipped.joinIntoString (", ") << std::endl;
}

void UdpCarrierListener::openInterfaceWatch()
{
    // The kernel tells of every link and IPv4 address that comes or goes, so
    // that the group is joined on an interface as soon as it can be.
    interfaceWatch = socket (AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);

    if (interfaceWatch < 0)
        return;

    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;

    if (bind (interfaceWatch, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) < 0)
    {
        std::cerr << "Cuelantern: interfaces that come up later won't carry ipMIDI: " << std::strerror (errno) << std::endl;
        close (interfaceWatch);
        interfaceWatch = -1;
    }
}

void UdpCarrierListener::joinGroupOnEveryInterface()
{
    ifaddrs* interfaces = nullptr;

    if (getifaddrs (&interfaces) < 0)
        return;

    // getifaddrs lists an interface once per address, so one with two IPv4 addresses comes up
    // twice; this keeps it from being counted twice.
    juce::Array<unsigned int> joined;

    for (auto* i = interfaces; i != nullptr; i = i->ifa_next)
    {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_MULTICAST) == 0)
            continue;

        const auto index = if_nametoindex (i->ifa_name);

        // The index is 0 when the interface has gone since the list was made.
        if (index == 0 || joined.contains (index))
            continue;

        ip_mreqn membership {};
        inet_pton (AF_INET, IpMidiStreams::groupAddress, &membership.imr_multiaddr);
        membership.imr_ifindex = (int) index;
        // The join stands to the left of "|| any" so that it is made for every socket; the other
        // way round, the first success would skip the rest.
        auto any = false;

        // Joined again after each change: a membership already held answers EADDRINUSE.
        for (const auto& socket : sockets)
            if (socket.carrier == Carrier::ipMidi)
                any = (setsockopt (socket.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof (membership)) == 0
                       || errno == EADDRINUSE) || any;

        if (any)
            joined.add (index);
    }

    freeifaddrs (interfaces);
    numJoinedInterfaces = joined.size();
}

//==============================================================================
void UdpCarrierListener::run()
{
    std::vector<pollfd> descriptors;

    for (const auto& socket : sockets)
        descriptors.push_back ({ socket.fd, POLLIN, 0 });

    // poll ignores a negative descriptor and clears its revents, so a watch that couldn't be
    // opened keeps its slot. The order matters: sockets first, at their own indices, then the
    // watch at sockets.size(), and the pipe last.
    descriptors.push_back ({ interfaceWatch, POLLIN, 0 });
    descriptors.push_back ({ wakeUpPipe[0], POLLIN, 0 });

    while (! threadShouldExit())
    {
        if (poll (descriptors.data(), (nfds_t) descriptors.size(), -1) < 0 && errno != EINTR)
            return;

        if (descriptors.back().revents != 0)
            return;

        if (descriptors[sockets.size()].revents != 0)
        {
            // What changed doesn't matter: every interface is looked at again.
            while (recv (interfaceWatch, buffer.get(), (size_t) maxDatagramBytes, 0) > 0)
            {}

            joinGroupOnEveryInterface();
        }

        for (size_t i = 0; i < sockets.size(); ++i)
            if (descriptors[i].revents != 0)
                readDatagrams (sockets[i]);
    }
}

void UdpCarrierListener::readDatagrams (const Socket& socket)
{
    // A bounded batch, so that a flood on one port leaves the others their turn.
    for (int i = 0; i < 64; ++i)
    {
        sockaddr_in source {};
        // Set afresh for each datagram, as recvfrom overwrites it with the length of the address
        // it returned.
        socklen_t sourceLength = sizeof (source);

        // With MSG_TRUNC the datagram's whole length comes back, even beyond the buffer.
        const auto size = recvfrom (socket.fd, buffer.get(), (size_t) maxDatagramBytes, MSG_TRUNC,
                                    reinterpret_cast<sockaddr*> (&source), &sourceLength);

        // Usually the queue is simply empty. Datagrams left after a full batch make the next poll
        // return at once.
        if (size < 0)
            return;

        // A datagram cut short by the buffer is dropped whole, not parsed in part.
        if (size > maxDatagramBytes)
            continue;

        // Milliseconds to seconds: 2500 becomes 2.5.
        const auto time = juce::Time::getMillisecondCounterHiRes() * 0.001;
        messages.clear();

        if (socket.carrier == Carrier::ipMidi)
        {
            // The address is already in network byte order, the order in which IPAddress takes its
            // four bytes; only the port needs converting.
            const IpMidiStreams::Sender sender { juce::IPAddress (reinterpret_cast<const juce::uint8*> (&source.sin_addr.s_addr)),
                                                 ntohs (source.sin_port) };
            // Ports map to numbers counted from 1: with a first port of 5000, a datagram on 5002
            // is read as number 3.
            ipMidiStreams.read (buffer.get(), (size_t) size, sender, socket.port - ports.firstIpMidiPort + 1, time, messages);
        }
        else
        {
            juce::MidiMessage message;

            if (GrandMaMscDatagram::read (buffer.get(), (size_t) size, time, message))
                messages.push_back (message);
        }

        // Called on this thread with a null source, as no MidiInput is involved; a slow callback
        // holds up all the ports.
        for (const auto& message : messages)
            callback.handleIncomingMidiMessage (nullptr, message);
    }
}
