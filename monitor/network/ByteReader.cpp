/*
 * Walks a position through a range of bytes that it doesn't copy, so they must outlive the reader
 * and its sections. The sized reads all go through next(), which alone checks the bounds and moves
 * the position. A failure sticks because getNumBytesLeft() then gives 0, so even a one-byte read
 * is too long.
 */
#include "ByteReader.h"

// Null data makes an empty range, whatever size says.
ByteReader::ByteReader (const juce::uint8* data, size_t size) noexcept
    : start (data), position (data), end (data + (data != nullptr ? size : 0))
{
}

const juce::uint8* ByteReader::next (size_t numBytes) noexcept
{
    // Counts are compared, as position + numBytes could overflow for a huge numBytes.
    if (numBytes > getNumBytesLeft())
    {
        failed = true;
        return nullptr;
    }

    const auto* bytes = position;
    position += numBytes;
    return bytes;
}

juce::uint8 ByteReader::peekByte() const noexcept
{
    return isExhausted() ? 0 : *position;
}

juce::uint8 ByteReader::readByte() noexcept
{
    const auto* bytes = next (1);
    return bytes != nullptr ? *bytes : 0;
}

juce::uint16 ByteReader::readBigEndian16() noexcept
{
    const auto* bytes = next (2);
    return bytes != nullptr ? juce::ByteOrder::bigEndianShort (bytes) : 0;
}

juce::uint32 ByteReader::readBigEndian32() noexcept
{
    const auto* bytes = next (4);
    return bytes != nullptr ? juce::ByteOrder::bigEndianInt (bytes) : 0;
}

juce::uint64 ByteReader::readBigEndian64() noexcept
{
    const auto* bytes = next (8);
    return bytes != nullptr ? juce::ByteOrder::bigEndianInt64 (bytes) : 0;
}

void ByteReader::skip (size_t numBytes) noexcept
{
    next (numBytes);
}

ByteReader ByteReader::readSection (size_t numBytes) noexcept
{
    const auto* bytes = next (numBytes);
    ByteReader section (bytes, bytes != nullptr ? numBytes : 0);
    // With 3 bytes left, readSection (4) gives an empty section that has failed too, so a parser
    // handed only the section still learns of the cut.
    section.failed = failed;
    return section;
}

juce::uint8 ByteReader::peekLastByte() const noexcept
{
    return isExhausted() ? 0 : end[-1];
}

void ByteReader::dropLast (size_t numBytes) noexcept
{
    if (numBytes > getNumBytesLeft())
        failed = true;
    else
        end -= numBytes;
}
