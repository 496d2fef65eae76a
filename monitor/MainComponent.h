#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "monitor/face/CueFace.h"
#include "monitor/midi/MidiInputDevices.h"
#include "MidiMessageQueue.h"
#include "ShowControlMessage.h"
#include "monitor/window/WindowMemory.h"

//==============================================================================
/**
    The monitor: listens on every MIDI input the system has, shows the last
    MIDI Show Control message that arrived, flashes on each one, and
    remembers where its window was.

    The inputs present at start-up are opened at once; after that, whenever
    the devices tell of a change, inputs which appear are opened and inputs
    which vanish, or whose connection went, are closed while the program runs.

    MIDI arrives on the MIDI layer's thread and is only queued there; all
    decoding and drawing happen on the message thread, in a 50 ms tick. The
    tick is the component's own timer: while it is stopped, the face holds
    still. The face itself is painted by CueFace, and the window's placement
    is remembered by WindowMemory.
*/
class MainComponent  : public juce::Component,
                       public juce::MidiInputCallback,
                       public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 50;
    static constexpr int flashTicks = CueFace::flashTicks;

    /** How often inputs that are listed but failed to open are tried again. */
    static constexpr int inputRetryIntervalMs = 2000;

    /** Opens the inputs that the devices list, follows their changes, and
        keeps the window's placement in the settings file at settingsLocation.
    */
    explicit MainComponent (std::unique_ptr<MidiInputDevices> devices = MidiInputDevices::createSystemDevices(),
                            juce::File settingsLocation = getDefaultSettingsLocation());
    ~MainComponent() override;

    /** The user's own settings file. */
    static juce::File getDefaultSettingsLocation();

    /** Where the window opens when no placement is remembered. */
    static juce::Rectangle<int> getDefaultWindowBounds();

    //==============================================================================
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;

    /** Called by the MIDI layer and the network's sessions, on their own
        threads, for every complete message; queues those that may be MIDI
        Show Control.
    */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Takes the messages that wait in the queue as the tick begins, runs the
        flash countdown, and now and then tries the inputs that failed to open
        again; the timer calls it on the message thread.
    */
    void timerCallback() override;

    /** Closes the inputs that are no longer listed or no longer connected,
        and opens the listed ones that aren't open, including any that failed
        to open before or were just closed; runs on the message thread
        whenever the devices tell of a change.
    */
    void updateMidiInputs();

    /** Which open inputs to close and which listed ones to open, by identifier:
        names are no use here, as identical interfaces share one. A lost input
        is closed, and opened afresh if its identifier is listed again.
    */
    struct InputChanges
    {
        juce::StringArray toClose, toOpen;
    };

    static InputChanges getInputChanges (const juce::StringArray& openIdentifiers,
                                         const juce::StringArray& lostIdentifiers,
                                         const juce::Array<juce::MidiDeviceInfo>& availableDevices);

    //==============================================================================
    int getFlashCountdown() const noexcept                  { return flashCountdown; }
    bool hasReceivedMessage() const noexcept                { return messageReceived; }
    const ShowControlMessage& getLastMessage() const noexcept { return lastMessage; }
    int getNumOpenInputs() const noexcept                   { return midiInputs.size(); }

private:
    //==============================================================================
    void initMidi();
    void closeMidiInput (int index);
    void processMessage (const juce::MidiMessage& message);

    static constexpr int retryTicks = inputRetryIntervalMs / timerIntervalMs;

    std::unique_ptr<MidiInputDevices> midiDevices;
    juce::OwnedArray<MidiInputDevices::Input> midiInputs;
    int inputsNotOpen = 0, ticksUntilRetry = retryTicks;
    MidiMessageQueue midiQueue;
    juce::SpinLock producerLock;
    ShowControlMessage lastMessage;
    int flashCountdown = 0;
    bool messageReceived = false;
    std::unique_ptr<WindowMemory> windowMemory;
    juce::Image logoImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
