#pragma once

#include "monitor/midi/MidiStreamAssembler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

//==============================================================================
/**
    The MIDI carried by the RTP packets of one sender (RFC 6295), read back
    into complete MIDI messages.

    A packet is an RTP header, then the MIDI command section: a short or long
    header with the B, J, Z and P flags and the length of the MIDI list, then
    the list itself, commands with delta times between them. A recovery
    journal may follow the list; this receiver doesn't recover lost packets,
    so the journal is passed over.

    What lasts from one packet to the next is the sender's running status and
    a System Exclusive message that arrives in segments (first F0 ... F0,
    middle F7 ... F0, last F7 ... F7, or cancelled F7 ... F4), so each sender
    has an object of its own.

    Every datagram comes from the network, so every length is checked against
    the datagram before anything is read. A packet whose MIDI list breaks the
    format delivers nothing, and what it might have continued is dropped.
*/
class RtpMidiPayload
{
public:
    RtpMidiPayload() = default;

    /** A System Exclusive message longer than this, F0 and F7 included, is dropped. */
    static constexpr int maxSysexBytes = MidiStreamAssembler::maxSysexBytes;

    /** The fields of an RTP header, and where the payload lies in the datagram. */
    struct Header
    {
        int payloadType = 0;
        juce::uint16 sequenceNumber = 0;
        juce::uint32 timestamp = 0;
        juce::uint32 ssrc = 0;
        size_t payloadStart = 0;
        size_t payloadEnd = 0;
    };

    /** Reads the header of a datagram that may be an RTP-MIDI packet: false if
        it is too short for one, isn't RTP version 2, carries a payload type
        outside the dynamic range that RTP-MIDI uses, or its padding or
        extension runs past its end.
    */
    static bool readHeader (const juce::uint8* data, size_t size, Header& header) noexcept;

    /** Appends the complete MIDI messages of a packet to messages, in order,
        each stamped with time. Returns false, appending nothing, if the
        datagram isn't an RTP-MIDI packet or its command section is malformed.
        A packet that is cut short or malformed past its RTP header drops the
        running status and any System Exclusive message under way too.
    */
    bool read (const juce::uint8* data, size_t size, double time, std::vector<juce::MidiMessage>& messages);

    /** Forgets the running status and any System Exclusive message under way,
        as when packets were lost that may have changed them.
    */
    void reset() noexcept;

    /** True while the first segments of a System Exclusive message have
        arrived and its last has not.
    */
    bool isAssemblingSysex() const noexcept     { return stream.isAssemblingSysex(); }

private:
    struct Reader;

    bool readList (Reader&, bool firstHasDeltaTime);
    bool readCommand (Reader&);
    bool readSysexSegment (Reader&);
    bool skipUndefinedCommand (Reader&);

    MidiStreamAssembler stream;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RtpMidiPayload)
};
