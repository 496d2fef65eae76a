#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/**
    The last accepted MIDI Show Control message, decoded.

    Holds the header fields of the message and, for a Go, its three cue texts.
    It also carries the rule that tells a MIDI Show Control message from any
    other MIDI traffic, and the names of command formats and commands.
*/
class ShowControlMessage
{
public:
    ShowControlMessage() = default;

    /** True for a universal real-time SysEx with the MIDI Show Control
        sub-identifier (F0 7F <device> 02 ...), at least 6 bytes long. */
    static bool isShowControlMessage (const juce::MidiMessage& message) noexcept;

    /** Overwrites every field from a message that passed isShowControlMessage(). */
    void parse (const juce::MidiMessage& message);

    int getDeviceId() const noexcept            { return deviceId; }
    int getCommand() const noexcept             { return command; }
    int getCommandFormat() const noexcept       { return commandFormat; }
    juce::String getCueNumber() const           { return cueNumber; }
    juce::String getCueList() const             { return cueList; }
    juce::String getCuePath() const             { return cuePath; }

    /** The display name of a command format, or an empty string if it has none. */
    static juce::String getCommandFormatName (int commandFormat);

    /** The display name of a command, or an empty string if it has none. */
    static juce::String getCommandName (int command);

private:
    int deviceId = 0;
    int command = 0;
    int commandFormat = 0;
    juce::String cueNumber, cueList, cuePath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShowControlMessage)
};
