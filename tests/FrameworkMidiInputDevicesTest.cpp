#include <gtest/gtest.h>

#include "monitor/midi/MidiInputDevices.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

// The framework's inputs, which are the system's where there is no ALSA: on
// Windows its WinMM inputs. Under Wine on a machine without sound there are
// none, but the list is looked at all the same.
namespace
{
    // Runs this thread's message loop, where the framework's timers and
    // messages arrive, until done() holds or the time is up.
    template <typename Done>
    void dispatchMessagesUntil (Done done, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done() && juce::Time::getMillisecondCounter() < end)
        {
            MSG message;

            while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageW (&message);
            }

            juce::Thread::sleep (5);
        }
    }

    struct NoCallback final : public juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    };
}

TEST (FrameworkMidiInputDevices, LooksAtTheListAgainOnlyWhileFollowingChanges)
{
    for (const auto follow : { true, false })
    {
        SCOPED_TRACE (follow ? "following changes" : "not following changes");
        auto devices = MidiInputDevices::createSystemDevices (follow);
        int looks = 0;
        devices->onInputsChanged = [&looks] { ++looks; };

        // Twice a second while following, so two looks come within far less
        // than the time allowed; without, none comes in two seconds.
        dispatchMessagesUntil ([&looks] { return looks >= 2; }, follow ? 10000 : 2000);
        EXPECT_EQ (looks >= 2, follow) << looks << " looks";
    }
}

TEST (FrameworkMidiInputDevices, ListsWhatTheFrameworkListsAndOpensNoInputThatIsNotThere)
{
    auto devices = MidiInputDevices::createSystemDevices (false);
    const auto listed = devices->getAvailableDevices();
    EXPECT_EQ (listed, juce::MidiInput::getAvailableDevices());

    NoCallback callback;

    for (const auto* identifier : { "", "no such input" })
        EXPECT_EQ (devices->openDevice (identifier, callback), nullptr) << "\"" << identifier << "\"";
}
