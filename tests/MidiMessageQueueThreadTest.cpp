#include <gtest/gtest.h>

#include "tests/helpers/NumberedMessages.h"
#include "monitor/MidiMessageQueue.h"

#include <atomic>
#include <iostream>
#include <optional>
#include <thread>

namespace
{
    // Takes the next message, waiting while the queue is empty; nothing once
    // it is empty and producersDone() says that nothing more comes. A new
    // message each time: the framework's move assignment would leak the bytes
    // that the message it assigns to held.
    template <typename Done>
    std::optional<juce::MidiMessage> popNext (MidiMessageQueue& queue, Done&& producersDone)
    {
        while (queue.getNumReady() == 0)
        {
            if (producersDone() && queue.getNumReady() == 0)
                return {};

            std::this_thread::yield();
        }

        return queue.pop();
    }
}

TEST (MidiMessageQueue, TwoThreadsKeepOrderAndLoseOnlyWhatANewerMessageReplaced)
{
    constexpr int total = 200000, beforeStart = 2000;
    MidiMessageQueue queue;
    std::atomic<bool> producerDone { false }, consumerStarted { false };

    // The ring full and many pushes beyond it before the consumer begins,
    // then the two at once, from the consumer's first message on: the
    // producer pauses now and then, so that the consumer catches up and the
    // ring empties, and the consumer falls behind now and then, so that it
    // fills.
    for (int i = 0; i < beforeStart; ++i)
        queue.push (numberedSysEx (i));

    std::thread producer ([&]
    {
        while (! consumerStarted)
            std::this_thread::yield();

        for (int i = beforeStart; i < total; ++i)
        {
            queue.push (numberedSysEx (i));

            if (i % 500 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        producerDone = true;
    });

    std::vector<int> received;
    received.reserve (total);

    while (const auto message = popNext (queue, [&] { return producerDone.load(); }))
    {
        const auto number = numberOf (*message);

        ASSERT_TRUE (received.empty() || number > received.back()) << number << " after " << received.back();
        ASSERT_TRUE (sameMessage (*message, numberedSysEx (number))) << number;
        received.push_back (number);
        consumerStarted = true;

        if (number % 20000 < 300)
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    producer.join();

    // The ring's 1023 first, then the newest of those beyond it.
    const auto ringSize = MidiMessageQueue::queueCapacity - 1;
    ASSERT_GT (received.size(), (size_t) ringSize);

    for (int i = 0; i < ringSize; ++i)
        ASSERT_EQ (received[(size_t) i], i);

    EXPECT_EQ (received[(size_t) ringSize], beforeStart - 1);
    EXPECT_EQ (received.back(), total - 1) << "the last message pushed was lost";
    std::cout << "received " << received.size() << " of " << total << std::endl;
}

TEST (MidiMessageQueue, SeveralProducersAtOnceLoseNothingAndEachKeepsItsOrder)
{
    // As the system's inputs and the network's sessions push, each on a
    // thread of its own. Each producer waits while the ring is half full, so
    // that no push meets a full ring and every message must come out.
    constexpr int producers = 4, perProducer = 20000, total = producers * perProducer;
    MidiMessageQueue queue;
    std::atomic<int> finished { 0 }, pushed { 0 }, taken { 0 };
    std::atomic<bool> abandon { false };
    std::vector<std::thread> threads;

    for (int p = 0; p < producers; ++p)
    {
        threads.emplace_back ([&, p]
        {
            for (int i = 0; i < perProducer && ! abandon; ++i)
            {
                while (pushed - taken > MidiMessageQueue::queueCapacity / 2 && ! abandon)
                    std::this_thread::yield();

                // Message number n comes from producer n % producers.
                queue.push (numberedSysEx (i * producers + p));
                ++pushed;
            }

            ++finished;
        });
    }

    std::vector<int> lastFrom (producers, -1);
    int received = 0, outOfOrder = 0, damaged = 0;

    while (const auto message = popNext (queue, [&] { return finished == producers; }))
    {
        const auto number = numberOf (*message);
        auto& last = lastFrom[(size_t) (number % producers)];

        if (number <= last)                                   ++outOfOrder;
        if (! sameMessage (*message, numberedSysEx (number))) ++damaged;

        last = juce::jmax (last, number);
        ++received;
        ++taken;

        if (outOfOrder + damaged > 0)
            abandon = true;
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (outOfOrder, 0);
    EXPECT_EQ (damaged, 0);
    EXPECT_EQ (received, total);
}
