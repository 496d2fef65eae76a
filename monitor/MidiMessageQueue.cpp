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
    const auto number = ++numPushed;

    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 > 0)
        {
            auto& slot = slots.getReference (scope.startIndex1);
            slot.message = message;
            slot.number = number;
            return;
        }
    }

    auto& entry = latest[latestWriting];
    entry.message = message;
    entry.number = number;

    // Published with the entry's contents; the one it displaces, unread or
    // just read, is the producers' to write next.
    latestWriting = latestWaiting.exchange (latestWriting | latestFlag, std::memory_order_acq_rel) & latestIndexMask;
}

juce::MidiMessage MidiMessageQueue::pop()
{
    if (! holdingLatest && (latestWaiting.load (std::memory_order_acquire) & latestFlag) != 0)
    {
        latestReading = latestWaiting.exchange (latestReading, std::memory_order_acq_rel) & latestIndexMask;
        holdingLatest = true;
    }

    // Every message pushed into the ring before the latest was written is
    // visible here, since taking the latest synchronised with its push: the
    // older of the two heads comes out first, so the order holds.
    int start1, size1, start2, size2;
    fifo.prepareToRead (1, start1, size1, start2, size2);

    if (size1 > 0 && (! holdingLatest || isEarlier (slots.getReference (start1).number, latest[latestReading].number)))
    {
        // The message leaves with the slot's own bytes: that saves an
        // allocation and a copy per message. The slot is only reused once the
        // read index has moved on, and the push that reuses it copies a whole
        // message in.
        auto message = std::move (slots.getReference (start1).message);
        fifo.finishedRead (1);
        return message;
    }

    jassert (holdingLatest);
    holdingLatest = false;
    return std::move (latest[latestReading].message);
}

int MidiMessageQueue::getNumReady() const noexcept
{
    return fifo.getNumReady() + (holdingLatest ? 1 : 0)
         + ((latestWaiting.load (std::memory_order_acquire) & latestFlag) != 0 ? 1 : 0);
}

bool MidiMessageQueue::isEarlier (juce::uint32 number, juce::uint32 than) noexcept
{
    // Fewer than 2^31 pushes ever lie between two messages that wait together.
    return (juce::int32) (number - than) < 0;
}
