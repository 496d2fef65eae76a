/*
 * Sorts datagrams by network port and sender, so that each sender's bytes run through an assembler
 * of their own, and appends the messages they complete. read() has findStream() look up the
 * stream, make one or take one over, then pushes the bytes into it. Nothing here locks, so calls
 * must not overlap.
 */
#include "IpMidiStreams.h"

struct IpMidiStreams::Stream
{
    Sender sender;
    juce::uint64 lastUse = 0;
    MidiStreamAssembler assembler;
};

IpMidiStreams::IpMidiStreams() = default;

IpMidiStreams::~IpMidiStreams() = default;

int IpMidiStreams::getNetworkPort (int udpPort) noexcept
{
    return udpPort >= firstUdpPort && udpPort < firstUdpPort + numPorts ? udpPort - firstUdpPort + 1 : 0;
}

void IpMidiStreams::read (const juce::uint8* data, size_t size, const Sender& sender, int networkPort,
                          double time, std::vector<juce::MidiMessage>& messages)
{
    if (data == nullptr || size == 0 || networkPort < 1 || networkPort > numPorts)
        return;

    findStream (sender, networkPort).assembler.push (data, size, [&messages, time] (const juce::uint8* bytes, int length)
    {
        messages.emplace_back (bytes, length, time);
    });
}

int IpMidiStreams::getNumStreams() const noexcept
{
    size_t count = 0;

    for (const auto& streams : streamsOfPorts)
        count += streams.size();

    return (int) count;
}

IpMidiStreams::Stream& IpMidiStreams::findStream (const Sender& sender, int networkPort)
{
    // Counts datagrams instead of time: no two streams share a lastUse, so which is least recent
    // is never in doubt.
    ++useCount;
    auto& streams = streamsOfPorts[(size_t) (networkPort - 1)];

    for (auto& stream : streams)
    {
        if (stream->sender.port == sender.port && stream->sender.address == sender.address)
        {
            stream->lastUse = useCount;
            return *stream;
        }
    }

    if ((int) streams.size() < maxStreamsPerPort)
    {
        streams.push_back (std::make_unique<Stream>());
    }
    else
    {
        // The least recent one starts afresh for the newcomer, what it held
        // lost; one with a message half read goes only when all have one.
        const auto goesFirst = [] (const auto& a, const auto& b)
        {
            const auto aWaits = a->assembler.isAssemblingSysex(), bWaits = b->assembler.isAssemblingSysex();
            // With a stream half through a message last used at 3 and an idle one at 9, the idle
            // one goes, though more recent.
            return aWaits != bWaits ? bWaits : a->lastUse < b->lastUse;
        };

        // Swaps the pointers, so that the stream to take over stands at the back, where a new one
        // would be.
        std::min_element (streams.begin(), streams.end(), goesFirst)->swap (streams.back());
    }

    auto& stream = *streams.back();
    stream.sender = sender;
    stream.lastUse = useCount;
    stream.assembler.reset();
    return stream;
}
