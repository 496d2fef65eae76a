/*
 * Sorts each byte by value into real-time, System Exclusive start or end, other status, or data.
 * Short messages build up in a three-byte array and System Exclusive ones in a vector. push()
 * keeps its progress in the members, so a message may be split between calls at any byte. A caller
 * that does its own framing uses the same state, and has to begin a System Exclusive message
 * before adding bytes to it.
 */
#include "MidiStreamAssembler.h"

namespace
{
    constexpr juce::uint8 sysexStart = 0xf0, sysexEnd = 0xf7;

    bool isRealTime (juce::uint8 byte) noexcept     { return byte >= 0xf8; }
    bool isStatus (juce::uint8 byte) noexcept       { return byte >= 0x80; }
    bool isDefined (juce::uint8 status) noexcept    { return status != 0xf4 && status != 0xf5 && status != sysexEnd; }
}

MidiStreamAssembler::MidiStreamAssembler()
{
    sysex.reserve (256);
}

void MidiStreamAssembler::push (const juce::uint8* data, size_t size, const Deliver& deliver)
{
    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = data[i];

        if (isRealTime (byte))
        {
            // Handed on at once with no state touched, so 90 3C F8 40 delivers F8 first and then
            // 90 3C 40.
            deliver (&byte, 1);
        }
        else if (byte == sysexStart)
        {
            numMessageBytes = 0;
            beginSysex();
        }
        else if (byte == sysexEnd)
        {
            numMessageBytes = 0;
            takeStatus (byte);

            // False while discarding too, so the F7 of an overlong message only returns the state
            // to none.
            if (isAssemblingSysex())
                endSysex (deliver);
            else
                cancelSysex();
        }
        else if (isStatus (byte))
        {
            cancelSysex();
            numMessageBytes = 0;
            takeStatus (byte);

            if (! isDefined (byte))
                continue;

            message[numMessageBytes++] = byte;
            numDataBytesWanted = getNumDataBytes (byte);

            if (numDataBytesWanted == 0)
            {
                deliver (message, 1);
                numMessageBytes = 0;
            }
        }
        else
        {
            pushDataByte (byte, deliver);
        }
    }
}

void MidiStreamAssembler::pushDataByte (juce::uint8 byte, const Deliver& deliver)
{
    if (sysexState != SysexState::none)
    {
        addSysexByte (byte);
        return;
    }

    if (numMessageBytes == 0)
    {
        const auto status = takeStatus (byte);

        // No running status either, so the byte belongs to no command.
        if (status == 0)
            return;

        message[numMessageBytes++] = status;
        numDataBytesWanted = getNumDataBytes (status);
    }

    message[numMessageBytes++] = byte;

    // The count includes the status byte: a note-on wants 2 data bytes and is complete at 3, which
    // is also all the array holds.
    if (numMessageBytes > numDataBytesWanted)
    {
        deliver (message, numMessageBytes);
        // The running status stays, so the next data byte can start another message.
        numMessageBytes = 0;
    }
}

void MidiStreamAssembler::reset() noexcept
{
    runningStatus = 0;
    numMessageBytes = 0;
    cancelSysex();
}

//==============================================================================
juce::uint8 MidiStreamAssembler::takeStatus (juce::uint8 firstByte) noexcept
{
    if (! isStatus (firstByte))
        return runningStatus;

    // A channel status may be left out of the commands that follow; System
    // Common ends that.
    if (! isRealTime (firstByte))
        runningStatus = firstByte < 0xf0 ? firstByte : 0;

    return firstByte;
}

int MidiStreamAssembler::getNumDataBytes (juce::uint8 status) noexcept
{
    // The mask joins C0 to DF, the two kinds with one data byte: C5 and D5 both give C0, while E5
    // gives E0 and so 2.
    if (status < 0xf0)
        return (status & 0xe0) == 0xc0 ? 1 : 2;

    switch (status)
    {
        case 0xf1: case 0xf3:   return 1;
        case 0xf2:              return 2;
        default:                return 0;
    }
}

void MidiStreamAssembler::beginSysex() noexcept
{
    runningStatus = 0;
    sysex.clear();
    sysex.push_back (sysexStart);
    sysexState = SysexState::assembling;
}

void MidiStreamAssembler::continueSysex() noexcept
{
    runningStatus = 0;

    // A message being assembled or discarded carries on as it was.
    if (sysexState == SysexState::none)
        sysexState = SysexState::discarding;
}

void MidiStreamAssembler::addSysexByte (juce::uint8 byte)
{
    if (sysexState != SysexState::assembling)
        return;

    // Room is kept for the F7 that ends it.
    if ((int) sysex.size() >= maxSysexBytes - 1)
    {
        sysex.clear();
        sysexState = SysexState::discarding;
        return;
    }

    sysex.push_back (byte);
}

void MidiStreamAssembler::endSysex (const Deliver& deliver)
{
    if (sysexState == SysexState::assembling)
    {
        sysex.push_back (sysexEnd);
        deliver (sysex.data(), (int) sysex.size());
    }

    cancelSysex();
}

void MidiStreamAssembler::cancelSysex() noexcept
{
    sysex.clear();
    sysexState = SysexState::none;
}
