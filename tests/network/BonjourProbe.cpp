#include "monitor/network/BonjourAnnouncement.h"

#include <iostream>
#include <limits>

// Announces the UDP port given on the command line, as the program announces
// its session's control port, until its standard input closes: for the
// network tests, which start and stop avahi around it.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: BonjourProbe PORT" << std::endl;
        return 2;
    }

    const BonjourAnnouncement announcement (juce::String (argv[1]).getIntValue(),
                                            BonjourAnnouncement::getServiceName (juce::SystemStats::getComputerName()));
    std::cin.ignore (std::numeric_limits<std::streamsize>::max());
    return 0;
}
