#pragma once

#include "NetworkEndpoint.h"
#include "PollingThread.h"

#include <optional>

struct sockaddr_storage;

//==============================================================================
/**
    One non-blocking UDP socket, IPv4 or IPv6, over the system's own sockets
    (POSIX, or Winsock on Windows): the framework's DatagramSocket has no IPv6.

    A socket bound to IPv6's any address takes IPv4 too, where the system
    allows both on one socket. Unless it is bound shared, no address is
    reused: a port that another socket has makes the bind fail, whatever that
    socket's options. Replies that the network refused (ICMP's port
    unreachable) never stop reading.
*/
class UdpSocket
{
public:
    UdpSocket() = default;
    ~UdpSocket();

    enum class BindResult
    {
        bound,
        familyUnavailable,   // the system has no such address family
        failed               // the port is taken, or anything else went wrong
    };

    /** Whether other sockets may have the port as well. */
    enum class Sharing
    {
        exclusive,  // the port is this socket's alone
        shared      // with every other socket bound shared there: each hears every broadcast and multicast
    };

    /** Opens a socket of the address's family and binds it there; port 0 takes any free port. */
    BindResult bind (const NetworkEndpoint& local, Sharing sharing = Sharing::exclusive);

    /** Joins an IPv4 multicast group on the interface that has the given
        address, or, where the system takes one (Linux), the given index;
        true if the socket is a member now, also if it was before.
    */
    bool joinGroup (const juce::IPAddress& group, const juce::IPAddress& interfaceAddress, int interfaceIndex = 0);

    /** Leaves a group joined with joinGroup, also on an interface that is
        gone: the system keeps such a membership, and counts it against its
        limit of memberships per socket, until it is left. True if the
        socket was a member.
    */
    bool leaveGroup (const juce::IPAddress& group, const juce::IPAddress& interfaceAddress, int interfaceIndex = 0);

    /** IPv6's any address, "::": a socket bound there takes IPv4 too. */
    static juce::IPAddress anyIPv6() noexcept   { return { (juce::uint16) 0, 0, 0, 0, 0, 0, 0, 0 }; }

    bool isOpen() const noexcept    { return handle != invalidHandle; }
    void close();

    /** The port bound; 0 if none. */
    int getLocalPort() const;

    /** What the next waiting datagram turned out to be. */
    enum class Received { datagram, tooLong, nothing };

    /** Reads the next datagram waiting, without waiting for one. A datagram
        longer than the buffer is read and dropped whole, as tooLong.
    */
    Received receive (void* buffer, size_t capacity, size_t& size, NetworkEndpoint& source);

    /** When the next waiting datagram arrived, as the system stamped it on
        its way in: microseconds of a clock that only orders arrivals on this
        machine. Nothing if no datagram waits, or where the system doesn't
        stamp them (Windows), so that a listener of several sockets then
        keeps an order of its own.
    */
    std::optional<juce::int64> getNextArrival();

    /** The buffer that the listeners read into: the largest datagram UDP can
        carry fits, so that only a longer one comes as tooLong and is dropped. */
    static constexpr int maxDatagramBytes = 65536;

    /** How many datagrams a listener reads from one socket in a row, so that
        a flood on one of its sockets leaves the others their turn. */
    static constexpr int maxDatagramsPerTurn = 64;

    /** Sends without waiting; false if it wasn't sent. An IPv4 address goes
        out of an IPv6 socket as an IPv4-mapped one.
    */
    bool send (const void* data, size_t size, const NetworkEndpoint& destination);

    /** For a PollingThread's wait. */
    PollingThread::Handle getHandle() const noexcept    { return handle; }

private:
    using Handle = PollingThread::Handle;
    static constexpr Handle invalidHandle = PollingThread::invalidHandle;

    // The platform's own: a non-blocking socket of that family, sharing its
    // port or not, or invalidHandle and why not.
    static Handle openHandle (int family, Sharing sharing, BindResult& failure);
    static void closeHandle (Handle);

    static NetworkEndpoint toEndpoint (const sockaddr_storage&);

    bool canJoin (const juce::IPAddress& group, const juce::IPAddress& interfaceAddress) const noexcept;
    bool setMembership (int option, const juce::IPAddress& group, const juce::IPAddress& interfaceAddress, int interfaceIndex);

    /** The address's length; 0 if the endpoint can't be reached from a socket of that family. */
    static int toSocketAddress (const NetworkEndpoint&, bool toIpv6, sockaddr_storage&);

    Handle handle = invalidHandle;
    bool ipv6 = false;

    JUCE_DECLARE_NON_COPYABLE (UdpSocket)
};
