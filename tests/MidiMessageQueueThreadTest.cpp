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

TEST (MidiMessageQueue, TwoThreadsKeepOrderAndOnlyLoseFullPushes)
{
    constexpr int total = 200000;
    MidiMessageQueue queue;
    std::vector<bool> ringWasFull (total, false);
    std::atomic<int> pushesIntoFullRing { 0 };
    std::atomic<bool> producerDone { false };

    std::thread producer ([&]
    {
        for (int i = 0; i < total; ++i)
        {
            // Only this thread adds, so a ring that isn't full here still has room for the push.
            ringWasFull[(size_t) i] = queue.getNumReady() == MidiMessageQueue::queueCapacity - 1;
            queue.push (numberedSysEx (i));

            if (ringWasFull[(size_t) i])
                ++pushesIntoFullRing;

            // Pause now and then, so that the consumer catches up and the ring empties.
            if (i % 500 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        producerDone = true;
    });

    std::vector<int> received;
    received.reserve (total);

    // After its first message the consumer stops taking until the producer
    // has pushed into the full ring a few times, so that the ring certainly
    // fills and drops at least once, whatever the scheduling.
    constexpr int pushesToWaitFor = 10;
    int pushesIntoFullRingWhileHeld = -1;

    while (const auto message = popNext (queue, [&] { return producerDone.load(); }))
    {
        const auto number = numberOf (*message);

        ASSERT_TRUE (received.empty() || number > received.back());
        ASSERT_TRUE (sameMessage (*message, numberedSysEx (number))) << number;
        received.push_back (number);

        if (pushesIntoFullRingWhileHeld < 0)
        {
            const auto before = pushesIntoFullRing.load();

            while (pushesIntoFullRing < before + pushesToWaitFor && ! producerDone)
                std::this_thread::yield();

            pushesIntoFullRingWhileHeld = pushesIntoFullRing - before;
        }

        // Fall behind now and then, so that the ring really fills up.
        if (number % 20000 < 300)
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    producer.join();

    size_t next = 0;
    int lost = 0;

    for (int i = 0; i < total; ++i)
    {
        if (next < received.size() && received[next] == i)
        {
            ++next;
            continue;
        }

        ++lost;
        EXPECT_TRUE (ringWasFull[(size_t) i]) << "message " << i << " was lost although the ring had room";
    }

    EXPECT_EQ (next, received.size());
    EXPECT_GE (pushesIntoFullRingWhileHeld, pushesToWaitFor) << "the ring never filled while the consumer waited";
    EXPECT_GT (lost, 0) << "no push into the full ring was dropped";
    std::cout << "received " << received.size() << " of " << total << ", "
              << lost << " pushed into a full ring" << std::endl;
}

TEST (MidiMessageQueue, SeveralProducersAtOnceLoseNothingAndEachKeepsItsOrder)
{
    // As the system's inputs and the network's sessions push, each on a
    // thread of its own. Each producer waits while the ring is half full, so
    // that no push meets a full ring and every message must come out.
    constexpr int producers = 4, perProducer = 20000, total = producers * perProducer;
    MidiMessageQueue queue;
    std::atomic<int> finished { 0 };
    std::atomic<bool> abandon { false };
    std::vector<std::thread> threads;

    for (int p = 0; p < producers; ++p)
    {
        threads.emplace_back ([&, p]
        {
            for (int i = 0; i < perProducer && ! abandon; ++i)
            {
                while (queue.getNumReady() > MidiMessageQueue::queueCapacity / 2 && ! abandon)
                    std::this_thread::yield();

                // Message number n comes from producer n % producers.
                queue.push (numberedSysEx (i * producers + p));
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

        if (outOfOrder + damaged > 0)
            abandon = true;
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (outOfOrder, 0);
    EXPECT_EQ (damaged, 0);
    EXPECT_EQ (received, total);
}
