/*
    The program's window, or a part of the program, as the program builds it,
    for bench/idle-cost to run side by side with the program itself and show
    what each part costs while it only waits:

      (no option)          the monitor listening on the system's MIDI
                           inputs, with its watch on the announcements of
                           inputs that come and go
      --without-watch      the same without the watch
      --empty-window       an empty window of the framework's, the floor
      --with-sessions      the monitor with the AppleMIDI listener
      --with-announcement  the monitor with the Bonjour announcement
      --with-carriers      the monitor with the listener of grandMA2's and
                           ipMIDI's carriers

    Usage: IdleHarness [OPTION]
*/

#include "app/CUELAMPApplication.h"

namespace
{
    class EmptyWindow final : public juce::DocumentWindow
    {
    public:
        EmptyWindow()
            : DocumentWindow ("Cuelantern", juce::Colours::black, DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new juce::Component(), false);
            setSize (400, 300);
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }
    };

    class IdleHarnessApplication final : public CUELAMPApplication
    {
    public:
        void initialise (const juce::String& commandLine) override
        {
            if (commandLine.contains ("--empty-window"))
            {
                emptyWindow = std::make_unique<EmptyWindow>();
                return;
            }

            const auto followChanges = ! commandLine.contains ("--without-watch");
            window = std::make_unique<MainWindow> (getApplicationName(), MidiInputDevices::createSystemDevices (followChanges));
            auto& monitor = window->getMonitor();

            if (commandLine.contains ("--with-sessions"))
                sessions = std::make_unique<AppleMidiListener> (monitor, "IdleHarness");

            if (commandLine.contains ("--with-announcement"))
                announcement = std::make_unique<BonjourAnnouncement> (AppleMidiListener::defaultControlPort, "IdleHarness");

            if (commandLine.contains ("--with-carriers"))
                carriers = std::make_unique<UdpCarrierListener> (monitor);
        }

        void shutdown() override
        {
            carriers = nullptr;
            announcement = nullptr;
            sessions = nullptr;
            window = nullptr;
            emptyWindow = nullptr;
        }

    private:
        std::unique_ptr<EmptyWindow> emptyWindow;
        std::unique_ptr<MainWindow> window;
        std::unique_ptr<AppleMidiListener> sessions;
        std::unique_ptr<BonjourAnnouncement> announcement;
        std::unique_ptr<UdpCarrierListener> carriers;
    };
}

START_JUCE_APPLICATION (IdleHarnessApplication)
