/*
 * Opens, binds and closes one UDP socket and sends from it, translating between the framework's
 * addresses and the system's on the way. bind() settles the socket's family and keeps it in ipv6,
 * which joinGroup() and send() go by afterwards. Opening and closing the handle itself is left to
 * openHandle() and closeHandle(), which each platform supplies.
 */
#if defined (_WIN32)
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
#endif

#include "UdpSocket.h"

#include <cerrno>
#include <cstring>

UdpSocket::~UdpSocket()
{
    close();
}

UdpSocket::BindResult UdpSocket::bind (const NetworkEndpoint& local, Sharing sharing)
{
    // Binding again starts afresh: the old handle would otherwise be overwritten and stay open.
    close();

    auto result = BindResult::bound;
    handle = openHandle (local.address.isIPv6 ? AF_INET6 : AF_INET, sharing, result);

    // openHandle() has put its reason in place of the initial bound by now.
    if (handle == invalidHandle)
        return result;

    ipv6 = local.address.isIPv6;

    if (ipv6)
    {
        // Systems differ in the default, and the option has to be set before the bind. Where it is
        // refused, the socket still binds, for IPv6 alone.
        const int off = 0;
        setsockopt (handle, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*> (&off), sizeof (off));
    }

    sockaddr_storage address;
    const auto length = toSocketAddress (local, ipv6, address);

    if (::bind (handle, reinterpret_cast<const sockaddr*> (&address), length) == 0)
        return BindResult::bound;

    close();
    return BindResult::failed;
}

bool UdpSocket::joinGroup (const juce::IPAddress& group, const juce::IPAddress& interfaceAddress)
{
    // ip_mreq holds two four-byte addresses, so an IPv6 socket is turned away even if it takes
    // IPv4 too.
    if (! isOpen() || ipv6 || group.isIPv6 || interfaceAddress.isIPv6)
        return false;

    ip_mreq membership {};
    std::memcpy (&membership.imr_multiaddr, group.address, 4);
    std::memcpy (&membership.imr_interface, interfaceAddress.address, 4);

    if (setsockopt (handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*> (&membership), sizeof (membership)) == 0)
        return true;

    // A membership already held answers that the address is in use.
   #if defined (_WIN32)
    return WSAGetLastError() == WSAEADDRINUSE;
   #else
    return errno == EADDRINUSE;
   #endif
}

void UdpSocket::close()
{
    if (handle != invalidHandle)
        closeHandle (handle);

    // Makes a second close harmless, such as the destructor's after a failed bind.
    handle = invalidHandle;
}

int UdpSocket::getLocalPort() const
{
    sockaddr_storage address {};
    socklen_t length = sizeof (address);

    // The system is asked because a bind to port 0 leaves the choice to it.
    if (! isOpen() || getsockname (handle, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return 0;

    return toEndpoint (address).port;
}

bool UdpSocket::send (const void* data, size_t size, const NetworkEndpoint& destination)
{
    sockaddr_storage address;
    const auto length = toSocketAddress (destination, ipv6, address);

    // A length of 0 means an IPv6 destination on an IPv4 socket.
    if (! isOpen() || length == 0)
        return false;

    const auto sent = sendto (handle, static_cast<const char*> (data), size, 0,
                              reinterpret_cast<const sockaddr*> (&address), length);
    // The sign is tested first, as -1 cast to size_t would be a huge number.
    return sent >= 0 && (size_t) sent == size;
}

//==============================================================================
namespace
{
    // The framework keeps an IPv6 address as eight 16-bit words, each in the
    // machine's byte order; a socket address has them in the network's.
    juce::IPAddress fromNetworkOrder (const juce::uint8* bytes)
    {
        juce::uint16 words[8];

        // High byte first: 0x20 and 0x01 become 0x2001 on any machine.
        for (int i = 0; i < 8; ++i)
            words[i] = (juce::uint16) ((bytes[2 * i] << 8) | bytes[2 * i + 1]);

        return juce::IPAddress (words);
    }

    void toNetworkOrder (const juce::IPAddress& address, juce::uint8* bytes)
    {
        for (int i = 0; i < 8; ++i)
        {
            // Copied rather than cast, since the address is kept as bytes; 0x2001 then goes out as
            // 0x20, 0x01.
            juce::uint16 word;
            std::memcpy (&word, address.address + 2 * i, sizeof (word));
            bytes[2 * i] = (juce::uint8) (word >> 8);
            bytes[2 * i + 1] = (juce::uint8) (word & 0xff);
        }
    }
}

NetworkEndpoint UdpSocket::toEndpoint (const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET6)
    {
        const auto& ipv6Address = reinterpret_cast<const sockaddr_in6&> (address);
        return { fromNetworkOrder (ipv6Address.sin6_addr.s6_addr), ntohs (ipv6Address.sin6_port),
                 (juce::uint32) ipv6Address.sin6_scope_id };
    }

    const auto& ipv4Address = reinterpret_cast<const sockaddr_in&> (address);
    return { juce::IPAddress (reinterpret_cast<const juce::uint8*> (&ipv4Address.sin_addr.s_addr)),
             ntohs (ipv4Address.sin_port) };
}

int UdpSocket::toSocketAddress (const NetworkEndpoint& endpoint, bool toIpv6, sockaddr_storage& address)
{
    // Clears the fields not set below, such as the IPv6 flow information.
    address = {};

    if (toIpv6)
    {
        const auto ipv6Address = endpoint.address.isIPv6 ? endpoint.address
                                                         : juce::IPAddress::convertIPv4AddressToIPv4Mapped (endpoint.address);
        auto& socketAddress = reinterpret_cast<sockaddr_in6&> (address);
        socketAddress.sin6_family = AF_INET6;
        toNetworkOrder (ipv6Address, socketAddress.sin6_addr.s6_addr);
        socketAddress.sin6_port = htons ((uint16_t) endpoint.port);
        socketAddress.sin6_scope_id = endpoint.scope;
        return (int) sizeof (sockaddr_in6);
    }

    if (endpoint.address.isIPv6)
        return 0;

    auto& socketAddress = reinterpret_cast<sockaddr_in&> (address);
    socketAddress.sin_family = AF_INET;
    // An IPv4 address is kept as four bytes in network order already, so only the port is swapped.
    std::memcpy (&socketAddress.sin_addr.s_addr, endpoint.address.address, 4);
    socketAddress.sin_port = htons ((uint16_t) endpoint.port);
    return (int) sizeof (sockaddr_in);
}
