#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

//==============================================================================
/**
    A fixed ring that hands complete MIDI messages from any number of producer
    threads to one consumer thread, in the order they were pushed.

    All 1024 slots are allocated up front; one always stays free, so at most
    1023 messages wait in the ring. A message that finds the ring full takes
    the one place beside it, the latest, where it replaces any message that
    found the ring full before it and was not yet taken. So what a full ring
    loses is never the newest message: the last one pushed always comes out,
    after every message that was pushed before it and is still waiting.

    Producers take turns through a lock held only for the copy into a slot,
    which never waits on the consumer; the consumer takes no lock at all.
*/
class MidiMessageQueue
{
public:
    static constexpr int queueCapacity = 1024;

    MidiMessageQueue();

    /** Any producer thread: queues a copy; when the ring is full, the copy
        replaces the latest message that found it full.
    */
    void push (const juce::MidiMessage& message);

    /** Consumer thread only: takes the oldest message. Call only while getNumReady() > 0. */
    juce::MidiMessage pop();

    /** Consumer thread only: the number of waiting messages, 0 to queueCapacity + 1. */
    int getNumReady() const noexcept;

private:
    struct Entry
    {
        juce::MidiMessage message;
        juce::uint32 number = 0;    // in the order of the pushes, round from the top to 0
    };

    static bool isEarlier (juce::uint32 number, juce::uint32 than) noexcept;

    juce::AbstractFifo fifo { queueCapacity };
    juce::Array<Entry> slots;
    juce::SpinLock producerLock;
    juce::uint32 numPushed = 0;                 // the producers', under their lock

    // The latest place is three entries that trade hands: the producers write
    // one, the consumer reads another, and the third holds the newest one
    // written, with a flag while the consumer has not taken it.
    static constexpr int latestFlag = 4, latestIndexMask = 3;
    Entry latest[3];
    int latestWriting = 0;                      // the producers', under their lock
    std::atomic<int> latestWaiting { 1 };
    int latestReading = 2;                      // the consumer's
    bool holdingLatest = false;                 // the consumer's: latest[latestReading] is still to come out

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMessageQueue)
};
