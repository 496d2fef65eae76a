/*
 * Checks a datagram's header and length, then frames the message behind them by scanning for its
 * F7, and writes to the caller's message only once everything has passed.
 */
#include "GrandMaMscDatagram.h"

namespace
{
    constexpr juce::uint8 signature[] = { 'G', 'M', 'A', 0, 'M', 'S', 'C', 0 };
}

bool GrandMaMscDatagram::read (const juce::uint8* data, size_t size, double time, juce::MidiMessage& message)
{
    if (data == nullptr || size < headerSize + 3 || std::memcmp (data, signature, sizeof (signature)) != 0)
        return false;

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (data + sizeof (signature));

    // A datagram of 20 bytes may say 20 or 19.
    if (length != size && length != size - 1)
        return false;

    const auto* const start = data + headerSize;
    const auto* const end = data + size;

    if (start[0] != 0xf0 || start[1] != 0x7f)
        return false;

    // The scan starts after F0, which would itself count as a status byte; whatever follows the
    // first F7 is left out.
    for (auto* byte = start + 1; byte < end; ++byte)
    {
        if (*byte == 0xf7)
        {
            message = juce::MidiMessage (start, (int) (byte + 1 - start), time);
            return true;
        }

        if (*byte >= 0x80)
            return false;
    }

    return false;
}
