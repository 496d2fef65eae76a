#include "app/CUELAMPApplication.h"
#include "tests/helpers/FakeMidiInputDevices.h"
#include "tests/helpers/HexBytes.h"

#include <iostream>
#include <thread>

//==============================================================================
/*
    The program's own window, built as the program builds it, with one fake
    MIDI input and a settings file of its own, driven by commands on stdin,
    one a line. It answers every command with one line on stdout, so that a
    script can wait on each with a time limit:

        send HEX BYTE...    sent            the bytes as one MIDI message from the
                                            input, through the monitor's MIDI
                                            callback on a thread of its own, as
                                            the MIDI layer delivers
        hold N              hold N          from now on, stops the tick once the
                                            flash countdown comes to read N (when
                                            it reads N already, the next time);
                                            then, with that frame on screen,
                                            "held N"
        release             released        the tick runs again
        picture FILE        picture FILE    writes the face that the monitor paints
                                            for what it shows now, as a PNG
        close               closed          ends the program as a close request does

    Once the window shows its first face it says "window ID", ID being its
    X window. A line it cannot use gets "error LINE". End of input ends the
    program as "close" does.

    Holding stops and starts the monitor's own timer, so every frame on
    screen is the monitor's own tick and paint.
*/
namespace
{
    // Time for a finished paint to reach the X server before anyone looks.
    constexpr int settleMs = 300;

    // Polled far more often than the tick, so that no countdown goes by unseen.
    constexpr int holdPollMs = 5;

    void answer (const juce::String& line)
    {
        std::cout << line << std::endl;
    }

    //==============================================================================
    class WindowHarnessApplication final : public CUELAMPApplication,
                                           private juce::Timer
    {
    public:
        void initialise (const juce::String&) override
        {
            auto fake = std::make_unique<FakeMidiInputDevices> (juce::StringArray ("harness"), juce::StringArray(), events);
            devices = fake.get();
            window = std::make_unique<MainWindow> (getApplicationName(), std::move (fake), settings.getFile());
            monitor = &window->getMonitor();

            // Once the window is on screen, its first face is announced.
            startTimer (holdPollMs);

            // The reader may still wait on stdin when the program ends another
            // way; it only ever posts to the message loop, which drops posts
            // once the program is quitting.
            std::thread ([this]
            {
                std::string line;

                while (std::getline (std::cin, line))
                {
                    const auto command = juce::String (line).trim();
                    juce::MessageManager::callAsync ([this, command] { run (command); });

                    if (command == "close")
                        return;
                }

                juce::MessageManager::callAsync ([this] { run ("close"); });
            }).detach();
        }

        void shutdown() override
        {
            stopTimer();
            window = nullptr;
        }

    private:
        void run (const juce::String& command)
        {
            auto words = juce::StringArray::fromTokens (command, false);
            words.removeEmptyStrings();
            const auto verb = words[0];
            words.remove (0);

            if (verb == "send")             send (command, words);
            else if (verb == "hold")        hold (command, words);
            else if (verb == "release")     release();
            else if (verb == "picture")     picture (command, words);
            else if (verb == "close")       close();
            else                            answer ("error " + command);
        }

        void send (const juce::String& command, const juce::StringArray& hexBytes)
        {
            juce::MemoryBlock bytes;

            if (! parseHexBytes (hexBytes, bytes) || bytes.isEmpty())
                return answer ("error " + command);

            // As a MIDI layer would: from a thread other than the message thread.
            std::thread input ([this, &bytes]
            {
                devices->getCallback()->handleIncomingMidiMessage (nullptr, juce::MidiMessage (bytes.getData(), (int) bytes.getSize()));
            });
            input.join();
            answer ("sent");
        }

        void hold (const juce::String& command, const juce::StringArray& words)
        {
            if (words.size() != 1 || ! words[0].containsOnly ("0123456789"))
                return answer ("error " + command);

            holdAt = words[0].getIntValue();
            holdArmed = monitor->getFlashCountdown() != holdAt;
            answer ("hold " + juce::String (holdAt));
        }

        void release()
        {
            monitor->startTimer (MainComponent::timerIntervalMs);
            answer ("released");
        }

        void picture (const juce::String& command, const juce::StringArray& words)
        {
            const auto path = words.joinIntoString (" ");

            // The window's own paint goes into an RGB image too.
            juce::Image image (juce::Image::RGB, monitor->getWidth(), monitor->getHeight(), true);

            {
                juce::Graphics g (image);
                monitor->paintEntireComponent (g, true);
            }

            if (! juce::File::isAbsolutePath (path))
                return answer ("error " + command);

            const juce::File file (path);
            file.deleteFile();
            juce::FileOutputStream out (file);

            if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
                return answer ("error " + command);

            answer ("picture " + path);
        }

        void close()
        {
            answer ("closed");
            systemRequestedQuit();
        }

        void timerCallback() override
        {
            if (! announced && window->isShowing())
            {
                announced = true;
                afterPaint ("window " + juce::String ((juce::pointer_sized_int) window->getWindowHandle()));
            }

            // A countdown that already reads N when the hold is asked for
            // must change first: "hold 0" before a Go holds its flash's end,
            // not the face from before it.
            if (holdAt >= 0 && monitor->getFlashCountdown() != holdAt)
                holdArmed = true;

            if (holdAt >= 0 && holdArmed && monitor->getFlashCountdown() == holdAt)
            {
                monitor->stopTimer();
                afterPaint ("held " + juce::String (holdAt));
                holdAt = -1;
            }
        }

        /** Paints what is due now, and answers once the paint has had time to reach the screen. */
        void afterPaint (const juce::String& line)
        {
            monitor->repaint();

            if (auto* peer = window->getPeer())
                peer->performAnyPendingRepaintsNow();

            juce::Timer::callAfterDelay (settleMs, [line] { answer (line); });
        }

        juce::TemporaryFile settings { ".xml" };
        juce::StringArray events;
        FakeMidiInputDevices* devices = nullptr;
        std::unique_ptr<MainWindow> window;
        MainComponent* monitor = nullptr;
        int holdAt = -1;
        bool holdArmed = false;
        bool announced = false;
    };
}

START_JUCE_APPLICATION (WindowHarnessApplication)
