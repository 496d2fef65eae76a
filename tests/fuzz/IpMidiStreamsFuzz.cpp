#include "WholeMidiMessages.h"
#include "monitor/network/IpMidiStreams.h"

// The input is a series of datagrams, each a record: a selector byte, a
// one-byte length and the datagram. The selector's low two bits pick one of
// four senders, the next two one of three network ports and, with the rest,
// how many other senders are heard before it, so that the streams' table
// fills and gives up its oldest. Only whole messages come out, and the table
// never grows past its limit.
namespace
{
    const IpMidiStreams::Sender senders[4] = { { juce::IPAddress ("10.0.0.2"), 21928 },
                                               { juce::IPAddress ("10.0.0.2"), 21929 },
                                               { juce::IPAddress ("10.0.0.3"), 21928 },
                                               { juce::IPAddress ("::1"), 21928 } };
    const int networkPorts[4] = { 1, 2, 20, 1 };
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    IpMidiStreams streams;
    std::vector<juce::MidiMessage> messages;
    size_t position = 0;
    int numOthers = 0;

    while (position + 2 <= size)
    {
        const auto selector = data[position];
        const auto length = juce::jmin ((size_t) data[position + 1], size - position - 2);
        const auto* datagram = data + position + 2;
        position += 2 + length;

        for (int i = 0; i < (selector >> 4); ++i)
        {
            const juce::uint8 clock = 0xf8;
            streams.read (&clock, 1, { juce::IPAddress ("10.0.1.1"), 1000 + numOthers++ % 64 }, 1, 0.0, messages);
        }

        messages.clear();
        streams.read (datagram, length, senders[selector & 3], networkPorts[(selector >> 2) & 3], 0.0, messages);

        for (const auto& message : messages)
            WholeMidiMessages::checkMessage (message);

        WholeMidiMessages::check (streams.getNumStreams() <= IpMidiStreams::maxStreams);
    }

    return 0;
}
