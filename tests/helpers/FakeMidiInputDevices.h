#pragma once

#include "monitor/midi/MidiInputDevices.h"

//==============================================================================
/**
    Stands in for the system's MIDI inputs: lists the identifiers it was given,
    refuses to open the ones it was told to, drops connections and announces
    changes when told to, and logs every list, open, start, stop and close
    into a list that the test owns.

    Its inputs behave as the system's ALSA inputs do: stopping one only
    keeps it from starting another delivery, and deleting one waits for a
    delivery that is under way, as both take the same lock.
*/
class FakeMidiInputDevices  : public MidiInputDevices
{
public:
    FakeMidiInputDevices (juce::StringArray deviceIds, juce::StringArray idsThatFail, juce::StringArray& eventLog);
    ~FakeMidiInputDevices() override;

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override;
    std::unique_ptr<Input> openDevice (const juce::String& identifier, juce::MidiInputCallback& callback) override;

    /** Changes what is listed, and what fails to open, from now on. */
    void setDevices (juce::StringArray deviceIds, juce::StringArray idsThatFail = {});

    /** The connection of the open input with this identifier goes, as when
        its port vanished and came back at once: it delivers nothing more,
        and is no longer connected, while the identifier stays listed.
    */
    void dropConnection (const juce::String& identifier);

    /** Tells the monitor that the inputs changed, as the system's announcements do. */
    void announce();

    /** Delivers a message from the device with this identifier, as the MIDI
        layer does on its own thread: only through an open, started input.
        Returns false when no such input would deliver it. whileInFlight runs
        once the delivery is under way, just before the callback is called.
    */
    bool deliver (const juce::String& identifier, const juce::MidiMessage& message,
                  const std::function<void()>& whileInFlight = {});

    /** The callback that the monitor gave when it opened its inputs. */
    juce::MidiInputCallback* getCallback() const noexcept   { return callback; }

    /** Runs whenever an input is stopped, before it is logged. */
    std::function<void()> onStop;

    /** Runs whenever an input is deleted, before it waits for a delivery under way. */
    std::function<void()> onClose;

private:
    class FakeInput;

    juce::StringArray ids, failing;
    juce::StringArray& log;
    juce::MidiInputCallback* callback = nullptr;

    juce::CriticalSection callbackLock;
    juce::Array<FakeInput*> openInputs;
};
