/*
 * Turns the kernel's netlink notices into a readable handle, and lists the multicast interfaces
 * afresh on request. The two halves share nothing: a notice's content is thrown away, so a caller
 * woken by the handle calls clear() and then getMulticastInterfaces().
 */
#include "InterfaceWatch.h"
#include "Report.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// The kernel tells of every link and IPv4 address that comes or goes on a
// netlink socket.
class InterfaceWatch::Native
{
public:
    // Non-blocking, because clear() reads until nothing is left and would otherwise hang there.
    Native() : handle (socket (AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE))
    {
        sockaddr_nl address {};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;

        if (handle >= 0 && bind (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
            return;

        // The error is put into words before close(), which may change errno.
        Report::line ("interfaces that come up later won't carry ipMIDI: " + juce::String::fromUTF8 (std::strerror (errno)));

        if (handle >= 0)
            close (handle);

        handle = PollingThread::invalidHandle;
    }

    ~Native()
    {
        if (handle >= 0)
            close (handle);
    }

    int handle;
};

InterfaceWatch::InterfaceWatch() : native (std::make_unique<Native>()) {}
InterfaceWatch::~InterfaceWatch() = default;

bool InterfaceWatch::isOpen() const noexcept                    { return native->handle >= 0; }
PollingThread::Handle InterfaceWatch::getHandle() const noexcept { return native->handle; }

void InterfaceWatch::clear()
{
    char message[8192];

    // Several changes may be queued, and one left behind would keep the handle readable. A notice
    // longer than the buffer is cut, which does no harm as none is parsed.
    while (isOpen() && recv (native->handle, message, sizeof (message), 0) > 0)
    {}
}

juce::Array<InterfaceWatch::Interface> InterfaceWatch::getMulticastInterfaces()
{
    juce::Array<Interface> found;
    ifaddrs* interfaces = nullptr;

    if (getifaddrs (&interfaces) < 0)
        return found;

    for (auto* i = interfaces; i != nullptr; i = i->ifa_next)
    {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_MULTICAST) == 0)
            continue;

        const auto index = (int) if_nametoindex (i->ifa_name);

        // getifaddrs gives an entry for each address, so an interface with two IPv4 addresses
        // comes up twice and only its first is kept. Index 0 means that the name no longer belongs
        // to an interface.
        if (index == 0 || std::any_of (found.begin(), found.end(), [index] (const Interface& f) { return f.index == index; }))
            continue;

        const auto& address = reinterpret_cast<const sockaddr_in&> (*i->ifa_addr);
        found.add ({ juce::IPAddress (reinterpret_cast<const juce::uint8*> (&address.sin_addr.s_addr)), index });
    }

    freeifaddrs (interfaces);
    return found;
}
