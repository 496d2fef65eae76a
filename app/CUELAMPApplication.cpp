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
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setVisible (true);
    setAlwaysOnTop (true);
    setResizable (true, false);
}

void CUELAMPApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
