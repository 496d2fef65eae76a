#include "SequencerEventConverter.h"

SequencerEventConverter::SequencerEventConverter (Deliver deliverToUse)
    : deliverMessage (std::move (deliverToUse))
{
    // Without running status every message carries its own status byte.
    if (snd_midi_event_new (16, &decoder) == 0)
        snd_midi_event_no_status (decoder, 1);
    else
        decoder = nullptr;
}

SequencerEventConverter::~SequencerEventConverter()
{
    if (decoder != nullptr)
        snd_midi_event_free (decoder);
}

void SequencerEventConverter::convert (const snd_seq_event_t& event, double time)
{
    const auto lengthType = event.flags & SND_SEQ_EVENT_LENGTH_MASK;

    if (event.type == SND_SEQ_EVENT_SYSEX)
    {
        // Only variable-length data travelled with the event; any other
        // length type leaves data.ext.ptr as whatever the sender put there.
        if (lengthType == SND_SEQ_EVENT_LENGTH_VARIABLE && event.data.ext.ptr != nullptr)
            sysexStream.push (static_cast<const juce::uint8*> (event.data.ext.ptr), event.data.ext.len,
                              [this, time] (const juce::uint8* data, int size) { deliver (data, size, time); });
        return;
    }

    // Other variable-length events carry no MIDI.
    if (lengthType != SND_SEQ_EVENT_LENGTH_FIXED || decoder == nullptr)
        return;

    juce::uint8 bytes[16];
    const auto size = snd_midi_event_decode (decoder, bytes, (long) sizeof (bytes), &event);

    if (size <= 0)
        return;

    // Any status but a real-time one ends a System Exclusive message
    // unfinished. The event's own message is whole: running status never
    // carries over from it into the data of a System Exclusive event.
    if (bytes[0] < 0xf8)
        sysexStream.reset();

    deliver (bytes, (int) size, time);
}

void SequencerEventConverter::reset() noexcept
{
    sysexStream.reset();
}

void SequencerEventConverter::deliver (const juce::uint8* data, int size, double time)
{
    deliverMessage (juce::MidiMessage (data, size, time));
}
