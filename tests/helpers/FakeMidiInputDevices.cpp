/*
 * Keeps the inputs that are open in one list, which each joins when built and leaves when
 * destroyed, so that a message finds its input by identifier. The list, its lock and the event log
 * are reached through the devices object, which therefore has to outlive its inputs. A delivery
 * holds the lock from the search to the end of the callback, so closing an input on another thread
 * waits for it.
 */
#include "FakeMidiInputDevices.h"

class FakeMidiInputDevices::FakeInput final : public MidiInputDevices::Input
{
public:
    FakeInput (const juce::String& id, FakeMidiInputDevices& ownerToUse)
        : Input (id), owner (ownerToUse)
    {
        const juce::ScopedLock sl (owner.callbackLock);
        owner.openInputs.add (this);
    }

    ~FakeInput() override
    {
        // The hook runs before the lock is taken: under the lock, it could not run until a
        // delivery on another thread had ended.
        if (owner.onClose != nullptr)
            owner.onClose();

        owner.log.add ("close " + getIdentifier());

        const juce::ScopedLock sl (owner.callbackLock);
        owner.openInputs.removeFirstMatchingValue (this);
    }

    void start() override
    {
        owner.log.add ("start " + getIdentifier());
        running = true;
    }

    void stop() override
    {
        if (owner.onStop != nullptr)
            owner.onStop();

        owner.log.add ("stop " + getIdentifier());
        running = false;
    }

    bool isStillConnected() override    { return connected; }

    // Atomic because start() and stop() write running without the lock, while deliver() may read
    // it on another thread.
    std::atomic<bool> running { false }, connected { true };

private:
    FakeMidiInputDevices& owner;
};

//==============================================================================
FakeMidiInputDevices::FakeMidiInputDevices (juce::StringArray deviceIds, juce::StringArray idsThatFail, juce::StringArray& eventLog)
    : ids (std::move (deviceIds)), failing (std::move (idsThatFail)), log (eventLog)
{
}

FakeMidiInputDevices::~FakeMidiInputDevices()
{
    // Every input has to be gone before the devices that made it.
    jassert (openInputs.isEmpty());
}

juce::Array<juce::MidiDeviceInfo> FakeMidiInputDevices::getAvailableDevices()
{
    log.add ("list");
    juce::Array<juce::MidiDeviceInfo> devices;

    // Identical interfaces share a name: only the identifier tells them apart.
    for (const auto& id : ids)
        devices.add ({ "Port", id });

    return devices;
}

std::unique_ptr<MidiInputDevices::Input> FakeMidiInputDevices::openDevice (const juce::String& identifier,
                                                                           juce::MidiInputCallback& callbackToUse)
{
    // One callback serves all inputs: the latest call's replaces the one before, even when the
    // open is then refused.
    callback = &callbackToUse;

    if (failing.contains (identifier) || ! ids.contains (identifier))
    {
        log.add ("refuse " + identifier);
        return {};
    }

    log.add ("open " + identifier);
    return std::make_unique<FakeInput> (identifier, *this);
}

void FakeMidiInputDevices::setDevices (juce::StringArray deviceIds, juce::StringArray idsThatFail)
{
    // Inputs already open are left alone: one whose identifier is no longer listed still delivers
    // until it is stopped, dropped or closed.
    ids = std::move (deviceIds);
    failing = std::move (idsThatFail);
}

void FakeMidiInputDevices::dropConnection (const juce::String& identifier)
{
    const juce::ScopedLock sl (callbackLock);

    for (auto* input : openInputs)
        if (input->getIdentifier() == identifier)
            input->connected = false;
}

void FakeMidiInputDevices::announce()
{
    if (onInputsChanged != nullptr)
        onInputsChanged();
}

bool FakeMidiInputDevices::deliver (const juce::String& identifier, const juce::MidiMessage& message,
                                    const std::function<void()>& whileInFlight)
{
    const juce::ScopedLock sl (callbackLock);

    for (auto* input : openInputs)
    {
        if (input->getIdentifier() == identifier && input->running && input->connected)
        {
            if (whileInFlight != nullptr)
                whileInFlight();

            callback->handleIncomingMidiMessage (nullptr, message);
            // Leaves the loop at once, as the callback may have closed an input on this thread,
            // which the re-entrant lock allows, and so changed the list.
            return true;
        }
    }

    return false;
}
