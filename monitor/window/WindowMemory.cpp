#include "WindowMemory.h"

namespace
{
    juce::PropertiesFile::Options getSettingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = WindowMemory::saveDelayMs;
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.processLock = nullptr;
        return options;
    }

    // Read in 64 bits and held within an int's range: a number past that range
    // in the file would otherwise wrap round to an unrelated one.
    int readBound (const juce::PropertySet& settings, juce::StringRef key, int fallback)
    {
        if (! settings.containsKey (key))
            return fallback;

        return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                                settings.getValue (key).getLargeIntValue());
    }

    // A file without any of the keys remembers nothing: the window then
    // opens at its default place, wholly on the screen.
    bool hasPlacement (const juce::PropertySet& settings)
    {
        for (auto* key : { "xpos", "ypos", "width", "height" })
            if (settings.containsKey (key))
                return true;

        return false;
    }

    void setPlacement (juce::PropertySet& settings, juce::Rectangle<int> bounds)
    {
        settings.setValue ("xpos",   bounds.getX());
        settings.setValue ("ypos",   bounds.getY());
        settings.setValue ("width",  bounds.getWidth());
        settings.setValue ("height", bounds.getHeight());
    }
}

//==============================================================================
WindowMemory::WindowMemory (juce::Component& contentToUse, const juce::File& settingsLocation,
                            juce::Rectangle<int> defaultBounds)
    : content (contentToUse),
      settingsFile (std::make_unique<juce::PropertiesFile> (settingsLocation, getSettingsOptions())),
      windowPlacement (defaultBounds),
      keepingUnreadFile (! settingsFile->isValidFile())
{
    remembersPlacement = hasPlacement (*settingsFile);
    openingBounds = windowPlacement.getOpeningBounds (remembersPlacement
        ? std::optional<juce::Rectangle<int>> ({ readBound (*settingsFile, "xpos",   defaultBounds.getX()),
                                                 readBound (*settingsFile, "ypos",   defaultBounds.getY()),
                                                 readBound (*settingsFile, "width",  defaultBounds.getWidth()),
                                                 readBound (*settingsFile, "height", defaultBounds.getHeight()) })
        : std::nullopt);
    savedX = openingBounds.getX();
    savedY = openingBounds.getY();

    // An existing file that could not be read is not the user's placement,
    // but it may be anything else of theirs: it is only replaced by a
    // placement the window was given since it opened.
    if (keepingUnreadFile)
    {
        juce::PropertySet opened;
        setPlacement (opened, openingBounds);
        savedSettings = opened.getAllProperties();
    }
    else
    {
        savedSettings = settingsFile->getAllProperties();
    }
}

WindowMemory::~WindowMemory()
{
    if (watchedWindow != nullptr)
        watchedWindow->removeComponentListener (this);
}

void WindowMemory::adoptWindow()
{
    auto* window = content.getTopLevelComponent();

    if (window == &content)
        return;

    if (watchedWindow != window)
    {
        if (watchedWindow != nullptr)
            watchedWindow->removeComponentListener (this);

        watchedWindow = window;
        window->addComponentListener (this);
    }

    // The first window goes to the remembered place. The framework calls
    // this again whenever the window is shown or hidden, changes its
    // always-on-top state or is made anew: by then the user may have moved
    // it, so it is placed where it is.
    std::optional<juce::Rectangle<int>> bounds;

    if (placed)
        bounds = window->getBounds();
    else if (remembersPlacement)
        bounds = juce::Rectangle<int> { savedX, savedY, content.getWidth(), content.getHeight() };

    placed = true;
    windowPlacement.place (*window, bounds);
}

void WindowMemory::save()
{
    rememberPlacement();
    settingsFile->saveIfNeeded();
}

void WindowMemory::followScreens (const juce::Array<juce::Displays::Display>& screens)
{
    if (watchedWindow == nullptr)
        return;

    std::optional<juce::BorderSize<int>> frame;

    if (auto* peer = watchedWindow->getPeer())
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;

    const auto bounds = watchedWindow->getBounds();

    if (const auto newBounds = ScreenLoss::getNewBounds (bounds, frame, windowPlacement.getDefaultBounds(), screens))
    {
        // A window moved off a lost screen a second time still remembers the first.
        if (boundsAfterScreenLoss != bounds)
            boundsBeforeScreenLoss = bounds;

        boundsAfterScreenLoss = *newBounds;
        watchedWindow->setBounds (*newBounds);
    }
}

void WindowMemory::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The settings file saves itself a few seconds after the last change.
    rememberPlacement();
}

void WindowMemory::rememberPlacement()
{
    // With nothing waiting to be written, the file holds what the settings
    // do, unless it could not be read and is still kept.
    if (! settingsFile->needsToBeSaved() && ! keepingUnreadFile)
        savedSettings = settingsFile->getAllProperties();

    // Until the user moves a window that was moved off a lost screen, its
    // placement is still the one it had on that screen.
    const auto bounds = content.getTopLevelComponent()->getBounds();
    setPlacement (*settingsFile, bounds == boundsAfterScreenLoss ? boundsBeforeScreenLoss : bounds);

    // A window back where the file has it, as when the window manager has
    // moved it while framing it and it was moved back, leaves nothing to write.
    if (settingsFile->getAllProperties() == savedSettings)
        settingsFile->setNeedsToBeSaved (false);
    else
        keepingUnreadFile = false;
}
