#include "tests/helpers/MonitorFixture.h"

#include <cstring>

namespace
{
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData pixelsOfA (a, juce::Image::BitmapData::readOnly), pixelsOfB (b, juce::Image::BitmapData::readOnly);
        const auto lineBytes = (size_t) (a.getWidth() * pixelsOfA.pixelStride);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (pixelsOfA.getLinePointer (y), pixelsOfB.getLinePointer (y), lineBytes) != 0)
                return false;

        return true;
    }
}

TEST_F (MonitorFixture, StartsWaitingAndEmptyTicksChangeNothing)
{
    for (int i = 0; i < 3; ++i)
        monitor->timerCallback();

    EXPECT_FALSE (monitor->hasReceivedMessage());
    EXPECT_EQ (monitor->getFlashCountdown(), 0);
    EXPECT_EQ (repaints, 0);
}

TEST_F (MonitorFixture, DropsANoteAndDecodesTheShowControlMessageOfTheSameTick)
{
    deliver (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    monitor->timerCallback();
    EXPECT_FALSE (monitor->hasReceivedMessage());
    EXPECT_EQ (repaints, 0);

    deliver (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    deliver (go ("7", 3));
    monitor->timerCallback();

    EXPECT_TRUE (monitor->hasReceivedMessage());
    EXPECT_EQ (monitor->getFlashCountdown(), 24);
    EXPECT_EQ (monitor->getLastMessage().getDeviceId(), 3);
    EXPECT_EQ (monitor->getLastMessage().getCueNumber(), "7");
    EXPECT_EQ (repaints, 2);   // one for the message, one for the countdown
}

TEST_F (MonitorFixture, LastOfSeveralMessagesInOneTickWins)
{
    deliver (go ("1"));
    deliver (go ("2"));
    deliver (go ("3", 9));
    monitor->timerCallback();

    EXPECT_EQ (monitor->getLastMessage().getCueNumber(), "3");
    EXPECT_EQ (monitor->getLastMessage().getDeviceId(), 9);
    EXPECT_EQ (monitor->getFlashCountdown(), 24);
}

// At rest the tick stops, so that a monitor that only waits wakes for
// nothing of its own; the window's display refresh starts it again when
// something arrives (the real window's checks show that path). Windows'
// refresh may never come, so there it runs on.
TEST_F (MonitorFixture, TheTickRunsOnlyWhileThereIsSomethingToShow)
{
   #if JUCE_WINDOWS
    constexpr auto stopsAtRest = false;
   #else
    constexpr auto stopsAtRest = true;
   #endif

    EXPECT_TRUE (monitor->isTimerRunning());
    monitor->timerCallback();
    EXPECT_EQ (monitor->isTimerRunning(), ! stopsAtRest) << "an empty tick at rest";

    deliver (go ("1"));
    monitor->startTimer (MainComponent::timerIntervalMs);

    while (monitor->getFlashCountdown() != 1)
    {
        monitor->timerCallback();
        ASSERT_TRUE (monitor->isTimerRunning()) << "countdown " << monitor->getFlashCountdown();
    }

    monitor->timerCallback();
    EXPECT_EQ (monitor->getFlashCountdown(), 0);
    EXPECT_EQ (monitor->isTimerRunning(), ! stopsAtRest) << "the flash over";
}

TEST_F (MonitorFixture, FlashCountsDownOncePerTickThenRests)
{
    deliver (go ("1"));
    monitor->timerCallback();
    ASSERT_EQ (monitor->getFlashCountdown(), 24);
    repaints = 0;

    for (int expected = 23; expected >= 0; --expected)
    {
        monitor->timerCallback();
        ASSERT_EQ (monitor->getFlashCountdown(), expected);
    }

    EXPECT_EQ (repaints, 24);

    for (int i = 0; i < 5; ++i)
        monitor->timerCallback();

    EXPECT_EQ (monitor->getFlashCountdown(), 0);
    EXPECT_EQ (repaints, 24);
    EXPECT_TRUE (monitor->hasReceivedMessage());

    // A message during a flash starts it again from the top.
    deliver (go ("2"));
    monitor->timerCallback();
    monitor->timerCallback();
    deliver (go ("3"));
    monitor->timerCallback();
    EXPECT_EQ (monitor->getFlashCountdown(), 24);
}

TEST_F (MonitorFixture, OpensEveryInputThatOpensAndClosesThemAllBeforeSaving)
{
    create ({ "a", "b", "c" }, { "b" });

    EXPECT_EQ (monitor->getNumOpenInputs(), 2);
    EXPECT_EQ (events.joinIntoString (", "), "list, open a, start a, refuse b, open c, start c");

    const auto logSaved = [this] { events.add (settings.getFile().existsAsFile() ? "saved" : "not saved"); };
    devices->onStop = logSaved;
    devices->onClose = logSaved;
    monitor = nullptr;

    EXPECT_EQ (events.joinIntoString (", "),
               "list, open a, start a, refuse b, open c, start c, "
               "not saved, stop a, not saved, stop c, not saved, close c, not saved, close a");
    EXPECT_TRUE (settings.getFile().existsAsFile());
}

TEST_F (MonitorFixture, HearsInputsThatAppearAndStopsHearingThoseThatVanish)
{
    const auto showsCue = [this] (const juce::String& id, const juce::String& cue)
    {
        const auto delivered = devices->deliver (id, go (cue));
        monitor->timerCallback();
        return delivered && monitor->getLastMessage().getCueNumber() == cue;
    };

    ASSERT_TRUE (showsCue ("a", "1"));
    EXPECT_FALSE (devices->deliver ("b", go ("x")));

    const auto update = [this] (juce::StringArray ids)
    {
        events.clear();
        devices->setDevices (ids);
        devices->announce();
        return events.joinIntoString (", ");
    };

    EXPECT_EQ (update ({ "a", "b" }), "list, open b, start b");
    EXPECT_TRUE (showsCue ("b", "2"));

    EXPECT_EQ (update ({ "a" }), "list, stop b, close b");
    EXPECT_FALSE (showsCue ("b", "3"));
    EXPECT_EQ (monitor->getLastMessage().getCueNumber(), "2");

    EXPECT_EQ (update ({ "a", "b" }), "list, open b, start b");
    EXPECT_TRUE (showsCue ("b", "4"));

    // Gone and back under a new identifier between two looks.
    EXPECT_EQ (update ({ "a", "c" }), "list, stop b, close b, open c, start c");
    EXPECT_TRUE (showsCue ("c", "5"));

    EXPECT_EQ (update ({ "a", "c" }), "list");
    EXPECT_EQ (monitor->getNumOpenInputs(), 2);
    EXPECT_TRUE (showsCue ("a", "6"));
}

TEST_F (MonitorFixture, HearsAnInputAgainThatVanishedAndReturnedAtOnce)
{
    create ({ "a", "b" }, {});
    ASSERT_TRUE (devices->deliver ("b", go ("1")));

    // Same identifier, listed all along, but the old connection died with the old port.
    devices->dropConnection ("b");
    EXPECT_FALSE (devices->deliver ("b", go ("2")));

    events.clear();
    devices->announce();
    EXPECT_EQ (events.joinIntoString (", "), "list, stop b, close b, open b, start b");

    ASSERT_TRUE (devices->deliver ("b", go ("3")));
    monitor->timerCallback();
    EXPECT_EQ (monitor->getLastMessage().getCueNumber(), "3");
    EXPECT_EQ (monitor->getNumOpenInputs(), 2);
}

TEST_F (MonitorFixture, TriesAnInputThatFailedToOpenAgainAtEveryChange)
{
    create ({ "a", "b" }, { "b" });
    events.clear();

    devices->announce();
    EXPECT_EQ (events.joinIntoString (", "), "list, refuse b");

    devices->setDevices ({ "a", "b" });
    devices->announce();
    EXPECT_EQ (events.joinIntoString (", "), "list, refuse b, list, open b, start b");

    ASSERT_TRUE (devices->deliver ("b", go ("8")));
    monitor->timerCallback();
    EXPECT_EQ (monitor->getLastMessage().getCueNumber(), "8");
}

TEST_F (MonitorFixture, HearsEveryInputAgainWhenTheSystemLostThemAllAtOnce)
{
    // As when the sequencer client is opened afresh after its reader failed:
    // every input opened before is lost, and one change is told.
    create ({ "a", "b" }, {});
    events.clear();
    devices->dropConnection ("a");
    devices->dropConnection ("b");
    devices->announce();

    EXPECT_EQ (events.joinIntoString (", "), "list, stop b, close b, stop a, close a, open a, start a, open b, start b");
    ASSERT_TRUE (devices->deliver ("a", go ("4")));
    monitor->timerCallback();
    EXPECT_EQ (monitor->getLastMessage().getCueNumber(), "4");
}

TEST_F (MonitorFixture, AGoBehindABurstFarBeyondTheQueueIsShown)
{
    // A MIDI panic, a sequencer or a dump: far more ordinary messages between
    // two ticks than the queue holds, then a Go.
    deliver (go ("1"));

    for (int i = 0; i < 20 * MidiMessageQueue::queueCapacity; ++i)
        deliver (i % 2 == 0 ? juce::MidiMessage::noteOff (1, i % 128) : juce::MidiMessage::midiClock());

    deliver (makeShowControlMessage (1, 0x01, 0x7f, {}));   // not a Go, but MIDI Show Control
    deliver (go ("2"));
    monitor->timerCallback();

    EXPECT_EQ (monitor->getLastMessage().getCueNumber(), "2");
    EXPECT_EQ (monitor->getFlashCountdown(), 24);
}

TEST_F (MonitorFixture, TheLastOfMoreMessagesThanTheQueueHoldsIsShownAndFlashes)
{
    // 1100 Stops and then a Go between two ticks, twice: the second time
    // long after the first flash has ended.
    const auto stop = makeShowControlMessage (1, 0x01, 0x02, { "3" });

    for (const auto* cue : { "5", "6" })
    {
        for (int i = 0; i < 1100; ++i)
            deliver (stop);

        deliver (go (cue));
        repaints = 0;
        monitor->timerCallback();

        EXPECT_EQ (monitor->getLastMessage().getCommand(), 0x01) << cue;
        EXPECT_EQ (monitor->getLastMessage().getCueNumber(), cue);
        EXPECT_EQ (monitor->getFlashCountdown(), MainComponent::flashTicks - 1) << cue;
        EXPECT_GT (repaints, 0) << cue;

        for (int tick = 0; tick < MainComponent::flashTicks; ++tick)
            monitor->timerCallback();

        EXPECT_EQ (monitor->getFlashCountdown(), 0) << cue;
        EXPECT_EQ (monitor->getLastMessage().getCueNumber(), cue);
    }

    // And a Go alone in a later tick after such a flood.
    deliver (go ("7"));
    monitor->timerCallback();
    EXPECT_EQ (monitor->getLastMessage().getCueNumber(), "7");
    EXPECT_EQ (monitor->getFlashCountdown(), MainComponent::flashTicks - 1);
}

TEST_F (MonitorFixture, RunsWithoutInputs)
{
    create ({}, {});
    EXPECT_EQ (monitor->getNumOpenInputs(), 0);
    monitor->timerCallback();
    EXPECT_FALSE (monitor->hasReceivedMessage());
}

TEST_F (MonitorFixture, IsOpaqueAndPaintsTheFaceOfItsStateThroughTheFlash)
{
    // Marked opaque, so that nothing beneath the face is painted: the face
    // covers every pixel.
    EXPECT_TRUE (monitor->isOpaque());

    const auto logo = CueFace::loadLogo();

    const auto paintsFace = [&] (const ShowControlMessage* message, int countdown)
    {
        for (auto [width, height] : { std::pair { 500, 300 }, { 333, 217 }, { 1, 1 } })
        {
            monitor->setSize (width, height);
            juce::Image painted (juce::Image::ARGB, width, height, true), face (juce::Image::ARGB, width, height, true);

            {
                juce::Graphics g (painted);
                monitor->paint (g);
            }

            {
                juce::Graphics g (face);
                CueFace::paint (g, width, height, message, countdown, logo);
            }

            if (! samePixels (painted, face))
                return testing::AssertionFailure() << "differs at " << width << " x " << height << ", countdown " << countdown;
        }

        return testing::AssertionSuccess();
    };

    EXPECT_TRUE (paintsFace (nullptr, 0));

    const auto message = makeShowControlMessage (1, 0x01, 0x01, { "12.5", "3", "1" });
    ShowControlMessage shown;
    shown.parse (message);
    deliver (message);

    for (int countdown = MainComponent::flashTicks - 1; countdown >= 0; --countdown)
    {
        monitor->timerCallback();
        ASSERT_EQ (monitor->getFlashCountdown(), countdown);
        EXPECT_TRUE (paintsFace (&shown, countdown));
    }
}
