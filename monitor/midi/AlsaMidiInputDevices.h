#pragma once

#include "MidiInputDevices.h"
#include "monitor/io/PollingThread.h"

#include <alsa/asoundlib.h>

//==============================================================================
/**
    The MIDI inputs of the ALSA sequencer, through a sequencer client of the
    monitor's own.

    Each open input is a port of that client, named after its device and
    subscribed to it. One thread, the reader, sleeps until the
    kernel has events for the client, reads them all, and hands the complete
    MIDI messages of started inputs to their callback.

    The client's input pool is made as large as the kernel allows, so that a
    burst from a sender is held until the reader reads it rather than
    dropped. Should it still overflow, the kernel empties it at the next
    read, and no half-assembled System Exclusive message survives that.

    The reader also watches the sequencer's announcements of clients and
    ports that start or exit and of connections that are removed, and tells
    the message thread through onInputsChanged. Should the reader fail, the
    client is opened afresh on the message thread and every input opened
    before counts as lost. Without a sequencer there is nothing to open: it
    looks every few seconds for one to appear.
*/
class AlsaMidiInputDevices final : public MidiInputDevices
{
public:
    explicit AlsaMidiInputDevices (bool followChanges);
    ~AlsaMidiInputDevices() override;

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override;
    std::unique_ptr<Input> openDevice (const juce::String& identifier,
                                       juce::MidiInputCallback& callback) override;

    /** Events the client's input pool holds before the kernel drops more: the most it allows. */
    static constexpr int inputPoolEvents = 2000;

    /** How often to look for a sequencer that wasn't there. */
    static constexpr int sequencerLookIntervalMs = 3000;

    /** What the reader does after a wait. */
    enum class ReaderStep { pollAgain, read, stop, reopen };

    /** How the wait ended, and whether any of the client's descriptors broke. */
    static ReaderStep getReaderStep (PollingThread::Wake wake, bool sequencerBroken) noexcept;

private:
    class AlsaInput;
    class Notifier;
    class SequencerLook;

    //==============================================================================
    bool openSequencer();
    void closeSequencer();

    void readUntilStopped();
    void readEvents();
    void handleEvent (const snd_seq_event_t&);
    bool isOwnChange (const snd_seq_event_t&) const noexcept;
    void handleNews();
    void lookForSequencer();

    const bool followingChanges;
    snd_seq_t* sequencer = nullptr;
    int clientId = -1;
    // Counts the clients opened, so that an input can tell whether the
    // client it was made on is still the one open.
    int clientNumber = 0;
    std::atomic<bool> readerFailed { false };

    // Which open input each of the client's ports belongs to. The reader
    // holds the lock while it delivers, so an input that is being deleted
    // waits for a delivery under way.
    juce::CriticalSection inputsLock;
    juce::Array<AlsaInput*> inputs;

    // The reader's thread; the message thread's news of changes and of a
    // failed reader; the look for a sequencer that wasn't there.
    std::unique_ptr<PollingThread> reader;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<SequencerLook> sequencerLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaMidiInputDevices)
};
