#include "CUELAMPApplication.h"
#include "../monitor/MainComponent.h"

CUELAMPApplication::~CUELAMPApplication() = default;

const juce::String CUELAMPApplication::getApplicationName()     { return "Cuelantern"; }
const juce::String CUELAMPApplication::getApplicationVersion()  { return "1.0.0"; }
bool CUELAMPApplication::moreThanOneInstanceAllowed()           { return true; }

void CUELAMPApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void CUELAMPApplication::shutdown()
{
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
CUELAMPApplication::MainWindow::MainWindow (juce::String name)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, false)
{
    // On the desktop, switching on the native title bar, always-on-top or
    // resizing would each replace the native window with a new one: set them
    // all first, so that the window manager is handed the finished window once.
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setAlwaysOnTop (true);
    setResizable (true, false);
    addToDesktop();
    setVisible (true);
}

void CUELAMPApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
