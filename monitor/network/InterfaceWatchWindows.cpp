/*
 * Turns Windows' notices of changed interfaces and IPv4 addresses into datagrams on a loopback
 * socket, and lists the interfaces that are up and can take multicast. A notice carries no detail
 * of what changed: the user of the watch waits on the handle, empties the socket with clear() and
 * asks for the whole list again. The list doesn't depend on the notices, so it can be read even
 * when they could not be set up.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "InterfaceWatch.h"
#include "Report.h"
#include "monitor/io/UdpSocket.h"

// The IP helper calls back on a thread of its own for each interface that
// changes and each address that comes or goes; the callback sends a byte to
// a loopback socket, which is what a wait can wake on.
class InterfaceWatch::Native
{
public:
    Native()
    {
        if (socket.bind ({ juce::IPAddress::local(), 0 }) == UdpSocket::BindResult::bound)
        {
            // Bound to port 0, the socket has a port of the system's choosing. It is asked for
            // before the callbacks are registered, since they send to it from their first call.
            self = { juce::IPAddress::local(), socket.getLocalPort() };

            if (NotifyIpInterfaceChange (AF_INET, &interfaceChanged, this, FALSE, &interfaceNotification) == NO_ERROR
                 && NotifyUnicastIpAddressChange (AF_INET, &addressChanged, this, FALSE, &addressNotification) == NO_ERROR)
                return;
        }

        Report::line ("interfaces that come up later won't carry ipMIDI");
        // The first notification may be registered though the second failed: its callbacks have to
        // end before the socket they send on is closed.
        cancel();
        socket.close();
    }

    // Cancelling waits for any callback under way.
    ~Native()   { cancel(); }

    UdpSocket socket;

private:
    static void WINAPI interfaceChanged (void* context, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE)
    {
        static_cast<Native*> (context)->tell();
    }

    static void WINAPI addressChanged (void* context, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE)
    {
        static_cast<Native*> (context)->tell();
    }

    void tell()
    {
        const char byte = 0;
        socket.send (&byte, 1, self);
    }

    void cancel()
    {
        for (auto* notification : { &interfaceNotification, &addressNotification })
        {
            // Null means never registered or cancelled already, so the destructor can follow a
            // constructor that gave up.
            if (*notification != nullptr)
                CancelMibChangeNotify2 (*notification);

            *notification = nullptr;
        }
    }

    NetworkEndpoint self;
    HANDLE interfaceNotification = nullptr, addressNotification = nullptr;
};

InterfaceWatch::InterfaceWatch() : native (std::make_unique<Native>()) {}
InterfaceWatch::~InterfaceWatch() = default;

bool InterfaceWatch::isOpen() const noexcept                    { return native->socket.isOpen(); }
PollingThread::Handle InterfaceWatch::getHandle() const noexcept { return native->socket.getHandle(); }

void InterfaceWatch::clear()
{
    char byte;
    size_t size = 0;
    NetworkEndpoint source;

    // Several changes may have left a byte each; one left behind would wake the next wait for
    // nothing.
    while (native->socket.receive (&byte, 1, size, source) != UdpSocket::Received::nothing)
    {}
}

juce::Array<InterfaceWatch::Interface> InterfaceWatch::getMulticastInterfaces()
{
    juce::Array<Interface> found;
    juce::HeapBlock<char> buffer;
    ULONG size = 16384;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;

    // The list may grow between asking its size and reading it.
    for (int i = 0; i < 3 && result == ERROR_BUFFER_OVERFLOW; ++i)
    {
        // On overflow the call writes the size it needs to size, so the next round allocates that
        // much; after three rounds the list stays empty.
        buffer.realloc (size);
        result = GetAdaptersAddresses (AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*> (buffer.get()), &size);
    }

    if (result != NO_ERROR)
        return found;

    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*> (buffer.get()); adapter != nullptr; adapter = adapter->Next)
    {
        if (adapter->OperStatus != IfOperStatusUp || (adapter->Flags & IP_ADAPTER_NO_MULTICAST) != 0)
            continue;

        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next)
        {
            const auto* address = unicast->Address.lpSockaddr;

            if (address != nullptr && address->sa_family == AF_INET)
            {
                // s_addr is in network byte order, so its bytes lie in memory as IPAddress takes
                // them. The adapter's first IPv4 address stands for it; the rest are passed over.
                const auto& ipv4Address = reinterpret_cast<const sockaddr_in&> (*address);
                found.add ({ juce::IPAddress (reinterpret_cast<const juce::uint8*> (&ipv4Address.sin_addr.s_addr)), (int) adapter->IfIndex });
                break;
            }
        }
    }

    return found;
}
