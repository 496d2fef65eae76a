#pragma once

#include "monitor/io/PollingThread.h"

//==============================================================================
/**
    The IPv4 interfaces that can take multicast, and word each time one comes
    up, goes or gets an address, so that a multicast group can be joined on
    an interface as soon as it can be.

    The word is a handle that a PollingThread waits on: it becomes readable
    after a change, and clear() takes what it holds. What changed doesn't
    matter; the interfaces are listed again. The system's own on each
    platform: netlink on Linux, the IP helper's notifications on Windows.
*/
class InterfaceWatch
{
public:
    /** Starts watching; if it can't, says so in one line on stderr. */
    InterfaceWatch();
    ~InterfaceWatch();

    /** False if no change will be told. */
    bool isOpen() const noexcept;

    /** Readable after a change; invalidHandle if not open. */
    PollingThread::Handle getHandle() const noexcept;

    /** Takes every change waiting, without waiting for one. */
    void clear();

    /** One IPv4 address of each interface that is up and can take multicast. */
    static juce::Array<juce::IPAddress> getMulticastInterfaces();

private:
    class Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE (InterfaceWatch)
};
