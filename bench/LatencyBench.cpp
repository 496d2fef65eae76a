/*
    Measures how long a MIDI Show Control message takes from the MIDI thread
    to the screen: from the call of handleIncomingMidiMessage on a thread of
    its own to the end of the first paint that shows the message's cue number,
    with the real message loop, the component's timer and the program's own window.

    With --network, each message goes instead as an RTP-MIDI datagram over
    loopback to an AppleMIDI listener of the window's, in a session that the
    bench opens first: from the datagram's sending to the end of the paint.
    With --carriers, the messages go in turn as grandMA2's MIDI Show Control
    over Ethernet and as ipMIDI, over loopback to the window's listener of
    both, each also behind a flood of junk datagrams at every port of both,
    and each of the four ways has figures of its own.

    With --flood, that session sends packets of 511 MIDI Show Control Stops
    as fast as it can for the seconds given (default 5), and the bench counts
    the paints meanwhile: while the flash runs, each tick paints once, so
    they show how the tick keeps its pace.

    Usage: LatencyBench [--network | --carriers] [number-of-messages]      (default 500)
           LatencyBench --flood [seconds]
    (needs a display with a window manager, whose atoms the top-level window wants)
*/

#include "app/CUELAMPApplication.h"
#include "tests/helpers/RtpMidiPackets.h"
#include "tests/helpers/ShowControlMessages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <random>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    double millisecondsBetween (Clock::time_point start, Clock::time_point end)
    {
        return std::chrono::duration<double, std::milli> (end - start).count();
    }

    //==============================================================================
    /** Opens nothing, so that only the feeder thread delivers MIDI. */
    class NoDevices final : public MidiInputDevices
    {
    public:
        juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override   { return {}; }

        std::unique_ptr<Input> openDevice (const juce::String&, juce::MidiInputCallback&) override
        {
            return {};
        }
    };

    //==============================================================================
    /** Paints the monitor in its window in place of the framework's cache,
        noting how long each paint takes and when a paint that shows each cue
        number first ends. */
    class TimedPaint final : public juce::CachedComponentImage
    {
    public:
        TimedPaint (MainComponent& monitorToTime, int numMessages)
            : monitor (monitorToTime), firstShown ((size_t) numMessages + 1)
        {
            paintDurations.reserve (4096);
            paintEnds.reserve (4096);
        }

        void paint (juce::Graphics& g) override
        {
            const auto start = Clock::now();
            monitor.paintEntireComponent (g, false);
            const auto end = Clock::now();

            paintDurations.push_back (millisecondsBetween (start, end));
            paintEnds.push_back (end);

            const auto cue = (size_t) monitor.getLastMessage().getCueNumber().getIntValue();

            if (cue > 0 && cue < firstShown.size() && firstShown[cue] == Clock::time_point())
                firstShown[cue] = end;
        }

        // Every repaint goes on to the window, as it would without this.
        bool invalidateAll() override                           { return true; }
        bool invalidate (const juce::Rectangle<int>&) override  { return true; }
        void releaseResources() override {}

        MainComponent& monitor;
        std::vector<Clock::time_point> firstShown;
        std::vector<double> paintDurations;
        std::vector<Clock::time_point> paintEnds;
    };

    //==============================================================================
    /** A sender's session with an AppleMIDI listener on this machine: its
        invitations on the control and data ports, and then its packets. */
    class NetworkSession
    {
    public:
        explicit NetworkSession (int controlPortToUse) : controlPort (controlPortToUse)
        {
            control.bindToPort (0, "127.0.0.1");
            data.bindToPort (0, "127.0.0.1");
            isOpen = invite (control, controlPort) && invite (data, controlPort + 1);
        }

        bool isOpen = false;

        void send (const juce::MidiMessage& message)
        {
            sendList (RtpMidiPackets::bytesOf (message));
        }

        /** One packet with the MIDI list given. */
        void sendList (const Bytes& list)
        {
            const auto datagram = RtpMidiPackets::packet (++sequenceNumber, ssrc, list);
            data.write ("127.0.0.1", controlPort + 1, datagram.data(), (int) datagram.size());
        }

    private:
        bool invite (juce::DatagramSocket& socket, int port)
        {
            const auto invitation = RtpMidiPackets::exchange ("IN", 1, ssrc, "LatencyBench");
            socket.write ("127.0.0.1", port, invitation.data(), (int) invitation.size());

            juce::uint8 answer[256];
            return socket.waitUntilReady (true, 5000) == 1
                    && socket.read (answer, (int) sizeof (answer), false) >= 4
                    && answer[2] == 'O' && answer[3] == 'K';
        }

        const int controlPort;
        const juce::uint32 ssrc = 0x0b0e0c01;
        juce::uint16 sequenceNumber = 0;
        juce::DatagramSocket control, data;
    };

    //==============================================================================
    /** grandMA2's datagrams and ipMIDI's, unicast over loopback, as a console
        and an ipMIDI sender would send them to this machine. */
    class CarrierSender
    {
    public:
        explicit CarrierSender (UdpCarrierListener::Ports portsToUse) : ports (portsToUse) {}

        void sendGrandMa (const juce::MidiMessage& message)
        {
            const auto bytes = RtpMidiPackets::bytesOf (message);
            const auto length = (juce::uint32) (GrandMaMscDatagram::headerSize + bytes.size() - 1);
            const auto datagram = RtpMidiPackets::join ({ { 'G', 'M', 'A', 0, 'M', 'S', 'C', 0,
                                                            (juce::uint8) length, (juce::uint8) (length >> 8), 0, 0 },
                                                          bytes });
            socket.write ("127.0.0.1", ports.firstMscPort, datagram.data(), (int) datagram.size());
        }

        void sendIpMidi (const juce::MidiMessage& message)
        {
            socket.write ("127.0.0.1", ports.firstIpMidiPort, message.getRawData(), message.getRawDataSize());
        }

        /** Random bytes from a socket of their own, to every port of both
            carriers in turn; without F7, so that none can end a System
            Exclusive message that the junk before it began.
        */
        void sendJunk (int numDatagrams)
        {
            const auto numMscPorts = ports.lastMscPort - ports.firstMscPort + 1;

            for (int i = 0; i < numDatagrams; ++i)
            {
                std::vector<juce::uint8> junk ((size_t) random.nextInt ({ 1, 200 }));

                for (auto& byte : junk)
                {
                    const auto value = (juce::uint8) random.nextInt (256);
                    byte = value == 0xf7 ? (juce::uint8) 0xf6 : value;
                }

                const auto port = i % 2 == 0 ? ports.firstMscPort + (i / 2) % numMscPorts
                                             : ports.firstIpMidiPort + (i / 2) % IpMidiStreams::numPorts;
                junkSocket.write ("127.0.0.1", port, junk.data(), (int) junk.size());
            }
        }

    private:
        const UdpCarrierListener::Ports ports;
        juce::DatagramSocket socket, junkSocket;
        juce::Random random;
    };

    //==============================================================================
    /** Sends Go messages numbered 1..n at random moments, each through the
        next of the paths in turn, or sends flood packets for a number of
        seconds, then stops the loop. */
    class Feeder final : public juce::Thread
    {
    public:
        using Path = std::function<void (const juce::MidiMessage&)>;

        Feeder (int numMessages, std::vector<Path> pathsToUse,
                std::function<void()> floodPacketToUse = {}, double floodSecondsToUse = 0.0)
            : juce::Thread ("LatencyBench feeder"),
              sent ((size_t) numMessages + 1),
              paths (std::move (pathsToUse)),
              floodPacket (std::move (floodPacketToUse)),
              floodSeconds (floodSecondsToUse)
        {
        }

        void run() override
        {
            if (floodSeconds > 0.0)
            {
                flood();
                return;
            }

            // Gaps longer than a tick plus a paint, so that every message gets a paint of its own.
            std::mt19937 random (std::random_device {}());
            std::uniform_int_distribution<int> gapMs (75, 150);

            // The first paint loads the fonts; let it pass before timing anything.
            juce::Thread::sleep (1000);

            for (size_t cue = 1; cue < sent.size() && ! threadShouldExit(); ++cue)
            {
                juce::Thread::sleep (gapMs (random));

                const auto message = createGo ((int) cue);
                sent[cue] = Clock::now();

                paths[cue % paths.size()] (message);
            }

            juce::Thread::sleep (500);
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        static juce::MidiMessage createGo (int cue)
        {
            return makeShowControlMessage (1, 0x01, 0x01, { juce::String (cue) });
        }

        std::vector<Clock::time_point> sent;
        Clock::time_point floodStart, floodEnd;
        juce::int64 floodPackets = 0;

    private:
        void flood()
        {
            juce::Thread::sleep (1000);
            floodStart = Clock::now();
            const auto end = floodStart + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (floodSeconds));

            while (Clock::now() < end && ! threadShouldExit())
            {
                floodPacket();
                ++floodPackets;
            }

            floodEnd = Clock::now();
            juce::Thread::sleep (500);
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        const std::vector<Path> paths;
        const std::function<void()> floodPacket;
        const double floodSeconds;
    };

    //==============================================================================
    /** The program's window, but a close request ends the bench's run, whose
        figures would then be cut short: there is no application to quit. */
    class BenchWindow final : public CUELAMPApplication::MainWindow
    {
    public:
        using MainWindow::MainWindow;

        void closeButtonPressed() override
        {
            closeRequested = true;
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        bool closeRequested = false;
    };

    /** The paints while the flood ran, and the longest time without one. */
    void printFloodFigures (const Feeder& feeder, const TimedPaint& timed)
    {
        const auto seconds = millisecondsBetween (feeder.floodStart, feeder.floodEnd) / 1000.0;
        auto last = feeder.floodStart;
        double longestGap = 0.0;
        int paints = 0;

        for (const auto end : timed.paintEnds)
        {
            if (end < feeder.floodStart || end > feeder.floodEnd)
                continue;

            longestGap = std::max (longestGap, millisecondsBetween (last, end));
            last = end;
            ++paints;
        }

        longestGap = std::max (longestGap, millisecondsBetween (last, feeder.floodEnd));
        std::cout << "under a flood of " << juce::roundToInt ((double) feeder.floodPackets / seconds)
                  << " packets of 511 MSC Stops a second for " << juce::String (seconds, 1) << " s: "
                  << juce::String ((double) paints / seconds, 1) << " ticks a second (one paint each), the longest without one "
                  << juce::roundToInt (longestGap) << " ms" << std::endl;
    }

    //==============================================================================
    double percentile (std::vector<double> values, double fraction)
    {
        std::sort (values.begin(), values.end());
        const auto index = (size_t) std::ceil (fraction * (double) values.size()) - 1;
        return values[std::min (index, values.size() - 1)];
    }

    void printFigures (const char* name, const std::vector<double>& values)
    {
        std::cout << name
                  << " median " << juce::String (percentile (values, 0.5), 2)
                  << " ms, p95 " << juce::String (percentile (values, 0.95), 2)
                  << " ms, max " << juce::String (*std::max_element (values.begin(), values.end()), 2)
                  << " ms" << std::endl;
    }
}

//==============================================================================
int main (int argc, char* argv[])
{
    const auto mode = argc > 1 ? juce::String (argv[1]) : juce::String();
    const auto flooding = mode == "--flood";
    const auto overNetwork = flooding || mode == "--network", overCarriers = mode == "--carriers";
    const auto numberArgument = overNetwork || overCarriers ? 2 : 1;
    const auto number = argc > numberArgument ? juce::jmax (1, juce::String (argv[numberArgument]).getIntValue()) : 0;
    const auto numMessages = flooding ? 0 : (number > 0 ? number : 500);
    const auto floodSeconds = flooding ? (number > 0 ? number : 5) : 0;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The program's own window, as the program builds it; its monitor paints
    // through the timed cache, which the window's paint goes through.
    const juce::TemporaryFile settings (".xml");
    BenchWindow window ("Cuelantern", std::make_unique<NoDevices>(), settings.getFile());
    auto& monitor = window.getMonitor();
    auto* timed = new TimedPaint (monitor, numMessages);
    monitor.setCachedComponentImage (timed);

    // Away from the ports a running display would have.
    std::unique_ptr<AppleMidiListener> listener;
    std::unique_ptr<NetworkSession> session;
    std::unique_ptr<UdpCarrierListener> carriers;
    const UdpCarrierListener::Ports carrierPorts { 61300, 61300, 61310 };
    CarrierSender carrierSender (carrierPorts);
    std::vector<Feeder::Path> paths;
    juce::StringArray pathNames;

    if (overCarriers)
    {
        carriers = std::make_unique<UdpCarrierListener> (monitor, carrierPorts);

        if (! carriers->isListeningOn (carrierPorts.firstMscPort) || ! carriers->isListeningOn (carrierPorts.firstIpMidiPort))
        {
            std::cout << "no UDP carrier ports" << std::endl;
            return 1;
        }

        // Message 1 goes over ipMIDI, 2 over grandMA2's behind junk, and so on.
        constexpr int floodDatagrams = 200;
        paths = { [&] (const juce::MidiMessage& m) { carrierSender.sendGrandMa (m); },
                  [&] (const juce::MidiMessage& m) { carrierSender.sendIpMidi (m); },
                  [&] (const juce::MidiMessage& m) { carrierSender.sendJunk (floodDatagrams); carrierSender.sendGrandMa (m); },
                  [&] (const juce::MidiMessage& m) { carrierSender.sendJunk (floodDatagrams); carrierSender.sendIpMidi (m); } };
        const auto behindJunk = " behind " + juce::String (floodDatagrams) + " junk datagrams";
        pathNames = { "grandMA2", "ipMIDI", "grandMA2" + behindJunk, "ipMIDI" + behindJunk };
    }
    else if (overNetwork)
    {
        listener = std::make_unique<AppleMidiListener> (monitor, "LatencyBench", 61204);
        session = std::make_unique<NetworkSession> (listener->getControlPort());

        if (listener->getControlPort() == 0 || ! session->isOpen)
        {
            std::cout << "no AppleMIDI session" << std::endl;
            return 1;
        }

        paths = { [&] (const juce::MidiMessage& m) { session->send (m); } };
    }
    else
    {
        paths = { [&] (const juce::MidiMessage& m) { monitor.handleIncomingMidiMessage (nullptr, m); } };
    }

    // The most Stops that one packet's list can hold, a delta time between each two.
    Bytes floodList;

    if (flooding)
    {
        const auto stop = RtpMidiPackets::bytesOf (makeShowControlMessage (1, 0x01, 0x02, {}));

        for (int i = 0; i < 511; ++i)
            floodList = i == 0 ? stop : RtpMidiPackets::join ({ floodList, { 0x00 }, stop });
    }

    Feeder feeder (numMessages, paths, [&] { session->sendList (floodList); }, floodSeconds);
    const auto loopStart = Clock::now();
    feeder.startThread();
    juce::MessageManager::getInstance()->runDispatchLoop();
    const auto loopSeconds = millisecondsBetween (loopStart, Clock::now()) / 1000.0;
    feeder.stopThread (5000);
    listener = nullptr;
    carriers = nullptr;

    if (window.closeRequested)
    {
        std::cout << "the window was asked to close after " << juce::String (loopSeconds, 1)
                  << " s: the run ended there, unmeasured" << std::endl;
        return 1;
    }

    if (flooding)
    {
        printFloodFigures (feeder, *timed);
        return 0;
    }

    std::vector<double> latencies;
    std::vector<std::vector<double>> latenciesOfPath (paths.size());
    int neverShown = 0;

    for (size_t cue = 1; cue < feeder.sent.size(); ++cue)
    {
        if (timed->firstShown[cue] == Clock::time_point())
        {
            ++neverShown;
        }
        else
        {
            latencies.push_back (millisecondsBetween (feeder.sent[cue], timed->firstShown[cue]));
            latenciesOfPath[cue % paths.size()].push_back (latencies.back());
        }
    }

    std::cout << (overNetwork ? "over the network: " : overCarriers ? "over grandMA2's and ipMIDI's carriers: " : "")
              << "messages sent " << numMessages << ", shown " << latencies.size()
              << ", never shown " << neverShown << std::endl;

    if (latencies.empty() || timed->paintDurations.empty())
        return 1;

    printFigures ("latency", latencies);

    for (int i = 0; i < pathNames.size(); ++i)
        if (! latenciesOfPath[(size_t) i].empty())
            printFigures (("latency over " + pathNames[i]).toRawUTF8(), latenciesOfPath[(size_t) i]);

    printFigures ("paint", timed->paintDurations);
    std::cout << "paints " << timed->paintDurations.size() << " in " << juce::String (loopSeconds, 1)
              << " s, " << juce::String ((double) timed->paintDurations.size() / loopSeconds, 1)
              << " per second" << std::endl;

    const auto bound = MainComponent::timerIntervalMs + percentile (timed->paintDurations, 0.5);
    std::cout << "bound (one " << MainComponent::timerIntervalMs << " ms tick + one median paint) "
              << juce::String (bound, 2) << " ms; "
              << juce::String (100.0 * (double) std::count_if (latencies.begin(), latencies.end(),
                                                               [bound] (double l) { return l <= bound; })
                                   / (double) latencies.size(), 1)
              << "% of messages within it" << std::endl;

    return 0;
}
