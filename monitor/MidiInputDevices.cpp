#include "MidiInputDevices.h"

namespace
{
    class SystemInput final : public MidiInputDevices::Input
    {
    public:
        explicit SystemInput (std::unique_ptr<juce::MidiInput> inputToUse)
            : input (std::move (inputToUse)) {}

        void start() override   { input->start(); }
        void stop() override    { input->stop(); }

    private:
        std::unique_ptr<juce::MidiInput> input;
    };

    class SystemDevices final : public MidiInputDevices
    {
    public:
        juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
        {
            return juce::MidiInput::getAvailableDevices();
        }

        std::unique_ptr<Input> openDevice (const juce::String& identifier,
                                           juce::MidiInputCallback& callback) override
        {
            if (auto input = juce::MidiInput::openDevice (identifier, &callback))
                return std::make_unique<SystemInput> (std::move (input));

            return {};
        }
    };
}

std::unique_ptr<MidiInputDevices> MidiInputDevices::createSystemDevices()
{
    return std::make_unique<SystemDevices>();
}
