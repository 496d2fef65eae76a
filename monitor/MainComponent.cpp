#include "MainComponent.h"
#include "monitor/window/X11EventCatchUp.h"

//==============================================================================
MainComponent::MainComponent (std::unique_ptr<MidiInputDevices> devices, juce::File settingsLocation)
    : midiDevices (std::move (devices))
{
    // Every paint covers the whole face with an opaque colour, so nothing
    // beneath it needs painting.
    setOpaque (true);

    logoImage = CueFace::loadLogo();

    windowMemory = std::make_unique<WindowMemory> (*this, settingsLocation, getDefaultWindowBounds());

    // No parent yet, so this only gives the component its remembered size;
    // the window takes that size when it adopts the component.
    getTopLevelComponent()->setBounds (windowMemory->getOpeningBounds());

    initMidi();
}

MainComponent::~MainComponent()
{
    for (auto* input : midiInputs)
        input->stop();

    // Stopping only keeps an input from starting another delivery; one that
    // is already under way ends when the input is deleted, which waits for it.
    // So the inputs go before anything that a delivery reaches.
    midiInputs.clear();

    windowMemory->save();
}

juce::File MainComponent::getDefaultSettingsLocation()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("larkspindle/Cuelan/settings.xml");
}

juce::Rectangle<int> MainComponent::getDefaultWindowBounds()
{
    return { 500, 500, 500, 300 };
}

//==============================================================================
void MainComponent::initMidi()
{
    midiDevices->onInputsChanged = [this] { updateMidiInputs(); };

    // Nothing is open yet, so this opens every listed input in list order.
    updateMidiInputs();

    startTimer (timerIntervalMs);
}

void MainComponent::updateMidiInputs()
{
    juce::StringArray openIdentifiers, lostIdentifiers;

    for (auto* input : midiInputs)
    {
        openIdentifiers.add (input->getIdentifier());

        if (! input->isStillConnected())
            lostIdentifiers.add (input->getIdentifier());
    }

    const auto changes = getInputChanges (openIdentifiers, lostIdentifiers, midiDevices->getAvailableDevices());

    for (int i = midiInputs.size(); --i >= 0;)
        if (changes.toClose.contains (midiInputs[i]->getIdentifier()))
            closeMidiInput (i);

    // Each input starts right after it opens; one that fails is listed but
    // not open, and is tried again at the next change or the next retry.
    inputsNotOpen = 0;

    for (const auto& identifier : changes.toOpen)
    {
        if (auto input = midiDevices->openDevice (identifier, *this))
            midiInputs.add (input.release())->start();
        else
            ++inputsNotOpen;
    }

    ticksUntilRetry = retryTicks;
}

void MainComponent::closeMidiInput (int index)
{
    // Deleting the input waits for a delivery under way.
    midiInputs[index]->stop();
    midiInputs.remove (index);
}

MainComponent::InputChanges MainComponent::getInputChanges (const juce::StringArray& openIdentifiers,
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

void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Nothing else can change the face, so nothing else takes a place in the
    // queue: a burst of ordinary traffic can't push out the Go behind it.
    if (! ShowControlMessage::isShowControlMessage (message))
        return;

    // The system's inputs deliver on one thread, the network's sessions on
    // another: the queue takes one producer at a time. The lock is held only
    // for a push, which never waits.
    const juce::SpinLock::ScopedLockType lock (producerLock);
    midiQueue.push (message);
}

void MainComponent::timerCallback()
{
    // What was waiting when the tick began, in order, and nothing that came
    // after: a sender that never stops must not keep the flash, the paint
    // and a close request waiting.
    for (auto waiting = midiQueue.getNumReady(); waiting > 0; --waiting)
        processMessage (midiQueue.pop());

    if (flashCountdown > 0)
    {
        --flashCountdown;
        repaint();

        // The window would otherwise wait for its next display refresh to
        // paint: painting now shows the change in the tick that made it.
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    // An input that another program holds comes free without any news of it.
    if (inputsNotOpen > 0 && --ticksUntilRetry <= 0)
        updateMidiInputs();

    // Painting reads the display's events in; the window's own, a close
    // request among them, are handled here rather than left waiting.
    X11EventCatchUp::handleEventsLeftWaiting();
}

void MainComponent::processMessage (const juce::MidiMessage& message)
{
    // Only MIDI Show Control is ever queued.
    flashCountdown = flashTicks;
    messageReceived = true;
    lastMessage.parse (message);
    repaint();
}

//==============================================================================
void MainComponent::parentHierarchyChanged()
{
    windowMemory->adoptWindow();
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    CueFace::paint (g, getWidth(), getHeight(), messageReceived ? &lastMessage : nullptr, flashCountdown, logoImage);
}
