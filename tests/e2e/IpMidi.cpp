// Network MIDI as ipMIDI-compatible drivers carry it: the bytes of MIDI
// messages in UDP datagrams to the multicast group 225.0.0.37, UDP port 21928
// for the first network port, 21929 for the second, and so on. Only over the
// loopback interface and with a time-to-live of 0, so that nothing leaves the
// machine.
//
//   IpMidi send UDP-PORT HEX...   sends these bytes as one datagram
//   IpMidi listen UDP-PORT...     joins the group on these ports, prints
//                                 "ready", then one line for each datagram
//                                 that arrives, "UDP-PORT HEX..." (upper-case
//                                 hex, one byte a word), until killed
//
// Exit status: 0, or 1 with the reason on stderr.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    const char* const group = "225.0.0.37";

    struct Socket
    {
        int fd = -1;
        int udpPort = 0;

        Socket() : fd (socket (AF_INET, SOCK_DGRAM, 0))
        {
            if (fd < 0)
                fail ("socket");
        }

        Socket (Socket&& other) noexcept : fd (other.fd), udpPort (other.udpPort)   { other.fd = -1; }
        Socket (const Socket&) = delete;
        ~Socket()   { if (fd >= 0) close (fd); }

        template <typename Value>
        void set (int level, int option, const Value& value, const char* what)
        {
            if (setsockopt (fd, level, option, &value, sizeof (value)) < 0)
                fail (what);
        }

        [[noreturn]] static void fail (const std::string& what)
        {
            throw std::runtime_error (what + ": " + std::strerror (errno));
        }
    };

    in_addr address (const char* text)
    {
        in_addr result {};
        inet_pton (AF_INET, text, &result);
        return result;
    }

    sockaddr_in groupAddress (int udpPort)
    {
        sockaddr_in result {};
        result.sin_family = AF_INET;
        result.sin_port = htons ((uint16_t) udpPort);
        result.sin_addr = address (group);
        return result;
    }

    void send (int udpPort, const std::vector<std::string>& hex)
    {
        std::vector<unsigned char> bytes;

        for (const auto& word : hex)
            bytes.push_back ((unsigned char) std::stoi (word, nullptr, 16));

        Socket socket;
        socket.set (IPPROTO_IP, IP_MULTICAST_IF, address ("127.0.0.1"), "IP_MULTICAST_IF");
        socket.set (IPPROTO_IP, IP_MULTICAST_LOOP, (unsigned char) 1, "IP_MULTICAST_LOOP");
        socket.set (IPPROTO_IP, IP_MULTICAST_TTL, (unsigned char) 0, "IP_MULTICAST_TTL");

        const auto to = groupAddress (udpPort);

        if (sendto (socket.fd, bytes.data(), bytes.size(), 0, (const sockaddr*) &to, sizeof (to)) != (ssize_t) bytes.size())
            Socket::fail ("sendto");
    }

    // Bound to the group's address, so that only the group's datagrams come
    // in; address reuse, so that the gateway under test can listen beside it.
    [[noreturn]] void listen (const std::vector<int>& udpPorts)
    {
        std::vector<Socket> sockets;

        for (auto udpPort : udpPorts)
        {
            Socket socket;
            socket.udpPort = udpPort;
            socket.set (SOL_SOCKET, SO_REUSEADDR, 1, "SO_REUSEADDR");

            const auto at = groupAddress (udpPort);

            if (bind (socket.fd, (const sockaddr*) &at, sizeof (at)) < 0)
                Socket::fail ("bind");

            ip_mreq membership {};
            membership.imr_multiaddr = address (group);
            membership.imr_interface = address ("127.0.0.1");
            socket.set (IPPROTO_IP, IP_ADD_MEMBERSHIP, membership, "IP_ADD_MEMBERSHIP");
            sockets.push_back (std::move (socket));
        }

        std::cout << "ready" << std::endl;

        std::vector<pollfd> waits;

        for (const auto& socket : sockets)
            waits.push_back ({ socket.fd, POLLIN, 0 });

        for (;;)
        {
            if (poll (waits.data(), waits.size(), -1) < 0 && errno != EINTR)
                Socket::fail ("poll");

            for (size_t i = 0; i < waits.size(); ++i)
            {
                if ((waits[i].revents & POLLIN) == 0)
                    continue;

                unsigned char datagram[65536];
                const auto size = recv (waits[i].fd, datagram, sizeof (datagram), 0);

                if (size < 0)
                    Socket::fail ("recv");

                std::string line = std::to_string (sockets[i].udpPort);

                for (ssize_t b = 0; b < size; ++b)
                {
                    char word[4];
                    std::snprintf (word, sizeof (word), " %02X", datagram[b]);
                    line += word;
                }

                std::cout << line << std::endl;
            }
        }
    }
}

int main (int argc, char* argv[])
{
    const std::vector<std::string> args (argv + 1, argv + argc);

    try
    {
        if (args.size() >= 2 && args[0] == "send")
        {
            send (std::stoi (args[1]), { args.begin() + 2, args.end() });
            return 0;
        }

        if (args.size() >= 2 && args[0] == "listen")
        {
            std::vector<int> udpPorts;

            for (auto arg = args.begin() + 1; arg != args.end(); ++arg)
                udpPorts.push_back (std::stoi (*arg));

            listen (udpPorts);
        }

        std::cerr << "usage: IpMidi send UDP-PORT HEX... | IpMidi listen UDP-PORT..." << std::endl;
    }
    catch (const std::exception& error)
    {
        std::cerr << "IpMidi: " << error.what() << std::endl;
    }

    return 1;
}
