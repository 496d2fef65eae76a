#include "IpMidiStreams.h"

struct IpMidiStreams::Stream
{
    Sender sender;
    int networkPort = 0;
    juce::uint64 lastUse = 0;
    MidiStreamAssembler assembler;
};

IpMidiStreams::IpMidiStreams()
{
    streams.reserve ((size_t) maxStreams);
}

IpMidiStreams::~IpMidiStreams() = default;

int IpMidiStreams::getNetworkPort (int udpPort) noexcept
{
    return udpPort >= firstUdpPort && udpPort < firstUdpPort + numPorts ? udpPort - firstUdpPort + 1 : 0;
}

void IpMidiStreams::read (const juce::uint8* data, size_t size, const Sender& sender, int networkPort,
                          double time, std::vector<juce::MidiMessage>& messages)
{
    if (data == nullptr || size == 0)
        return;

    findStream (sender, networkPort).assembler.push (data, size, [&messages, time] (const juce::uint8* bytes, int length)
    {
        messages.emplace_back (bytes, length, time);
    });
}

IpMidiStreams::Stream& IpMidiStreams::findStream (const Sender& sender, int networkPort)
{
    ++useCount;

    for (auto& stream : streams)
    {
        if (stream->networkPort == networkPort && stream->sender.port == sender.port
             && stream->sender.address == sender.address)
        {
            stream->lastUse = useCount;
            return *stream;
        }
    }

    if ((int) streams.size() < maxStreams)
        streams.push_back (std::make_unique<Stream>());
    else
        // The least recent one starts afresh for the newcomer, what it held lost.
        std::min_element (streams.begin(), streams.end(),
                          [] (const auto& a, const auto& b) { return a->lastUse < b->lastUse; })->swap (streams.back());

    auto& stream = *streams.back();
    stream.sender = sender;
    stream.networkPort = networkPort;
    stream.lastUse = useCount;
    stream.assembler.reset();
    return stream;
}
