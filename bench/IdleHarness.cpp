/*
    The monitor in a window of its own, listening on the system's MIDI inputs,
    with or without the watch on the system's announcements of inputs that come
    and go; bench/idle-cost runs both side by side to show what the watch costs.

    Usage: IdleHarness [--without-watch]
*/

#include "monitor/MainComponent.h"

namespace
{
    class IdleHarnessApplication final : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override       { return "Cuelantern"; }
        const juce::String getApplicationVersion() override    { return "1.0.0"; }
        bool moreThanOneInstanceAllowed() override             { return true; }

        void initialise (const juce::String& commandLine) override
        {
            const auto followChanges = ! commandLine.contains ("--without-watch");

            window = std::make_unique<Window> (getApplicationName());
            window->setUsingNativeTitleBar (true);
            window->setContentOwned (new MainComponent (MidiInputDevices::createSystemDevices (followChanges)), true);
            window->setVisible (true);
        }

        void shutdown() override    { window = nullptr; }

    private:
        struct Window final : public juce::DocumentWindow
        {
            explicit Window (const juce::String& name)
                : DocumentWindow (name, juce::Colours::black, DocumentWindow::allButtons) {}

            void closeButtonPressed() override    { juce::JUCEApplication::quit(); }
        };

        std::unique_ptr<Window> window;
    };
}

START_JUCE_APPLICATION (IdleHarnessApplication)
