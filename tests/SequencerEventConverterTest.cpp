#include <gtest/gtest.h>

#include "monitor/midi/SequencerEventConverter.h"

namespace
{
    struct Collector
    {
        void operator() (const juce::MidiMessage& message)
        {
            juce::StringArray bytes;

            for (int i = 0; i < message.getRawDataSize(); ++i)
                bytes.add (juce::String::toHexString (message.getRawData()[i]).paddedLeft ('0', 2).toUpperCase());

            messages.add (bytes.joinIntoString (" "));
        }

        juce::StringArray messages;
    };

    snd_seq_event_t fixed (snd_seq_event_type_t type)
    {
        snd_seq_event_t event {};
        event.type = type;
        event.flags = SND_SEQ_EVENT_LENGTH_FIXED;
        return event;
    }

    snd_seq_event_t noteOn (int channel, int note, int velocity)
    {
        auto event = fixed (SND_SEQ_EVENT_NOTEON);
        event.data.note = { (unsigned char) channel, (unsigned char) note, (unsigned char) velocity, 0, 0 };
        return event;
    }

    // The bytes live in the test, as alsa-lib's input buffer holds those of
    // an event that it has read: data must outlive the event.
    snd_seq_event_t sysex (const std::vector<juce::uint8>& data, unsigned int lengthType = SND_SEQ_EVENT_LENGTH_VARIABLE)
    {
        snd_seq_event_t event {};
        event.type = SND_SEQ_EVENT_SYSEX;
        event.flags = (unsigned char) lengthType;
        event.data.ext.len = (unsigned int) data.size();
        event.data.ext.ptr = const_cast<juce::uint8*> (data.data());
        return event;
    }

    const std::vector<juce::uint8> go     { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, 0x31, 0xf7 };
    const std::vector<juce::uint8> goHead { 0xf0, 0x7f, 0x01, 0x02 };
    const std::vector<juce::uint8> goTail { 0x01, 0x01, 0x31, 0xf7 };
    const std::vector<juce::uint8> clockInside { 0xf0, 0x7f, 0xf8, 0x01, 0x02, 0x01, 0x01, 0x31, 0xf7 };
    const std::vector<juce::uint8> noteInside  { 0xf0, 0x7f, 0x90, 0x01, 0xf7 };
    const char* const goBytes = "F0 7F 01 02 01 01 31 F7";
}

TEST (SequencerEventConverter, TurnsEventsIntoCompleteMessagesAndDropsWhatItCanNotTrust)
{
    // Another process's address, which must never be read.
    auto* const foreign = reinterpret_cast<void*> (std::uintptr_t { 0x10 });

    auto userPointer = sysex (go, SND_SEQ_EVENT_LENGTH_VARUSR);
    userPointer.data.ext.ptr = foreign;
    auto fixedSysex = sysex (go, SND_SEQ_EVENT_LENGTH_FIXED);
    fixedSysex.data.ext.ptr = foreign;
    auto noData = sysex (go);
    noData.data.ext.ptr = nullptr;
    auto variableNote = noteOn (0, 60, 100);
    variableNote.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;

    struct Case { const char* what; std::vector<snd_seq_event_t> events; const char* delivered; };
    const Case cases[] = {
        { "a note",                         { noteOn (2, 60, 100) },                  "92 3C 64" },
        { "a clock",                        { fixed (SND_SEQ_EVENT_CLOCK) },          "F8" },
        { "a Go in one event",              { sysex (go) },                           goBytes },
        { "a Go in two events",             { sysex (goHead), sysex (goTail) },       goBytes },
        { "a clock inside a Go",            { sysex (clockInside) },                  "F8 | F0 7F 01 02 01 01 31 F7" },
        { "a note cuts a Go short",         { sysex (goHead), noteOn (0, 1, 1), sysex (goTail) }, "90 01 01" },
        { "a clock does not",               { sysex (goHead), fixed (SND_SEQ_EVENT_CLOCK), sysex (goTail) }, "F8 | " "F0 7F 01 02 01 01 31 F7" },
        { "a Go's end with no start",       { sysex (goTail) },                       "" },
        { "a new start drops the first",    { sysex (goHead), sysex (go) },           goBytes },
        { "another status byte inside",     { sysex (noteInside) }, "" },
        { "data in another process",        { userPointer, sysex (go) },              goBytes },
        { "data of a fixed length",         { fixedSysex },                           "" },
        { "no data at all",                 { noData },                               "" },
        { "a variable-length note",         { variableNote },                         "" },
        { "no event",                       { fixed (SND_SEQ_EVENT_NONE) },           "" },
        { "an announcement",                { fixed (SND_SEQ_EVENT_PORT_START) },     "" },
    };

    for (const auto& c : cases)
    {
        Collector collector;
        SequencerEventConverter converter ([&collector] (const juce::MidiMessage& m) { collector (m); });

        for (const auto& event : c.events)
            converter.convert (event, 0.0);

        EXPECT_EQ (collector.messages.joinIntoString (" | "), c.delivered) << c.what;
    }
}

TEST (SequencerEventConverter, DropsAMessageUnderAssemblyOnResetAndOneBeyondTheLimit)
{
    Collector collector;
    SequencerEventConverter converter ([&collector] (const juce::MidiMessage& m) { collector (m); });

    converter.convert (sysex (goHead), 0.0);
    converter.reset();
    converter.convert (sysex (goTail), 0.0);
    EXPECT_TRUE (collector.messages.isEmpty());

    std::vector<juce::uint8> longest (SequencerEventConverter::maxSysexBytes, 0x20);
    longest.front() = 0xf0;
    longest.back() = 0xf7;
    auto tooLong = longest;
    tooLong.insert (tooLong.begin() + 1, 0x20);

    converter.convert (sysex (tooLong), 0.0);
    EXPECT_TRUE (collector.messages.isEmpty());
    converter.convert (sysex (longest), 0.0);
    ASSERT_EQ (collector.messages.size(), 1);
    converter.convert (sysex (go), 0.0);
    EXPECT_EQ (collector.messages[1], goBytes);
}
