#include "AppleMidiListener.h"
#include "monitor/midi/MidiInputDevices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

namespace
{
    // How long the reader may sleep while a session is open: the sessions'
    // feedback is due once an interval.
    constexpr auto feedbackPollTimeoutMs = (int) (AppleMidiSessions::feedbackIntervalSeconds * 1000.0);

    // One socket on every interface, without SO_REUSEADDR: a port that
    // another socket has makes the bind fail. An IPv6 socket that also takes
    // IPv4 serves both where the system has IPv6; an IPv4 one where it hasn't.
    int openSocket (int family, int port)
    {
        const auto fd = socket (family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return -1;

        sockaddr_storage address {};
        socklen_t length = 0;

        if (family == AF_INET6)
        {
            const int off = 0;
            setsockopt (fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof (off));

            auto& ipv6 = reinterpret_cast<sockaddr_in6&> (address);
            ipv6.sin6_family = AF_INET6;
            ipv6.sin6_addr = in6addr_any;
            ipv6.sin6_port = htons ((uint16_t) port);
            length = sizeof (sockaddr_in6);
        }
        else
        {
            auto& ipv4 = reinterpret_cast<sockaddr_in&> (address);
            ipv4.sin_family = AF_INET;
            ipv4.sin_addr.s_addr = htonl (INADDR_ANY);
            ipv4.sin_port = htons ((uint16_t) port);
            length = sizeof (sockaddr_in);
        }

        if (bind (fd, reinterpret_cast<const sockaddr*> (&address), length) < 0)
        {
            const auto error = errno;
            close (fd);
            errno = error;
            return -1;
        }

        return fd;
    }

    AppleMidiSessions::Endpoint toEndpoint (const sockaddr_storage& address)
    {
        if (address.ss_family == AF_INET6)
        {
            const auto& ipv6 = reinterpret_cast<const sockaddr_in6&> (address);
            return { juce::IPAddress (ipv6.sin6_addr.s6_addr, true), ntohs (ipv6.sin6_port), ipv6.sin6_scope_id };
        }

        const auto& ipv4 = reinterpret_cast<const sockaddr_in&> (address);
        return { juce::IPAddress (reinterpret_cast<const juce::uint8*> (&ipv4.sin_addr.s_addr)), ntohs (ipv4.sin_port) };
    }

    socklen_t toSocketAddress (const AppleMidiSessions::Endpoint& endpoint, int family, sockaddr_storage& address)
    {
        address = {};

        if (family == AF_INET6)
        {
            const auto ipv6Address = endpoint.address.isIPv6 ? endpoint.address
                                                             : juce::IPAddress::convertIPv4AddressToIPv4Mapped (endpoint.address);
            auto& ipv6 = reinterpret_cast<sockaddr_in6&> (address);
            ipv6.sin6_family = AF_INET6;
            std::memcpy (ipv6.sin6_addr.s6_addr, ipv6Address.address, 16);
            ipv6.sin6_port = htons ((uint16_t) endpoint.port);
            ipv6.sin6_scope_id = endpoint.scope;
            return sizeof (sockaddr_in6);
        }

        if (endpoint.address.isIPv6)
            return 0;

        auto& ipv4 = reinterpret_cast<sockaddr_in&> (address);
        ipv4.sin_family = AF_INET;
        std::memcpy (&ipv4.sin_addr.s_addr, endpoint.address.address, 4);
        ipv4.sin_port = htons ((uint16_t) endpoint.port);
        return sizeof (sockaddr_in);
    }
}

//==============================================================================
AppleMidiListener::AppleMidiListener (juce::MidiInputCallback& callbackToUse, const juce::String& name,
                                      int firstControlPort)
    : juce::Thread ("Cuelantern network MIDI"),
      callback (callbackToUse),
      sessions ((juce::uint32) juce::Random::getSystemRandom().nextInt(), name),
      buffer ((size_t) maxDatagramBytes)
{
    if (pipe2 (wakeUpPipe, O_CLOEXEC | O_NONBLOCK) < 0)
    {
        std::cerr << "Cuelantern: AppleMIDI sessions are off: " << std::strerror (errno) << std::endl;
        return;
    }

    if (! openPorts (firstControlPort))
    {
        std::cerr << "Cuelantern: no free UDP port pair for AppleMIDI sessions from " << firstControlPort
                  << " on; network sessions are off" << std::endl;
        return;
    }

    startThread();
}

AppleMidiListener::~AppleMidiListener()
{
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        const char wakeUp = 0;
        [[maybe_unused]] const auto written = write (wakeUpPipe[1], &wakeUp, 1);
        stopThread (10000);
    }

    // The thread is gone: the senders hear that their sessions ended.
    output.clear();
    sessions.endAll (output);

    for (const auto& datagram : output.datagrams)
        send (datagram);

    closeSockets();

    for (auto fd : wakeUpPipe)
        if (fd >= 0)
            close (fd);
}

bool AppleMidiListener::openPorts (int firstControlPort)
{
    for (int pair = 0; pair < maxPortPairs; ++pair)
    {
        const auto port = firstControlPort + 2 * pair;

        if (port + 1 > 65535)
            break;

        for (const auto candidate : { AF_INET6, AF_INET })
        {
            sockets[0] = openSocket (candidate, port);
            sockets[1] = sockets[0] >= 0 ? openSocket (candidate, port + 1) : -1;

            if (sockets[1] >= 0)
            {
                family = candidate;
                controlPort = port;
                return true;
            }

            // Taken, or no such family here: an IPv4 socket is tried only where there is no IPv6.
            const auto error = errno;
            closeSockets();

            if (candidate == AF_INET6 && error != EAFNOSUPPORT)
                break;
        }
    }

    return false;
}

void AppleMidiListener::closeSockets()
{
    for (auto& fd : sockets)
    {
        if (fd >= 0)
            close (fd);

        fd = -1;
    }
}

//==============================================================================
void AppleMidiListener::run()
{
    pollfd descriptors[3] = { { sockets[0], POLLIN, 0 },
                              { sockets[1], POLLIN, 0 },
                              { wakeUpPipe[0], POLLIN, 0 } };

    while (! threadShouldExit())
    {
        // Woken for the sessions' feedback and time-outs while any is open.
        const auto timeoutMs = sessions.getNumSessions() > 0 ? feedbackPollTimeoutMs : -1;

        if (poll (descriptors, 3, timeoutMs) < 0 && errno != EINTR)
            return;

        if (descriptors[2].revents != 0)
            return;

        // The data port first: a sender's last packets and the BY that it
        // sends right after them often wait here together, and a BY read
        // first would end the session before its last Go was heard.
        readDatagrams (sockets[1], Port::data);
        readDatagrams (sockets[0], Port::control);

        output.clear();
        sessions.update (MidiInputDevices::getSecondsNow(), output);
        handleOutput();
    }
}

void AppleMidiListener::readDatagrams (int socket, Port port)
{
    // A bounded batch, so that a flood on one port leaves the other its turn.
    for (int i = 0; i < 64; ++i)
    {
        sockaddr_storage source {};
        socklen_t sourceLength = sizeof (source);

        // With MSG_TRUNC the datagram's whole length comes back, even beyond the buffer.
        const auto size = recvfrom (socket, buffer.data(), buffer.size(), MSG_TRUNC,
                                    reinterpret_cast<sockaddr*> (&source), &sourceLength);

        if (size < 0)
            return;

        if ((size_t) size > buffer.size())
            continue;

        output.clear();
        sessions.receive (buffer.data(), (size_t) size, toEndpoint (source), port, MidiInputDevices::getSecondsNow(), output);
        handleOutput();
    }
}

void AppleMidiListener::handleOutput()
{
    // The counts first: whoever hears the reply sees them as they are after it.
    numSessions = sessions.getNumSessions();
    numLostPackets = sessions.getNumLostPackets();

    for (const auto& datagram : output.datagrams)
        send (datagram);

    for (const auto& message : output.messages)
        callback.handleIncomingMidiMessage (nullptr, message);
}

void AppleMidiListener::send (const AppleMidiSessions::Datagram& datagram)
{
    const auto socket = sockets[datagram.from == Port::control ? 0 : 1];
    sockaddr_storage address;
    const auto length = toSocketAddress (datagram.to, family, address);

    if (socket >= 0 && length > 0)
        sendto (socket, datagram.bytes.data(), datagram.bytes.size(), MSG_DONTWAIT,
                reinterpret_cast<const sockaddr*> (&address), length);
}
