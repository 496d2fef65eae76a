#include <gtest/gtest.h>

#include "FakeMidiInputDevices.h"
#include "ShowControlMessages.h"
#include "monitor/MainComponent.h"

#include <thread>

namespace
{
    // Counts the repaints that the component asks for; without a window
    // they would leave no other trace.
    struct RepaintCounter  : public juce::CachedComponentImage
    {
        explicit RepaintCounter (int& c) : count (c) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override                               { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override      { ++count; return true; }
        void releaseResources() override {}

        int& count;
    };

    juce::MidiMessage go (const juce::String& cueNumber, int deviceId = 1)
    {
        return makeShowControlMessage (deviceId, 0x01, 0x01, { cueNumber });
    }

    juce::File getSettingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("larkspindle/Cuelan/settings.xml");
    }

    struct MonitorFixture  : public testing::Test
    {
        void SetUp() override
        {
            create ({ "a" }, {});
        }

        void create (juce::StringArray ids, juce::StringArray failing)
        {
            monitor = nullptr;
            getSettingsFile().deleteFile();
            events.clear();
            auto fake = std::make_unique<FakeMidiInputDevices> (ids, failing, events);
            devices = fake.get();
            monitor = std::make_unique<MainComponent> (std::move (fake));
            monitor->setVisible (true);
            monitor->setCachedComponentImage (new RepaintCounter (repaints));
            repaints = 0;
        }

        void deliver (const juce::MidiMessage& message)
        {
            devices->getCallback()->handleIncomingMidiMessage (nullptr, message);
        }

        juce::StringArray events;
        FakeMidiInputDevices* devices = nullptr;
        std::unique_ptr<MainComponent> monitor;
        int repaints = 0;
    };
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

TEST_F (MonitorFixture, OpensEveryInputThatOpensAndStopsThemBeforeSaving)
{
    create ({ "a", "b", "c" }, { "b" });

    EXPECT_EQ (monitor->getNumOpenInputs(), 2);
    EXPECT_EQ (events.joinIntoString (", "), "list, open a, start a, refuse b, open c, start c");

    devices->onStop = [this] { events.add (getSettingsFile().existsAsFile() ? "saved" : "not saved"); };
    monitor = nullptr;

    EXPECT_EQ (events.joinIntoString (", "),
               "list, open a, start a, refuse b, open c, start c, not saved, stop a, not saved, stop c");
    EXPECT_TRUE (getSettingsFile().existsAsFile());
}

TEST_F (MonitorFixture, RunsWithoutInputs)
{
    create ({}, {});
    EXPECT_EQ (monitor->getNumOpenInputs(), 0);
    monitor->timerCallback();
    EXPECT_FALSE (monitor->hasReceivedMessage());
}

TEST_F (MonitorFixture, TakesMessagesFromAnotherThreadInOrderWhileTicking)
{
    constexpr int total = 3000;
    std::atomic<int> shown { 0 };
    std::atomic<bool> done { false };

    std::thread midiThread ([this, &shown, &done]
    {
        for (int i = 1; i <= total; ++i)
        {
            deliver (juce::MidiMessage::midiClock());
            deliver (go (juce::String (i)));

            // Keep at most a few hundred in flight: this test is about order, not overload.
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;

            while (i - shown > 200 && juce::Time::getMillisecondCounter() < deadline)
                std::this_thread::yield();
        }

        done = true;
    });

    for (;;)
    {
        const auto finished = done.load();
        monitor->timerCallback();

        const auto cue = monitor->getLastMessage().getCueNumber().getIntValue();
        ASSERT_GE (cue, shown.load());
        shown = cue;

        if (finished)
            break;
    }

    midiThread.join();
    EXPECT_EQ (shown, total);
}
