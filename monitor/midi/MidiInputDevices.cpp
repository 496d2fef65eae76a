#include "MidiInputDevices.h"

#if JUCE_LINUX && JUCE_ALSA
 #include "AlsaMidiInputDevices.h"
#endif

namespace
{
   #if ! (JUCE_LINUX && JUCE_ALSA)
    // Where there is no ALSA, the framework's own inputs. Nothing here builds
    // or tests this path: it is kept for a port to another system.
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

    // Where the framework reports no changes, the list is looked at twice a second.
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
   #endif
}

std::unique_ptr<MidiInputDevices> MidiInputDevices::createSystemDevices (bool followChanges)
{
   #if JUCE_LINUX && JUCE_ALSA
    return std::make_unique<AlsaMidiInputDevices> (followChanges);
   #else
    return std::make_unique<FrameworkDevices> (followChanges);
   #endif
}
