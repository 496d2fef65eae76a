#include "CUELAMPApplication.h"

CUELAMPApplication::~CUELAMPApplication() = default;

const juce::String CUELAMPApplication::getApplicationName()     { return "Cuelantern"; }
const juce::String CUELAMPApplication::getApplicationVersion()  { return CUELANTERN_VERSION; }
bool CUELAMPApplication::moreThanOneInstanceAllowed()           { return true; }

void CUELAMPApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());

    // The network's MIDI goes to the monitor as its MIDI inputs' does. The
    // session is announced on the control port it got, under the name it
    // gives its senders.
    const auto serviceName = BonjourAnnouncement::getServiceName (juce::SystemStats::getComputerName());
    networkListener = std::make_unique<AppleMidiListener> (mainWindow->getMonitor(), serviceName);
    announcement = std::make_unique<BonjourAnnouncement> (networkListener->getControlPort(), serviceName);
    udpCarriers = std::make_unique<UdpCarrierListener> (mainWindow->getMonitor());
}

void CUELAMPApplication::shutdown()
{
    // Withdrawn before its ports close.
    announcement = nullptr;
    // The listeners deliver to the monitor until they are gone.
    udpCarriers = nullptr;
    networkListener = nullptr;
    mainWindow = nullptr;
}

void CUELAMPApplication::anotherInstanceStarted (const juce::String&)
{
}

void CUELAMPApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
CUELAMPApplication::MainWindow::MainWindow (juce::String name, std::unique_ptr<MidiInputDevices> devices,
                                             juce::File settingsLocation)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, false),
      monitor (*new MainComponent (std::move (devices), settingsLocation))
{
    // On the desktop, the framework replaces the native window for each of the
    // native title bar, always-on-top and resizing, and shows every one it
    // makes: set them all before the window goes on the desktop, so that the
    // window manager is handed one window, already finished.
    setUsingNativeTitleBar (true);
    setContentOwned (&monitor, true);
    setAlwaysOnTop (true);
    setResizable (true, false);

    // Visible first, so that the native window is shown as it is made.
    setVisible (true);
    addToDesktop();

    screenAwake = std::make_unique<ScreenAwake>();
    desktopWatch = std::make_unique<X11DesktopWatch> (*this, [this] (const auto& screens) { monitor.screensChanged (screens); });
}

void CUELAMPApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
