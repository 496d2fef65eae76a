#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

//==============================================================================
/**
    Where the monitor finds its MIDI inputs, and learns that they changed.

    The system's devices come from createSystemDevices(); tests hand the
    monitor their own subclass so that inputs can be listed, opened, fed and
    made to come and go on a machine that has no MIDI hardware.
*/
class MidiInputDevices
{
public:
    /** One open input. Deleting it closes the device, and waits for a
        delivery that is already under way to return.
    */
    class Input
    {
    public:
        explicit Input (juce::String deviceIdentifier) : identifier (std::move (deviceIdentifier)) {}
        virtual ~Input() = default;

        virtual void start() = 0;
        virtual void stop() = 0;

        /** False once this input can deliver nothing more: its device went
            away, or its connection to the monitor was removed. A device that
            came back since, even under the same identifier, needs opening
            afresh. Inputs that can't tell are taken as connected.
        */
        virtual bool isStillConnected()                     { return true; }

        /** The identifier of the device this input was opened on. */
        const juce::String& getIdentifier() const noexcept  { return identifier; }

    private:
        const juce::String identifier;

        JUCE_DECLARE_NON_COPYABLE (Input)
    };

    virtual ~MidiInputDevices() = default;

    /** The inputs present right now, in the system's order. */
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() = 0;

    /** Opens an input that will deliver to the callback once started, or
        returns nullptr if the device can't be opened. */
    virtual std::unique_ptr<Input> openDevice (const juce::String& identifier,
                                               juce::MidiInputCallback& callback) = 0;

    /** Called on the message thread whenever the inputs may have changed: a
        device appeared or went, or a connection to the monitor was removed.
        Bursts of changes may come as one call.
    */
    std::function<void()> onInputsChanged;

    /** The clock, in seconds, that time-stamps the messages of every input,
        cable or network, as the framework's own inputs do.
    */
    static double getSecondsNow() noexcept      { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

    /** The operating system's MIDI inputs. Unless followChanges is false,
        they tell of their changes as the system announces them.
    */
    static std::unique_ptr<MidiInputDevices> createSystemDevices (bool followChanges = true);
};
