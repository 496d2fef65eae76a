#include "SequencerEventConverter.h"

SequencerEventConverter::SequencerEventConverter (Deliver deliverToUse)
    : deliverMessage (std::move (deliverToUse))
{
    // Without running status every message carries its own status byte.
    if (snd_midi_event_new (16, &decoder) == 0)
        snd_midi_event_no_status (decoder, 1);
    else
        decoder = nullptr;

    sysex.ensureStorageAllocated (256);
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
            convertSysex (static_cast<const juce::uint8*> (event.data.ext.ptr),
                          (int) juce::jmin (event.data.ext.len, (unsigned int) std::numeric_limits<int>::max()),
                          time);
        return;
    }

    // Other variable-length events carry no MIDI.
    if (lengthType != SND_SEQ_EVENT_LENGTH_FIXED || decoder == nullptr)
        return;

    juce::uint8 bytes[16];
    const auto size = snd_midi_event_decode (decoder, bytes, (long) sizeof (bytes), &event);

    if (size <= 0)
        return;

    // Any status but a real-time one ends a System Exclusive message unfinished.
    if (bytes[0] < 0xf8)
        sysex.clearQuick();

    deliver (bytes, (int) size, time);
}

void SequencerEventConverter::reset() noexcept
{
    sysex.clearQuick();
}

void SequencerEventConverter::convertSysex (const juce::uint8* data, int size, double time)
{
    for (int i = 0; i < size; ++i)
    {
        const auto byte = data[i];

        if (byte >= 0xf8)
        {
            deliver (&byte, 1, time);
            continue;
        }

        if (byte == 0xf0)
            sysex.clearQuick();
        else if (sysex.isEmpty())
            continue;
        else if (byte >= 0x80 && byte != 0xf7)
        {
            sysex.clearQuick();
            continue;
        }

        if (sysex.size() == maxSysexBytes)
        {
            sysex.clearQuick();
            continue;
        }

        sysex.add (byte);

        if (byte == 0xf7)
        {
            deliver (sysex.getRawDataPointer(), sysex.size(), time);
            sysex.clearQuick();
        }
    }
}

void SequencerEventConverter::deliver (const juce::uint8* data, int size, double time)
{
    deliverMessage (juce::MidiMessage (data, size, time));
}
