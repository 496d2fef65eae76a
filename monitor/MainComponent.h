#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "monitor/face/CueFace.h"
#include "monitor/midi/MidiInputSet.h"
#include "MidiMessageQueue.h"
#include "ShowControlMessage.h"
#include "monitor/window/WindowMemory.h"

//==============================================================================
/**
    The monitor: listens on every MIDI input the system has, shows the last
    MIDI Show Control message that arrived, flashes on each one, and
    remembers where its window was.

    The inputs present at start-up are opened at once, and the set of them
    follows the devices' changes while the program runs (MidiInputSet).

    MIDI arrives on the MIDI layer's thread and is only queued there; all
    decoding and drawing happen on the message thread, in a 50 ms tick. The
    tick is the component's own timer: while it is stopped, the face holds
    still. Except on Windows, it runs only while there is something to do:
    once the flash is over and nothing waits, it stops, and what arrives
    after that is taken at the window's next display refresh, which starts
    it again. So a monitor that only waits wakes for nothing of its own.
    The face itself is painted by CueFace, and the window's placement is
    remembered by WindowMemory.
*/
class MainComponent  : public juce::Component,
                       public juce::MidiInputCallback,
                       public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 50;
    static constexpr int flashTicks = CueFace::flashTicks;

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

    /** Call when the screens have changed: brings the window back from a screen that went (WindowMemory). */
    void screensChanged (const juce::Array<juce::Displays::Display>& screens);

    void paint (juce::Graphics&) override;

    /** Called by the MIDI layer and the network's sessions, on their own
        threads, for every complete message; queues those that may be MIDI
        Show Control.
    */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Takes the messages that wait in the queue as the tick begins and runs
        the flash countdown; the timer calls it on the message thread. Stops
        the timer once the flash is over and nothing waits.
    */
    void timerCallback() override;

    //==============================================================================
    int getFlashCountdown() const noexcept                  { return flashCountdown; }
    bool hasReceivedMessage() const noexcept                { return messageReceived; }
    const ShowControlMessage& getLastMessage() const noexcept { return lastMessage; }
    int getNumOpenInputs() const noexcept                   { return midiInputs.getNumOpen(); }

private:
    //==============================================================================
    void initMidi();
    void processMessage (const juce::MidiMessage& message);
    void takeArrivalsAtRest();

    MidiInputSet midiInputs;
    MidiMessageQueue midiQueue;
    ShowControlMessage lastMessage;
    int flashCountdown = 0;
    bool messageReceived = false;
    std::unique_ptr<WindowMemory> windowMemory;
    juce::Image logoImage;
    // The framework's own refresh of the window's display, which runs for
    // every window anyway: it looks for arrivals while the tick is stopped.
    juce::VBlankAttachment arrivalsAtRest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
