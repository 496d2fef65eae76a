#include "WholeMidiMessages.h"
#include "monitor/network/AppleMidiSessions.h"

#include <algorithm>
#include <array>

// The input is a series of datagrams, each a record: a selector byte, a
// two-byte length and the datagram. The selector's low bit picks the port,
// the next three bits the sender, and the rest how many seconds pass before
// it arrives, so that time-outs, feedback and the places given up come into
// play. Three sessions are open from the start, so that packets reach the
// payload's parser as often as the exchange: two on two addresses that share
// one SSRC, and one over IPv6. The other senders borrow: another port of the
// first's address, a stranger on an address of its own, and further ports.
namespace
{
    using Endpoint = AppleMidiSessions::Endpoint;
    using Port = AppleMidiSessions::Port;

    const Endpoint senders[8] = { { juce::IPAddress ("127.0.0.2"), 5004 },      // the first session's ports
                                  { juce::IPAddress ("127.0.0.2"), 5005 },
                                  { juce::IPAddress ("127.0.0.2"), 5010 },      // its address, another port
                                  { juce::IPAddress ("127.0.0.3"), 5004 },      // the second, with the same SSRC
                                  { juce::IPAddress ("127.0.0.3"), 5005 },
                                  { juce::IPAddress ("::1"), 6000, 3 },         // the third
                                  { juce::IPAddress ("::1"), 6001, 3 },
                                  { juce::IPAddress ("127.0.0.4"), 5004 } };    // a stranger

    using WholeMidiMessages::check;

    void checkMessages (const AppleMidiSessions::Output& output)
    {
        for (const auto& message : output.messages)
            WholeMidiMessages::checkMessage (message);
    }

    void openSession (AppleMidiSessions& sessions, AppleMidiSessions::Output& output,
                      const Endpoint& control, const Endpoint& data, juce::uint8 lastSsrcByte)
    {
        const juce::uint8 invitation[] = { 0xff, 0xff, 'I', 'N', 0, 0, 0, 2, 0, 0, 0, 1,
                                           0x01, 0x02, 0x03, lastSsrcByte, 'f', 0 };

        sessions.receive (invitation, sizeof (invitation), control, Port::control, 0.0, output);
        sessions.receive (invitation, sizeof (invitation), data, Port::data, 0.0, output);
    }

    bool isExchange (const AppleMidiSessions::Datagram& datagram, const char* command)
    {
        return datagram.bytes.size() >= 4 && datagram.bytes[2] == (juce::uint8) command[0]
                                          && datagram.bytes[3] == (juce::uint8) command[1];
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

    AppleMidiSessions sessions (0xc0ffee01, "fuzz", 1);
    AppleMidiSessions::Output output;
    openSession (sessions, output, senders[0], senders[1], 0x04);
    openSession (sessions, output, senders[3], senders[4], 0x04);
    openSession (sessions, output, senders[5], senders[6], 0x05);
    check (sessions.getNumConnectedSessions() == 3);

    // The endpoints whose data port was invited: MIDI comes from no other.
    std::vector<Endpoint> invitedData { senders[1], senders[4], senders[6] };

    double time = 0.0;
    size_t position = 0;
    std::array<std::array<juce::uint8, 8>, 8> lastClockSent {};

    while (position + 3 <= size)
    {
        const auto selector = data[position];
        const auto length = juce::jmin ((size_t) juce::ByteOrder::bigEndianShort (data + position + 1),
                                        size - position - 3);
        std::vector<juce::uint8> datagram (data + position + 3, data + position + 3 + length);
        position += 3 + length;

        const auto port = (selector & 1) != 0 ? Port::data : Port::control;
        const auto sender = (size_t) ((selector >> 1) & 7);
        const auto& source = senders[sender];
        time += (double) (selector >> 4) * 8.0;

        // A CK 2 carries back the time of the last CK 1 to its sender, as a
        // sender that reads the replies does, so that clock rounds complete.
        if (length >= 28 && datagram[0] == 0xff && datagram[1] == 0xff && datagram[2] == 'C' && datagram[3] == 'K'
            && datagram[8] == 2)
            std::copy (lastClockSent[sender].begin(), lastClockSent[sender].end(), datagram.begin() + 20);

        output.clear();
        sessions.receive (datagram.data(), datagram.size(), source, port, time, output);
        checkMessages (output);

        const auto isInvitedData = std::find (invitedData.begin(), invitedData.end(), source) != invitedData.end();
        check (output.messages.empty() || (port == Port::data && isInvitedData));

        // An answer goes only to whoever sent the datagram; the one other
        // datagram that may go is the BY to a session whose place was given up.
        check (output.datagrams.size() <= 2);
        int answers = 0;

        for (const auto& reply : output.datagrams)
        {
            if (reply.to == source && reply.from == port && ! isExchange (reply, "BY"))
                ++answers;
            else
                check (isExchange (reply, "BY") && reply.from == Port::control);

            if (port == Port::data && isExchange (reply, "OK") && ! isInvitedData)
                invitedData.push_back (source);

            if (isExchange (reply, "CK") && reply.bytes.size() >= 28)
                std::copy (reply.bytes.begin() + 20, reply.bytes.begin() + 28, lastClockSent[sender].begin());
        }

        check (answers <= 1);

        output.clear();
        sessions.update (time, output);
        check (output.datagrams.size() <= (size_t) AppleMidiSessions::maxSessions);
        check (sessions.getNumSessions() <= AppleMidiSessions::maxSessions);
    }

    return 0;
}
