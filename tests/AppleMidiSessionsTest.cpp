#include <gtest/gtest.h>

#include "tests/helpers/RtpMidiPackets.h"
#include "tests/helpers/ShowControlMessages.h"
#include "monitor/network/AppleMidiSessions.h"

using namespace RtpMidiPackets;
using Port = AppleMidiSessions::Port;
using Endpoint = AppleMidiSessions::Endpoint;

namespace
{
    constexpr juce::uint32 ownSsrc = 0xc0ffee01;
    const juce::String ownName ("Cuelantern on test");

    const Bytes goBytes = bytesOf (makeShowControlMessage (1, 0x01, 0x01, { "7" }));

    // A sender: its address, its two ports, its SSRC and the token of its invitation.
    struct Initiator
    {
        juce::IPAddress address;
        int controlPort;
        juce::uint32 ssrc, token;

        Endpoint control() const    { return { address, controlPort }; }
        Endpoint data() const       { return { address, controlPort + 1 }; }
        Bytes invitation() const    { return exchange ("IN", token, ssrc, "Console"); }
    };

    // Where a CK 1 carries this side's time.
    juce::uint64 responderTimeOf (const Bytes& datagram)
    {
        juce::uint64 time = 0;

        for (size_t i = 20; i < 28 && i < datagram.size(); ++i)
            time = (time << 8) | datagram[i];

        return time;
    }

    // A clock round as a sender closes it: CK 0 from its data port, and CK 2
    // with the time that the CK 1 carried, or, for a sender that reads no
    // reply, with the time guessed from the clock. Returns what the CK 1 carried.
    juce::uint64 synchronise (AppleMidiSessions& sessions, juce::uint32 ssrc, const Endpoint& data, double time,
                              bool readsReplies = true)
    {
        AppleMidiSessions::Output out;
        const auto opening = RtpMidiPackets::synchronisation (ssrc, 0, 1);
        sessions.receive (opening.data(), opening.size(), data, Port::data, time, out);

        const auto sent = out.datagrams.size() == 1 ? responderTimeOf (out.datagrams[0].bytes) : 0;
        const auto carried = readsReplies ? sent : AppleMidiSessions::getTimestamp (time);
        const auto closing = RtpMidiPackets::synchronisation (ssrc, 2, 1, carried, 2);
        sessions.receive (closing.data(), closing.size(), data, Port::data, time, out);
        return sent;
    }

    bool isAnswer (const AppleMidiSessions::Output& output, const char* command, const Endpoint& to)
    {
        return std::any_of (output.datagrams.begin(), output.datagrams.end(), [&] (const auto& d)
        {
            return d.to == to && d.bytes.size() >= 4 && d.bytes[2] == (juce::uint8) command[0]
                                                     && d.bytes[3] == (juce::uint8) command[1];
        });
    }

    const Initiator first  { juce::IPAddress ("127.0.0.2"), 5004, 0x11111111, 0xaaaa0001 };
    const Initiator second { juce::IPAddress ("::1"),       6000, 0x22222222, 0xaaaa0002 };

    struct AppleMidiSessionsTest  : public testing::Test
    {
        AppleMidiSessions::Output& receive (const Bytes& datagram, const Endpoint& source, Port port)
        {
            output.clear();
            sessions.receive (datagram.data(), datagram.size(), source, port, now, output);
            return output;
        }

        AppleMidiSessions::Output& update()
        {
            output.clear();
            sessions.update (now, output);
            return output;
        }

        void connect (const Initiator& initiator)
        {
            receive (initiator.invitation(), initiator.control(), Port::control);
            receive (initiator.invitation(), initiator.data(), Port::data);
        }

        // Connected, with a clock round completed: a sender that holds its place.
        void connectAndSynchronise (const Initiator& initiator)
        {
            connect (initiator);
            synchronise (sessions, initiator.ssrc, initiator.data(), now);
        }

        // The MIDI that a datagram to the data port brings out, as bytes.
        std::vector<Bytes> midiFrom (const Bytes& datagram, const Endpoint& source)
        {
            std::vector<Bytes> midi;

            for (const auto& message : receive (datagram, source, Port::data).messages)
                midi.push_back (bytesOf (message));

            return midi;
        }

        AppleMidiSessions sessions { ownSsrc, ownName };
        AppleMidiSessions::Output output;
        double now = 1000.0;
    };

    void expectOneDatagram (const AppleMidiSessions::Output& output, Port from, const Endpoint& to, const Bytes& bytes)
    {
        ASSERT_EQ (output.datagrams.size(), 1u);
        EXPECT_EQ (output.datagrams[0].from, from);
        EXPECT_TRUE (output.datagrams[0].to == to);
        EXPECT_EQ (output.datagrams[0].bytes, bytes);
        EXPECT_TRUE (output.messages.empty());
    }
}

TEST_F (AppleMidiSessionsTest, AcceptsAnInvitationOnTheControlPortThenOnTheDataPort)
{
    const auto accepted = exchange ("OK", first.token, ownSsrc, ownName);

    expectOneDatagram (receive (first.invitation(), first.control(), Port::control),
                       Port::control, first.control(), accepted);
    EXPECT_EQ (sessions.getNumSessions(), 1);
    EXPECT_EQ (sessions.getNumConnectedSessions(), 0);

    expectOneDatagram (receive (first.invitation(), first.data(), Port::data),
                       Port::data, first.data(), accepted);
    EXPECT_EQ (sessions.getNumConnectedSessions(), 1);

    // The OK is the invitation's own layout: FFFF "OK", version 2, token, SSRC, name.
    EXPECT_EQ (Bytes (accepted.begin(), accepted.begin() + 16),
               (Bytes { 0xff, 0xff, 'O', 'K', 0, 0, 0, 2, 0xaa, 0xaa, 0x00, 0x01, 0xc0, 0xff, 0xee, 0x01 }));

    EXPECT_EQ (midiFrom (packet (1, first.ssrc, goBytes), first.data()), std::vector<Bytes> { goBytes });
}

TEST_F (AppleMidiSessionsTest, RejectsInvitationsItCannotKeep)
{
    struct RejectCase
    {
        const char* what;
        Bytes invitation;
        Port port;
    };

    const RejectCase cases[] =
    {
        { "the data port first",        first.invitation(),                                  Port::data },
        { "another protocol version",   exchange ("IN", first.token, first.ssrc, "Old", 1),  Port::control },
    };

    for (const auto& c : cases)
    {
        const auto source = c.port == Port::control ? first.control() : first.data();
        expectOneDatagram (receive (c.invitation, source, c.port), c.port, source,
                           exchange ("NO", first.token, ownSsrc));
        EXPECT_EQ (sessions.getNumSessions(), 0) << c.what;
    }
}

TEST_F (AppleMidiSessionsTest, KeepsSixteenSessionsAndAnswersTheSeventeenthNo)
{
    for (int i = 0; i <= AppleMidiSessions::maxSessions; ++i)
    {
        const Initiator initiator { juce::IPAddress ("127.1.0." + juce::String (i)), 7000, 0x1000u + (juce::uint32) i, 0x77u };
        const auto reply = receive (initiator.invitation(), initiator.control(), Port::control).datagrams;
        receive (initiator.invitation(), initiator.data(), Port::data);
        synchronise (sessions, initiator.ssrc, initiator.data(), now);

        ASSERT_EQ (reply.size(), 1u);
        EXPECT_EQ (reply[0].bytes, exchange (i < AppleMidiSessions::maxSessions ? "OK" : "NO", 0x77u, ownSsrc,
                                             i < AppleMidiSessions::maxSessions ? ownName : juce::String()))
            << "invitation " << i;
    }

    EXPECT_EQ (sessions.getNumConnectedSessions(), AppleMidiSessions::maxSessions);

    // One that ends makes room for the next.
    receive (exchange ("BY", 0x77u, 0x1000u), { juce::IPAddress ("127.1.0.0"), 7000 }, Port::control);
    connect (first);
    EXPECT_EQ (sessions.getNumConnectedSessions(), AppleMidiSessions::maxSessions);
    EXPECT_EQ (midiFrom (packet (1, first.ssrc, goBytes), first.data()), std::vector<Bytes> { goBytes });
}

TEST_F (AppleMidiSessionsTest, LetsTheConsoleInUnlessEveryPlaceHoldsALiveSession)
{
    // Other hosts invite first, from one socket each, with a new SSRC for
    // every invitation, 10 a second; then time passes, and the console invites.
    enum Clock { none, blind, rounds };

    struct PlaceCase
    {
        const char* what;
        int hosts, invitationsPerHost;
        bool dataPortToo;
        Clock clock;          // blind: a CK 0 every 5 s and a CK 2 with a guessed time
        double thenSilentFor;
        int acceptedBeforeConsole;
        bool consoleLetIn;
        int sessionsAfter;
    };

    constexpr auto overdue = AppleMidiSessions::synchronisationIntervalSeconds + AppleMidiSessions::synchronisationGraceSeconds;

    const PlaceCase cases[] =
    {
        { "one host's 20 half-open invitations, 4 answered",  1, 20, false, none,   0,            4,  true,  5 },
        { "one host's 20 sessions",                           1, 20, true,  rounds, 0,            4,  true,  5 },
        { "16 hosts' half-open invitations",                  16, 1, false, none,   0,            16, true,  16 },
        { "16 hosts' sessions, never a clock round",          16, 1, true,  none,   0,            16, true,  16 },
        { "16 hosts' sessions opened blind",                  16, 1, true,  blind,  20,           16, true,  16 },
        { "16 hosts' sessions, live",                         16, 1, true,  rounds, overdue - 3,  16, false, 16 },
        { "16 hosts' sessions, a clock round missed",         16, 1, true,  rounds, overdue + 1,  16, true,  16 },
        { "4 hosts' 20 sessions each, live",                  4, 20, true,  rounds, 0,            16, false, 16 },
        { "4 hosts' 20 sessions each, never a clock round",   4, 20, true,  none,   0,            16, true,  16 },
    };

    for (const auto& c : cases)
    {
        AppleMidiSessions fresh { ownSsrc, ownName };
        AppleMidiSessions::Output out;
        double time = now;
        int accepted = 0;
        std::vector<Initiator> others;

        const auto deliver = [&] (const Bytes& datagram, const Endpoint& source, Port port)
        {
            out.clear();
            fresh.receive (datagram.data(), datagram.size(), source, port, time, out);
            return isAnswer (out, "OK", source);
        };

        for (int host = 0; host < c.hosts; ++host)
        {
            for (int i = 0; i < c.invitationsPerHost; ++i)
            {
                const Initiator other { juce::IPAddress ("127.1.0." + juce::String (host)), 7000,
                                        0x10000u * (juce::uint32) (host + 1) + (juce::uint32) i, 0x5000u + (juce::uint32) i };

                if (deliver (other.invitation(), other.control(), Port::control))
                    ++accepted;

                if (c.dataPortToo && deliver (other.invitation(), other.data(), Port::data))
                    others.push_back (other);

                if (c.clock == rounds)
                    synchronise (fresh, other.ssrc, other.data(), time);

                time += 0.1;
            }
        }

        // Those that can keep their clocks going while time passes.
        for (double waited = 5; waited <= c.thenSilentFor; waited += 5)
        {
            time += 5;

            for (const auto& other : others)
                if (c.clock == blind)
                    synchronise (fresh, other.ssrc, other.data(), time, false);
        }

        time += std::fmod (c.thenSilentFor, 5.0);
        EXPECT_EQ (accepted, c.acceptedBeforeConsole) << c.what;
        EXPECT_EQ (deliver (first.invitation(), first.control(), Port::control), c.consoleLetIn) << c.what;
        EXPECT_EQ (deliver (first.invitation(), first.data(), Port::data), c.consoleLetIn) << c.what;
        EXPECT_EQ (fresh.getNumSessions(), c.sessionsAfter) << c.what;
        EXPECT_EQ (fresh.getNumSynchronisedSessions(), c.clock == rounds ? c.sessionsAfter - (c.consoleLetIn ? 1 : 0) : 0) << c.what;

        out.clear();
        const auto go = packet (1, first.ssrc, goBytes);
        fresh.receive (go.data(), go.size(), first.data(), Port::data, time, out);
        EXPECT_EQ (out.messages.size(), c.consoleLetIn ? 1u : 0u) << c.what;
    }
}

TEST_F (AppleMidiSessionsTest, AnInvitationFloodFromFortyAddressesLetsTheConsoleIn)
{
    // 10,000 invitations a second, each with a new SSRC, from the addresses
    // in turn, never completed: each address is given its 4 places at once,
    // and then one every 10 s, all of them together. The console invites
    // some time into it, its data port a millisecond later, its first clock
    // round some seconds after that (1.5 s with rtpmidi, later on a loaded
    // machine or when its first CK 0 is lost), and a Go.
    struct FloodCase
    {
        const char* what;
        int addresses;
        bool dataPortToo;
        double consoleAfter, firstRoundAfter;
    };

    const FloodCase cases[] =
    {
        { "from 40 addresses, half-open",                               40,  false, 2.0,  1.5 },
        { "from 40 addresses, both ports invited",                      40,  true,  2.0,  1.5 },
        { "from 4 addresses, half-open",                                4,   false, 2.0,  1.5 },
        { "from 40 addresses, the places given while the console connects",
                                                                        40,  false, 9.5,  1.5 },
        { "from 40 addresses, both ports invited, the same",            40,  true,  9.5,  1.5 },
        { "from 40 addresses, a slow first round",                      40,  false, 12.0, 9.0 },
        { "from 128 addresses, half-open",                              128, false, 12.0, 1.5 },
        { "from 128 addresses, a slow first round",                     128, false, 12.0, 9.0 },
    };

    for (const auto& c : cases)
    {
        AppleMidiSessions fresh { ownSsrc, ownName };
        AppleMidiSessions::Output out;
        double time = now;
        juce::uint32 ssrc = 0x10000;
        bool consoleIn = true;

        // The listener's update runs between the datagrams, as its thread's does.
        const auto flood = [&] (double seconds)
        {
            for (const auto end = time + seconds; time < end; time += 0.0001)
            {
                if (ssrc % 1000 == 0)
                {
                    out.clear();
                    fresh.update (time, out);
                    consoleIn = consoleIn && ! isAnswer (out, "BY", first.control());
                }

                const Initiator other { juce::IPAddress ("127.1.0." + juce::String (ssrc % (juce::uint32) c.addresses)),
                                        7000, ++ssrc, ssrc };
                out.clear();
                fresh.receive (other.invitation().data(), other.invitation().size(), other.control(), Port::control, time, out);

                if (c.dataPortToo)
                    fresh.receive (other.invitation().data(), other.invitation().size(), other.data(), Port::data, time, out);

                consoleIn = consoleIn && ! isAnswer (out, "BY", first.control());
            }
        };

        const auto deliver = [&] (const Bytes& datagram, const Endpoint& source, Port port)
        {
            out.clear();
            fresh.receive (datagram.data(), datagram.size(), source, port, time, out);
            return isAnswer (out, "OK", source);
        };

        flood (c.consoleAfter);
        consoleIn = deliver (first.invitation(), first.control(), Port::control) && consoleIn;
        flood (0.001);
        consoleIn = deliver (first.invitation(), first.data(), Port::data) && consoleIn;
        flood (c.firstRoundAfter);
        synchronise (fresh, first.ssrc, first.data(), time);
        flood (10.0);

        EXPECT_TRUE (consoleIn) << c.what;
        EXPECT_EQ (fresh.getNumSynchronisedSessions(), 1) << c.what;
        out.clear();
        const auto go = packet (1, first.ssrc, goBytes);
        fresh.receive (go.data(), go.size(), first.data(), Port::data, time, out);
        EXPECT_EQ (out.messages.size(), 1u) << c.what;
    }
}

TEST_F (AppleMidiSessionsTest, AConsoleThatRestartsGetsBackInAtOnce)
{
    // The console restarts without BY, each time with a new SSRC and new
    // ports; its clock rounds come 1.5 s and 3 s after it connected, and
    // then every 10 s while it runs, as rtpmidi's do.
    struct RestartCase
    {
        const char* what;
        double runsFor;
        int restarts;
        bool lastLetIn;
    };

    const RestartCase cases[] =
    {
        { "five times in a minute",                     12, 5, true },
        { "five times in 20 s",                         4,  5, true },
        { "five times in 8 s: four are still live",     1.6, 5, false },
        { "a sixth time in a minute",                   10, 6, true },
    };

    for (const auto& c : cases)
    {
        AppleMidiSessions fresh { ownSsrc, ownName };
        AppleMidiSessions::Output out;
        double time = now;
        int letIn = 0;
        bool lastLetIn = false;

        for (int restart = 0; restart < c.restarts; ++restart)
        {
            const Initiator console { first.address, 20000 + 2 * restart, 0x5000u + (juce::uint32) restart, 0x600u + (juce::uint32) restart };
            out.clear();
            fresh.receive (console.invitation().data(), console.invitation().size(), console.control(), Port::control, time, out);
            lastLetIn = isAnswer (out, "OK", console.control());
            out.clear();
            fresh.receive (console.invitation().data(), console.invitation().size(), console.data(), Port::data, time, out);
            lastLetIn = lastLetIn && isAnswer (out, "OK", console.data());

            for (double round = 1.5; round <= c.runsFor; round += round < 3 ? 1.5 : 10)
                synchronise (fresh, console.ssrc, console.data(), time + round);

            out.clear();
            const auto go = packet (1, console.ssrc, goBytes);
            fresh.receive (go.data(), go.size(), console.data(), Port::data, time + c.runsFor, out);
            letIn += lastLetIn && out.messages.size() == 1 ? 1 : 0;
            time += c.runsFor;
        }

        EXPECT_EQ (lastLetIn, c.lastLetIn) << c.what;
        EXPECT_EQ (letIn, c.lastLetIn ? c.restarts : c.restarts - 1) << c.what;
        EXPECT_EQ (fresh.getNumSessions(), AppleMidiSessions::maxSessionsPerAddress) << c.what;
    }
}

TEST_F (AppleMidiSessionsTest, ASessionIsLiveWhileItsClockKeepsTheIntervalItShowed)
{
    // Four sessions of one address fill its places; the first keeps its
    // clock with rounds every 30 s, longer than the others' 10 s, and at the
    // end only it is overdue or not: a fifth of the address takes its place
    // or is answered NO.
    struct IntervalCase
    {
        const char* what;
        double lastRoundAgo;
        bool fifthLetIn;
    };

    const IntervalCase cases[] =
    {
        { "within the 30 s that it showed",     30,  false },
        { "30 s and the grace gone by",         33,  true },
    };

    for (const auto& c : cases)
    {
        AppleMidiSessions fresh { ownSsrc, ownName };
        AppleMidiSessions::Output out;
        std::vector<Initiator> four;
        double time = now;

        for (int i = 0; i < 4; ++i)
        {
            four.push_back ({ first.address, 20000 + 2 * i, 0x5000u + (juce::uint32) i, 0x600u });
            out.clear();
            fresh.receive (four[i].invitation().data(), four[i].invitation().size(), four[i].control(), Port::control, time, out);
            fresh.receive (four[i].invitation().data(), four[i].invitation().size(), four[i].data(), Port::data, time, out);
        }

        for (int round = 0; round < 4; ++round, time += 30)
        {
            synchronise (fresh, four[0].ssrc, four[0].data(), time);

            for (double t = time; t < time + 30; t += 10)
                for (int i = 1; i < 4; ++i)
                    synchronise (fresh, four[(size_t) i].ssrc, four[(size_t) i].data(), t);
        }

        // The last rounds: the others' now, the first's as long ago as the case says.
        time -= 30;
        synchronise (fresh, four[0].ssrc, four[0].data(), time);
        time += c.lastRoundAgo;

        for (int i = 1; i < 4; ++i)
            synchronise (fresh, four[(size_t) i].ssrc, four[(size_t) i].data(), time);

        const Initiator fifth { first.address, 21000, 0x7777, 0x777 };
        out.clear();
        fresh.receive (fifth.invitation().data(), fifth.invitation().size(), fifth.control(), Port::control, time, out);
        EXPECT_EQ (isAnswer (out, "OK", fifth.control()), c.fifthLetIn) << c.what;
        EXPECT_EQ (isAnswer (out, "NO", fifth.control()), ! c.fifthLetIn) << c.what;
        EXPECT_EQ (isAnswer (out, "BY", four[0].control()), c.fifthLetIn) << c.what;
    }
}

TEST_F (AppleMidiSessionsTest, GivesAnAddressNewPlacesAtABoundedRate)
{
    // Invitations of new senders from one address: the first four at once
    // are answered, then one every 10 s; the rest get no answer at all. A
    // known sender's invitation sent again is answered whatever the rate.
    struct RateCase
    {
        const char* what;
        double after;     // seconds after the one before
        const char* answer;
    };

    const RateCase cases[] =
    {
        { "first",                  0,   "OK" },
        { "second",                 0,   "OK" },
        { "third",                  0,   "OK" },
        { "fourth",                 0,   "OK" },
        { "fifth at once",          0,   nullptr },
        { "sixth 5 s later",        5,   nullptr },
        { "seventh 5 s after that", 5,   "OK" },
        { "eighth at once",         0,   nullptr },
        { "ninth 40 s later",       40,  "OK" },
    };

    std::vector<Initiator> invited;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        now += cases[i].after;
        const Initiator sender { first.address, 20000 + 2 * (int) i, 0x9000u + (juce::uint32) i, 0x900u + (juce::uint32) i };
        const auto& out = receive (sender.invitation(), sender.control(), Port::control);

        if (cases[i].answer == nullptr)
        {
            EXPECT_TRUE (out.datagrams.empty()) << cases[i].what;
        }
        else
        {
            EXPECT_TRUE (isAnswer (out, cases[i].answer, sender.control())) << cases[i].what;
            invited.push_back (sender);
        }

        // The first stays, the others leave at once: the places are not what runs short here.
        if (i == 0)
        {
            connect (sender);
            synchronise (sessions, sender.ssrc, sender.data(), now);
        }
        else if (cases[i].answer != nullptr)
        {
            receive (exchange ("BY", sender.token, sender.ssrc), sender.control(), Port::control);
        }

        // The first one's invitation sent again, as when its answer was late.
        EXPECT_TRUE (isAnswer (receive (invited[0].invitation(), invited[0].control(), Port::control), "OK",
                               invited[0].control())) << cases[i].what;
    }

    // Other addresses have their own.
    EXPECT_TRUE (isAnswer (receive (second.invitation(), second.control(), Port::control), "OK", second.control()));
}
TEST_F (AppleMidiSessionsTest, APlaceGivenUpIsToldWithBye)
{
    // The table full of live sessions but one half-open invitation: the
    // console takes that one's place, and its sender hears that it is gone.
    const Initiator halfOpen { juce::IPAddress ("127.1.1.1"), 7000, 0x3333, 0x4444 };

    for (int i = 0; i < AppleMidiSessions::maxSessions - 1; ++i)
        connectAndSynchronise ({ juce::IPAddress ("127.1.0." + juce::String (i)), 7000, 0x1000u + (juce::uint32) i, 0x77u });

    receive (halfOpen.invitation(), halfOpen.control(), Port::control);
    const auto& replies = receive (first.invitation(), first.control(), Port::control).datagrams;

    ASSERT_EQ (replies.size(), 2u);
    EXPECT_TRUE (replies[0].to == halfOpen.control());
    EXPECT_EQ (replies[0].bytes, exchange ("BY", halfOpen.token, ownSsrc));
    EXPECT_TRUE (replies[1].to == first.control());
    EXPECT_EQ (replies[1].bytes, exchange ("OK", first.token, ownSsrc, ownName));
    EXPECT_EQ (sessions.getNumSessions(), AppleMidiSessions::maxSessions);
}

TEST_F (AppleMidiSessionsTest, TakesNothingForTheConsoleFromAnotherPortOfItsAddress)
{
    // Each datagram comes while a Go in three segments is under way: the
    // session must be as it was, its Go whole, and the reply as given.
    const Endpoint otherControl { first.address, 9000 }, otherData { first.address, 9001 };

    struct PortCase
    {
        const char* what;
        Bytes datagram;
        Endpoint source;
        Port port;
        const char* reply;
    };

    const PortCase cases[] =
    {
        { "a Go with its SSRC",                       packet (2, first.ssrc, goBytes),           otherData,      Port::data,    nullptr },
        { "a BY with its SSRC to the control port",   exchange ("BY", first.token, first.ssrc),  otherControl,   Port::control, nullptr },
        { "a BY with its SSRC to the data port",      exchange ("BY", first.token, first.ssrc),  otherData,      Port::data,    nullptr },
        { "a clock synchronisation",                  synchronisation (first.ssrc, 0, 1),        otherData,      Port::data,    nullptr },
        { "an invitation with its SSRC",              first.invitation(),                        otherControl,   Port::control, "NO" },
        { "an invitation with its SSRC and token to the data port", first.invitation(),          otherData,      Port::data,    "NO" },
        { "its own invitation sent again",            first.invitation(),                        first.control(), Port::control, "OK" },
        { "its own data invitation sent again",       first.invitation(),                        first.data(),   Port::data,    "OK" },
    };

    const std::vector<Bytes> segments { { 0xf0, 0x7f, 0x01, 0x02, 0xf0 }, { 0xf7, 0x01, 0x01, 0xf0 }, { 0xf7, '7', 0xf7 } };

    for (const auto& c : cases)
    {
        AppleMidiSessions fresh { ownSsrc, ownName };
        AppleMidiSessions::Output out;
        std::vector<Bytes> shown;

        const auto deliver = [&] (const Bytes& datagram, const Endpoint& source, Port port)
        {
            out.clear();
            fresh.receive (datagram.data(), datagram.size(), source, port, now, out);

            for (const auto& message : out.messages)
                shown.push_back (bytesOf (message));
        };

        deliver (first.invitation(), first.control(), Port::control);
        deliver (first.invitation(), first.data(), Port::data);
        deliver (packet (1, first.ssrc, segments[0]), first.data(), Port::data);

        deliver (c.datagram, c.source, c.port);

        if (c.reply == nullptr)
        {
            EXPECT_TRUE (out.datagrams.empty()) << c.what;
        }
        else
        {
            ASSERT_EQ (out.datagrams.size(), 1u) << c.what;
            EXPECT_TRUE (out.datagrams[0].to == c.source) << c.what;
            EXPECT_EQ (out.datagrams[0].bytes, juce::String (c.reply) == "OK" ? exchange ("OK", first.token, ownSsrc, ownName)
                                                                                : exchange ("NO", first.token, ownSsrc))
                << c.what;
        }

        EXPECT_TRUE (shown.empty()) << c.what;

        deliver (packet (2, first.ssrc, segments[1]), first.data(), Port::data);
        deliver (packet (3, first.ssrc, segments[2]), first.data(), Port::data);
        EXPECT_EQ (shown, std::vector<Bytes> { goBytes }) << c.what;
        EXPECT_EQ (fresh.getNumConnectedSessions(), 1) << c.what;
        EXPECT_EQ (fresh.getNumLostPackets(), 0u) << c.what;
    }
}

TEST_F (AppleMidiSessionsTest, EndsASessionWithByeFromEitherOfItsPorts)
{
    for (const auto& [source, port] : { std::pair { first.control(), Port::control }, std::pair { first.data(), Port::data } })
    {
        connect (first);
        receive (exchange ("BY", first.token, first.ssrc), source, port);
        EXPECT_EQ (sessions.getNumSessions(), 0);
    }
}

TEST_F (AppleMidiSessionsTest, ASenderThatFellSilentMayComeBackFromAnotherPort)
{
    // As a console that restarted with its SSRC but got new ports does.
    connectAndSynchronise (first);
    const Initiator restarted { first.address, 9000, first.ssrc, 0xbbbb0002 };

    now += AppleMidiSessions::synchronisationIntervalSeconds + AppleMidiSessions::synchronisationGraceSeconds - 1;
    EXPECT_EQ (receive (restarted.invitation(), restarted.control(), Port::control).datagrams[0].bytes,
               exchange ("NO", restarted.token, ownSsrc));

    now += 2;
    connect (restarted);
    EXPECT_EQ (sessions.getNumSessions(), 1);
    EXPECT_EQ (midiFrom (packet (1, first.ssrc, goBytes), restarted.data()), std::vector<Bytes> { goBytes });
    EXPECT_TRUE (midiFrom (packet (2, first.ssrc, goBytes), first.data()).empty());
}

TEST_F (AppleMidiSessionsTest, AnswersClockSynchronisationWithTheSessionsOwnClock)
{
    connect (first);
    connect (second);

    const juce::uint64 theirs = 0x0102030405060708;
    const auto reply = receive (synchronisation (first.ssrc, 0, theirs), first.data(), Port::data).datagrams;
    ASSERT_EQ (reply.size(), 1u);
    const auto ours = responderTimeOf (reply[0].bytes);
    expectOneDatagram (output, Port::data, first.data(), synchronisation (ownSsrc, 1, theirs, ours));

    // The clock runs in units of 100 us, from an origin that each session draws for itself.
    now += 1.5;
    EXPECT_EQ (responderTimeOf (receive (synchronisation (first.ssrc, 0, theirs), first.data(), Port::data).datagrams.at (0).bytes),
               ours + 15000);
    EXPECT_NE (responderTimeOf (receive (synchronisation (second.ssrc, 0, theirs), second.data(), Port::data).datagrams.at (0).bytes),
               ours + 15000);

    // The round's close needs no answer, and a stranger's round gets none.
    EXPECT_TRUE (receive (synchronisation (first.ssrc, 2, theirs, ours, theirs + 5), first.data(), Port::data).datagrams.empty());
    EXPECT_TRUE (receive (synchronisation (0x99999999, 0, theirs), second.data(), Port::data).datagrams.empty());
    EXPECT_TRUE (receive (synchronisation (first.ssrc, 0, theirs), second.data(), Port::data).datagrams.empty());
}

TEST_F (AppleMidiSessionsTest, ARoundIsCompleteOnlyWithTheTimeItCarriedBack)
{
    struct RoundCase
    {
        const char* what;
        double closedAfter;
        bool withTheTimeSent;
        bool fromItsDataPort;
        bool synchronised;
    };

    const RoundCase cases[] =
    {
        { "closed at once",                           0.001, true,  true,  true },
        { "closed within the round's seconds",        4.9,   true,  true,  true },
        { "closed too late",                          5.1,   true,  true,  false },
        { "closed with the time guessed",             0.001, false, true,  false },
        { "closed from another port",                 0.001, true,  false, false },
    };

    for (const auto& c : cases)
    {
        AppleMidiSessions fresh { ownSsrc, ownName };
        AppleMidiSessions::Output out;
        const auto deliver = [&] (const Bytes& datagram, const Endpoint& source, double time)
        {
            out.clear();
            fresh.receive (datagram.data(), datagram.size(), source, Port::data, time, out);
        };

        deliver (first.invitation(), first.control(), now);
        out.clear();
        fresh.receive (first.invitation().data(), first.invitation().size(), first.control(), Port::control, now, out);
        deliver (first.invitation(), first.data(), now);

        deliver (synchronisation (first.ssrc, 0, 1), first.data(), now);
        ASSERT_EQ (out.datagrams.size(), 1u) << c.what;
        const auto sent = responderTimeOf (out.datagrams[0].bytes);
        const auto carried = c.withTheTimeSent ? sent : AppleMidiSessions::getTimestamp (now);

        deliver (synchronisation (first.ssrc, 2, 1, carried, 2), c.fromItsDataPort ? first.data() : Endpoint { first.address, 9001 },
                 now + c.closedAfter);
        EXPECT_EQ (fresh.getNumSynchronisedSessions(), c.synchronised ? 1 : 0) << c.what;
    }
}

TEST_F (AppleMidiSessionsTest, TakesMidiOnlyFromTheAddressAndSsrcOfAConnectedSession)
{
    connect (first);
    receive (second.invitation(), second.control(), Port::control);   // the data port never invited

    struct SourceCase
    {
        const char* what;
        juce::uint32 ssrc;
        Endpoint source;
        bool taken;
    };

    const SourceCase cases[] =
    {
        { "the session's own",                  first.ssrc,  first.data(),                                      true },
        { "its SSRC from another address",      first.ssrc,  { juce::IPAddress ("127.0.0.3"), first.data().port }, false },
        { "an unknown SSRC from its address",   0x99999999,  first.data(),                                      false },
        { "a session whose data port wasn't invited", second.ssrc, second.data(),                               false },
    };

    juce::uint16 sequence = 1;

    for (const auto& c : cases)
        EXPECT_EQ (midiFrom (packet (sequence++, c.ssrc, goBytes), c.source).size(), c.taken ? 1u : 0u) << c.what;

    // On the control port, an RTP packet is nothing.
    EXPECT_TRUE (receive (packet (sequence, first.ssrc, goBytes), first.control(), Port::control).messages.empty());

    // After BY, the sender is a stranger.
    receive (exchange ("BY", first.token, first.ssrc), first.control(), Port::control);
    EXPECT_EQ (sessions.getNumSessions(), 1);
    EXPECT_TRUE (midiFrom (packet (sequence, first.ssrc, goBytes), first.data()).empty());
}

TEST_F (AppleMidiSessionsTest, CountsTheGapsInTheSequenceNumbers)
{
    struct GapCase
    {
        const char* what;
        std::vector<juce::uint16> sequence;
        juce::uint64 lost;
        size_t shown;
    };

    const GapCase cases[] =
    {
        { "in order",                       { 1, 2, 3 },                    0, 3 },
        { "one missing",                    { 1, 3 },                       1, 2 },
        { "several missing",                { 100, 101, 105, 106 },         3, 4 },
        { "across the wrap",                { 65534, 65535, 0, 1 },         0, 4 },
        { "missing across the wrap",        { 65534, 1 },                   2, 2 },
        { "a duplicate is not shown twice", { 5, 5, 6 },                    0, 2 },
        { "a late packet is not shown",     { 10, 12, 11, 13 },             1, 3 },
        { "one packet far ahead mutes nothing", { 1, 2, 0x8002, 3, 4 },     0, 4 },
        { "one far ahead across the wrap",  { 65533, 65534, 0x7ff0, 65535, 0 }, 0, 4 },
        { "one far behind is dropped",      { 5000, 5001, 100, 5002 },      0, 3 },
        { "a jump that the next packet follows", { 1, 2, 20000, 20001, 20002 }, 0, 4 },
        { "a jump as far as a gap may go",  { 1, 2999, 3000 },              2997, 3 },
        { "one past it is a jump",          { 1, 3001, 3 },                 1, 2 },
    };

    for (const auto& c : cases)
    {
        AppleMidiSessions fresh { ownSsrc, ownName };
        AppleMidiSessions::Output out;
        const auto deliver = [&] (const Bytes& datagram, const Endpoint& source, Port port)
        {
            fresh.receive (datagram.data(), datagram.size(), source, port, now, out);
        };

        deliver (first.invitation(), first.control(), Port::control);
        deliver (first.invitation(), first.data(), Port::data);

        for (auto number : c.sequence)
            deliver (packet (number, first.ssrc, goBytes), first.data(), Port::data);

        EXPECT_EQ (fresh.getNumLostPackets(), c.lost) << c.what;
        EXPECT_EQ (out.messages.size(), c.shown) << c.what;
    }
}

TEST_F (AppleMidiSessionsTest, JoinsAGoInThreeSegmentsUnlessAPacketWasLost)
{
    connect (first);

    const std::vector<Bytes> segments { { 0xf0, 0x7f, 0x01, 0x02, 0xf0 }, { 0xf7, 0x01, 0x01, 0xf0 }, { 0xf7, '7', 0xf7 } };

    EXPECT_TRUE (midiFrom (packet (10, first.ssrc, segments[0]), first.data()).empty());
    EXPECT_TRUE (midiFrom (packet (11, first.ssrc, segments[1]), first.data()).empty());
    EXPECT_EQ (midiFrom (packet (12, first.ssrc, segments[2]), first.data()), std::vector<Bytes> { goBytes });

    // Without its middle, what is left is not a message; nor with a middle
    // whose list says 10 bytes and holds 3.
    EXPECT_TRUE (midiFrom (packet (13, first.ssrc, segments[0]), first.data()).empty());
    EXPECT_TRUE (midiFrom (packet (15, first.ssrc, segments[2]), first.data()).empty());
    EXPECT_EQ (sessions.getNumLostPackets(), 1u);

    const auto cutShort = join ({ rtpHeader (17, first.ssrc), { 0x0a, 0xf7, 0x01, 0xf0 } });
    EXPECT_TRUE (midiFrom (packet (16, first.ssrc, segments[0]), first.data()).empty());
    EXPECT_TRUE (midiFrom (cutShort, first.data()).empty());
    EXPECT_TRUE (midiFrom (packet (18, first.ssrc, segments[2]), first.data()).empty());
    EXPECT_EQ (sessions.getNumLostPackets(), 1u);
}

TEST_F (AppleMidiSessionsTest, SendsReceiverFeedbackOnceASecondWhilePacketsArrive)
{
    connect (first);
    EXPECT_TRUE (update().datagrams.empty());

    const auto feedback = [] (juce::uint16 sequence)
    {
        Bytes bytes { 0xff, 0xff, 'R', 'S' };
        appendBigEndian (bytes, ownSsrc, 4);
        appendBigEndian (bytes, sequence, 2);
        appendBigEndian (bytes, 0, 2);
        return bytes;
    };

    receive (packet (41, first.ssrc, { 0xf8 }), first.data(), Port::data);
    receive (packet (42, first.ssrc, { 0xf8 }), first.data(), Port::data);
    expectOneDatagram (update(), Port::control, first.control(), feedback (42));

    receive (packet (43, first.ssrc, { 0xf8 }), first.data(), Port::data);
    now += 0.5;
    EXPECT_TRUE (update().datagrams.empty());
    now += 0.5;
    expectOneDatagram (update(), Port::control, first.control(), feedback (43));

    now += 5.0;
    EXPECT_TRUE (update().datagrams.empty());
}

TEST_F (AppleMidiSessionsTest, DropsASessionThatFellSilent)
{
    connect (first);
    receive (second.invitation(), second.control(), Port::control);

    // The half-invited one goes first, its clock unanswered: a
    // synchronisation keeps only a connected session.
    now += AppleMidiSessions::invitationTimeoutSeconds - 1;
    EXPECT_TRUE (receive (synchronisation (second.ssrc, 0, 1), second.control(), Port::control).datagrams.empty());
    EXPECT_TRUE (update().datagrams.empty());
    now += 2;
    expectOneDatagram (update(), Port::control, second.control(), exchange ("BY", second.token, ownSsrc));
    EXPECT_EQ (sessions.getNumSessions(), 1);

    for (int i = 0; i < 60; ++i)
    {
        now += 10;
        receive (synchronisation (first.ssrc, 0, 1), first.data(), Port::data);
        update();
    }

    EXPECT_EQ (sessions.getNumConnectedSessions(), 1);

    now += AppleMidiSessions::sessionTimeoutSeconds - 1;
    EXPECT_TRUE (update().datagrams.empty());
    now += 2;
    expectOneDatagram (update(), Port::control, first.control(), exchange ("BY", first.token, ownSsrc));
    EXPECT_EQ (sessions.getNumSessions(), 0);
    EXPECT_TRUE (midiFrom (packet (1, first.ssrc, goBytes), first.data()).empty());
}

TEST_F (AppleMidiSessionsTest, AnInvitationAgainStartsTheSessionAfresh)
{
    connect (first);
    receive (packet (500, first.ssrc, { 0xf0, 0x7f, 0xf0 }), first.data(), Port::data);

    // The sender restarted: a new token, a new sequence, nothing carried over.
    auto again = first;
    again.token = 0xbbbb0001;
    connect (again);
    EXPECT_EQ (sessions.getNumSessions(), 1);
    EXPECT_TRUE (midiFrom (packet (7, first.ssrc, { 0xf7, 0x01, 0xf7 }), first.data()).empty());
    EXPECT_EQ (midiFrom (packet (8, first.ssrc, goBytes), first.data()), std::vector<Bytes> { goBytes });
    EXPECT_EQ (sessions.getNumLostPackets(), 0u);
}

TEST_F (AppleMidiSessionsTest, EndsEverySessionWithBye)
{
    connect (first);
    connect (second);

    output.clear();
    sessions.endAll (output);

    ASSERT_EQ (output.datagrams.size(), 2u);
    EXPECT_TRUE (output.datagrams[0].to == first.control());
    EXPECT_EQ (output.datagrams[0].bytes, exchange ("BY", first.token, ownSsrc));
    EXPECT_TRUE (output.datagrams[1].to == second.control());
    EXPECT_EQ (output.datagrams[1].bytes, exchange ("BY", second.token, ownSsrc));
    EXPECT_EQ (sessions.getNumSessions(), 0);
}

TEST_F (AppleMidiSessionsTest, IgnoresShortAndUnknownExchangeDatagrams)
{
    connect (first);
    const auto invitation = second.invitation();

    for (const auto port : { Port::control, Port::data })
    {
        for (size_t length = 0; length < 16; ++length)
        {
            const Bytes cut (invitation.begin(), invitation.begin() + (std::ptrdiff_t) length);
            EXPECT_TRUE (receive (cut, second.control(), port).datagrams.empty()) << length;
        }

        const auto sync = synchronisation (first.ssrc, 0, 1);
        EXPECT_TRUE (receive (Bytes (sync.begin(), sync.end() - 1), first.data(), port).datagrams.empty());
        EXPECT_TRUE (receive (exchange ("OK", 1, first.ssrc), first.data(), port).datagrams.empty());
        EXPECT_TRUE (receive (exchange ("ZZ", 1, first.ssrc), first.data(), port).datagrams.empty());
    }

    EXPECT_EQ (sessions.getNumSessions(), 1);
}
