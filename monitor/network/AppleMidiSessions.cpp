#include "AppleMidiSessions.h"
#include "ByteReader.h"

#include <tuple>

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
bool AppleMidiSessions::isSessionEnd (const juce::uint8* data, size_t size) noexcept
{
    return size >= 4 && data[0] == 0xff && data[1] == 0xff && ((data[2] << 8) | data[3]) == commandOf ("BY");
}

//==============================================================================
struct AppleMidiSessions::Session
{
    juce::uint32 ssrc = 0, token = 0;
    Endpoint control, data;
    bool connected = false;
    double invited = 0.0, connectedAt = 0.0, lastHeard = 0.0;

    // The clock: this side's time in the session runs from an origin of its
    // own; a round is complete when the sender carries back the time sent.
    juce::uint64 clockOrigin = 0, lastClockSent = 0;
    double lastClockSentAt = -std::numeric_limits<double>::infinity();
    bool synchronised = false;
    double lastRound = 0.0;
    double synchronisationInterval = synchronisationIntervalSeconds;

    RtpMidiPayload payload;
    bool sequenceKnown = false;
    juce::uint16 lastSequence = 0;
    bool jumpPending = false;            // a packet came far ahead: is this the next one?
    juce::uint16 sequenceAfterJump = 0;
    bool feedbackDue = false;
    double lastFeedback = -std::numeric_limits<double>::infinity();
};

//==============================================================================
AppleMidiSessions::AppleMidiSessions (juce::uint32 ssrc, juce::String name, juce::int64 randomSeed)
    : ownSsrc (ssrc), ownName (std::move (name)), random (randomSeed)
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

int AppleMidiSessions::getNumSynchronisedSessions() const noexcept
{
    return (int) std::count_if (sessions.begin(), sessions.end(), [] (const auto& s) { return s->synchronised; });
}

int AppleMidiSessions::countSessionsFrom (const juce::IPAddress& address) const noexcept
{
    return (int) std::count_if (sessions.begin(), sessions.end(),
                                [&address] (const auto& s) { return s->control.address == address; });
}

AppleMidiSessions::Session* AppleMidiSessions::findSession (juce::uint32 ssrc, const juce::IPAddress& address) const noexcept
{
    for (const auto& session : sessions)
        if (session->ssrc == ssrc && session->control.address == address)
            return session.get();

    return nullptr;
}

bool AppleMidiSessions::isSender (const Session& session, const Endpoint& source) noexcept
{
    return source == session.control || (session.connected && source == session.data);
}

bool AppleMidiSessions::hasFallenSilent (const Session& session, double time) noexcept
{
    // A synchronised session by its clock alone, which nobody can keep
    // going for it without reading the replies; any other by what came last.
    const auto since = session.synchronised ? session.lastRound : session.lastHeard;
    return session.connected && time - since > session.synchronisationInterval + synchronisationGraceSeconds;
}

bool AppleMidiSessions::isStarting (const Session& session, double time) noexcept
{
    if (session.synchronised)
        return false;

    return session.connected ? time - session.connectedAt <= firstRoundSeconds
                             : time - session.invited <= invitationTimeoutSeconds;
}

AppleMidiSessions::Session* AppleMidiSessions::findPlaceToGive (const juce::IPAddress* address, double placesOfInviter,
                                                                double time) const noexcept
{
    // Never a live session. First one that never completed a clock round in
    // the time a sender takes for it, then the one whose clock has been
    // silent longest, if it missed its round, and last one still on its way
    // to its first round, but only for an address that has taken no more
    // places lately than that one's own: an address that had its places and
    // asks for more pushes out its own kind, never a console that is
    // connecting. Among the rest, first from the address that took the most
    // places lately, then from the one that holds the most, the one invited first.
    Session* found = nullptr;
    std::tuple<int, double, int, double> foundRank;

    for (const auto& session : sessions)
    {
        if (address != nullptr && ! (session->control.address == *address))
            continue;

        std::tuple<int, double, int, double> rank;

        if (session->synchronised)
        {
            if (! hasFallenSilent (*session, time))
                continue;

            rank = { 1, 0.0, 0, session->lastRound };
        }
        else
        {
            const auto starting = isStarting (*session, time);
            const auto placesLeft = getPlacesLeft (session->control.address, time);

            if (starting && placesLeft > placesOfInviter)
                continue;

            rank = { starting ? 2 : 0, placesLeft, -countSessionsFrom (session->control.address), session->invited };
        }

        if (found == nullptr || rank < foundRank)
        {
            found = session.get();
            foundRank = rank;
        }
    }

    return found;
}

double AppleMidiSessions::getPlacesLeft (const juce::IPAddress& address, double time) const noexcept
{
    const auto found = std::find_if (allowances.begin(), allowances.end(), [&address] (const auto& a) { return a.address == address; });

    if (found == allowances.end())
        return (double) maxInvitationBurst;

    return juce::jmin ((double) maxInvitationBurst,
                       found->places + juce::jmax (0.0, time - found->time) / invitationSpacingSeconds);
}

bool AppleMidiSessions::takeAllowance (const juce::IPAddress& address, double time)
{
    auto found = std::find_if (allowances.begin(), allowances.end(), [&address] (const auto& a) { return a.address == address; });

    if (found == allowances.end())
    {
        // An address forgotten has its whole burst again: the one heard from
        // least recently is forgotten, often one whose burst came back anyway.
        if ((int) allowances.size() < maxFollowedAddresses)
            found = allowances.insert (allowances.end(), Allowance {});
        else
            found = std::min_element (allowances.begin(), allowances.end(),
                                      [] (const auto& a, const auto& b) { return a.time < b.time; });

        *found = { address, (double) maxInvitationBurst, time };
    }

    found->places = getPlacesLeft (address, time);
    found->time = time;

    if (found->places < 1.0)
        return false;

    found->places -= 1.0;
    return true;
}

AppleMidiSessions::Session* AppleMidiSessions::addSession (const juce::IPAddress& address, double placesOfInviter,
                                                           double time, Output& output)
{
    const auto fromAddress = countSessionsFrom (address);
    Session* replaced = nullptr;

    // One host holds no more than its share, whatever SSRCs it makes up; the
    // others then find room in what is left, or in places that no live sender holds.
    if (fromAddress >= maxSessionsPerAddress)
    {
        if ((replaced = findPlaceToGive (&address, placesOfInviter, time)) == nullptr)
            return nullptr;
    }
    else if ((int) sessions.size() >= maxSessions)
    {
        if ((replaced = findPlaceToGive (nullptr, placesOfInviter, time)) == nullptr)
            return nullptr;
    }

    if (replaced != nullptr)
    {
        output.datagrams.push_back (makeExchange ("BY", replaced->token, Port::control, replaced->control, false));
        removeSession (replaced);
    }

    sessions.push_back (std::make_unique<Session>());
    return sessions.back().get();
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
        synchronisation.responderTime = reader.readBigEndian64();
        reader.skip (8);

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
    else if (auto* session = findSession (ssrc, source.address); session != nullptr && isSender (*session, source))
    {
        removeSession (session);
    }
}

void AppleMidiSessions::receiveInvitation (juce::uint32 token, juce::uint32 ssrc, const Endpoint& source, Port port,
                                           double time, Output& output)
{
    auto* session = findSession (ssrc, source.address);
    const auto accept = [&] { output.datagrams.push_back (makeExchange ("OK", token, port, source, true)); };
    const auto reject = [&] { output.datagrams.push_back (makeExchange ("NO", token, port, source, false)); };

    if (port == Port::control)
    {
        if (session != nullptr && session->control == source && session->token == token)
        {
            // Sent again, as when the first OK was late: the session stays as it is.
            accept();
            return;
        }

        // The session's SSRC from another port of its address is not its
        // sender, unless that sender has fallen silent (it restarted on other ports).
        const auto isNewSender = session == nullptr || ! (session->control == source);

        if (isNewSender && session != nullptr && ! hasFallenSilent (*session, time))
        {
            reject();
            return;
        }

        // Too many new senders from one address, too fast: no answer, so
        // that a real sender asks again a little later, as senders do.
        const auto placesLeft = getPlacesLeft (source.address, time);

        if (isNewSender && ! takeAllowance (source.address, time))
            return;

        if (session == nullptr && (session = addSession (source.address, placesLeft, time, output)) == nullptr)
        {
            reject();
            return;
        }

        // A new token from the sender starts afresh, as after a restart.
        session->ssrc = ssrc;
        session->control = source;
        session->data = {};
        session->connected = false;
        session->invited = time;
        session->clockOrigin = (juce::uint64) random.nextInt64() & 0xffffffffffull;
        session->lastClockSentAt = -std::numeric_limits<double>::infinity();
        session->synchronised = false;
        session->synchronisationInterval = synchronisationIntervalSeconds;
        session->sequenceKnown = false;
        session->jumpPending = false;
        session->feedbackDue = false;
        session->payload.reset();
    }
    else if (session == nullptr || (session->connected && ! (session->data == source)))
    {
        reject();
        return;
    }
    else if (session->connected && session->token == token)
    {
        accept();
        return;
    }
    else
    {
        session->data = source;
        session->connected = true;
        session->connectedAt = time;
    }

    session->token = token;
    session->lastHeard = time;
    accept();
}

void AppleMidiSessions::receiveSynchronisation (const Synchronisation& synchronisation, const Endpoint& source,
                                                Port port, double time, Output& output)
{
    auto* session = findSession (synchronisation.ssrc, source.address);

    // Only a connected session's clock keeps it: a half-open one is done
    // with its invitations within seconds, or gone.
    if (session == nullptr || ! session->connected || ! isSender (*session, source))
        return;

    session->lastHeard = time;

    // Count 0 opens a round and is answered with this side's time; count 2
    // closes it, carrying that time back, and needs no answer; count 1 would
    // answer a round this side began.
    if (synchronisation.count == 2)
    {
        if (synchronisation.responderTime == session->lastClockSent && time - session->lastClockSentAt <= clockRoundSeconds)
        {
            // The gaps between rounds show how often this sender synchronises.
            if (session->synchronised)
                session->synchronisationInterval = juce::jmax (session->synchronisationInterval, time - session->lastRound);

            session->synchronised = true;
            session->lastRound = time;
            session->lastClockSentAt = -std::numeric_limits<double>::infinity();
        }

        return;
    }

    if (synchronisation.count != 0)
        return;

    session->lastClockSent = session->clockOrigin + getTimestamp (time);
    session->lastClockSentAt = time;

    auto reply = startCommand ("CK");
    appendBigEndian (reply, ownSsrc, 4);
    reply.insert (reply.end(), { 1, 0, 0, 0 });
    appendBigEndian (reply, synchronisation.initiatorTime, 8);
    appendBigEndian (reply, session->lastClockSent, 8);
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

    if (session == nullptr || ! session->connected || ! (source == session->data))
        return;

    session->lastHeard = time;

    if (! takeSequenceNumber (*session, header.sequenceNumber))
        return;

    session->feedbackDue = true;
    session->payload.read (data, size, time, output.messages);
}

bool AppleMidiSessions::takeSequenceNumber (Session& session, juce::uint16 number)
{
    // As RTP receivers follow a sequence: a gap up to maxDropout is packets
    // lost; a packet up to maxMisorder behind came late, or twice, and what
    // it carried is old news, not to be shown after newer messages; and a
    // jump further, either way, is believed only when the next packet
    // follows the one that jumped.
    if (session.sequenceKnown)
    {
        const auto ahead = (juce::uint16) (number - session.lastSequence);

        if (ahead == 0 || ahead > 0x10000 - maxMisorder)
            return false;

        if (ahead >= maxDropout)
        {
            if (! session.jumpPending || number != session.sequenceAfterJump)
            {
                session.jumpPending = true;
                session.sequenceAfterJump = (juce::uint16) (number + 1);
                return false;
            }

            // The sender started its sequence afresh.
            session.payload.reset();
        }
        else if (ahead > 1)
        {
            // The lost packets may have carried the rest of a message under way.
            numLostPackets += ahead - 1u;
            session.payload.reset();
        }
    }

    session.sequenceKnown = true;
    session.jumpPending = false;
    session.lastSequence = number;
    return true;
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
