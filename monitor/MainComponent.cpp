#include "MainComponent.h"

//==============================================================================
MainComponent::MainComponent (std::unique_ptr<MidiInputDevices> devices, juce::File settingsLocation)
    : midiInputs (std::move (devices), *this)
{
    // Every paint covers the whole face with an opaque colour, so nothing
    // beneath it needs painting.
    setOpaque (true);

    logoImage = CueFace::loadLogo();
    arrivalsAtRest = juce::VBlankAttachment (this, [this] { takeArrivalsAtRest(); });

    windowMemory = std::make_unique<WindowMemory> (*this, settingsLocation, getDefaultWindowBounds());

    // No parent yet, so this only gives the component its remembered size;
    // the window takes that size when it adopts the component.
    getTopLevelComponent()->setBounds (windowMemory->getOpeningBounds());

    initMidi();
}

MainComponent::~MainComponent()
{
    // The inputs go before anything that a delivery reaches.
    midiInputs.closeAll();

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
    // Nothing is open yet, so this opens every listed input in list order.
    midiInputs.update();

    startTimer (timerIntervalMs);
}

void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Nothing else can change the face, so nothing else takes a place in the
    // queue: a burst of ordinary traffic can't push out the Go behind it.
    if (! ShowControlMessage::isShowControlMessage (message))
        return;

    // The system's inputs deliver on one thread, each network listener on
    // one of its own: the queue lets them take turns.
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

    // Nothing to show changing: no wake-ups until something arrives. What
    // arrived since the queue was read above is taken at the next refresh.
    // Windows' refresh comes from the display driver's vertical blank, which
    // some never give (Wine's, a remote desktop's): there the tick runs on.
   #if ! JUCE_WINDOWS
    if (flashCountdown == 0 && midiQueue.getNumReady() == 0)
        stopTimer();
   #endif
}

void MainComponent::takeArrivalsAtRest()
{
    // A tick at once, rather than at the end of a first interval: the
    // arrival shows as soon as it would with the tick running.
    if (! isTimerRunning() && midiQueue.getNumReady() > 0)
    {
        startTimer (timerIntervalMs);
        timerCallback();
    }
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

void MainComponent::screensChanged (const juce::Array<juce::Displays::Display>& screens)
{
    windowMemory->followScreens (screens);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    CueFace::paint (g, getWidth(), getHeight(), messageReceived ? &lastMessage : nullptr, flashCountdown, logoImage);
}
