#include "MainComponent.h"

namespace
{
    const juce::Rectangle<int> defaultWindowBounds { 500, 500, 500, 300 };

    juce::PropertiesFile::Options getSettingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 3000;
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.processLock = nullptr;
        return options;
    }

    // Read in 64 bits and held within an int's range: a number past that range
    // in the file would otherwise wrap round to an unrelated one.
    int readBound (const juce::PropertySet& settings, juce::StringRef key, int fallback)
    {
        if (! settings.containsKey (key))
            return fallback;

        return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                                settings.getValue (key).getLargeIntValue());
    }
}

//==============================================================================
MainComponent::MainComponent (std::unique_ptr<MidiInputDevices> devices, juce::File settingsLocation)
    : midiDevices (std::move (devices)),
      windowPlacement (defaultWindowBounds)
{
    // Every paint covers the whole face with an opaque colour, so nothing
    // beneath it needs painting.
    setOpaque (true);

    logoImage = CueFace::loadLogo();

    settingsFile = std::make_unique<juce::PropertiesFile> (settingsLocation, getSettingsOptions());
    const auto bounds = windowPlacement.getOpeningBounds ({ readBound (*settingsFile, "xpos",   defaultWindowBounds.getX()),
                                                            readBound (*settingsFile, "ypos",   defaultWindowBounds.getY()),
                                                            readBound (*settingsFile, "width",  defaultWindowBounds.getWidth()),
                                                            readBound (*settingsFile, "height", defaultWindowBounds.getHeight()) });
    savedX = bounds.getX();
    savedY = bounds.getY();

    // No parent yet, so this only gives the component its remembered size;
    // the window takes that size when it adopts the component.
    getTopLevelComponent()->setBounds (bounds);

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

    if (watchedWindow != nullptr)
        watchedWindow->removeComponentListener (this);

    rememberPlacement();
    settingsFile->saveIfNeeded();
}

juce::File MainComponent::getDefaultSettingsLocation()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("larkspindle/Cuelan/settings.xml");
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

    // Each input starts right after it opens; one that fails is simply
    // listed but not open next time, and so is tried again.
    for (const auto& identifier : changes.toOpen)
        if (auto input = midiDevices->openDevice (identifier, *this))
            midiInputs.add (input.release())->start();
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

   #if JUCE_LINUX || JUCE_BSD
    // Every input is delivered on one thread: the monitor's own sequencer
    // client's on Linux, the framework's ALSA client's on BSD. So the queue
    // always sees a single producer.
    midiQueue.push (message);
   #else
    // Elsewhere inputs may call back from several threads at once; the queue
    // takes one producer at a time.
    const juce::SpinLock::ScopedLockType lock (producerLock);
    midiQueue.push (message);
   #endif
}

void MainComponent::timerCallback()
{
    while (midiQueue.getNumReady() > 0)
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

    windowPlacement.handleEventsLeftWaiting();
}

void MainComponent::processMessage (const juce::MidiMessage& message)
{
    if (! ShowControlMessage::isShowControlMessage (message))
        return;

    flashCountdown = flashTicks;
    messageReceived = true;
    lastMessage.parse (message);
    repaint();
}

//==============================================================================
void MainComponent::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();

    if (watchedWindow != window)
    {
        if (watchedWindow != nullptr)
            watchedWindow->removeComponentListener (this);

        watchedWindow = window;
        window->addComponentListener (this);
    }

    windowPlacement.place (*window, { savedX, savedY, getWidth(), getHeight() });
}

void MainComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The settings file saves itself a few seconds after the last change.
    rememberPlacement();
}

void MainComponent::rememberPlacement()
{
    // With nothing waiting to be written, the file holds what the settings do.
    if (! settingsFile->needsToBeSaved())
        savedSettings = settingsFile->getAllProperties();

    auto* window = getTopLevelComponent();
    settingsFile->setValue ("xpos",   window->getX());
    settingsFile->setValue ("ypos",   window->getY());
    settingsFile->setValue ("width",  window->getWidth());
    settingsFile->setValue ("height", window->getHeight());

    // A window back where the file has it, as when the window manager has
    // moved it while framing it and it was moved back, leaves nothing to write.
    if (settingsFile->getAllProperties() == savedSettings)
        settingsFile->setNeedsToBeSaved (false);
}

void MainComponent::resized()
{
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    CueFace::paint (g, getWidth(), getHeight(), messageReceived ? &lastMessage : nullptr, flashCountdown, logoImage);
}
