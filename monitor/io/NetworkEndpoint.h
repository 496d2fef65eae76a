#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** One end of a UDP conversation: an address, IPv4 or IPv6, and a port. */
struct NetworkEndpoint
{
    juce::IPAddress address;
    int port = 0;
    juce::uint32 scope = 0;   // the interface of an IPv6 link-local address

    bool operator== (const NetworkEndpoint& other) const
    {
        return address == other.address && port == other.port && scope == other.scope;
    }
};
