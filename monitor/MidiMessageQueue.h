#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/**
    A fixed ring that hands complete MIDI messages from any number of producer
    threads to one consumer thread.

    All 1024 slots are allocated up front; one always stays free, so at most
    1023 messages wait. A push into a full ring drops the new message.

    Producers take turns through a lock held only for the copy into a slot,
    which never waits on the consumer; the consumer takes no lock at all.
*/
class MidiMessageQueue
{
public:
    static constexpr int queueCapacity = 1024;

    MidiMessageQueue();

    /** Any producer thread: queues a copy, or drops it when the ring is full. */
    void push (const juce::MidiMessage& message);

    /** Consumer thread only: takes the oldest message. Call only while getNumReady() > 0. */
    juce::MidiMessage pop();

    /** The number of waiting messages, 0 to queueCapacity - 1. */
    int getNumReady() const noexcept;

private:
    juce::AbstractFifo fifo { queueCapacity };
    juce::Array<juce::MidiMessage> slots;
    juce::SpinLock producerLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMessageQueue)
};
