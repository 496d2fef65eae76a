#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "monitor/MainComponent.h"

#if CUELANTERN_NETWORK_SESSIONS
 #include "monitor/network/AppleMidiListener.h"
 #include "monitor/network/BonjourAnnouncement.h"
#endif

//==============================================================================
/**
    The application: opens the one monitor window, takes AppleMIDI sessions
    from the network for it and announces them by Bonjour (where the build
    has the network's sessions), and grants every request to quit.
*/
class CUELAMPApplication  : public juce::JUCEApplication
{
public:
    CUELAMPApplication() = default;
    ~CUELAMPApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    //==============================================================================
    /** The always-on-top window with the native title bar that holds the
        monitor, which listens on the inputs that the devices list and keeps
        its placement in the settings file at settingsLocation.
    */
    class MainWindow  : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (juce::String name,
                             std::unique_ptr<MidiInputDevices> devices = MidiInputDevices::createSystemDevices(),
                             juce::File settingsLocation = MainComponent::getDefaultSettingsLocation());

        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
   #if CUELANTERN_NETWORK_SESSIONS
    std::unique_ptr<AppleMidiListener> networkListener;
    std::unique_ptr<BonjourAnnouncement> announcement;
   #endif
};
