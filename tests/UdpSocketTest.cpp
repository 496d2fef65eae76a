/*
 * Runs UdpSocket against real system sockets on this machine, with no network needed. The tests
 * bind to port 0, so that the system picks a free port, and read the number back with getLocalPort
 * to address the other socket or to contend for the same port. Since a read may find nothing yet,
 * the receive helper polls until something arrives or its time is up. SharingSocket goes straight
 * to the system's socket calls, to stand for a foreign program whose options UdpSocket has no say
 * in.
 */
#if defined (_WIN32)
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <netinet/in.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "monitor/io/UdpSocket.h"

namespace
{
    using Bytes = std::vector<juce::uint8>;

    // Port 0 asks the system for a free port, so tests running at once don't collide; the caller
    // learns the number from getLocalPort.
    bool bindToLoopback (UdpSocket& socket)
    {
        return socket.bind ({ juce::IPAddress::local(), 0 }) == UdpSocket::BindResult::bound;
    }

    struct Datagram
    {
        UdpSocket::Received kind = UdpSocket::Received::nothing;
        Bytes bytes;
        NetworkEndpoint source;
    };

    // The next datagram within a few seconds, read into a buffer of that capacity.
    Datagram receive (UdpSocket& socket, size_t capacity = 2048)
    {
        Datagram datagram;
        datagram.bytes.resize (capacity);
        size_t size = 0;

        // 2500 tries with 2 ms between them wait about five seconds at the least before giving up,
        // while a datagram that is already there returns at once.
        for (int i = 0; i < 2500; ++i)
        {
            datagram.kind = socket.receive (datagram.bytes.data(), capacity, size, datagram.source);

            // Anything but nothing ends the wait, so a datagram that was too long is reported to
            // the test instead of being skipped.
            if (datagram.kind != UdpSocket::Received::nothing)
                break;

            juce::Thread::sleep (2);
        }

        // The buffer was sized to the full capacity for the read, so it is cut to what arrived.
        // After a timeout or a datagram that was too long it is emptied, and size is not relied
        // on.
        datagram.bytes.resize (datagram.kind == UdpSocket::Received::datagram ? size : 0);
        return datagram;
    }
}

TEST (UdpSocket, CarriesADatagramEitherWayOverIPv4AndIPv6AndSaysWhereItCameFrom)
{
    const auto v4 = juce::IPAddress::local(), v6 = juce::IPAddress::local (true), any6 = UdpSocket::anyIPv6();
    const auto mapped = juce::IPAddress::convertIPv4AddressToIPv4Mapped (v4);

    // receiver bound to, sender bound to, where the receiver is reached, the source the receiver sees.
    struct Case { const char* what; juce::IPAddress receiverAt, senderAt, sentTo, seenFrom; };
    const Case cases[] = {
        { "IPv4",                                       v4,    v4, v4, v4 },
        { "IPv6",                                       v6,    v6, v6, v6 },
        { "IPv4 to a socket that takes both",           any6,  v4, v4, mapped },
        { "IPv6 to a socket that takes both",           any6,  v6, v6, v6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UdpSocket receiver, sender;
        ASSERT_EQ (receiver.bind ({ c.receiverAt, 0 }), UdpSocket::BindResult::bound);
        ASSERT_EQ (sender.bind ({ c.senderAt, 0 }), UdpSocket::BindResult::bound);
        ASSERT_NE (receiver.getLocalPort(), 0);

        const Bytes bytes { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, 0xf7 };
        ASSERT_TRUE (sender.send (bytes.data(), bytes.size(), { c.sentTo, receiver.getLocalPort() }));

        const auto datagram = receive (receiver);
        ASSERT_EQ (datagram.kind, UdpSocket::Received::datagram);
        EXPECT_EQ (datagram.bytes, bytes);
        EXPECT_EQ (datagram.source.address, c.seenFrom);
        // The sender was bound before sending, so its port is already known here and can be
        // compared.
        EXPECT_EQ (datagram.source.port, sender.getLocalPort());

        // The answer goes back to where it came from.
        ASSERT_TRUE (receiver.send (bytes.data(), 3, datagram.source));
        // In the mapped row this also shows that the source address can be used as a destination
        // unchanged. A reply that never came would leave the bytes empty and fail here.
        EXPECT_EQ (receive (sender).bytes, Bytes (bytes.begin(), bytes.begin() + 3));
    }
}

TEST (UdpSocket, ADatagramLongerThanTheBufferIsDroppedWholeAndTheNextOneRead)
{
    UdpSocket receiver, sender;
    ASSERT_TRUE (bindToLoopback (receiver));
    ASSERT_TRUE (bindToLoopback (sender));
    const NetworkEndpoint destination { juce::IPAddress::local(), receiver.getLocalPort() };

    // One byte over the 64 byte buffer used below, and one that fills it exactly: a full buffer
    // must not be taken for a datagram that was cut short.
    const Bytes tooLong (65, 0x55), fits (64, 0xaa);
    ASSERT_TRUE (sender.send (tooLong.data(), tooLong.size(), destination));
    ASSERT_TRUE (sender.send (fits.data(), fits.size(), destination));

    EXPECT_EQ (receive (receiver, 64).kind, UdpSocket::Received::tooLong);

    // Both datagrams were sent before the first read, so this one shows that nothing of the 65
    // bytes was left over in front of it.
    const auto next = receive (receiver, 64);
    EXPECT_EQ (next.kind, UdpSocket::Received::datagram);
    EXPECT_EQ (next.bytes, fits);
}

TEST (UdpSocket, APortThatAnotherSocketHasCannotBeBound)
{
    const auto any4 = juce::IPAddress::any(), any6 = UdpSocket::anyIPv6();

    struct Case { const char* what; juce::IPAddress first, second; };
    const Case cases[] = {
        { "IPv4 after IPv4",                    any4,   any4 },
        { "both after both",                    any6,   any6 },
        { "both after IPv4",                    any4,   any6 },
        { "IPv4 after both",                    any6,   any4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UdpSocket first, second;
        ASSERT_EQ (first.bind ({ c.first, 0 }), UdpSocket::BindResult::bound);
        // The second socket asks for the very number the system gave the first, and a refused bind
        // must leave it closed, not half open.
        EXPECT_EQ (second.bind ({ c.second, first.getLocalPort() }), UdpSocket::BindResult::failed);
        EXPECT_FALSE (second.isOpen());
    }
}

namespace
{
    // A socket on IPv4's any address that lets others share its port
    // (SO_REUSEADDR), as another program's AppleMIDI driver may open one.
    class SharingSocket
    {
    public:
        explicit SharingSocket (int port)
        {
           #if defined (_WIN32)
            // Winsock refuses to create a socket before it is started. Starts are counted, so the
            // destructor's WSACleanup undoes just this one.
            WSADATA data;
            WSAStartup (MAKEWORD (2, 2), &data);
           #endif
            handle = socket (AF_INET, SOCK_DGRAM, 0);
            const int on = 1;
            // Has to come before the bind, which is where the option is looked at. The cast suits
            // Winsock's const char* and the const void* elsewhere.
            setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*> (&on), sizeof (on));

            // Zeroed, the address field is INADDR_ANY, so only the family and the port, in network
            // byte order, are left to fill in.
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons ((uint16_t) port);
            bound = ::bind (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
        }

        ~SharingSocket()
        {
           #if defined (_WIN32)
            closesocket (handle);
            WSACleanup();
           #else
            close (handle);
           #endif
        }

        bool isBound() const    { return bound; }

    private:
        PollingThread::Handle handle;
        bool bound = false;

        JUCE_DECLARE_NON_COPYABLE (SharingSocket)
    };
}

TEST (UdpSocket, APortIsNeitherTakenFromNorSharedWithASocketThatLetsOthersShare)
{
    // Held by such a socket first, as by a driver that started before.
    {
        UdpSocket probe;
        ASSERT_EQ (probe.bind ({ juce::IPAddress::any(), 0 }), UdpSocket::BindResult::bound);
        const auto port = probe.getLocalPort();
        // The probe only finds a free port number; it must let go of it before the driver's socket
        // can take it.
        probe.close();

        SharingSocket driver (port);
        ASSERT_TRUE (driver.isBound());

        for (const auto& any : { juce::IPAddress::any(), UdpSocket::anyIPv6() })
            EXPECT_EQ (UdpSocket().bind ({ any, port }), UdpSocket::BindResult::failed) << any.toString();
    }

    // Held by this one first: the other can't have it, whatever its options.
    UdpSocket own;
    ASSERT_EQ (own.bind ({ UdpSocket::anyIPv6(), 0 }), UdpSocket::BindResult::bound);
    // The temporary lives until the end of the full expression, so isBound is asked before its
    // destructor closes the handle.
    EXPECT_FALSE (SharingSocket (own.getLocalPort()).isBound());
}

TEST (UdpSocket, AReplyThatWasRefusedDoesNotStopTheReading)
{
    UdpSocket receiver, sender, gone;
    ASSERT_TRUE (bindToLoopback (receiver));
    ASSERT_TRUE (bindToLoopback (sender));
    ASSERT_TRUE (bindToLoopback (gone));
    const NetworkEndpoint nobody { juce::IPAddress::local(), gone.getLocalPort() };
    // Bound and then closed, so the port number is one that was free a moment ago and has no
    // listener now.
    gone.close();

    // Loopback refuses at once: where the system reports it, it does so at the receiver's next read.
    const juce::uint8 byte = 0x42;
    ASSERT_TRUE (receiver.send (&byte, 1, nobody));
    // Gives the refusal time to reach the receiver before the good datagram is sent, so that the
    // read has to get past it.
    juce::Thread::sleep (50);
    ASSERT_TRUE (sender.send (&byte, 1, { juce::IPAddress::local(), receiver.getLocalPort() }));

    const auto datagram = receive (receiver);
    EXPECT_EQ (datagram.kind, UdpSocket::Received::datagram);
    EXPECT_EQ (datagram.bytes, Bytes { byte });
}

TEST (UdpSocket, AnIPv4SocketCannotReachAnIPv6Address)
{
    UdpSocket socket;
    ASSERT_TRUE (bindToLoopback (socket));
    const juce::uint8 byte = 0;
    EXPECT_FALSE (socket.send (&byte, 1, { juce::IPAddress::local (true), 9 }));
    // The address is IPv4 here, so what makes this fail is that the socket was never bound.
    EXPECT_FALSE (UdpSocket().send (&byte, 1, { juce::IPAddress::local(), 9 }));
}

TEST (UdpSocket, SocketsBoundSharedHaveAPortTogetherAndNoOneElse)
{
    using Sharing = UdpSocket::Sharing;
    UdpSocket first, second, exclusive;
    ASSERT_EQ (first.bind ({ juce::IPAddress::any(), 0 }, Sharing::shared), UdpSocket::BindResult::bound);
    const auto port = first.getLocalPort();

    EXPECT_EQ (second.bind ({ juce::IPAddress::any(), port }, Sharing::shared), UdpSocket::BindResult::bound);
    // Without the sharing argument the bind is exclusive, and it fails even though both holders of
    // the port allow sharing.
    EXPECT_EQ (exclusive.bind ({ juce::IPAddress::any(), port }), UdpSocket::BindResult::failed);
}

TEST (UdpSocket, JoinsAMulticastGroupOnAnInterfaceAndOnceMoreAsAMember)
{
    const juce::IPAddress group ("225.0.0.37"), loopback = juce::IPAddress::local();
    UdpSocket socket, ipv6Socket;
    ASSERT_EQ (socket.bind ({ juce::IPAddress::any(), 0 }, UdpSocket::Sharing::shared), UdpSocket::BindResult::bound);

    EXPECT_TRUE (socket.joinGroup (group, loopback));
    EXPECT_TRUE (socket.joinGroup (group, loopback));

    // Not a group of this family, or not an interface's address.
    EXPECT_FALSE (socket.joinGroup (juce::IPAddress ("ff02::1"), loopback));
    EXPECT_FALSE (socket.joinGroup (group, juce::IPAddress ("192.0.2.1")));

    // A machine without IPv6 can't bind this socket, and then the check is left out rather than
    // failed.
    if (ipv6Socket.bind ({ UdpSocket::anyIPv6(), 0 }) == UdpSocket::BindResult::bound)
    {
        EXPECT_FALSE (ipv6Socket.joinGroup (group, loopback));
    }
}
