#include "MonitorFixture.h"

#include <atomic>
#include <thread>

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

TEST_F (MonitorFixture, ShutdownWaitsForADeliveryInFlightOnAnotherThread)
{
    // The delivery has passed the input's running check when the window
    // closes, and only reaches the monitor once the input is being deleted:
    // the queue must still be there then.
    juce::WaitableEvent inFlight, closing;
    devices->onClose = [&closing] { closing.signal(); };
    bool delivered = false;

    std::thread midiThread ([&]
    {
        delivered = devices->deliver ("a", go ("9"), [&]
        {
            inFlight.signal();
            closing.wait (5000);
        });
    });

    ASSERT_TRUE (inFlight.wait (5000));
    monitor = nullptr;
    midiThread.join();

    EXPECT_TRUE (delivered);
}
