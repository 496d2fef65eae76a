#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenLoss.h"
#include "WindowPlacement.h"

//==============================================================================
/**
    The window's memory: where the window was and how large, kept in the
    user's settings file from one run to the next.

    The remembered placement is read once, when this is made. The window is
    put there when it first takes the component as its content; after that
    only the user and the window manager move it. The placement is saved a
    few seconds after the window was moved or resized, so that it survives a
    power cut, and again by save().

    A settings file that exists but could not be read (another user's, a read
    error, one damaged by a power cut) is kept as it is: nothing is written
    over it unless the window is moved or resized away from where it opened.
*/
class WindowMemory  : private juce::ComponentListener
{
public:
    /** How long after the last move or resize the placement is saved. */
    static constexpr int saveDelayMs = 3000;

    /** Reads the placement remembered in the file; content is the component
        whose top-level window is remembered.
    */
    WindowMemory (juce::Component& content, const juce::File& settingsLocation,
                  juce::Rectangle<int> defaultBounds);
    ~WindowMemory() override;

    /** Where the window opens: the remembered bounds, or where a window there couldn't be used, the default. */
    juce::Rectangle<int> getOpeningBounds() const noexcept     { return openingBounds; }

    /** Call whenever the content's parents change: the window that takes
        it is watched, and the first is put at the opening bounds.
    */
    void adoptWindow();

    /** Writes the window's placement now, if it differs from the file's. */
    void save();

    /** Call when the screens have changed: a window that is on none of them
        any more is moved onto the main one (ScreenLoss). That move is not
        the user's, so the placement kept in the file stays where it was
        until the user moves or resizes the window.
    */
    void followScreens (const juce::Array<juce::Displays::Display>& screens);

private:
    //==============================================================================
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void rememberPlacement();

    juce::Component& content;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    // What the file holds, or for a file that could not be read, the
    // placement the window opened at, which leaves nothing to write.
    juce::StringPairArray savedSettings;
    WindowPlacement windowPlacement;
    juce::Rectangle<int> openingBounds;
    // Where the window was moved when its screen went, and the placement it had before.
    std::optional<juce::Rectangle<int>> boundsAfterScreenLoss;
    juce::Rectangle<int> boundsBeforeScreenLoss;
    bool keepingUnreadFile = false;
    bool remembersPlacement = false;
    int savedX = 0, savedY = 0;
    bool placed = false;
    juce::Component::SafePointer<juce::Component> watchedWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowMemory)
};
