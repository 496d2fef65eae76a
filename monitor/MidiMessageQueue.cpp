#include "MidiMessageQueue.h"

MidiMessageQueue::MidiMessageQueue()
{
    slots.resize (queueCapacity);
}

void MidiMessageQueue::push (const juce::MidiMessage& message)
{
    const auto scope = fifo.write (1);

    if (scope.blockSize1 > 0)
        slots.getReference (scope.startIndex1) = message;
}

juce::MidiMessage MidiMessageQueue::pop()
{
    const auto scope = fifo.read (1);
    return slots.getReference (scope.startIndex1);
}

int MidiMessageQueue::getNumReady() const noexcept
{
    return fifo.getNumReady();
}
