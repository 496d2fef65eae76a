#pragma once

#include "monitor/io/NetworkEndpoint.h"
#include "RtpMidiPayload.h"

#include <memory>

//==============================================================================
/**
    The listening side of AppleMIDI sessions: the session exchange that
    RTP-MIDI senders use, and the MIDI of the sessions it accepts.

    A sender (the initiator) invites with IN, first on the control port and
    then from its data port on the data port; each invitation is accepted with
    OK from the port that it came to. It then keeps the session with clock
    synchronisation (CK 0, answered with CK 1 and this side's time, and the
    CK 2 that closes the round), sends RTP-MIDI packets to the data port, and
    ends with BY. This side answers, and sends receiver feedback (RS) with the
    last sequence number it received, so that the sender may trim its
    journal; it sends no MIDI.

    Nothing here touches a socket: each datagram goes in with where it came
    from, which port it reached and the time, and what comes out is the
    datagrams to send and the complete MIDI messages of the sessions. So the
    whole exchange can be driven byte by byte, and every byte from the
    network meets only code that checks its length first.

    A session is its sender's address and SSRC, and the two ports that it
    invited from: MIDI is taken only from the data port, once that was
    invited, and BY and clock synchronisation only from one of the two. An
    invitation sent again, with the session's own token from its own port,
    is answered OK again and changes nothing; one with the session's SSRC
    from another port of its address is answered NO, unless the session's
    sender has missed a synchronisation (it restarted on other ports).

    A place is held by a sender that completed the exchange: it invited
    both ports, and it keeps the clock going, closing each round that it
    opens with CK 2 carrying back this side's time from the CK 1. That time
    runs from an origin of the session's own, drawn at random, so that only
    a sender that reads the replies can carry it back. At most maxSessions
    are kept at once, and at most maxSessionsPerAddress from one address. And
    an address gets new places at a bounded rate, maxInvitationBurst at once
    and then one every invitationSpacingSeconds: an invitation beyond that
    is not answered, and the sender asks again, as senders do. A new
    invitation beyond either bound takes the place of a session that did
    not complete a round in the time a sender takes for its first, or else
    of the one whose clock has been silent longest, if it missed its round
    by more than a grace, or else of one still on its way to its first
    round, half-open or connected, but only when the newcomer's address has
    taken no more places lately than that session's: so an address that
    had its places and keeps inviting never pushes out a console while it
    connects. It is answered NO when no place is left to take that way.

    A half-open session that isn't completed within seconds is dropped, and
    so is a session that has been silent for far longer than a sender may
    leave between clock synchronisations.

    Sequence numbers are followed as RTP receivers do: a gap counts the
    packets lost, a late or repeated packet is dropped, and a packet far
    ahead of the others is believed only when the next one follows it.
*/
class AppleMidiSessions
{
public:
    /** The same SSRC identifies this side in every session; name is what the senders show.
        The seed draws the origins of the sessions' clocks.
    */
    AppleMidiSessions (juce::uint32 ownSsrc, juce::String name,
                       juce::int64 randomSeed = juce::Random::getSystemRandom().nextInt64());
    ~AppleMidiSessions();

    static constexpr int maxSessions = 16;

    /** A host may run a few senders; one that makes up SSRCs gets no more places. */
    static constexpr int maxSessionsPerAddress = 4;

    /** Senders synchronise every few seconds while they start, then every
        10 s (rtpmidi) or 5 s (PipeWire): a session has fallen silent when
        its clock is overdue by more than the grace, against the longest
        interval that it showed or this one, whichever is longer. */
    static constexpr double synchronisationIntervalSeconds = 10.0, synchronisationGraceSeconds = 2.0;

    /** A CK 2 closes the round only this soon after the CK 1 that it answers. */
    static constexpr double clockRoundSeconds = 5.0;

    /** New places for one address: this many at once, then one every spacing. */
    static constexpr int maxInvitationBurst = maxSessionsPerAddress;
    static constexpr double invitationSpacingSeconds = 10.0;

    /** The addresses whose rate is followed; beyond them the one heard from least recently is forgotten. */
    static constexpr int maxFollowedAddresses = 128;

    /** A session silent for this long is dropped. */
    static constexpr double sessionTimeoutSeconds = 150.0;

    /** A sender invites the data port right after the control port was accepted. */
    static constexpr double invitationTimeoutSeconds = 5.0;

    /** A sender closes its first clock round within this long of inviting its data port
        (rtpmidi opens it 1.5 s after, and again every 1.5 s while no answer comes). */
    static constexpr double firstRoundSeconds = 10.0;

    /** The largest gap in sequence numbers taken as lost packets, and the
        furthest behind that a packet counts as late; anything beyond either
        is a jump. */
    static constexpr int maxDropout = 3000, maxMisorder = 100;

    /** How often receiver feedback goes to a sender whose packets keep coming. */
    static constexpr double feedbackIntervalSeconds = 1.0;

    static constexpr juce::uint32 protocolVersion = 2;

    enum class Port
    {
        control,
        data
    };

    using Endpoint = NetworkEndpoint;

    /** A datagram to send from one of this side's ports. */
    struct Datagram
    {
        Port from;
        Endpoint to;
        std::vector<juce::uint8> bytes;
    };

    struct Output
    {
        std::vector<Datagram> datagrams;
        std::vector<juce::MidiMessage> messages;

        void clear()    { datagrams.clear(); messages.clear(); }
    };

    /** Takes one datagram that reached port from source at time (in seconds,
        on a clock that never goes back), and appends what it brings about to output.
    */
    /** Whether the datagram is a BY, the end of a session. */
    static bool isSessionEnd (const juce::uint8* data, size_t size) noexcept;

    void receive (const juce::uint8* data, size_t size, const Endpoint& source, Port port,
                  double time, Output& output);

    /** Sends the receiver feedback that is due and drops the sessions that
        fell silent; to be called now and then, at least once a second while
        there are sessions.
    */
    void update (double time, Output& output);

    /** Ends every session, telling each sender with BY. */
    void endAll (Output& output);

    int getNumSessions() const noexcept;

    /** The sessions whose data port was invited: the ones whose MIDI is taken. */
    int getNumConnectedSessions() const noexcept;

    /** The connected sessions whose sender completed a clock round: the ones that hold their places. */
    int getNumSynchronisedSessions() const noexcept;

    /** Packets that never arrived: the gaps in each session's sequence numbers. */
    juce::uint64 getNumLostPackets() const noexcept     { return numLostPackets; }

    /** This side's clock in units of 100 microseconds; each session adds an origin of its own. */
    static juce::uint64 getTimestamp (double time) noexcept;

private:
    struct Session;

    // The fields of a clock synchronisation that this side reads.
    struct Synchronisation
    {
        juce::uint32 ssrc = 0;
        juce::uint8 count = 0;
        juce::uint64 initiatorTime = 0, responderTime = 0;
    };

    // How many new places an address may still take.
    struct Allowance
    {
        juce::IPAddress address;
        double places = 0.0, time = 0.0;
    };

    Session* findSession (juce::uint32 ssrc, const juce::IPAddress& address) const noexcept;
    void receiveCommand (const juce::uint8* data, size_t size, const Endpoint& source, Port port,
                         double time, Output& output);
    void receiveInvitation (juce::uint32 token, juce::uint32 ssrc, const Endpoint& source, Port port,
                            double time, Output& output);
    void receiveSynchronisation (const Synchronisation&, const Endpoint& source, Port port,
                                 double time, Output& output);
    void receivePacket (const juce::uint8* data, size_t size, const Endpoint& source, double time, Output& output);
    void removeSession (Session* session);
    Session* addSession (const juce::IPAddress& address, double placesOfInviter, double time, Output& output);
    Session* findPlaceToGive (const juce::IPAddress* address, double placesOfInviter, double time) const noexcept;
    double getPlacesLeft (const juce::IPAddress& address, double time) const noexcept;
    bool takeAllowance (const juce::IPAddress& address, double time);
    int countSessionsFrom (const juce::IPAddress& address) const noexcept;
    bool takeSequenceNumber (Session& session, juce::uint16 number);

    static bool isSender (const Session& session, const Endpoint& source) noexcept;
    static bool hasFallenSilent (const Session& session, double time) noexcept;
    static bool isStarting (const Session& session, double time) noexcept;

    Datagram makeExchange (const char* command, juce::uint32 token, Port from, const Endpoint& to,
                           bool withName) const;

    const juce::uint32 ownSsrc;
    const juce::String ownName;
    std::vector<std::unique_ptr<Session>> sessions;
    std::vector<Allowance> allowances;
    juce::Random random;
    juce::uint64 numLostPackets = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppleMidiSessions)
};
