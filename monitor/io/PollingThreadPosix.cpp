/*
 * Ends a wait from another thread by polling the read end of a pipe next to the caller's
 * descriptors and writing a byte to its other end.
 */
#include "PollingThread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

bool PollingThread::openWakeUp()
{
    int ends[2];

    if (pipe2 (ends, O_CLOEXEC | O_NONBLOCK) < 0)
        return false;

    wakeUpHandles[0] = ends[0];
    wakeUpHandles[1] = ends[1];
    return true;
}

void PollingThread::signalWakeUp()
{
    // Never read: the byte wakes every wait from now on.
    const char byte = 0;
    // The pipe doesn't block, so a full one can't hold up the caller, and the bytes already in it
    // wake the waits.
    [[maybe_unused]] const auto written = write (wakeUpHandles[1], &byte, 1);
}

void PollingThread::closeWakeUp()
{
    for (auto& end : wakeUpHandles)
    {
        if (end != invalidHandle)
            close (end);

        end = invalidHandle;
    }
}

PollingThread::Wake PollingThread::wait (std::vector<Descriptor>& descriptors, int timeoutMs)
{
    std::vector<pollfd> polled;
    polled.reserve (descriptors.size() + 1);

    for (const auto& descriptor : descriptors)
        polled.push_back ({ descriptor.handle, POLLIN, 0 });

    // Added last, so that the caller's descriptors keep their indices in polled.
    polled.push_back ({ wakeUpHandles[0], POLLIN, 0 });

    const auto result = poll (polled.data(), (nfds_t) polled.size(), timeoutMs);
    // errno is read before another call can change it.
    const auto interrupted = result < 0 && errno == EINTR;

    for (size_t i = 0; i < descriptors.size(); ++i)
    {
        descriptors[i].readable = (polled[i].revents & POLLIN) != 0;
        descriptors[i].broken = (polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }

    return getWake (result, interrupted, polled.back().revents != 0);
}
