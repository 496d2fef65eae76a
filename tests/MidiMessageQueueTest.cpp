#include <gtest/gtest.h>

#include "monitor/MidiMessageQueue.h"

#include <atomic>
#include <thread>

namespace
{
    // A SysEx whose payload encodes its sequence number and whose length varies with it.
    juce::MidiMessage numberedSysEx (int number)
    {
        std::vector<juce::uint8> payload;
        payload.push_back ((juce::uint8) (number & 0x7f));
        payload.push_back ((juce::uint8) ((number >> 7) & 0x7f));
        payload.push_back ((juce::uint8) ((number >> 14) & 0x7f));

        for (int i = 0; i < number % 40; ++i)
            payload.push_back ((juce::uint8) ((number + i) & 0x7f));

        return juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size())
                   .withTimeStamp ((double) number);
    }

    bool sameMessage (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        return a.getRawDataSize() == b.getRawDataSize()
            && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0
            && a.getTimeStamp() == b.getTimeStamp();
    }
}

TEST (MidiMessageQueue, HoldsAtMost1023AndDropsTheNewest)
{
    MidiMessageQueue queue;
    EXPECT_EQ (queue.getNumReady(), 0);

    for (int i = 0; i < 1023; ++i)
        queue.push (numberedSysEx (i));

    EXPECT_EQ (queue.getNumReady(), 1023);

    queue.push (numberedSysEx (5000));
    EXPECT_EQ (queue.getNumReady(), 1023);

    EXPECT_TRUE (sameMessage (queue.pop(), numberedSysEx (0)));
    queue.push (numberedSysEx (1023));
    EXPECT_EQ (queue.getNumReady(), 1023);

    for (int i = 1; i <= 1023; ++i)
        ASSERT_TRUE (sameMessage (queue.pop(), numberedSysEx (i))) << i;

    EXPECT_EQ (queue.getNumReady(), 0);
}

TEST (MidiMessageQueue, KeepsOrderAcrossTheWrap)
{
    MidiMessageQueue queue;
    int pushed = 0, popped = 0;

    // Uneven batches walk the indices round the ring several times.
    for (int round = 0; round < 40; ++round)
    {
        for (int i = 0; i < 97 + round; ++i)
            queue.push (numberedSysEx (pushed++));

        for (int i = 0; i < 90 + round; ++i)
            ASSERT_TRUE (sameMessage (queue.pop(), numberedSysEx (popped++)));

        ASSERT_EQ (queue.getNumReady(), pushed - popped);
    }

    EXPECT_GT (pushed, 3 * MidiMessageQueue::queueCapacity);
}

TEST (MidiMessageQueue, CopiesBytesAndTimeStampExactly)
{
    MidiMessageQueue queue;
    const juce::uint8 payload[] = { 0x7f, 0x01, 0x02, 0x01, 0x01, 0x31, 0x00, 0x32, 0x00, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0x2e };
    auto sysEx = juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload)).withTimeStamp (12.25);
    const auto original = sysEx;
    ASSERT_EQ (sysEx.getRawDataSize(), 20);

    // The queue keeps its own copy: what the producer does with its message afterwards doesn't reach it.
    queue.push (sysEx);
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    sysEx = note;   // a copy: the framework's move-assignment would leak the old bytes
    EXPECT_TRUE (sameMessage (queue.pop(), original));

    // Walk the ring round until the 20-byte message's slot comes up again, for a 3-byte one.
    for (int i = 1; i < MidiMessageQueue::queueCapacity; ++i)
    {
        queue.push (juce::MidiMessage::controllerEvent (1, 7, i % 128));
        queue.pop();
    }

    const auto shortNote = juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90).withTimeStamp (3.5);
    queue.push (shortNote);
    const auto reused = queue.pop();
    EXPECT_EQ (reused.getRawDataSize(), 3);
    EXPECT_TRUE (sameMessage (reused, shortNote));
}

TEST (MidiMessageQueue, TwoThreadsKeepOrderAndOnlyLoseFullPushes)
{
    constexpr int total = 200000;
    MidiMessageQueue queue;
    std::vector<bool> ringWasFull (total, false);
    std::atomic<bool> producerDone { false };

    std::thread producer ([&]
    {
        for (int i = 0; i < total; ++i)
        {
            // Only this thread adds, so a ring that isn't full here still has room for the push.
            ringWasFull[(size_t) i] = queue.getNumReady() == MidiMessageQueue::queueCapacity - 1;
            queue.push (numberedSysEx (i));

            // Pause now and then, so that the consumer catches up and the ring empties.
            if (i % 500 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        producerDone = true;
    });

    std::vector<int> received;
    received.reserve (total);

    for (;;)
    {
        if (queue.getNumReady() == 0)
        {
            if (producerDone && queue.getNumReady() == 0)
                break;

            std::this_thread::yield();
            continue;
        }

        const auto message = queue.pop();
        auto* data = message.getSysExData();
        const auto number = data[0] | (data[1] << 7) | (data[2] << 14);

        ASSERT_TRUE (received.empty() || number > received.back());
        ASSERT_TRUE (sameMessage (message, numberedSysEx (number))) << number;
        received.push_back (number);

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
    std::cout << "received " << received.size() << " of " << total << ", "
              << lost << " pushed into a full ring" << std::endl;
}
