#include "MidiMessageQueue.h"

MidiMessageQueue::MidiMessageQueue()
{
    slots.resize (queueCapacity);
}

void MidiMessageQueue::push (const juce::MidiMessage& message)
{
    // The ring itself has one writer: two pushes at once would be granted
    // the same slot.
    const juce::SpinLock::ScopedLockType lock (producerLock);
    const auto scope = fifo.write (1);

    if (scope.blockSize1 > 0)
        slots.getReference (scope.startIndex1) = message;
}

juce::MidiMessage MidiMessageQueue::pop()
{
    const auto scope = fifo.read (1);

    // The message leaves with the slot's own bytes: that saves an allocation
    // and a copy per message. The slot is only reused once the read index has
    // moved on, and the push that reuses it copies a whole message in.
    return std::move (slots.getReference (scope.startIndex1));
}

int MidiMessageQueue::getNumReady() const noexcept
{
    return fifo.getNumReady();
}
