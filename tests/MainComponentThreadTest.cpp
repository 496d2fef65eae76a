#include "tests/helpers/MonitorFixture.h"

#include <atomic>
#include <optional>
#include <thread>

namespace
{
    // A thread that is always joined, even when a failed assertion returns
    // from the test early: abandon tells it to stop waiting and finish.
    struct JoinedThread
    {
        template <typename Function>
        explicit JoinedThread (Function&& f) : thread (std::forward<Function> (f)) {}

        ~JoinedThread()
        {
            abandon = true;
            thread.join();
        }

        static inline std::atomic<bool> abandon { false };
        std::thread thread;
    };

    // Waits while more than a few hundred messages are in flight: these
    // tests are about order and safety, not overload.
    void waitForTicks (int sent, const std::atomic<int>& shown)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (sent - shown > 200 && ! JoinedThread::abandon && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
    }
}

TEST_F (MonitorFixture, TakesMessagesFromAnotherThreadInOrderWhileTicking)
{
    constexpr int total = 3000;
    std::atomic<int> shown { 0 };
    std::atomic<bool> done { false };
    JoinedThread::abandon = false;

    JoinedThread midiThread ([this, &shown, &done]
    {
        for (int i = 1; i <= total && ! JoinedThread::abandon; ++i)
        {
            deliver (juce::MidiMessage::midiClock());
            deliver (go (juce::String (i)));
            waitForTicks (i, shown);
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

    EXPECT_EQ (shown, total);
}

TEST_F (MonitorFixture, TakesMessagesFromTwoThreadsAtOnceEachInItsOrder)
{
    // The system's inputs and the network's sessions deliver on threads of
    // their own: device 1 is one, device 2 the other. Each sender lets a tick
    // pass after every 100 messages, so that the queue never fills.
    constexpr int total = 3000;
    std::atomic<int> ticks { 0 }, finished { 0 };
    JoinedThread::abandon = false;

    const auto sender = [this, &ticks, &finished] (int deviceId)
    {
        return [this, &ticks, &finished, deviceId]
        {
            for (int i = 1; i <= total && ! JoinedThread::abandon; ++i)
            {
                deliver (go (juce::String (i), deviceId));

                if (i % 100 == 0)
                {
                    const auto seen = ticks.load();
                    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

                    while (ticks == seen && ! JoinedThread::abandon && juce::Time::getMillisecondCounter() < deadline)
                        std::this_thread::yield();
                }
            }

            ++finished;
        };
    };

    JoinedThread first (sender (1)), second (sender (2));
    int shown[2] = { 0, 0 };

    for (;;)
    {
        const auto bothFinished = finished == 2;
        monitor->timerCallback();
        ++ticks;

        if (monitor->hasReceivedMessage())
        {
            const auto& message = monitor->getLastMessage();
            ASSERT_TRUE (message.getDeviceId() == 1 || message.getDeviceId() == 2);
            auto& lastShown = shown[message.getDeviceId() - 1];
            const auto cue = message.getCueNumber().getIntValue();
            ASSERT_GE (cue, lastShown);
            lastShown = cue;
        }

        if (bothFinished)
            break;
    }

    // The last message of all was one sender's last.
    EXPECT_EQ (monitor->getLastMessage().getCueNumber(), juce::String (total));
}

TEST_F (MonitorFixture, AGoAfterMoreStopsThanTheQueueHoldsIsShownFromOneThreadOrTwo)
{
    // 1100 MIDI Show Control Stops from each sender, then one Go, once the
    // Stops of both are in: from one thread and from two at once, while the
    // ticks wait and while they run beside them.
    const auto stop = makeShowControlMessage (1, 0x01, 0x02, { "3" });

    for (const auto senders : { 1, 2 })
    {
        for (const auto ticking : { false, true })
        {
            create ({ "a" }, {});
            JoinedThread::abandon = false;
            std::atomic<int> stopsDone { 0 };
            std::atomic<bool> goSent { false };
            juce::WaitableEvent start { true };   // each sender waits for the same start

            const auto sender = [&] (bool sendsGo)
            {
                return [&, sendsGo]
                {
                    start.wait (10000);

                    for (int i = 0; i < 1100; ++i)
                        deliver (stop);

                    ++stopsDone;

                    if (! sendsGo)
                        return;

                    while (stopsDone < senders && ! JoinedThread::abandon)
                        std::this_thread::yield();

                    deliver (go ("8"));
                    goSent = true;
                };
            };

            {
                JoinedThread first (sender (true));
                std::optional<JoinedThread> second;

                if (senders == 2)
                    second.emplace (sender (false));

                start.signal();
                const auto deadline = juce::Time::getMillisecondCounter() + 20000;

                // These ticks come back to back, not 50 ms apart: once one
                // has taken the Go, no more may come before the flash is
                // looked at, however long its sender takes to say it sent it.
                while (! goSent && juce::Time::getMillisecondCounter() < deadline)
                {
                    if (! ticking)
                    {
                        std::this_thread::yield();
                        continue;
                    }

                    monitor->timerCallback();

                    if (monitor->getLastMessage().getCueNumber() == "8")
                        break;
                }
            }

            // A tick beside the senders may have taken the Go already, one
            // tick before this one.
            monitor->timerCallback();
            const auto what = juce::String (senders) + " sender(s), ticking " + (ticking ? "yes" : "no");
            ASSERT_TRUE (goSent) << what;
            EXPECT_EQ (monitor->getLastMessage().getCommand(), 0x01) << what;
            EXPECT_EQ (monitor->getLastMessage().getCueNumber(), "8") << what;
            EXPECT_GE (monitor->getFlashCountdown(), MainComponent::flashTicks - 2) << what;
        }
    }
}

TEST_F (MonitorFixture, EachTickEndsWhileASenderNeverStops)
{
    // A flood that fills the queue faster than the ticks empty it: every
    // tick must still end while the sender goes on. The sender stops by
    // itself after a while, so that a tick that waits for an empty queue
    // ends too, but only after it.
    std::atomic<bool> sending { true };
    juce::WaitableEvent queueFilled;
    JoinedThread::abandon = false;

    // Each message asks for a repaint; a slow one makes sure that the
    // sender outruns the tick, as a network flood does a real window.
    struct SlowRepaints  : public juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override                           { return invalidate ({}); }
        void releaseResources() override {}

        bool invalidate (const juce::Rectangle<int>&) override
        {
            std::this_thread::sleep_for (std::chrono::microseconds (20));
            return true;
        }
    };

    monitor->setCachedComponentImage (new SlowRepaints());

    JoinedThread midiThread ([this, &sending, &queueFilled]
    {
        const auto flood = go ("1");
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        for (int i = 1; ! JoinedThread::abandon && juce::Time::getMillisecondCounter() < deadline; ++i)
        {
            deliver (flood);

            if (i == MidiMessageQueue::queueCapacity)
                queueFilled.signal();
        }

        sending = false;
    });

    ASSERT_TRUE (queueFilled.wait (10000));

    for (int tick = 0; tick < 5; ++tick)
    {
        monitor->timerCallback();
        ASSERT_TRUE (sending) << "tick " << tick << " ended only when the sender stopped";
    }

    // The first tick took the full queue; a busy machine may leave the later
    // ones nothing new to take, so the flash is somewhere in its first ticks.
    EXPECT_EQ (monitor->getLastMessage().getCueNumber(), "1");
    EXPECT_GE (monitor->getFlashCountdown(), MainComponent::flashTicks - 5);
    EXPECT_LT (monitor->getFlashCountdown(), MainComponent::flashTicks);
}

TEST_F (MonitorFixture, ShutdownWaitsForADeliveryInFlightOnAnotherThread)
{
    // The delivery has passed the input's running check when the window
    // closes, and only reaches the monitor once the input is being deleted:
    // the queue must still be there then.
    juce::WaitableEvent inFlight, closing;
    devices->onClose = [&closing] { closing.signal(); };
    std::atomic<bool> delivered { false };
    JoinedThread::abandon = false;

    {
        JoinedThread midiThread ([&]
        {
            delivered = devices->deliver ("a", go ("9"), [&]
            {
                inFlight.signal();
                closing.wait (5000);
            });
        });

        ASSERT_TRUE (inFlight.wait (5000));
        monitor = nullptr;
    }

    EXPECT_TRUE (delivered);
}
