#include "MainComponent.h"
#include "CuelanternBinaryData.h"

namespace
{
    const juce::Colour backgroundColour { 0xff1c1c1c };
    const juce::Colour flashColour      { 0xff00ff3e };

    constexpr int fullFlashAbove = 20;

    juce::File getSettingsLocation()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("larkspindle/Cuelan/settings.xml");
    }

    juce::PropertiesFile::Options getSettingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 3000;
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.processLock = nullptr;
        return options;
    }
}

//==============================================================================
MainComponent::MainComponent (std::unique_ptr<MidiInputDevices> devices)
    : midiDevices (std::move (devices))
{
    logoImage = juce::ImageCache::getFromMemory (CuelanternBinaryData::logo_png,
                                                 CuelanternBinaryData::logo_pngSize);

    settingsFile = std::make_unique<juce::PropertiesFile> (getSettingsLocation(), getSettingsOptions());
    savedX = settingsFile->getIntValue ("xpos", 500);
    savedY = settingsFile->getIntValue ("ypos", 500);
    const auto width  = settingsFile->getIntValue ("width", 500);
    const auto height = settingsFile->getIntValue ("height", 300);

    // No parent yet, so this only gives the component its remembered size;
    // the window takes that size when it adopts the component.
    getTopLevelComponent()->setBounds (savedX, savedY, width, height);

    initMidi();
}

MainComponent::~MainComponent()
{
    for (auto* input : midiInputs)
        input->stop();

    auto* window = getTopLevelComponent();
    settingsFile->setValue ("xpos",   window->getX());
    settingsFile->setValue ("ypos",   window->getY());
    settingsFile->setValue ("width",  window->getWidth());
    settingsFile->setValue ("height", window->getHeight());
    settingsFile->saveIfNeeded();
}

//==============================================================================
void MainComponent::initMidi()
{
    // The list is read once: devices plugged in later are not opened.
    for (const auto& device : midiDevices->getAvailableDevices())
    {
        if (auto input = midiDevices->openDevice (device.identifier, *this))
        {
            midiInputs.add (input.release())->start();
        }
    }

    startTimer (timerIntervalMs);
}

void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework's ALSA client delivers every input on its one input thread,
    // so the queue always sees a single producer.
    midiQueue.push (message);
   #else
    // Elsewhere inputs may call back from several threads at once; the queue
    // takes one producer at a time.
    const juce::SpinLock::ScopedLockType lock (producerLock);
    midiQueue.push (message);
   #endif
}

void MainComponent::timerCallback()
{
    while (midiQueue.getNumReady() > 0)
        processMessage (midiQueue.pop());

    if (flashCountdown > 0)
    {
        --flashCountdown;
        repaint();
    }
}

void MainComponent::processMessage (const juce::MidiMessage& message)
{
    if (! ShowControlMessage::isShowControlMessage (message))
        return;

    flashCountdown = flashTicks;
    messageReceived = true;
    lastMessage.parse (message);
    repaint();
}

//==============================================================================
void MainComponent::parentHierarchyChanged()
{
    getTopLevelComponent()->setBounds (savedX, savedY, getWidth(), getHeight());
}

void MainComponent::resized()
{
}

//==============================================================================
juce::uint8 MainComponent::getFlashAlpha (int countdown) noexcept
{
    const auto a = (float) countdown / 20.0f;

    if (a <= 0.0f)  return 0;
    if (a >= 1.0f)  return 255;

    return (juce::uint8) (a * 255.996f);
}

juce::Colour MainComponent::getTextColour (int countdown) noexcept
{
    if (countdown <= 0)
        return juce::Colours::white;

    const auto f = 1.0f / (1.0f + (float) countdown / 7.0f);
    const auto level = (juce::uint8) (255.0f * f);
    return juce::Colour (level, level, level, (juce::uint8) 0xff);
}

MainComponent::Layout MainComponent::getLayout (int width, int height) noexcept
{
    const auto w = (float) width;
    const auto h = (float) height;

    const auto logoHeight = juce::roundToInt (h * 0.0655f);
    const auto rowHeight  = (int) (h * 0.1f);
    const auto rowWidth   = juce::jmax (width - 10, 0) - 10;

    return { { juce::roundToInt (w * 0.7725f), height - logoHeight - 4, juce::roundToInt (w * 0.2275f), logoHeight },
             { 10, 10, rowWidth, rowHeight },
             { 10, rowHeight + 10, rowWidth, rowHeight },
             { 0, 0, width, height },
             h / 10.0f, h * 0.09f, h * 0.12f, h * 0.5f };
}

void MainComponent::paint (juce::Graphics& g)
{
    const auto layout = getLayout (getWidth(), getHeight());

    g.fillAll (backgroundColour);
    g.setColour (juce::Colours::black);
    g.drawImageWithin (logoImage, layout.logoBox.getX(), layout.logoBox.getY(),
                       layout.logoBox.getWidth(), layout.logoBox.getHeight(),
                       juce::RectanglePlacement::centred, false);

    if (flashCountdown > fullFlashAbove)
        g.fillAll (flashColour);
    else if (flashCountdown > 0)
        g.fillAll (flashColour.withAlpha (getFlashAlpha (flashCountdown)));

    if (! messageReceived)
    {
        g.setColour (juce::Colours::white);
        g.setFont (layout.waitingFontHeight);
        g.drawText (TRANS ("Waiting for midi messages"), layout.whole, juce::Justification::centred, true);
        return;
    }

    g.setColour (getTextColour (flashCountdown));

    g.setFont (layout.idFontHeight);
    g.drawText ("Id: " + juce::String (lastMessage.getDeviceId()), layout.row1, juce::Justification::centredLeft, true);
    g.drawText (ShowControlMessage::getCommandFormatName (lastMessage.getCommandFormat()), layout.row1, juce::Justification::right, true);

    g.setFont (layout.commandFontHeight);
    g.drawText (ShowControlMessage::getCommandName (lastMessage.getCommand()), layout.row1, juce::Justification::centred, true);

    const auto cueList = lastMessage.getCueList();
    const auto cuePath = lastMessage.getCuePath();

    if (cueList.isNotEmpty())
        g.drawText ("List:" + cueList, layout.row2, juce::Justification::centredLeft, true);

    if (cuePath.isNotEmpty())
        g.drawText ("Path:" + cuePath, layout.row2, juce::Justification::centredRight, true);

    g.setFont (layout.cueFontHeight);
    g.drawText (lastMessage.getCueNumber(), layout.whole, juce::Justification::centred, true);
}
