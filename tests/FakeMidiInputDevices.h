#pragma once

#include "monitor/MidiInputDevices.h"

//==============================================================================
/**
    Stands in for the system's MIDI inputs: lists the names it was given,
    refuses to open the ones it was told to, and logs every open, start and
    stop into a list that the test owns.
*/
class FakeMidiInputDevices  : public MidiInputDevices
{
public:
    FakeMidiInputDevices (juce::StringArray deviceIds, juce::StringArray idsThatFail, juce::StringArray& eventLog);

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override;
    std::unique_ptr<Input> openDevice (const juce::String& identifier, juce::MidiInputCallback& callback) override;

    /** The callback that the monitor gave when it opened its inputs. */
    juce::MidiInputCallback* getCallback() const noexcept   { return callback; }

    /** Runs whenever an input is stopped, before it is logged. */
    std::function<void()> onStop;

private:
    juce::StringArray ids, failing;
    juce::StringArray& log;
    juce::MidiInputCallback* callback = nullptr;
};
