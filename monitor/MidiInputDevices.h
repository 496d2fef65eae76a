#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

//==============================================================================
/**
    Where the monitor finds its MIDI inputs.

    The system's devices come from createSystemDevices(); tests hand the
    monitor their own subclass so that inputs can be listed, opened and fed
    on a machine that has no MIDI hardware.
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

        /** The identifier of the device this input was opened on. */
        const juce::String& getIdentifier() const noexcept    { return identifier; }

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

    /** The operating system's MIDI inputs, as the framework lists and opens them. */
    static std::unique_ptr<MidiInputDevices> createSystemDevices();
};
