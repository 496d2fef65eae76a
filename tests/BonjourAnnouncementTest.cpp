#include <gtest/gtest.h>

#include "monitor/network/BonjourAnnouncement.h"

TEST (BonjourAnnouncement, NamesTheServiceAfterTheProgramAndTheMachineWithinOneDnsLabel)
{
    const juce::String sixtyLetters = juce::String::repeatedString ("a", 60);
    // "ü" is two bytes in UTF-8: the last one that fits is kept whole.
    const auto umlauts = "b" + juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xbc"), 30);

    struct Case
    {
        const char* what;
        juce::String hostName, serviceName;
    };

    const Case cases[] =
    {
        { "a plain host name",       "stage-pi",            "Cuelantern on stage-pi" },
        { "with its domain",         "stage-pi.local",      "Cuelantern on stage-pi" },
        { "with a longer domain",    "foh.theatre.example", "Cuelantern on foh" },
        { "surrounded by spaces",    " prompt-desk ",       "Cuelantern on prompt-desk" },
        { "none",                    "",                    "Cuelantern" },
        { "only a domain",           ".local",              "Cuelantern" },
        { "too long",                sixtyLetters,          "Cuelantern on " + juce::String::repeatedString ("a", 49) },
        { "too long, two-byte ends", umlauts,               "Cuelantern on " + umlauts.substring (0, 25) },
    };

    for (const auto& c : cases)
    {
        const auto name = BonjourAnnouncement::getServiceName (c.hostName);
        EXPECT_EQ (c.serviceName, name) << c.what;
        EXPECT_LE (name.getNumBytesAsUTF8(), (size_t) 63) << c.what;
    }
}
