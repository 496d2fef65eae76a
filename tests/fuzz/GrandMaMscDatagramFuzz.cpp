#include "WholeMidiMessages.h"
#include "monitor/network/GrandMaMscDatagram.h"

#include <vector>

// The input as one datagram, read as it stands and again with a header in
// front whose length fits it, so that the message's framing is reached as
// often as the header's checks. What comes out is one whole MIDI Show Control
// message or nothing.
namespace
{
    void readDatagram (const juce::uint8* data, size_t size)
    {
        juce::MidiMessage message;

        if (! GrandMaMscDatagram::read (data, size, 0.0, message))
            return;

        WholeMidiMessages::checkMessage (message);
        WholeMidiMessages::check (message.getRawData()[0] == 0xf0 && message.getRawData()[1] == 0x7f
                                   && (size_t) message.getRawDataSize() <= size - GrandMaMscDatagram::headerSize);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    readDatagram (data, size);

    // The first byte says which length convention the header takes.
    if (size == 0)
        return 0;

    std::vector<juce::uint8> datagram { 'G', 'M', 'A', 0, 'M', 'S', 'C', 0, 0, 0, 0, 0, 0xf0, 0x7f };
    datagram.insert (datagram.end(), data + 1, data + size);
    const auto length = (juce::uint32) (datagram.size() - (data[0] & 1));

    for (size_t i = 0; i < 4; ++i)
        datagram[8 + i] = (juce::uint8) (length >> (8 * i));

    readDatagram (datagram.data(), datagram.size());
    return 0;
}
