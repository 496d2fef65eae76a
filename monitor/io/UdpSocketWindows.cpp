#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include "UdpSocket.h"

UdpSocket::Handle UdpSocket::openHandle (int family, Sharing sharing, BindResult& failure)
{
    WSADATA data;

    if (WSAStartup (MAKEWORD (2, 2), &data) != 0)
    {
        failure = BindResult::failed;
        return invalidHandle;
    }

    const auto socket = WSASocketW (family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);

    if (socket == INVALID_SOCKET)
    {
        failure = WSAGetLastError() == WSAEAFNOSUPPORT ? BindResult::familyUnavailable : BindResult::failed;
        WSACleanup();
        return invalidHandle;
    }

    // Without SO_EXCLUSIVEADDRUSE, a later socket with SO_REUSEADDR could
    // take the port from under this one. Shared, every socket with
    // SO_REUSEADDR on the port hears each broadcast and multicast; Winsock
    // delivers only the groups that a socket joined itself.
    const BOOL on = TRUE;
    setsockopt (socket, SOL_SOCKET, sharing == Sharing::shared ? SO_REUSEADDR : SO_EXCLUSIVEADDRUSE,
                reinterpret_cast<const char*> (&on), sizeof (on));

    // A datagram sent to a port where no one listens makes Winsock report
    // that refusal at the socket's next read, unless told not to.
    BOOL reportRefusals = FALSE;
    DWORD returned = 0;
    WSAIoctl (socket, SIO_UDP_CONNRESET, &reportRefusals, sizeof (reportRefusals), nullptr, 0, &returned, nullptr, nullptr);

    u_long nonBlocking = 1;

    if (ioctlsocket (socket, FIONBIO, &nonBlocking) != 0)
    {
        closeHandle (socket);
        failure = BindResult::failed;
        return invalidHandle;
    }

    return socket;
}

void UdpSocket::closeHandle (Handle socket)
{
    closesocket (socket);
    WSACleanup();
}

UdpSocket::Received UdpSocket::receive (void* buffer, size_t capacity, size_t& size, NetworkEndpoint& source)
{
    for (;;)
    {
        sockaddr_storage address {};
        int length = sizeof (address);
        const auto result = recvfrom (handle, static_cast<char*> (buffer), (int) capacity, 0,
                                      reinterpret_cast<sockaddr*> (&address), &length);

        if (result >= 0)
        {
            size = (size_t) result;
            source = toEndpoint (address);
            return Received::datagram;
        }

        switch (WSAGetLastError())
        {
            // Its first part read and the rest dropped: it is dropped whole.
            case WSAEMSGSIZE:       return Received::tooLong;

            // A refusal of an earlier datagram, where the refusals could not
            // be turned off (as under Wine): it stood in the queue, and the
            // next datagram may stand behind it.
            case WSAECONNRESET:
            case WSAENETRESET:      continue;

            default:                return Received::nothing;
        }
    }
}

std::optional<juce::int64> UdpSocket::getNextArrival()
{
    // Winsock stamps arrivals only where the whole system is set up for it:
    // a listener of several sockets keeps its own order here.
    return {};
}
