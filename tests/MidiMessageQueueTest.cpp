#include <gtest/gtest.h>

#include "tests/helpers/NumberedMessages.h"
#include "tests/helpers/ShowControlMessages.h"
#include "monitor/MidiMessageQueue.h"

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
    auto sysEx = makeShowControlMessage (1, 0x01, 0x01, { "1", "2", "34567890." }).withTimeStamp (12.25);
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
