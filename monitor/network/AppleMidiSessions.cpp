#include "AppleMidiSessions.h"
#include "ByteReader.h"

namespace
{
    // Every exchange datagram starts with FF FF, which no RTP packet can, and two ASCII letters.
    constexpr juce::uint16 commandOf (const char (&letters)[3]) noexcept
    {
        return (juce::uint16) (((juce::uint8) letters[0] << 8) | (juce::uint8) letters[1]);
    }

    void appendBigEndian (std::vector<juce::uint8>& bytes, juce::uint64 value, int numBytes)
    {
        for (int i = numBytes - 1; i >= 0; --i)
            bytes.push_back ((juce::uint8) (value >> (8 * i)));
    }

    std::vector<juce::uint8> startCommand (const char* command)
    {
        return { 0xff, 0xff, (juce::uint8) command[0], (juce::uint8) command[1] };
    }
}

//==============================================================================
struct AppleMidiSessions::Session
{
    juce::uint32 ssrc = 0, token = 0;
    Endpoint control, data;
    bool connected = false;
    double lastHeard = 0.0;

    RtpMidiPayload payload;
    bool sequenceKnown = false;
    juce::uint16 lastSequence = 0;
    bool feedbackDue = false;
    double lastFeedback = -std::numeric_limits<double>::infinity();
};

//==============================================================================
AppleMidiSessions::AppleMidiSessions (juce::uint32 ssrc, juce::String name)
    : ownSsrc (ssrc), ownName (std::move (name))
{
}

AppleMidiSessions::~AppleMidiSessions() = default;

juce::uint64 AppleMidiSessions::getTimestamp (double time) noexcept
{
    return (juce::uint64) juce::jmax (0.0, time * 10000.0);
}

int AppleMidiSessions::getNumSessions() const noexcept
{
    return (int) sessions.size();
}

int AppleMidiSessions::getNumConnectedSessions() const noexcept
{
    return (int) std::count_if (sessions.begin(), sessions.end(), [] (const auto& s) { return s->connected; });
}

AppleMidiSessions::Session* AppleMidiSessions::findSession (juce::uint32 ssrc, const juce::IPAddress& address) const noexcept
{
    for (const auto& session : sessions)
        if (session->ssrc == ssrc && session->control.address == address)
            return session.get();

    return nullptr;
}

void AppleMidiSessions::removeSession (Session* session)
{
    sessions.erase (std::remove_if (sessions.begin(), sessions.end(),
                                    [session] (const auto& s) { return s.get() == session; }),
                    sessions.end());
}

//==============================================================================
void AppleMidiSessions::receive (const juce::uint8* data, size_t size, const Endpoint& source, Port port,
                                 double time, Output& output)
{
    if (data == nullptr || size < 2)
        return;

    if (data[0] == 0xff && data[1] == 0xff)
        receiveCommand (data, size, source, port, time, output);
    else if (port == Port::data)
        receivePacket (data, size, source, time, output);
}

void AppleMidiSessions::receiveCommand (const juce::uint8* data, size_t size, const Endpoint& source, Port port,
                                        double time, Output& output)
{
    ByteReader reader (data, size);
    reader.skip (2);
    const auto command = reader.readBigEndian16();

    if (command == commandOf ("CK"))
    {
        // The SSRC, the count, three bytes of padding and three timestamps.
        Synchronisation synchronisation;
        synchronisation.ssrc = reader.readBigEndian32();
        synchronisation.count = reader.readByte();
        reader.skip (3);
        synchronisation.initiatorTime = reader.readBigEndian64();
        reader.skip (16);

        if (! reader.hasFailed())
            receiveSynchronisation (synchronisation, source, port, time, output);

        return;
    }

    const auto isInvitation = command == commandOf ("IN");

    if (! isInvitation && command != commandOf ("BY"))
        return;   // OK and NO answer invitations this side never sends; RS is of no use to it

    // The version, the token and the SSRC; an invitation's name follows.
    const auto version = reader.readBigEndian32();
    const auto token   = reader.readBigEndian32();
    const auto ssrc    = reader.readBigEndian32();

    if (reader.hasFailed())
        return;

    if (isInvitation)
    {
        if (version == protocolVersion)
            receiveInvitation (token, ssrc, source, port, time, output);
        else
            output.datagrams.push_back (makeExchange ("NO", token, port, source, false));
    }
    else if (auto* session = findSession (ssrc, source.address))
    {
        removeSession (session);
    }
}

void AppleMidiSessions::receiveInvitation (juce::uint32 token, juce::uint32 ssrc, const Endpoint& source, Port port,
                                           double time, Output& output)
{
    auto* session = findSession (ssrc, source.address);

    if (port == Port::control)
    {
        // A sender that invites again starts afresh, as after a restart.
        if (session == nullptr)
        {
            if ((int) sessions.size() >= maxSessions)
            {
                output.datagrams.push_back (makeExchange ("NO", token, port, source, false));
                return;
            }

            sessions.push_back (std::make_unique<Session>());
            session = sessions.back().get();
        }

        session->ssrc = ssrc;
        session->control = source;
        session->connected = false;
        session->sequenceKnown = false;
        session->feedbackDue = false;
        session->payload.reset();
    }
    else if (session == nullptr)
    {
        output.datagrams.push_back (makeExchange ("NO", token, port, source, false));
        return;
    }
    else
    {
        session->data = source;
        session->connected = true;
    }

    session->token = token;
    session->lastHeard = time;
    output.datagrams.push_back (makeExchange ("OK", token, port, source, true));
}

void AppleMidiSessions::receiveSynchronisation (const Synchronisation& synchronisation, const Endpoint& source,
                                                Port port, double time, Output& output)
{
    auto* session = findSession (synchronisation.ssrc, source.address);

    if (session == nullptr)
        return;

    session->lastHeard = time;

    // Count 0 opens a round and is answered with this side's time; count 2
    // closes it and needs no answer; count 1 would answer a round this side began.
    if (synchronisation.count != 0)
        return;

    auto reply = startCommand ("CK");
    appendBigEndian (reply, ownSsrc, 4);
    reply.insert (reply.end(), { 1, 0, 0, 0 });
    appendBigEndian (reply, synchronisation.initiatorTime, 8);
    appendBigEndian (reply, getTimestamp (time), 8);
    appendBigEndian (reply, 0, 8);
    output.datagrams.push_back ({ port, source, std::move (reply) });
}

void AppleMidiSessions::receivePacket (const juce::uint8* data, size_t size, const Endpoint& source,
                                       double time, Output& output)
{
    RtpMidiPayload::Header header;

    if (! RtpMidiPayload::readHeader (data, size, header))
        return;

    auto* session = findSession (header.ssrc, source.address);

    if (session == nullptr || ! session->connected)
        return;

    session->lastHeard = time;

    if (session->sequenceKnown)
    {
        const auto gap = (juce::uint16) (header.sequenceNumber - session->lastSequence - 1);

        // A packet from before the last one came late, or twice: what it
        // carried is old news, so it is not shown after newer messages.
        if (gap >= 0x8000)
            return;

        // The lost packets may have carried the rest of a message under way.
        if (gap > 0)
        {
            numLostPackets += gap;
            session->payload.reset();
        }
    }

    session->sequenceKnown = true;
    session->lastSequence = header.sequenceNumber;
    session->feedbackDue = true;
    session->payload.read (data, size, time, output.messages);
}

//==============================================================================
void AppleMidiSessions::update (double time, Output& output)
{
    for (auto it = sessions.begin(); it != sessions.end();)
    {
        auto& session = **it;
        const auto timeout = session.connected ? sessionTimeoutSeconds : invitationTimeoutSeconds;

        if (time - session.lastHeard > timeout)
        {
            output.datagrams.push_back (makeExchange ("BY", session.token, Port::control, session.control, false));
            it = sessions.erase (it);
            continue;
        }

        // Feedback goes to the control port, as the senders send theirs.
        if (session.feedbackDue && time - session.lastFeedback >= feedbackIntervalSeconds)
        {
            auto feedback = startCommand ("RS");
            appendBigEndian (feedback, ownSsrc, 4);
            appendBigEndian (feedback, session.lastSequence, 2);
            appendBigEndian (feedback, 0, 2);
            output.datagrams.push_back ({ Port::control, session.control, std::move (feedback) });

            session.feedbackDue = false;
            session.lastFeedback = time;
        }

        ++it;
    }
}

void AppleMidiSessions::endAll (Output& output)
{
    for (const auto& session : sessions)
        output.datagrams.push_back (makeExchange ("BY", session->token, Port::control, session->control, false));

    sessions.clear();
}

AppleMidiSessions::Datagram AppleMidiSessions::makeExchange (const char* command, juce::uint32 token, Port from,
                                                             const Endpoint& to, bool withName) const
{
    auto bytes = startCommand (command);
    appendBigEndian (bytes, protocolVersion, 4);
    appendBigEndian (bytes, token, 4);
    appendBigEndian (bytes, ownSsrc, 4);

    if (withName)
    {
        const auto* name = ownName.toRawUTF8();
        bytes.insert (bytes.end(), name, name + ownName.getNumBytesAsUTF8() + 1);
    }

    return { from, to, std::move (bytes) };
}
