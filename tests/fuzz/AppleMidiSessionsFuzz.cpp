#include "WholeMidiMessages.h"
#include "monitor/network/AppleMidiSessions.h"

// The input is a series of datagrams, each a record: a selector byte, a
// two-byte length and the datagram. The selector's low bit picks the port,
// the next two bits the sender, and the rest how many seconds pass before it
// arrives, so that time-outs and feedback come into play. A session from
// the first sender is open from the start, so that packets reach the
// payload's parser as often as the exchange.
namespace
{
    using Endpoint = AppleMidiSessions::Endpoint;
    using Port = AppleMidiSessions::Port;

    const Endpoint senders[4] = { { juce::IPAddress ("127.0.0.2"), 5004 },
                                  { juce::IPAddress ("127.0.0.2"), 5005 },
                                  { juce::IPAddress ("127.0.0.3"), 5004 },
                                  { juce::IPAddress ("::1"), 6000, 3 } };

    using WholeMidiMessages::check;

    void checkMessages (const AppleMidiSessions::Output& output)
    {
        for (const auto& message : output.messages)
            WholeMidiMessages::checkMessage (message);
    }

    void openSession (AppleMidiSessions& sessions, AppleMidiSessions::Output& output)
    {
        const juce::uint8 invitation[] = { 0xff, 0xff, 'I', 'N', 0, 0, 0, 2, 0, 0, 0, 1,
                                           0x01, 0x02, 0x03, 0x04, 'f', 0 };

        sessions.receive (invitation, sizeof (invitation), senders[0], Port::control, 0.0, output);
        sessions.receive (invitation, sizeof (invitation), senders[1], Port::data, 0.0, output);
        check (sessions.getNumConnectedSessions() == 1);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    // The whole input as one packet, to the payload's parser alone.
    {
        RtpMidiPayload payload;
        AppleMidiSessions::Output output;
        payload.read (data, size, 0.0, output.messages);
        checkMessages (output);
    }

    AppleMidiSessions sessions (0xc0ffee01, "fuzz");
    AppleMidiSessions::Output output;
    openSession (sessions, output);

    double time = 0.0;
    size_t position = 0;

    while (position + 3 <= size)
    {
        const auto selector = data[position];
        const auto length = juce::jmin ((size_t) juce::ByteOrder::bigEndianShort (data + position + 1),
                                        size - position - 3);
        const auto* datagram = data + position + 3;
        position += 3 + length;

        const auto port = (selector & 1) != 0 ? Port::data : Port::control;
        const auto& source = senders[(selector >> 1) & 3];
        time += (double) (selector >> 3) * 4.0;

        output.clear();
        sessions.receive (datagram, length, source, port, time, output);
        checkMessages (output);

        // An answer goes only to whoever sent the datagram.
        check (output.datagrams.size() <= 1);

        for (const auto& reply : output.datagrams)
            check (reply.to == source && reply.from == port);

        output.clear();
        sessions.update (time, output);
        check (output.datagrams.size() <= (size_t) AppleMidiSessions::maxSessions);
        check (sessions.getNumSessions() <= AppleMidiSessions::maxSessions);
    }

    return 0;
}
