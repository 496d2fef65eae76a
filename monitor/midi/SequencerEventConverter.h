#pragma once

#include "MidiStreamAssembler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <alsa/asoundlib.h>

//==============================================================================
/**
    Turns the events that one sequencer port receives into complete MIDI
    messages, each handed to a function as it completes.

    Events come from any client on the machine, so none is trusted: a System
    Exclusive event is read only when it carries its data with it (variable
    length, which alsa-lib points into its own input buffer); one whose data
    is a pointer into another process, or of any other length type, is
    dropped. Every other event is turned into bytes by alsa-lib's decoder,
    which reads nothing but the event itself.

    The bytes of System Exclusive events are read as a cable's: a message may
    come in several events; it is handed on once its end has arrived, and
    dropped when another status cuts it short (in its data or an event of
    another kind), when reset() is called, or when it grows beyond
    maxSysexBytes.
*/
class SequencerEventConverter
{
public:
    using Deliver = std::function<void (const juce::MidiMessage&)>;

    explicit SequencerEventConverter (Deliver deliver);
    ~SequencerEventConverter();

    /** A System Exclusive message longer than this is dropped. */
    static constexpr int maxSysexBytes = MidiStreamAssembler::maxSysexBytes;

    /** Hands on each message that this event completes, stamped with time. */
    void convert (const snd_seq_event_t& event, double time);

    /** Drops a System Exclusive message under assembly, as when events were lost. */
    void reset() noexcept;

private:
    void deliver (const juce::uint8* data, int size, double time);

    const Deliver deliverMessage;
    snd_midi_event_t* decoder = nullptr;
    MidiStreamAssembler sysexStream;

    JUCE_DECLARE_NON_COPYABLE (SequencerEventConverter)
};
