#include "ShowControlMessage.h"

namespace
{
    constexpr int minimumSize = 6;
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
    return data[0] == 0xf0 && data[1] == 0x7f && data[3] == 0x02;
}

void ShowControlMessage::parse (const juce::MidiMessage& message)
{
    auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    deviceId      = data[2];
    commandFormat = data[4];
    command       = data[5];

    cueNumber = {};
    cueList   = {};
    cuePath   = {};

    if (command != goCommand)
        return;

    // The data area runs from byte 6 up to the last byte, which is taken to be
    // the closing F7 whatever it holds, and so never becomes part of a text.
    auto* pos = data + 6;
    auto* end = data + juce::jmax (6, size - 1);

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
