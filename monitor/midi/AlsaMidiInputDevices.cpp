#include "AlsaMidiInputDevices.h"
#include "SequencerEventConverter.h"

#include <poll.h>

namespace
{
    juce::String getIdentifier (int client, int port)
    {
        return juce::String (client) + "-" + juce::String (port);
    }

    bool isAnnouncement (int type) noexcept
    {
        return type >= SND_SEQ_EVENT_CLIENT_START && type <= SND_SEQ_EVENT_PORT_UNSUBSCRIBED;
    }

    bool canReachSequencer()
    {
        // Where the sequencer can't be opened, alsa-lib prints a line to
        // stderr each time it is asked, and the program asks again every few
        // seconds. Without the device there is nothing to open, so it isn't asked.
        const juce::File sequencer ("/dev/snd/seq");
        return sequencer.exists() && sequencer.hasReadAccess() && sequencer.hasWriteAccess();
    }
}

//==============================================================================
class AlsaMidiInputDevices::AlsaInput final : public MidiInputDevices::Input
{
public:
    AlsaInput (AlsaMidiInputDevices& ownerToUse, const juce::String& identifierToUse,
               snd_seq_addr_t sourceToUse, int ownPortToUse, juce::MidiInputCallback& callback)
        : Input (identifierToUse), owner (ownerToUse), source (sourceToUse),
          ownPort (ownPortToUse), clientNumber (ownerToUse.clientNumber),
          converter ([&callback] (const juce::MidiMessage& message) { callback.handleIncomingMidiMessage (nullptr, message); })
    {
        const juce::ScopedLock sl (owner.inputsLock);
        owner.inputs.add (this);
    }

    ~AlsaInput() override
    {
        {
            const juce::ScopedLock sl (owner.inputsLock);
            owner.inputs.removeFirstMatchingValue (this);
        }

        // Deleting the port removes its connection too. A port of a client
        // that was closed went with it.
        if (isOnOpenClient())
            snd_seq_delete_simple_port (owner.sequencer, ownPort);
    }

    bool connect()
    {
        return snd_seq_connect_from (owner.sequencer, ownPort, source.client, source.port) >= 0;
    }

    void start() override   { running = true; }
    void stop() override    { running = false; }

    bool isStillConnected() override
    {
        if (! isOnOpenClient())
            return false;

        // When its device goes, or someone removes the connection, the kernel
        // drops it; a device that came back at the same address has none.
        snd_seq_port_subscribe_t* subscription = nullptr;
        snd_seq_port_subscribe_alloca (&subscription);

        const snd_seq_addr_t dest { (unsigned char) owner.clientId, (unsigned char) ownPort };
        snd_seq_port_subscribe_set_sender (subscription, &source);
        snd_seq_port_subscribe_set_dest (subscription, &dest);

        return snd_seq_get_port_subscription (owner.sequencer, subscription) == 0;
    }

    /** Reader thread, with the inputs lock held. */
    bool isPort (int port) const noexcept   { return ownPort == port && isOnOpenClient(); }

    /** Reader thread, with the inputs lock held. */
    void receive (const snd_seq_event_t& event)
    {
        if (running)
            converter.convert (event, MidiInputDevices::getSecondsNow());
    }

    /** Reader thread, with the inputs lock held: events were lost. */
    void reset() noexcept   { converter.reset(); }

private:
    bool isOnOpenClient() const noexcept
    {
        return owner.sequencer != nullptr && owner.clientNumber == clientNumber;
    }

    AlsaMidiInputDevices& owner;
    const snd_seq_addr_t source;
    const int ownPort;
    const int clientNumber;
    std::atomic<bool> running { false };
    SequencerEventConverter converter;

    JUCE_DECLARE_NON_COPYABLE (AlsaInput)
};

//==============================================================================
class AlsaMidiInputDevices::Notifier final : public juce::AsyncUpdater
{
public:
    explicit Notifier (AlsaMidiInputDevices& ownerToUse) : owner (ownerToUse) {}
    ~Notifier() override    { cancelPendingUpdate(); }

    void handleAsyncUpdate() override   { owner.handleNews(); }

private:
    AlsaMidiInputDevices& owner;
};

class AlsaMidiInputDevices::SequencerLook final : public juce::Timer
{
public:
    explicit SequencerLook (AlsaMidiInputDevices& ownerToUse) : owner (ownerToUse) {}
    ~SequencerLook() override   { stopTimer(); }

    void timerCallback() override   { owner.lookForSequencer(); }

private:
    AlsaMidiInputDevices& owner;
};

//==============================================================================
AlsaMidiInputDevices::AlsaMidiInputDevices (bool followChanges)
    : followingChanges (followChanges),
      reader (std::make_unique<PollingThread> ("Cuelantern MIDI", [this] { readUntilStopped(); })),
      notifier (std::make_unique<Notifier> (*this)),
      sequencerLook (std::make_unique<SequencerLook> (*this))
{
    if (! openSequencer() && followingChanges)
        sequencerLook->startTimer (sequencerLookIntervalMs);
}

AlsaMidiInputDevices::~AlsaMidiInputDevices()
{
    // Every input has to be gone before the client whose ports they are.
    jassert (inputs.isEmpty());

    sequencerLook->stopTimer();
    notifier->cancelPendingUpdate();
    closeSequencer();
}

bool AlsaMidiInputDevices::openSequencer()
{
    if (! canReachSequencer()
         || snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
    {
        sequencer = nullptr;
        return false;
    }

    ++clientNumber;
    readerFailed = false;
    snd_seq_set_client_name (sequencer, "Cuelantern");
    clientId = snd_seq_client_id (sequencer);

    // A read takes everything the pool holds at once. A client that would
    // follow no announcements, or have no thread to read, is no use: it is
    // closed, and looked for again as one that isn't there.
    //
    // The client takes every kind of event: an event filter would keep
    // ordinary traffic out of the pool, but the kernel answers each event it
    // refuses with an error to the program that sent it, whose later events
    // then stop too, to every other listener as well.
    auto ready = snd_seq_set_client_pool_input (sequencer, (size_t) inputPoolEvents) >= 0
                  && snd_seq_set_input_buffer_size (sequencer, (size_t) inputPoolEvents * sizeof (snd_seq_event_t)) >= 0;

    if (ready && followingChanges)
    {
        const auto port = snd_seq_create_simple_port (sequencer, "Announcements", SND_SEQ_PORT_CAP_WRITE,
                                                      SND_SEQ_PORT_TYPE_APPLICATION);

        ready = port >= 0
                 && snd_seq_connect_from (sequencer, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) >= 0;
    }

    if (ready && reader->start())
        return true;

    closeSequencer();
    return false;
}

void AlsaMidiInputDevices::closeSequencer()
{
    if (sequencer == nullptr)
        return;

    reader->stop();
    snd_seq_close (sequencer);
    sequencer = nullptr;
}

//==============================================================================
juce::Array<juce::MidiDeviceInfo> AlsaMidiInputDevices::getAvailableDevices()
{
    juce::Array<juce::MidiDeviceInfo> devices;

    if (sequencer == nullptr)
        return devices;

    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_client_info_alloca (&clientInfo);

    // The system client's timer and announcement ports carry no MIDI: the
    // list starts after it.
    snd_seq_client_info_set_client (clientInfo, SND_SEQ_CLIENT_SYSTEM);

    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_port_info_alloca (&portInfo);

    // Every other port that others may connect to for reading, in the
    // sequencer's order: clients by number, then their ports.
    while (snd_seq_query_next_client (sequencer, clientInfo) >= 0)
    {
        const auto client = snd_seq_client_info_get_client (clientInfo);
        snd_seq_port_info_set_client (portInfo, client);
        snd_seq_port_info_set_port (portInfo, -1);

        while (snd_seq_query_next_port (sequencer, portInfo) >= 0)
            if ((snd_seq_port_info_get_capability (portInfo) & SND_SEQ_PORT_CAP_SUBS_READ) != 0)
                devices.add ({ juce::String::fromUTF8 (snd_seq_port_info_get_name (portInfo)),
                               getIdentifier (client, snd_seq_port_info_get_port (portInfo)) });
    }

    return devices;
}

std::unique_ptr<MidiInputDevices::Input> AlsaMidiInputDevices::openDevice (const juce::String& identifier,
                                                                           juce::MidiInputCallback& callback)
{
    if (sequencer == nullptr)
        return {};

    const auto client = identifier.upToFirstOccurrenceOf ("-", false, false).getIntValue();
    const auto port   = identifier.fromFirstOccurrenceOf ("-", false, false).getIntValue();

    if (getIdentifier (client, port) != identifier)
        return {};

    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_port_info_alloca (&portInfo);

    if (snd_seq_get_any_port_info (sequencer, client, port, portInfo) < 0
         || (snd_seq_port_info_get_capability (portInfo) & SND_SEQ_PORT_CAP_SUBS_READ) == 0)
        return {};

    const auto ownPort = snd_seq_create_simple_port (sequencer, snd_seq_port_info_get_name (portInfo),
                                                     SND_SEQ_PORT_CAP_WRITE,
                                                     SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (ownPort < 0)
        return {};

    auto input = std::make_unique<AlsaInput> (*this, identifier, *snd_seq_port_info_get_addr (portInfo),
                                              ownPort, callback);

    // Subscribing opens a hardware port's raw MIDI device, which another
    // program may hold alone: the monitor tries again later.
    if (! input->connect())
        return {};

    return input;
}

//==============================================================================
AlsaMidiInputDevices::ReaderStep AlsaMidiInputDevices::getReaderStep (PollingThread::Wake wake,
                                                                      bool sequencerBroken) noexcept
{
    switch (wake)
    {
        case PollingThread::Wake::nothing:  return ReaderStep::pollAgain;
        case PollingThread::Wake::stop:     return ReaderStep::stop;
        case PollingThread::Wake::failed:   return ReaderStep::reopen;
        case PollingThread::Wake::ready:    break;
    }

    return sequencerBroken ? ReaderStep::reopen : ReaderStep::read;
}

void AlsaMidiInputDevices::readUntilStopped()
{
    const auto numDescriptors = snd_seq_poll_descriptors_count (sequencer, POLLIN);
    juce::HeapBlock<pollfd> sequencerDescriptors ((size_t) numDescriptors, true);
    snd_seq_poll_descriptors (sequencer, sequencerDescriptors, (unsigned int) numDescriptors, POLLIN);

    std::vector<PollingThread::Descriptor> descriptors;

    for (int i = 0; i < numDescriptors; ++i)
        descriptors.push_back ({ sequencerDescriptors[i].fd });

    for (;;)
    {
        const auto wake = reader->wait (descriptors, -1);
        const auto broken = std::any_of (descriptors.begin(), descriptors.end(),
                                         [] (const auto& descriptor) { return descriptor.broken; });

        switch (getReaderStep (wake, broken))
        {
            case ReaderStep::pollAgain: break;
            case ReaderStep::read:      readEvents(); break;
            case ReaderStep::stop:      return;

            case ReaderStep::reopen:
                // The message thread opens the client afresh.
                readerFailed = true;
                notifier->triggerAsyncUpdate();
                return;
        }
    }
}

void AlsaMidiInputDevices::readEvents()
{
    for (;;)
    {
        snd_seq_event_t* event = nullptr;
        const auto result = snd_seq_event_input (sequencer, &event);

        // The pool overflowed and the kernel dropped everything in it: the
        // rest of a System Exclusive message under assembly among it, and
        // perhaps announcements, so everything is looked at again.
        if (result == -ENOSPC)
        {
            {
                const juce::ScopedLock sl (inputsLock);

                for (auto* input : inputs)
                    input->reset();
            }

            if (followingChanges)
                notifier->triggerAsyncUpdate();

            continue;
        }

        if (result < 0 || event == nullptr)
            return;

        handleEvent (*event);
    }
}

void AlsaMidiInputDevices::handleEvent (const snd_seq_event_t& event)
{
    if (isAnnouncement (event.type))
    {
        if (followingChanges && ! isOwnChange (event))
            notifier->triggerAsyncUpdate();

        return;
    }

    const juce::ScopedLock sl (inputsLock);

    for (auto* input : inputs)
    {
        if (input->isPort (event.dest.port))
        {
            input->receive (event);
            return;
        }
    }
}

bool AlsaMidiInputDevices::isOwnChange (const snd_seq_event_t& event) const noexcept
{
    // Opening an input makes a port of this client and connects it. News of
    // that would only bring another look; and an input that fails to open
    // would bring one look after another, each making and deleting a port.
    // A connection to this client that goes is news, whoever removed it.
    switch (event.type)
    {
        case SND_SEQ_EVENT_PORT_SUBSCRIBED:     return event.data.connect.dest.client == clientId;
        case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:   return false;
        default:                                return event.data.addr.client == clientId;
    }
}

void AlsaMidiInputDevices::handleNews()
{
    if (readerFailed)
    {
        // The inputs opened on the old client are lost with it, and the
        // monitor opens them again on the new one.
        closeSequencer();

        if (! openSequencer())
            sequencerLook->startTimer (sequencerLookIntervalMs);
    }

    if (onInputsChanged != nullptr)
        onInputsChanged();
}

void AlsaMidiInputDevices::lookForSequencer()
{
    if (! openSequencer())
        return;

    sequencerLook->stopTimer();

    if (onInputsChanged != nullptr)
        onInputsChanged();
}
