#include "AppleMidiListener.h"
#include "Report.h"
#include "monitor/midi/MidiInputDevices.h"

#include <algorithm>

namespace
{
    // How long the reader may sleep while a session is open: the sessions'
    // feedback is due once an interval.
    constexpr auto feedbackPollTimeoutMs = (int) (AppleMidiSessions::feedbackIntervalSeconds * 1000.0);
}

//==============================================================================
AppleMidiListener::AppleMidiListener (juce::MidiInputCallback& callbackToUse, const juce::String& name,
                                      int firstControlPort)
    : callback (callbackToUse),
      sessions ((juce::uint32) juce::Random::getSystemRandom().nextInt(), name),
      buffer ((size_t) UdpSocket::maxDatagramBytes),
      thread ("Cuelantern network MIDI", [this] { listen(); })
{
    if (! openPorts (firstControlPort))
    {
        Report::line ("no free UDP port pair for AppleMIDI sessions from " + juce::String (firstControlPort)
                      + " on; network sessions are off");
        return;
    }

    if (! thread.start())
    {
        Report::line ("AppleMIDI sessions are off: their thread could not start");
        closeSockets();
        controlPort = 0;
    }
}

AppleMidiListener::~AppleMidiListener()
{
    thread.stop();

    // The thread is gone: the senders hear that their sessions ended.
    output.clear();
    sessions.endAll (output);

    for (const auto& datagram : output.datagrams)
        send (datagram);

    closeSockets();
}

bool AppleMidiListener::openPorts (int firstControlPort)
{
    using BindResult = UdpSocket::BindResult;

    for (int pair = 0; pair < maxPortPairs; ++pair)
    {
        const auto port = firstControlPort + 2 * pair;

        if (port + 1 > 65535)
            break;

        // One socket on every interface for each port. An IPv6 socket that
        // also takes IPv4 serves both where the system has IPv6; an IPv4 one
        // where it hasn't.
        for (const auto& address : { UdpSocket::anyIPv6(), juce::IPAddress::any() })
        {
            const auto control = sockets[0].bind ({ address, port });

            if (control == BindResult::bound && sockets[1].bind ({ address, port + 1 }) == BindResult::bound)
            {
                controlPort = port;
                return true;
            }

            // Taken, or no such family here: an IPv4 socket is tried only where there is no IPv6.
            closeSockets();

            if (control != BindResult::familyUnavailable)
                break;
        }
    }

    return false;
}

void AppleMidiListener::closeSockets()
{
    for (auto& socket : sockets)
        socket.close();
}

//==============================================================================
void AppleMidiListener::listen()
{
    std::vector<PollingThread::Descriptor> descriptors { { sockets[0].getHandle() },
                                                         { sockets[1].getHandle() } };

    for (;;)
    {
        // Woken for the sessions' feedback and time-outs while any is open.
        const auto timeoutMs = sessions.getNumSessions() > 0 ? feedbackPollTimeoutMs : -1;
        const auto wake = thread.wait (descriptors, timeoutMs);

        if (wake == PollingThread::Wake::stop || wake == PollingThread::Wake::failed)
            return;

        // The data port first: a sender's last packets and the BY that it
        // sends right after them often wait here together, and a BY read
        // first would end the session before its last Go was heard.
        readDatagrams (sockets[1], Port::data);
        readDatagrams (sockets[0], Port::control);

        output.clear();
        sessions.update (MidiInputDevices::getSecondsNow(), output);
        handleOutput();
    }
}

void AppleMidiListener::readDatagrams (UdpSocket& socket, Port port)
{
    // A bounded batch, so that a flood on one port leaves the other its turn.
    for (int i = 0; i < UdpSocket::maxDatagramsPerTurn; ++i)
    {
        size_t size = 0;
        NetworkEndpoint source;

        switch (socket.receive (buffer.data(), buffer.size(), size, source))
        {
            case UdpSocket::Received::nothing:  return;
            case UdpSocket::Received::tooLong:  continue;

            case UdpSocket::Received::datagram:
                // A sender's packets reach the data port before the BY that it
                // sends after them reaches this one: those still waiting there
                // are heard before the BY ends their session.
                if (port == Port::control && AppleMidiSessions::isSessionEnd (buffer.data(), size))
                {
                    const std::vector<juce::uint8> end (buffer.data(), buffer.data() + size);
                    readDatagrams (sockets[1], Port::data);
                    std::copy (end.begin(), end.end(), buffer.begin());
                }

                output.clear();
                sessions.receive (buffer.data(), size, source, port, MidiInputDevices::getSecondsNow(), output);
                handleOutput();
                break;
        }
    }
}

void AppleMidiListener::handleOutput()
{
    // The counts first: whoever hears the reply sees them as they are after it.
    numSessions = sessions.getNumSessions();
    numLostPackets = sessions.getNumLostPackets();

    for (const auto& datagram : output.datagrams)
        send (datagram);

    for (const auto& message : output.messages)
        callback.handleIncomingMidiMessage (nullptr, message);
}

void AppleMidiListener::send (const AppleMidiSessions::Datagram& datagram)
{
    sockets[datagram.from == Port::control ? 0 : 1].send (datagram.bytes.data(), datagram.bytes.size(), datagram.to);
}
