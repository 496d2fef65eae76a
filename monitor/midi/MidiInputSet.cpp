#include "MidiInputSet.h"

MidiInputSet::MidiInputSet (std::unique_ptr<MidiInputDevices> devicesToUse, juce::MidiInputCallback& callbackToUse)
    : devices (std::move (devicesToUse)),
      callback (callbackToUse)
{
    devices->onInputsChanged = [this] { update(); };
}

MidiInputSet::~MidiInputSet()
{
    closeAll();
}

void MidiInputSet::update()
{
    juce::StringArray openIdentifiers, lostIdentifiers;

    for (auto* input : inputs)
    {
        openIdentifiers.add (input->getIdentifier());

        if (! input->isStillConnected())
            lostIdentifiers.add (input->getIdentifier());
    }

    const auto changes = getInputChanges (openIdentifiers, lostIdentifiers, devices->getAvailableDevices());

    for (int i = inputs.size(); --i >= 0;)
        if (changes.toClose.contains (inputs[i]->getIdentifier()))
            close (i);

    // Each input starts right after it opens; one that fails is listed but
    // not open, and is tried again at the next change or the next retry.
    bool anyNotOpen = false;

    for (const auto& identifier : changes.toOpen)
    {
        if (auto input = devices->openDevice (identifier, callback))
            inputs.add (input.release())->start();
        else
            anyNotOpen = true;
    }

    // Restarted by every look, so that a retry comes a whole interval after the last.
    if (anyNotOpen)
        startTimer (inputRetryIntervalMs);
    else
        stopTimer();
}

void MidiInputSet::closeAll()
{
    stopTimer();

    for (auto* input : inputs)
        input->stop();

    // Stopping only keeps an input from starting another delivery; one that
    // is already under way ends when the input is deleted, which waits for it.
    inputs.clear();
}

void MidiInputSet::timerCallback()
{
    update();
}

void MidiInputSet::close (int index)
{
    // Deleting the input waits for a delivery under way.
    inputs[index]->stop();
    inputs.remove (index);
}

MidiInputSet::InputChanges MidiInputSet::getInputChanges (const juce::StringArray& openIdentifiers,
                                                          const juce::StringArray& lostIdentifiers,
                                                          const juce::Array<juce::MidiDeviceInfo>& availableDevices)
{
    juce::StringArray available;

    for (const auto& device : availableDevices)
        available.add (device.identifier);

    InputChanges changes;

    for (const auto& identifier : openIdentifiers)
        if (lostIdentifiers.contains (identifier) || ! available.contains (identifier))
            changes.toClose.add (identifier);

    for (const auto& identifier : available)
        if (lostIdentifiers.contains (identifier) || ! openIdentifiers.contains (identifier))
            changes.toOpen.add (identifier);

    return changes;
}
