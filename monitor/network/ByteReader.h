#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Reads the bytes of a datagram from the network, front to back, and never
    past their end.

    Every read checks what is left first. One that would run past the end
    reads nothing, gives zero and leaves the reader failed, as does every read
    after it; so a parser reads a whole layout and asks once, at the end,
    whether all of it was there.
*/
class ByteReader
{
public:
    ByteReader (const juce::uint8* data, size_t size) noexcept;

    /** The bytes not yet read; none once the reader has failed. */
    size_t getNumBytesLeft() const noexcept     { return failed ? 0 : end - position; }
    bool isExhausted() const noexcept           { return getNumBytesLeft() == 0; }
    bool hasFailed() const noexcept             { return failed; }

    /** The next byte without reading it; 0 at the end. */
    juce::uint8 peekByte() const noexcept;

    juce::uint8 readByte() noexcept;
    juce::uint16 readBigEndian16() noexcept;
    juce::uint32 readBigEndian32() noexcept;
    juce::uint64 readBigEndian64() noexcept;

    void skip (size_t numBytes) noexcept;

    /** The next numBytes as a reader of their own, read past here. */
    ByteReader readSection (size_t numBytes) noexcept;

    /** The last byte of what is left, which stays unread; 0 when nothing is left. */
    juce::uint8 peekLastByte() const noexcept;

    /** Takes numBytes off the end of what is left, as padding that isn't to be read. */
    void dropLast (size_t numBytes) noexcept;

    /** How far the reader has come from the start of its bytes. */
    size_t getPosition() const noexcept         { return position - start; }

private:
    const juce::uint8* next (size_t numBytes) noexcept;

    const juce::uint8* start;
    const juce::uint8* position;
    const juce::uint8* end;
    bool failed = false;
};
