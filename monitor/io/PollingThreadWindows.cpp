#include <winsock2.h>
#include <ws2tcpip.h>

#include "PollingThread.h"

// Winsock waits on sockets alone: the wake-up is a loopback UDP socket
// connected to itself, and a datagram to itself wakes the wait.
bool PollingThread::openWakeUp()
{
    WSADATA data;

    if (WSAStartup (MAKEWORD (2, 2), &data) != 0)
        return false;

    const auto socket = WSASocketW (AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
    {
        WSACleanup();
        return false;
    }

    wakeUpHandles[0] = socket;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    int length = sizeof (address);
    u_long nonBlocking = 1;

    return bind (socket, reinterpret_cast<const sockaddr*> (&address), length) == 0
            && getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length) == 0
            && connect (socket, reinterpret_cast<const sockaddr*> (&address), length) == 0
            && ioctlsocket (socket, FIONBIO, &nonBlocking) == 0;
}

void PollingThread::signalWakeUp()
{
    // Never read: the datagram wakes every wait from now on.
    const char byte = 0;
    send (wakeUpHandles[0], &byte, 1, 0);
}

void PollingThread::closeWakeUp()
{
    if (wakeUpHandles[0] == invalidHandle)
        return;

    closesocket (wakeUpHandles[0]);
    wakeUpHandles[0] = invalidHandle;
    WSACleanup();
}

PollingThread::Wake PollingThread::wait (std::vector<Descriptor>& descriptors, int timeoutMs)
{
    std::vector<WSAPOLLFD> polled;
    polled.reserve (descriptors.size() + 1);

    for (const auto& descriptor : descriptors)
        polled.push_back ({ descriptor.handle, POLLRDNORM, 0 });

    polled.push_back ({ wakeUpHandles[0], POLLRDNORM, 0 });

    const auto result = WSAPoll (polled.data(), (ULONG) polled.size(), timeoutMs);

    for (size_t i = 0; i < descriptors.size(); ++i)
    {
        descriptors[i].readable = (polled[i].revents & POLLRDNORM) != 0;
        descriptors[i].broken = (polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }

    // Winsock has no signals to interrupt a wait.
    return getWake (result, false, polled.back().revents != 0);
}
