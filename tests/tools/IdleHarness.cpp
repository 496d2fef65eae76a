/*
    The program's own window, listening on the system's MIDI inputs, with or
    without the watch on the system's announcements of inputs that come and go;
    bench/idle-cost runs both side by side to show what the watch costs.

    Usage: IdleHarness [--without-watch]
*/

#include "app/CUELAMPApplication.h"

namespace
{
    class IdleHarnessApplication final : public CUELAMPApplication
    {
    public:
        void initialise (const juce::String& commandLine) override
        {
            const auto followChanges = ! commandLine.contains ("--without-watch");
            window = std::make_unique<MainWindow> (getApplicationName(), MidiInputDevices::createSystemDevices (followChanges));
        }

        void shutdown() override    { window = nullptr; }

    private:
        std::unique_ptr<MainWindow> window;
    };
}

START_JUCE_APPLICATION (IdleHarnessApplication)
