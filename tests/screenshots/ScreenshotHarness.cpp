#include "monitor/MainComponent.h"
#include "tests/FakeMidiInputDevices.h"

#include <iostream>
#include <thread>

//==============================================================================
/*
    Shows the monitor in a real window and walks it through one Go, so that a
    script can take screenshots of each face. It talks on stdin and stdout, one
    line at a time:

        waiting <window id>     the waiting face is on screen
        held <countdown>        the flash is held at a countdown named on the command line
        settled                 the flash is over and the message face has come to rest

    After each, it waits for a line on stdin before going on: the first sends a
    Go through a fake MIDI input on a thread of its own, the others let the flash
    run on. End of input closes the window and ends the program.

    Holding the flash only skips ticks; every picture is the monitor's own paint.
*/
namespace
{
    const juce::uint8 goBytes[] = { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01,
                                    0x31, 0x32, 0x2e, 0x35, 0x00, 0x33, 0x00, 0x31, 0xf7 };   // cue 12.5, list 3, path 1

    // Time for a finished paint to reach the X server before anyone looks.
    constexpr int settleMs = 300;

    void announce (const juce::String& line)
    {
        std::cout << line << std::endl;
    }

    class HeldMonitor  : public MainComponent
    {
    public:
        HeldMonitor (std::unique_ptr<MidiInputDevices> devices, juce::File settingsLocation, juce::Array<int> countdownsToHold)
            : MainComponent (std::move (devices), settingsLocation), holds (std::move (countdownsToHold))
        {
        }

        /** Ticks as usual until the countdown reaches one to hold at. */
        void timerCallback() override
        {
            if (heldAt != 0)
                return;

            MainComponent::timerCallback();

            if (holds.contains (getFlashCountdown()))
            {
                heldAt = getFlashCountdown();
                holds.removeFirstMatchingValue (heldAt);

                // The tick has painted this frame already, before it was known
                // to be held: paint it again, now as the held one.
                repaint();
            }
        }

        void paint (juce::Graphics& g) override
        {
            MainComponent::paint (g);

            if (! hasReceivedMessage())
                announceOnce ("waiting");
            else if (heldAt != 0 && getFlashCountdown() == heldAt)
                announceOnce ("held " + juce::String (heldAt));
            else if (getFlashCountdown() == 0 && holds.isEmpty())
                announceOnce ("settled");
        }

        void release()    { heldAt = 0; }
        bool isHeld() const noexcept    { return heldAt != 0; }

    private:
        void announceOnce (const juce::String& line)
        {
            if (announced.contains (line))
                return;

            announced.add (line);

            // The window is looked up when the line goes out: setting the
            // window up may have given it a new one since this paint.
            juce::Timer::callAfterDelay (settleMs, [line, self = SafePointer<HeldMonitor> (this)]
            {
                if (self != nullptr)
                    announce (line == "waiting" ? line + " " + juce::String ((juce::pointer_sized_int) self->getWindowHandle())
                                                : line);
            });
        }

        juce::Array<int> holds;
        int heldAt = 0;
        juce::StringArray announced;
    };

    class Harness
    {
    public:
        explicit Harness (juce::Array<int> countdownsToHold)
        {
            auto fake = std::make_unique<FakeMidiInputDevices> (juce::StringArray ("screenshot"), juce::StringArray(), events);
            devices = fake.get();
            monitor = new HeldMonitor (std::move (fake), settings.getFile(), std::move (countdownsToHold));

            window.setUsingNativeTitleBar (true);
            window.setContentOwned (monitor, true);
            window.setVisible (true);
            window.setAlwaysOnTop (true);
            window.setResizable (true, false);
        }

        /** One line from stdin: the next step. */
        void next()
        {
            if (monitor->isHeld())
            {
                monitor->release();
                return;
            }

            if (! sent)
            {
                // As a MIDI layer would: from a thread other than the message thread.
                sent = true;
                std::thread input ([this] { devices->getCallback()->handleIncomingMidiMessage (nullptr, juce::MidiMessage (goBytes, (int) sizeof (goBytes))); });
                input.join();
            }
        }

    private:
        juce::TemporaryFile settings { ".xml" };
        juce::StringArray events;
        FakeMidiInputDevices* devices = nullptr;
        HeldMonitor* monitor = nullptr;
        juce::DocumentWindow window { "Cuelantern", juce::Colours::lightgrey, juce::DocumentWindow::allButtons };
        bool sent = false;
    };
}

int main (int argc, char** argv)
{
    juce::Array<int> holds;

    for (int i = 1; i < argc; ++i)
        holds.add (juce::String (argv[i]).getIntValue());

    const juce::ScopedJuceInitialiser_GUI gui;
    auto harness = std::make_unique<Harness> (holds);

    std::thread commands ([&harness]
    {
        std::string line;

        while (std::getline (std::cin, line))
            juce::MessageManager::callAsync ([&harness] { harness->next(); });

        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    commands.join();
    harness = nullptr;
    return 0;
}
