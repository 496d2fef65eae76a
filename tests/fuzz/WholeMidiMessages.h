#pragma once

#include "monitor/midi/MidiStreamAssembler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdlib>

namespace WholeMidiMessages
{
    inline void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    /** Only whole messages come out of a carrier: a System Exclusive message
        from F0 to F7 with nothing but data bytes between, within the cap; any
        other message as long as its status byte says.
    */
    inline void checkMessage (const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();
        check (size > 0);

        if (data[0] == 0xf0)
        {
            check (size >= 2 && size <= MidiStreamAssembler::maxSysexBytes && data[size - 1] == 0xf7);

            for (int i = 1; i < size - 1; ++i)
                check (data[i] < 0x80);
        }
        else
        {
            check (data[0] >= 0x80 && data[0] != 0xf7 && data[0] != 0xf4 && data[0] != 0xf5);
            check (size == juce::MidiMessage::getMessageLengthFromFirstByte (data[0]));

            for (int i = 1; i < size; ++i)
                check (data[i] < 0x80);
        }
    }
}
