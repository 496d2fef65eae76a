#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Announces the monitor's network MIDI session by Bonjour (DNS-SD over
    multicast DNS), as an "_apple-midi._udp" service on its control port, so
    that it shows in the network MIDI directories of other machines.

    On Linux the machine's avahi daemon does the announcing; this is its
    client, on a thread of avahi's own, so nothing here ever waits on the
    message thread. Without a daemon, or without the system bus it is reached
    through, nothing is announced and nothing fails: the client waits for the
    daemon, looks again every few seconds for a bus that wasn't there, and
    announces the service whenever the daemon (re)starts. A name already
    taken on the network, as by a second copy on the same machine, is
    replaced by avahi's next alternative ("... #2"). Nothing is printed.

    On Windows the system announces it, from Windows 10 1809 on; where it
    can't (an older Windows, Wine), nothing is announced and nothing fails.
*/
class BonjourAnnouncement
{
public:
    /** Starts announcing the given UDP port under the given name (see
        getServiceName()); a port that isn't one announces nothing.
    */
    BonjourAnnouncement (int controlPort, const juce::String& serviceName);

    /** Withdraws the announcement and stops the client's thread. */
    ~BonjourAnnouncement();

    /** The service name for a machine of that host name: the program's and
        the machine's, e.g. "Cuelantern on stage-pi", within the 63 bytes of
        a DNS label.
    */
    static juce::String getServiceName (const juce::String& hostName);

    static constexpr const char* serviceType = "_apple-midi._udp";

    /** How long to wait before trying again after the bus or the daemon failed. */
    static constexpr int retryIntervalMs = 3000;

private:
    class Client;
    std::unique_ptr<Client> client;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BonjourAnnouncement)
};
