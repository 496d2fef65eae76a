#include "UdpSocket.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

UdpSocket::Handle UdpSocket::openHandle (int family, Sharing sharing, BindResult& failure)
{
    const auto socket = ::socket (family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

    if (socket < 0)
    {
        failure = errno == EAFNOSUPPORT ? BindResult::familyUnavailable : BindResult::failed;
        return invalidHandle;
    }

    // Every datagram stamped with its arrival, for getNextArrival(); in
    // microseconds, which qemu-user passes on as well (not SO_TIMESTAMPNS).
    const int stamped = 1;
    setsockopt (socket, SOL_SOCKET, SO_TIMESTAMP, &stamped, sizeof (stamped));

    if (sharing == Sharing::shared)
    {
        const int on = 1, off = 0;
        setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));

        // Only the groups that this socket joins, not every group that the port's other sockets join.
        if (family == AF_INET)
            setsockopt (socket, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof (off));
    }

    return socket;
}

void UdpSocket::closeHandle (Handle socket)
{
    ::close (socket);
}

UdpSocket::Received UdpSocket::receive (void* buffer, size_t capacity, size_t& size, NetworkEndpoint& source)
{
    sockaddr_storage address {};
    socklen_t length = sizeof (address);

    // With MSG_TRUNC the datagram's whole length comes back, even beyond the buffer.
    const auto result = recvfrom (handle, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*> (&address), &length);

    if (result < 0)
        return Received::nothing;

    if ((size_t) result > capacity)
        return Received::tooLong;

    size = (size_t) result;
    source = toEndpoint (address);
    return Received::datagram;
}

std::optional<juce::int64> UdpSocket::getNextArrival()
{
    // A look at the next datagram that leaves it waiting: its first byte
    // (qemu-user hands no stamp to a look at none) and the stamp beside it.
    char first;
    iovec part { &first, 1 };
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (timeval))];
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof (control);

    if (recvmsg (handle, &message, MSG_PEEK | MSG_DONTWAIT) < 0)
        return {};

    for (auto* header = CMSG_FIRSTHDR (&message); header != nullptr; header = CMSG_NXTHDR (&message, header))
    {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMP)
        {
            timeval stamp;
            std::memcpy (&stamp, CMSG_DATA (header), sizeof (stamp));
            return (juce::int64) stamp.tv_sec * 1000000 + stamp.tv_usec;
        }
    }

    return {};
}
