#include "monitor/ShowControlMessage.h"

#include <cstdlib>

namespace
{
    // Whatever the bytes, a message is decoded the same way every time, and no
    // text is longer than the data area that it came from.
    void checkDecoding (const juce::MidiMessage& message)
    {
        ShowControlMessage first, second;
        first.parse (message);
        second.parse (message);

        const auto dataLength = juce::jmax (0, message.getRawDataSize() - 7);

        for (const auto& text : { first.getCueNumber(), first.getCueList(), first.getCuePath() })
            if (text.length() > dataLength)
                std::abort();

        if (first.getDeviceId() != second.getDeviceId() || first.getCommand() != second.getCommand()
             || first.getCommandFormat() != second.getCommandFormat()
             || first.getCueNumber() != second.getCueNumber() || first.getCueList() != second.getCueList()
             || first.getCuePath() != second.getCuePath())
            std::abort();

        // The names must come back for any value the record can hold.
        ShowControlMessage::getCommandFormatName (first.getCommandFormat());
        ShowControlMessage::getCommandName (first.getCommand());
    }
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    // The framework's own message can't be empty, nor a short message that
    // lacks a status byte or whose length contradicts it; the MIDI layer never makes those.
    if (size == 0)
        return 0;

    if (size <= 3 && data[0] < 0xf0
         && (data[0] < 0x80 || juce::MidiMessage::getMessageLengthFromFirstByte (data[0]) != (int) size))
        return 0;

    const juce::MidiMessage message (data, (int) size);

    if (ShowControlMessage::isShowControlMessage (message))
        checkDecoding (message);

    return 0;
}
