#pragma once

#include "MidiInputDevices.h"

#include <alsa/asoundlib.h>

//==============================================================================
/**
    The MIDI inputs of the ALSA sequencer, through a sequencer client of the
    monitor's own.

    Each open input is a port of that client, named after its device and
    subscribed to it. One thread sleeps in poll() until the kernel has events
    for the client, reads them all, and hands the complete MIDI messages of
    started inputs to their callback.

    The client's input pool is made as large as the kernel allows, so that a
    burst from a sender is held until that thread reads it rather than
    dropped; the kernel discards what arrives once the pool is full.

    The same thread watches the sequencer's announcements of clients and
    ports that start or exit and of connections that are removed, and tells
    the message thread through onInputsChanged. Without a sequencer there is
    nothing to open: it looks every few seconds for one to appear.
*/
class AlsaMidiInputDevices final : public MidiInputDevices,
                                   private juce::Thread,
                                   private juce::AsyncUpdater,
                                   private juce::Timer
{
public:
    explicit AlsaMidiInputDevices (bool followChanges);
    ~AlsaMidiInputDevices() override;

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override;
    std::unique_ptr<Input> openDevice (const juce::String& identifier,
                                       juce::MidiInputCallback& callback) override;

    /** Events the client's input pool holds before the kernel drops more: the most it allows. */
    static constexpr int inputPoolEvents = 2000;

    /** A System Exclusive message longer than this is dropped. */
    static constexpr int maxSysexBytes = 65536;

    /** How often to look for a sequencer that wasn't there. */
    static constexpr int sequencerLookIntervalMs = 3000;

private:
    class AlsaInput;

    //==============================================================================
    bool openSequencer();
    void closeSequencer();

    void run() override;
    void readEvents();
    void handleEvent (const snd_seq_event_t&);
    bool isOwnChange (const snd_seq_event_t&) const noexcept;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    const bool followingChanges;
    snd_seq_t* sequencer = nullptr;
    int clientId = -1;
    int wakeUpPipe[2] = { -1, -1 };
    snd_midi_event_t* decoder = nullptr;

    // Which open input each of the client's ports belongs to. The reader
    // holds the lock while it delivers, so an input that is being deleted
    // waits for a delivery under way.
    juce::CriticalSection inputsLock;
    juce::Array<AlsaInput*> inputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaMidiInputDevices)
};
