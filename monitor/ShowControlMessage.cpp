#include "ShowControlMessage.h"

namespace
{
    // F0 7F <device> 02 <command format> <command> [data...] F7
    constexpr juce::uint8 sysExStart          = 0xf0;
    constexpr juce::uint8 universalRealTimeId = 0x7f;
    constexpr juce::uint8 showControlSubId    = 0x02;

    constexpr int universalIdByte     = 1;
    constexpr int deviceIdByte        = 2;
    constexpr int subIdByte           = 3;
    constexpr int commandFormatByte   = 4;
    constexpr int commandByte         = 5;
    constexpr int dataStart           = 6;
    constexpr int minimumSize         = dataStart;

    constexpr int goCommand   = 0x01;

    /** Reads one zero-terminated text from [pos, end), leaving pos on the
        terminating zero, or on end when the text ran to the end. */
    juce::String readText (const juce::uint8*& pos, const juce::uint8* end)
    {
        auto* start = pos;

        while (pos < end && *pos != 0)
            ++pos;

        auto* text = reinterpret_cast<const char*> (start);
        const auto length = (int) (pos - start);

        if (juce::CharPointer_UTF8::isValidString (text, length))
            return juce::String::fromUTF8 (text, length);

        // Bytes from 0x80 up are never MIDI data bytes, so a sender that puts
        // them in gets a replacement character for each, never a broken string.
        juce::String result;

        for (auto* b = start; b < pos; ++b)
            result += (juce::juce_wchar) (*b < 0x80 ? *b : 0xfffd);

        return result;
    }
}

bool ShowControlMessage::isShowControlMessage (const juce::MidiMessage& message) noexcept
{
    if (message.getRawDataSize() < minimumSize)
        return false;

    auto* data = message.getRawData();
    return data[0] == sysExStart && data[universalIdByte] == universalRealTimeId && data[subIdByte] == showControlSubId;
}

void ShowControlMessage::parse (const juce::MidiMessage& message)
{
    auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    deviceId      = data[deviceIdByte];
    commandFormat = data[commandFormatByte];
    command       = data[commandByte];

    cueNumber = {};
    cueList   = {};
    cuePath   = {};

    if (command != goCommand)
        return;

    // The data area runs from dataStart up to the last byte, which is taken to
    // be the closing F7 whatever it holds, and so never becomes part of a text.
    auto* pos = data + dataStart;
    auto* end = data + juce::jmax (dataStart, size - 1);

    cueNumber = readText (pos, end);

    // Each further text starts right after the zero that ended the one before,
    // and only if at least one byte follows that zero.
    if (pos + 1 >= end)
        return;

    ++pos;
    cueList = readText (pos, end);

    if (pos + 1 >= end)
        return;

    ++pos;
    cuePath = readText (pos, end);
}

juce::String ShowControlMessage::getCommandFormatName (int commandFormat)
{
    switch (commandFormat)
    {
        case 0x00:  return "Reserved";
        case 0x01:  return "Lighting";
        case 0x10:  return "Sound";
        case 0x20:  return "Machinery";
        case 0x30:  return "Video";
        case 0x50:  return "Process Control";
        case 0x60:  return "Pyro";
        case 0x7f:  return "All Types";
        default:    return {};
    }
}

juce::String ShowControlMessage::getCommandName (int command)
{
    static const char* const names[] = { "Reserved", "Go", "Stop", "Resume", "Timed Go", "Load",
                                         "Set", "Fire", "All Off", "Restore", "Reset", "Go Off" };

    if (juce::isPositiveAndBelow (command, juce::numElementsInArray (names)))
        return names[command];

    return {};
}
