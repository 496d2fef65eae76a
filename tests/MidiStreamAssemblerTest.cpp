/*
 * Checks how a stream of MIDI bytes is cut into complete messages. Most tests push chunks through
 * the assemble helpers and compare what the assembler hands to its callback with the expected
 * messages. The helper that takes a stream keeps the assembler's state from call to call, which
 * shows what carries over, while the other starts with a new one. The segment test calls the
 * System Exclusive steps and takeStatus itself, as a carrier that marks its own segments would.
 */
#include <gtest/gtest.h>

#include "monitor/midi/MidiStreamAssembler.h"

namespace
{
    using Bytes = std::vector<juce::uint8>;

    // Each chunk pushed on its own, as the pieces of a stream arrive.
    std::vector<Bytes> assemble (MidiStreamAssembler& stream, const std::vector<Bytes>& chunks)
    {
        std::vector<Bytes> messages;

        // The callback copies the bytes into a vector at once, so the result doesn't depend on how
        // long the pointer stays valid.
        for (const auto& chunk : chunks)
            stream.push (chunk.data(), chunk.size(),
                         [&messages] (const juce::uint8* data, int size) { messages.emplace_back (data, data + size); });

        return messages;
    }

    std::vector<Bytes> assemble (const std::vector<Bytes>& chunks)
    {
        MidiStreamAssembler stream;
        return assemble (stream, chunks);
    }

    // The length counts the F0 and the F7, so 5 gives F0 11 11 11 F7. It must be at least 2: with
    // 1, the F7 would overwrite the F0, and an empty vector has no front.
    Bytes sysexOfLength (size_t length)
    {
        Bytes sysex (length, 0x11);
        sysex.front() = 0xf0;
        sysex.back() = 0xf7;
        return sysex;
    }

    // The character '1' is 0x31, below 0x80 and so a data byte like the others between F0 and F7.
    const Bytes go { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, '1', 0xf7 };
}

TEST (MidiStreamAssembler, ReadsAStreamIntoCompleteMessages)
{
    struct Case
    {
        const char* what;
        std::vector<Bytes> chunks;
        // In order of delivery, so a real-time byte comes before the message it interrupts: 90 3C
        // F8 40 gives F8 first, then 90 3C 40.
        std::vector<Bytes> expected;
    };

    // In the row where a note cuts a Go short, F0 7F 01 is dropped at the 90, 90 3C 40 comes out,
    // 01 and '1' make a second note under running status 90, and the stray F7 gives nothing. In
    // the row of undefined statuses, 01, 02 and 03 vanish too, because no running status is in
    // force to claim them.
    const Case cases[] =
    {
        { "a note on",                           { { 0x90, 0x3c, 0x40 } },                   { { 0x90, 0x3c, 0x40 } } },
        { "a program change and channel pressure", { { 0xc3, 0x05, 0xd1, 0x22 } },           { { 0xc3, 0x05 }, { 0xd1, 0x22 } } },
        { "running status",                      { { 0x90, 0x3c, 0x40, 0x3e, 0x41, 0x40 } }, { { 0x90, 0x3c, 0x40 }, { 0x90, 0x3e, 0x41 } } },
        { "running status across chunks",        { { 0x94, 0x3c }, { 0x40, 0x3e }, { 0x41 } }, { { 0x94, 0x3c, 0x40 }, { 0x94, 0x3e, 0x41 } } },
        { "a real-time byte inside a message",   { { 0x90, 0x3c, 0xf8, 0x40 } },             { { 0xf8 }, { 0x90, 0x3c, 0x40 } } },
        { "real time keeps running status",      { { 0xb0, 0x07, 0x10, 0xfe, 0x07, 0x11 } }, { { 0xb0, 0x07, 0x10 }, { 0xfe }, { 0xb0, 0x07, 0x11 } } },
        { "System Common with and without data", { { 0xf2, 0x10, 0x20, 0xf1, 0x31, 0xf3, 0x02, 0xf6 } },
                                                 { { 0xf2, 0x10, 0x20 }, { 0xf1, 0x31 }, { 0xf3, 0x02 }, { 0xf6 } } },
        { "System Common ends running status",   { { 0x90, 0x3c, 0x40, 0xf6, 0x3e, 0x40 } }, { { 0x90, 0x3c, 0x40 }, { 0xf6 } } },
        { "data with no status before it",       { { 0x3c, 0x40, 0x90, 0x3c, 0x40 } },       { { 0x90, 0x3c, 0x40 } } },
        { "a status cuts a message short",       { { 0x90, 0x3c, 0xc0, 0x05 } },             { { 0xc0, 0x05 } } },
        { "undefined statuses are passed over",  { { 0xf4, 0x01, 0xf5, 0x02, 0xf7, 0x03, 0xf8 } }, { { 0xf8 } } },
        { "a Go",                                { go },                                     { go } },
        { "a Go in pieces",                      { { 0xf0, 0x7f }, { 0x01, 0x02, 0x01 }, { 0x01, '1' }, { 0xf7 } }, { go } },
        { "a clock inside a Go",                 { { 0xf0, 0x7f, 0x01, 0xf8, 0x02, 0x01, 0x01, '1', 0xf7 } }, { { 0xf8 }, go } },
        { "a Go behind other messages",          { { 0x90, 0x3c, 0x40, 0xb0, 0x07, 0x64 }, go }, { { 0x90, 0x3c, 0x40 }, { 0xb0, 0x07, 0x64 }, go } },
        { "a note cuts a Go short, its rest read with running status",
                                                 { { 0xf0, 0x7f, 0x01, 0x90, 0x3c, 0x40, 0x01, '1', 0xf7 } },
                                                 { { 0x90, 0x3c, 0x40 }, { 0x90, 0x01, '1' } } },
        { "a new F0 drops the unfinished",       { { 0xf0, 0x01, 0x02 }, go },                { go } },
        { "a Go's end with no start",            { { 0x01, 0x01, '1', 0xf7 } },               {} },
        { "running status ends at F0",           { { 0x90, 0x3c, 0x40, 0xf0, 0xf7, 0x3e, 0x40 } }, { { 0x90, 0x3c, 0x40 }, { 0xf0, 0xf7 } } },
        { "an empty System Exclusive message",   { { 0xf0, 0xf7 } },                          { { 0xf0, 0xf7 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (assemble (c.chunks), c.expected) << c.what;
}

TEST (MidiStreamAssembler, KeepsASystemExclusiveMessageUpToTheCapAndSkipsTheRestOfOneBeyond)
{
    const auto longest = (size_t) MidiStreamAssembler::maxSysexBytes;

    // The cap includes the F0 and the F7: a message of exactly that many bytes still comes out
    // whole.
    EXPECT_EQ (assemble ({ sysexOfLength (longest) }), std::vector<Bytes> { sysexOfLength (longest) });

    // The data after the cap is skipped to its F7, never read as running status.
    MidiStreamAssembler stream;
    // Puts running status 90 in force first, so that a pair of the long message's 11 bytes wrongly
    // read as channel data would show up as a note.
    EXPECT_TRUE (assemble (stream, { { 0x90, 0x3c, 0x40 } }).size() == 1);
    // One byte over the cap loses the whole message; no shortened one is delivered.
    EXPECT_TRUE (assemble (stream, { sysexOfLength (longest + 1) }).empty());
    // The F7 has ended the skipping, so the Go that follows is read from its first byte.
    EXPECT_FALSE (stream.isAssemblingSysex());
    EXPECT_EQ (assemble (stream, { go }), std::vector<Bytes> { go });
}

TEST (MidiStreamAssembler, ResetForgetsEverythingUnderWay)
{
    struct Case
    {
        const char* what;
        // The second part would complete a message if anything of the first outlived the reset:
        // after 90 3C 40, the bytes 3E 40 would make another note.
        Bytes before, after;
    };

    const Case cases[] =
    {
        { "a System Exclusive message", { 0xf0, 0x7f, 0x01 },  { 0x02, 0xf7 } },
        { "a note partly read",         { 0x90, 0x3c },        { 0x40 } },
        { "running status",             { 0x90, 0x3c, 0x40 },  { 0x3e, 0x40 } },
    };

    for (const auto& c : cases)
    {
        MidiStreamAssembler stream;
        // What comes out here is ignored, since the running status row rightly delivers its first
        // note before the reset.
        assemble (stream, { c.before });
        stream.reset();
        EXPECT_FALSE (stream.isAssemblingSysex()) << c.what;
        EXPECT_TRUE (assemble (stream, { c.after }).empty()) << c.what;
    }
}

TEST (MidiStreamAssembler, FramesSegmentsForCarriersThatMarkThemThemselves)
{
    std::vector<Bytes> messages;
    const MidiStreamAssembler::Deliver deliver = [&messages] (const juce::uint8* data, int size)
    {
        messages.emplace_back (data, data + size);
    };

    MidiStreamAssembler stream;
    // A status byte comes back as itself, and a data byte gives the running status, so 3C after 92
    // gives 92. Zero means that there is none.
    EXPECT_EQ (stream.takeStatus (0x92), 0x92);
    EXPECT_EQ (stream.takeStatus (0x3c), 0x92);
    EXPECT_EQ (stream.takeStatus (0xf8), 0xf8);
    EXPECT_EQ (stream.takeStatus (0x3c), 0x92) << "real time keeps running status";

    // A message whose first piece was lost is skipped to its end.
    stream.continueSysex();
    EXPECT_EQ (stream.takeStatus (0x3c), 0) << "a segment ends running status";
    stream.addSysexByte (0x01);
    stream.endSysex (deliver);
    EXPECT_TRUE (messages.empty());

    // Beginning and ending supply the F0 and the F7: only 7F and 01 are added, yet F0 7F 01 F7
    // comes out. Continuing keeps the 7F, because this time the start was seen.
    stream.beginSysex();
    stream.addSysexByte (0x7f);
    stream.continueSysex();
    stream.addSysexByte (0x01);
    EXPECT_TRUE (stream.isAssemblingSysex());
    stream.endSysex (deliver);
    EXPECT_EQ (messages, (std::vector<Bytes> { { 0xf0, 0x7f, 0x01, 0xf7 } }));

    stream.beginSysex();
    stream.addSysexByte (0x7f);
    stream.cancelSysex();
    stream.endSysex (deliver);
    // Still the one message from before: ending after a cancel delivers nothing.
    EXPECT_EQ (messages.size(), 1u);
}

TEST (MidiStreamAssembler, CountsTheDataBytesOfEachStatus)
{
    // 9F and DF show that the channel in the low four bits makes no difference. Undefined F4
    // counts as 0, like F6 and F8, which have no data.
    const std::pair<juce::uint8, int> cases[] = { { 0x80, 2 }, { 0x9f, 2 }, { 0xa0, 2 }, { 0xb5, 2 }, { 0xc0, 1 },
                                                  { 0xdf, 1 }, { 0xe0, 2 }, { 0xf1, 1 }, { 0xf2, 2 }, { 0xf3, 1 },
                                                  { 0xf6, 0 }, { 0xf4, 0 }, { 0xf8, 0 } };

    // The cast prints the status as a number; a juce::uint8 would be written as a character.
    for (const auto& [status, expected] : cases)
        EXPECT_EQ (MidiStreamAssembler::getNumDataBytes (status), expected) << (int) status;
}
