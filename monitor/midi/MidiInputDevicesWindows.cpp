#include "MidiInputDevices.h"

namespace
{
    // The framework's own inputs: its WinMM inputs (its WinRT inputs are
    // compiled out under MinGW), each identified by its device interface, or
    // by its name where a driver has none.
    class FrameworkInput final : public MidiInputDevices::Input
    {
    public:
        explicit FrameworkInput (std::unique_ptr<juce::MidiInput> inputToUse)
            : Input (inputToUse->getIdentifier()), input (std::move (inputToUse)) {}

        void start() override   { input->start(); }
        void stop() override    { input->stop(); }

    private:
        std::unique_ptr<juce::MidiInput> input;
    };

    // The framework reports no changes to its inputs, so the list is looked
    // at twice a second: an input that appears, or comes back after it was
    // unplugged, is opened at the next look, and one that went is closed.
    class FrameworkDevices final : public MidiInputDevices,
                                   private juce::Timer
    {
    public:
        explicit FrameworkDevices (bool followChanges)
        {
            if (followChanges)
                startTimer (500);
        }

        juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
        {
            return juce::MidiInput::getAvailableDevices();
        }

        std::unique_ptr<Input> openDevice (const juce::String& identifier,
                                           juce::MidiInputCallback& callback) override
        {
            if (auto input = juce::MidiInput::openDevice (identifier, &callback))
                return std::make_unique<FrameworkInput> (std::move (input));

            return {};
        }

    private:
        void timerCallback() override
        {
            if (onInputsChanged != nullptr)
                onInputsChanged();
        }
    };
}

std::unique_ptr<MidiInputDevices> MidiInputDevices::createSystemDevices (bool followChanges)
{
    return std::make_unique<FrameworkDevices> (followChanges);
}
