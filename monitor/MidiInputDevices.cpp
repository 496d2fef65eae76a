#include "MidiInputDevices.h"

namespace
{
    class SystemInput final : public MidiInputDevices::Input
    {
    public:
        explicit SystemInput (std::unique_ptr<juce::MidiInput> inputToUse)
            : Input (inputToUse->getIdentifier()), input (std::move (inputToUse)) {}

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
            if (! canReachSequencer())
                return {};

            return juce::MidiInput::getAvailableDevices();
        }

        std::unique_ptr<Input> openDevice (const juce::String& identifier,
                                           juce::MidiInputCallback& callback) override
        {
            if (auto input = juce::MidiInput::openDevice (identifier, &callback))
                return std::make_unique<SystemInput> (std::move (input));

            return {};
        }

    private:
        static bool canReachSequencer()
        {
           #if JUCE_ALSA
            // Where the sequencer can't be opened, alsa-lib prints a line to
            // stderr each time it is asked, and the list is looked at again
            // and again while the program runs. Without the device there is
            // nothing to list, so it isn't asked.
            const juce::File sequencer ("/dev/snd/seq");
            return sequencer.exists() && sequencer.hasReadAccess() && sequencer.hasWriteAccess();
           #else
            return true;
           #endif
        }
    };
}

std::unique_ptr<MidiInputDevices> MidiInputDevices::createSystemDevices()
{
    return std::make_unique<SystemDevices>();
}
