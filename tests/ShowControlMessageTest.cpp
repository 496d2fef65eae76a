#include <gtest/gtest.h>

#include <algorithm>

#include "monitor/ShowControlMessage.h"

namespace
{
    juce::MidiMessage makeMessage (std::initializer_list<int> bytes)
    {
        std::vector<juce::uint8> data;

        for (auto b : bytes)
            data.push_back ((juce::uint8) b);

        return juce::MidiMessage (data.data(), (int) data.size());
    }

    struct DecodeCase
    {
        const char* what;
        std::initializer_list<int> bytes;
        int deviceId, commandFormat, command;
        const char* cueNumber;
        const char* cueList;
        const char* cuePath;
    };

    const DecodeCase decodeCases[] =
    {
        { "go with number, list and path",  { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, 0x31, 0x2e, 0x35, 0x00, 0x32, 0x00, 0x33, 0xf7 }, 1, 1, 1, "1.5", "2", "3" },
        { "go without data",                { 0xf0, 0x7f, 0x00, 0x02, 0x10, 0x01, 0xf7 },                   0, 0x10, 1, "", "", "" },
        { "go with number only",            { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0x31, 0x32, 0xf7 },       0, 1, 1, "12", "", "" },
        { "zero as last data byte",         { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0x31, 0x00, 0xf7 },       0, 1, 1, "1", "", "" },
        { "empty cue number",               { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0x00, 0x35, 0xf7 },       0, 1, 1, "", "5", "" },
        { "empty cue list",                 { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0x31, 0x00, 0x00, 0x33, 0xf7 }, 0, 1, 1, "1", "", "3" },
        { "bytes after the path ignored",   { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0x31, 0x00, 0x32, 0x00, 0x33, 0x00, 0x34, 0xf7 }, 0, 1, 1, "1", "2", "3" },
        { "no closing byte loses the last", { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0x31, 0x32 },             0, 1, 1, "1", "", "" },
        { "six bytes: command is the F7",   { 0xf0, 0x7f, 0x05, 0x02, 0x01, 0xf7 },                         5, 1, 0xf7, "", "", "" },
        { "six bytes, go, no closing byte", { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01 },                         0, 1, 1, "", "", "" },
        { "all-call device, stop",          { 0xf0, 0x7f, 0x7f, 0x02, 0x7f, 0x02, 0xf7 },                   0x7f, 0x7f, 2, "", "", "" },
        { "timed go keeps texts empty",     { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x31, 0x00, 0x32, 0xf7 }, 1, 1, 4, "", "", "" },
        { "stop with a cue number",         { 0xf0, 0x7f, 0x02, 0x02, 0x10, 0x02, 0x35, 0x00, 0x36, 0xf7 }, 2, 0x10, 2, "", "", "" },
        { "header bytes above 0x7f",        { 0xf0, 0x7f, 0xff, 0x02, 0x80, 0x01, 0x39, 0xf7 },             0xff, 0x80, 1, "9", "", "" },
        { "texts run to the end of data",   { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0x31, 0x00, 0x32, 0x00, 0x33, 0x34, 0xf7 }, 0, 1, 1, "1", "2", "34" },
        { "valid UTF-8 kept as characters", { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0xc3, 0xa9, 0xf7 },       0, 1, 1, "\xc3\xa9", "", "" },
        { "invalid UTF-8 replaced",         { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0x31, 0xc3, 0x00, 0xff, 0x32, 0xf7 }, 0, 1, 1, "1\xef\xbf\xbd", "\xef\xbf\xbd" "2", "" },
        { "lead byte cut by the end",       { 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0xf0, 0x9f, 0xf7 },       0, 1, 1, "\xef\xbf\xbd\xef\xbf\xbd", "", "" },
    };
}

TEST (ShowControlMessage, DecodesEachCase)
{
    for (const auto& c : decodeCases)
    {
        SCOPED_TRACE (c.what);
        const auto message = makeMessage (c.bytes);
        ASSERT_TRUE (ShowControlMessage::isShowControlMessage (message));

        ShowControlMessage record;
        record.parse (message);

        EXPECT_EQ (record.getDeviceId(), c.deviceId);
        EXPECT_EQ (record.getCommandFormat(), c.commandFormat);
        EXPECT_EQ (record.getCommand(), c.command);
        EXPECT_EQ (record.getCueNumber(), juce::String::fromUTF8 (c.cueNumber));
        EXPECT_EQ (record.getCueList(),   juce::String::fromUTF8 (c.cueList));
        EXPECT_EQ (record.getCuePath(),   juce::String::fromUTF8 (c.cuePath));
    }
}

TEST (ShowControlMessage, RefusesAllButShowControl)
{
    const std::initializer_list<int> refused[] =
    {
        { 0xf0, 0x7f, 0x00, 0x02, 0xf7 },                   // five bytes
        { 0xf0, 0x7e, 0x00, 0x02, 0x01, 0x01, 0xf7 },       // non-real-time universal
        { 0xf0, 0x7f, 0x00, 0x01, 0x01, 0x01, 0xf7 },       // another sub-id
        { 0xf0, 0x43, 0x10, 0x02, 0x01, 0x01, 0xf7 },       // manufacturer SysEx
        { 0x90, 0x3c, 0x64 },                               // note on
        { 0xf8 },                                           // clock
        { 0xb0, 0x7f, 0x00, 0x02, 0x01, 0x01 },             // right bytes behind the wrong status
    };

    for (const auto& bytes : refused)
        EXPECT_FALSE (ShowControlMessage::isShowControlMessage (makeMessage (bytes)));

    EXPECT_FALSE (ShowControlMessage::isShowControlMessage (juce::MidiMessage()));
}

TEST (ShowControlMessage, EachParseReplacesTheWholeRecord)
{
    ShowControlMessage record;
    EXPECT_EQ (record.getDeviceId(), 0);
    EXPECT_EQ (record.getCommand(), 0);
    EXPECT_EQ (record.getCommandFormat(), 0);
    EXPECT_TRUE (record.getCueNumber().isEmpty());

    record.parse (makeMessage ({ 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, 0x31, 0x00, 0x32, 0x00, 0x33, 0xf7 }));
    EXPECT_EQ (record.getCuePath(), "3");

    record.parse (makeMessage ({ 0xf0, 0x7f, 0x00, 0x02, 0x7f, 0x02, 0xf7 }));
    EXPECT_EQ (record.getCommandFormat(), 0x7f);
    EXPECT_EQ (record.getCommand(), 2);
    EXPECT_TRUE (record.getCueNumber().isEmpty());
    EXPECT_TRUE (record.getCueList().isEmpty());
    EXPECT_TRUE (record.getCuePath().isEmpty());

    record.parse (makeMessage ({ 0xf0, 0x7f, 0x00, 0x02, 0x01, 0x01, 0x37, 0xf7 }));
    EXPECT_EQ (record.getCueNumber(), "7");
    EXPECT_TRUE (record.getCueList().isEmpty());
}

namespace
{
    // The names as MIDI Show Control numbers them. Of the formats only the
    // general categories are named: 0x40 and the sub-types (0x02, 0x31, ...) are not.
    const std::pair<int, const char*> formatNames[] =
    {
        { 0x00, "Reserved" },   { 0x01, "Lighting" },           { 0x10, "Sound" }, { 0x20, "Machinery" },
        { 0x30, "Video" },      { 0x50, "Process Control" },    { 0x60, "Pyro" },  { 0x7f, "All Types" },
    };

    const std::pair<int, const char*> commandNames[] =
    {
        { 0x00, "Reserved" },   { 0x01, "Go" },         { 0x02, "Stop" },       { 0x03, "Resume" },
        { 0x04, "Timed Go" },   { 0x05, "Load" },       { 0x06, "Set" },        { 0x07, "Fire" },
        { 0x08, "All Off" },    { 0x09, "Restore" },    { 0x0a, "Reset" },      { 0x0b, "Go Off" },
    };
}

TEST (ShowControlMessage, NamesEachTabledValue)
{
    for (auto [value, name] : formatNames)
        EXPECT_EQ (ShowControlMessage::getCommandFormatName (value), juce::String (name)) << "format " << value;

    for (auto [value, name] : commandNames)
        EXPECT_EQ (ShowControlMessage::getCommandName (value), juce::String (name)) << "command " << value;
}

TEST (ShowControlMessage, LeavesEveryOtherValueUnnamed)
{
    auto isTabled = [] (const auto& names, int value)
    {
        return std::any_of (std::begin (names), std::end (names), [value] (const auto& entry) { return entry.first == value; });
    };

    // Beyond both ends of a byte, too, and the F7 that a six-byte message leaves as its command.
    for (int value = -2; value <= 0x101; ++value)
    {
        EXPECT_TRUE (isTabled (formatNames, value) || ShowControlMessage::getCommandFormatName (value).isEmpty()) << "format " << value;
        EXPECT_TRUE (isTabled (commandNames, value) || ShowControlMessage::getCommandName (value).isEmpty()) << "command " << value;
    }
}
