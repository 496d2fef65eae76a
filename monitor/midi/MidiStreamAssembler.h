#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    Reads MIDI bytes as a cable carries them into complete messages: running
    status, real-time bytes wherever they fall, System Exclusive messages that
    come in several pieces, and a cap on how long one may grow.

    A data byte with no status before it is dropped. Any status but a
    real-time one ends a System Exclusive message under way, which is then
    dropped unfinished, as is one that grows beyond maxSysexBytes: the rest of
    it is skipped, up to its F7. F4, F5 and a lone F7 have no meaning; they
    end running status and are passed over.

    Carriers that frame their commands themselves (RTP-MIDI's segments, for
    example) read them with the pieces beneath push(), so that the running
    status, the System Exclusive message and its cap live here alone.

    What lasts from one call to the next belongs to one stream: each sender,
    port or input needs an object of its own.
*/
class MidiStreamAssembler
{
public:
    /** Called with the bytes of each complete message; they last only for the call. */
    using Deliver = std::function<void (const juce::uint8* data, int size)>;

    MidiStreamAssembler();

    /** A System Exclusive message longer than this, F0 and F7 included, is dropped. */
    static constexpr int maxSysexBytes = 65536;

    /** Reads bytes of the stream, handing on each message as it completes. */
    void push (const juce::uint8* data, size_t size, const Deliver& deliver);

    /** Forgets the running status, a message partly read and any System
        Exclusive message under way, as when bytes were lost.
    */
    void reset() noexcept;

    /** True while a System Exclusive message has begun and not ended. */
    bool isAssemblingSysex() const noexcept     { return sysexState == SysexState::assembling; }

    //==============================================================================
    /** The status of a command that begins with this byte: the byte itself
        when it is a status, which then sets or ends the running status as on
        a cable; for a data byte, the running status, or 0 when there is none.
        Real-time bytes leave the running status as it is.
    */
    juce::uint8 takeStatus (juce::uint8 firstByte) noexcept;

    /** The data bytes that follow a channel or a defined System Common status. */
    static int getNumDataBytes (juce::uint8 status) noexcept;

    /** Begins a System Exclusive message with its F0, dropping one unfinished. */
    void beginSysex() noexcept;

    /** The data of a message goes on in a later piece: if none is under way
        (its beginning was lost), the data that follows is skipped.
    */
    void continueSysex() noexcept;

    /** Adds a data byte to the message under way, if there is one. */
    void addSysexByte (juce::uint8 byte);

    /** Ends the message under way with its F7 and hands it on. */
    void endSysex (const Deliver& deliver);

    /** Drops the message under way. */
    void cancelSysex() noexcept;

private:
    enum class SysexState
    {
        none,
        assembling,
        discarding   // its start was lost, or it grew too long: the rest of it is skipped
    };

    void pushDataByte (juce::uint8 byte, const Deliver& deliver);

    juce::uint8 runningStatus = 0;
    juce::uint8 message[3] = {};
    int numMessageBytes = 0, numDataBytesWanted = 0;
    SysexState sysexState = SysexState::none;
    std::vector<juce::uint8> sysex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiStreamAssembler)
};
