/*
 * Pins down how a bounds-checked reader walks a block of bytes: big-endian fields in turn, limits
 * set by sections and dropped padding, and a failure that sticks. Callers can thus read several
 * fields first and ask once at the end whether any read overran.
 */
#include <gtest/gtest.h>

#include "monitor/network/ByteReader.h"

#include <functional>

namespace
{
    // Each byte is its index plus one, so a value read tells where it came from, and a zero can
    // only mean a failed read.
    const juce::uint8 bytes[] = { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a };
}

TEST (ByteReader, ReadsBigEndianFieldsInTurn)
{
    ByteReader reader (bytes, sizeof (bytes));

    EXPECT_EQ (reader.peekByte(), 0x01);
    EXPECT_EQ (reader.readByte(), 0x01);
    EXPECT_EQ (reader.readBigEndian16(), 0x0203);
    EXPECT_EQ (reader.readBigEndian32(), 0x04050607u);
    EXPECT_EQ (reader.getPosition(), 7u);
    EXPECT_EQ (reader.getNumBytesLeft(), 3u);
    EXPECT_EQ (reader.peekLastByte(), 0x0a);
    EXPECT_FALSE (reader.hasFailed());

    ByteReader whole (bytes + 2, 8);
    EXPECT_EQ (whole.readBigEndian64(), 0x030405060708090aull);
    EXPECT_TRUE (whole.isExhausted());
    EXPECT_FALSE (whole.hasFailed());
}

TEST (ByteReader, AReadPastTheEndGivesZeroAndFailsEveryReadAfterIt)
{
    struct OverrunCase
    {
        const char* what;
        size_t size;
        std::function<juce::uint64 (ByteReader&)> read;
    };

    // Each read asks for more than its size holds. The skip, padding and section cases then read a
    // byte, which must be zero although four bytes were there.
    const OverrunCase cases[] =
    {
        { "a byte of none",        0, [] (ByteReader& r) { return r.readByte(); } },
        { "16 bits of one byte",   1, [] (ByteReader& r) { return r.readBigEndian16(); } },
        { "32 bits of three",      3, [] (ByteReader& r) { return r.readBigEndian32(); } },
        { "64 bits of seven",      7, [] (ByteReader& r) { return r.readBigEndian64(); } },
        { "a skip past the end",   4, [] (ByteReader& r) { r.skip (5); return r.readByte(); } },
        { "padding past the end",  4, [] (ByteReader& r) { r.dropLast (5); return r.readByte(); } },
        { "a section past the end", 4, [] (ByteReader& r) { return r.readSection (5).readByte(); } },
    };

    for (const auto& c : cases)
    {
        ByteReader reader (bytes, c.size);
        EXPECT_EQ (c.read (reader), 0u) << c.what;
        EXPECT_TRUE (reader.hasFailed()) << c.what;

        // Nothing is left to a failed reader, not even what was there.
        EXPECT_EQ (reader.getNumBytesLeft(), 0u) << c.what;
        EXPECT_EQ (reader.peekByte(), 0) << c.what;
        EXPECT_EQ (reader.readByte(), 0) << c.what;
    }

    // A null pointer counts as no data, whatever size comes with it.
    ByteReader none (nullptr, 5);
    EXPECT_TRUE (none.isExhausted());
}

TEST (ByteReader, ASectionAndDroppedPaddingBoundWhatIsRead)
{
    ByteReader reader (bytes, sizeof (bytes));
    // Leaves 8 of the 10 bytes; the section takes 01 to 03 and the reader goes on at 04.
    reader.dropLast (2);
    auto section = reader.readSection (3);

    EXPECT_EQ (section.getNumBytesLeft(), 3u);
    EXPECT_EQ (section.readBigEndian16(), 0x0102);
    EXPECT_EQ (section.readByte(), 0x03);
    EXPECT_EQ (section.readByte(), 0);
    EXPECT_TRUE (section.hasFailed());

    // The section's failure is its own; the rest of the reader goes on,
    // up to the padding.
    EXPECT_FALSE (reader.hasFailed());
    EXPECT_EQ (reader.readBigEndian32(), 0x04050607u);
    EXPECT_EQ (reader.readByte(), 0x08);
    EXPECT_TRUE (reader.isExhausted());
    EXPECT_FALSE (reader.hasFailed());
}
