#include "AlsaMidiInputDevices.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
    juce::String getIdentifier (int client, int port)
    {
        return juce::String (client) + "-" + juce::String (port);
    }

    bool isAnnouncement (snd_seq_event_type_t type) noexcept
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
               snd_seq_addr_t sourceToUse, int ownPortToUse, juce::MidiInputCallback& callbackToUse)
        : Input (identifierToUse), owner (ownerToUse), source (sourceToUse),
          ownPort (ownPortToUse), callback (callbackToUse)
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

        // Deleting the port removes its connection too.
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
        // When its device goes, or someone removes the connection, the kernel
        // drops it; a device that came back at the same address has none.
        snd_seq_port_subscribe_t* subscription = nullptr;
        snd_seq_port_subscribe_alloca (&subscription);

        const snd_seq_addr_t dest { (unsigned char) owner.clientId, (unsigned char) ownPort };
        snd_seq_port_subscribe_set_sender (subscription, &source);
        snd_seq_port_subscribe_set_dest (subscription, &dest);

        return snd_seq_get_port_subscription (owner.sequencer, subscription) == 0;
    }

    bool isPort (int port) const noexcept   { return ownPort == port; }

    /** Reader thread, with the inputs lock held. */
    void receive (const snd_seq_event_t& event, snd_midi_event_t* decoder)
    {
        if (! running)
            return;

        const auto time = juce::Time::getMillisecondCounterHiRes() * 0.001;

        if (event.type == SND_SEQ_EVENT_SYSEX)
        {
            receiveSysex (static_cast<const juce::uint8*> (event.data.ext.ptr), (int) event.data.ext.len, time);
            return;
        }

        juce::uint8 bytes[16];
        const auto size = snd_midi_event_decode (decoder, bytes, (long) sizeof (bytes), &event);

        if (size <= 0)
            return;

        // Any status but a real-time one ends a System Exclusive message unfinished.
        if (bytes[0] < 0xf8)
            sysex.clearQuick();

        deliver (bytes, (int) size, time);
    }

private:
    // A System Exclusive message may come in several events; it is handed on
    // once its end has arrived, and dropped when another status cuts it short
    // or it grows beyond any sensible size.
    void receiveSysex (const juce::uint8* data, int size, double time)
    {
        for (int i = 0; i < size; ++i)
        {
            const auto byte = data[i];

            if (byte >= 0xf8)
            {
                deliver (&byte, 1, time);
                continue;
            }

            if (byte == 0xf0)
                sysex.clearQuick();
            else if (sysex.isEmpty())
                continue;
            else if (byte >= 0x80 && byte != 0xf7)
            {
                sysex.clearQuick();
                continue;
            }

            if (sysex.size() == maxSysexBytes)
            {
                sysex.clearQuick();
                continue;
            }

            sysex.add (byte);

            if (byte == 0xf7)
            {
                deliver (sysex.getRawDataPointer(), sysex.size(), time);
                sysex.clearQuick();
            }
        }
    }

    void deliver (const juce::uint8* data, int size, double time)
    {
        callback.handleIncomingMidiMessage (nullptr, juce::MidiMessage (data, size, time));
    }

    AlsaMidiInputDevices& owner;
    const snd_seq_addr_t source;
    const int ownPort;
    juce::MidiInputCallback& callback;
    std::atomic<bool> running { false };
    juce::Array<juce::uint8> sysex;

    JUCE_DECLARE_NON_COPYABLE (AlsaInput)
};

//==============================================================================
AlsaMidiInputDevices::AlsaMidiInputDevices (bool followChanges)
    : juce::Thread ("Cuelantern MIDI"), followingChanges (followChanges)
{
    if (! openSequencer() && followingChanges)
        startTimer (sequencerLookIntervalMs);
}

AlsaMidiInputDevices::~AlsaMidiInputDevices()
{
    // Every input has to be gone before the client whose ports they are.
    jassert (inputs.isEmpty());

    stopTimer();
    cancelPendingUpdate();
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

    snd_seq_set_client_name (sequencer, "Cuelantern");
    clientId = snd_seq_client_id (sequencer);

    // The kernel keeps what arrives for the client in this pool until it is
    // read, and drops whatever comes while it is full: a burst of ordinary
    // traffic would otherwise push out the Go behind it. A read takes all of
    // it at once.
    snd_seq_set_client_pool_input (sequencer, (size_t) inputPoolEvents);
    snd_seq_set_input_buffer_size (sequencer, (size_t) inputPoolEvents * sizeof (snd_seq_event_t));

    snd_midi_event_new (16, &decoder);
    snd_midi_event_no_status (decoder, 1);

    if (pipe2 (wakeUpPipe, O_CLOEXEC | O_NONBLOCK) < 0)
    {
        closeSequencer();
        return false;
    }

    if (followingChanges)
    {
        const auto port = snd_seq_create_simple_port (sequencer, "Announcements", SND_SEQ_PORT_CAP_WRITE,
                                                      SND_SEQ_PORT_TYPE_APPLICATION);

        if (port >= 0)
            snd_seq_connect_from (sequencer, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    }

    startThread();
    return true;
}

void AlsaMidiInputDevices::closeSequencer()
{
    if (sequencer == nullptr)
        return;

    if (wakeUpPipe[1] >= 0)
    {
        signalThreadShouldExit();
        const char wakeUp = 0;
        [[maybe_unused]] const auto written = write (wakeUpPipe[1], &wakeUp, 1);
        stopThread (10000);
    }

    for (auto& fd : wakeUpPipe)
    {
        if (fd >= 0)
            close (fd);

        fd = -1;
    }

    snd_midi_event_free (decoder);
    decoder = nullptr;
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
    snd_seq_client_info_set_client (clientInfo, -1);

    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_port_info_alloca (&portInfo);

    // Every port that others may connect to for reading, in the sequencer's
    // order: clients by number, then their ports.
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

    if (! input->connect())
        return {};

    return input;
}

//==============================================================================
void AlsaMidiInputDevices::run()
{
    const auto numDescriptors = snd_seq_poll_descriptors_count (sequencer, POLLIN);
    juce::HeapBlock<pollfd> descriptors ((size_t) numDescriptors + 1, true);
    snd_seq_poll_descriptors (sequencer, descriptors, (unsigned int) numDescriptors, POLLIN);

    auto& wakeUp = descriptors[numDescriptors];
    wakeUp.fd = wakeUpPipe[0];
    wakeUp.events = POLLIN;

    while (! threadShouldExit())
    {
        if (poll (descriptors, (nfds_t) numDescriptors + 1, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        if (wakeUp.revents != 0)
            return;

        for (int i = 0; i < numDescriptors; ++i)
            if ((descriptors[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return;

        readEvents();
    }
}

void AlsaMidiInputDevices::readEvents()
{
    for (;;)
    {
        snd_seq_event_t* event = nullptr;
        const auto result = snd_seq_event_input (sequencer, &event);

        // The pool overflowed and the kernel dropped events: among them
        // there may have been announcements, so everything is looked at again.
        if (result == -ENOSPC)
        {
            if (followingChanges)
                triggerAsyncUpdate();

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
            triggerAsyncUpdate();

        return;
    }

    const juce::ScopedLock sl (inputsLock);

    for (auto* input : inputs)
    {
        if (input->isPort (event.dest.port))
        {
            input->receive (event, decoder);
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

void AlsaMidiInputDevices::handleAsyncUpdate()
{
    if (onInputsChanged != nullptr)
        onInputsChanged();
}

void AlsaMidiInputDevices::timerCallback()
{
    if (! openSequencer())
        return;

    stopTimer();
    handleAsyncUpdate();
}
