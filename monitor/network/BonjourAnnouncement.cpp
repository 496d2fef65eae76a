#include "BonjourAnnouncement.h"

namespace
{
    // The most bytes of a DNS label, and so of a service's name.
    constexpr int maxNameBytes = 63;
}

juce::String BonjourAnnouncement::getServiceName (const juce::String& hostName)
{
    // The machine's own name, without the domain that a host name may carry.
    const auto machine = hostName.upToFirstOccurrenceOf (".", false, false).trim();
    auto serviceName = machine.isEmpty() ? juce::String ("Cuelantern") : "Cuelantern on " + machine;

    while ((int) serviceName.getNumBytesAsUTF8() > maxNameBytes)
        serviceName = serviceName.dropLastCharacters (1);

    return serviceName;
}
