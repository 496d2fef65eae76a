#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "monitor/network/AppleMidiListener.h"
#include "monitor/network/BonjourAnnouncement.h"
#include "monitor/network/UdpCarrierListener.h"
#include "monitor/MainComponent.h"
#include "monitor/window/ScreenAwake.h"
#include "monitor/window/X11DesktopWatch.h"
#include "monitor/window/X11EventCatchUp.h"

//==============================================================================
/**
    The application: opens the one monitor window, takes AppleMIDI sessions
    from the network for it and announces them by Bonjour, takes MIDI Show
    Control over Ethernet and ipMIDI for it, and grants every request to quit.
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
        its placement in the settings file at settingsLocation. While it is
        open the screen stays on, the window stays above through a change of
        window manager, and it comes back from a screen that goes away.
    */
    class MainWindow  : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (juce::String name,
                             std::unique_ptr<MidiInputDevices> devices = MidiInputDevices::createSystemDevices(),
                             juce::File settingsLocation = MainComponent::getDefaultSettingsLocation());

        void closeButtonPressed() override;

        /** The monitor that the window holds as its content. */
        MainComponent& getMonitor() const noexcept      { return monitor; }

    private:
        MainComponent& monitor;
        X11EventCatchUp eventCatchUp { *this };
        // Made once the window is on the desktop, and so the display open.
        std::unique_ptr<ScreenAwake> screenAwake;
        std::unique_ptr<X11DesktopWatch> desktopWatch;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<AppleMidiListener> networkListener;
    std::unique_ptr<BonjourAnnouncement> announcement;
    std::unique_ptr<UdpCarrierListener> udpCarriers;
};
