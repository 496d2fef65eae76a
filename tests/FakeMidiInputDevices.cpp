#include "FakeMidiInputDevices.h"

namespace
{
    class FakeInput final : public MidiInputDevices::Input
    {
    public:
        FakeInput (juce::String idToUse, juce::StringArray& logToUse, std::function<void()>& onStopToUse)
            : id (std::move (idToUse)), log (logToUse), onStop (onStopToUse) {}

        void start() override   { log.add ("start " + id); }

        void stop() override
        {
            if (onStop != nullptr)
                onStop();

            log.add ("stop " + id);
        }

    private:
        juce::String id;
        juce::StringArray& log;
        std::function<void()>& onStop;
    };
}

FakeMidiInputDevices::FakeMidiInputDevices (juce::StringArray deviceIds, juce::StringArray idsThatFail, juce::StringArray& eventLog)
    : ids (std::move (deviceIds)), failing (std::move (idsThatFail)), log (eventLog)
{
}

juce::Array<juce::MidiDeviceInfo> FakeMidiInputDevices::getAvailableDevices()
{
    log.add ("list");
    juce::Array<juce::MidiDeviceInfo> devices;

    for (const auto& id : ids)
        devices.add ({ "Port " + id, id });

    return devices;
}

std::unique_ptr<MidiInputDevices::Input> FakeMidiInputDevices::openDevice (const juce::String& identifier,
                                                                           juce::MidiInputCallback& callbackToUse)
{
    callback = &callbackToUse;

    if (failing.contains (identifier))
    {
        log.add ("refuse " + identifier);
        return {};
    }

    log.add ("open " + identifier);
    return std::make_unique<FakeInput> (identifier, log, onStop);
}
