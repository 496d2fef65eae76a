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

    /** An interface as a multicast group is joined on it. */
    struct Interface
    {
        juce::IPAddress address;    // one of its IPv4 addresses
        int index = 0;              // the system's number for it

        bool operator== (const Interface& other) const noexcept  { return index == other.index && address == other.address; }
    };

    /** Each interface that is up and can take multicast, with one IPv4 address. */
    static juce::Array<Interface> getMulticastInterfaces();

private:
    class Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE (InterfaceWatch)
};
