// Any event another client can send the monitor: its fixed part taken from
// the input as it stands, type, flags and all. Where it says that data travels
// with it (variable length), the data is the rest of the input, as alsa-lib
// points such an event into its own buffer; otherwise the pointer is left as
// the input has it, as a foreign client may set it, and must never be read.

#include "monitor/midi/SequencerEventConverter.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // A System Exclusive message is whole and no larger than allowed;
    // anything else is a short message of its own.
    void check (const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();

        if (size <= 0 || data[0] < 0x80
             || (data[0] == 0xf0 && (data[size - 1] != 0xf7 || size > SequencerEventConverter::maxSysexBytes)))
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SequencerEventConverter converter (check);

    // Several events in one input, so that messages in pieces are assembled.
    while (size >= sizeof (snd_seq_event_t))
    {
        snd_seq_event_t event;
        std::memcpy (&event, data, sizeof (event));
        data += sizeof (event);
        size -= sizeof (event);

        if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE)
        {
            const auto length = juce::jmin ((size_t) event.data.ext.len, size);
            event.data.ext.len = (unsigned int) length;
            event.data.ext.ptr = const_cast<uint8_t*> (data);
            data += length;
            size -= length;
        }

        if (event.type == SND_SEQ_EVENT_NONE)
            converter.reset();

        converter.convert (event, 0.0);
    }

    return 0;
}
