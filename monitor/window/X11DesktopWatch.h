#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Keeps an always-on-top window above whatever the window manager does, and
    tells of the screens when they change.

    The framework sets a window's state ("above"), its protocols (the close
    request) and its hints before mapping it, but only under the names that
    a window manager has already made known on the display: for a program
    started before its window manager, as a kiosk's start script does, it
    would set none of them, and the window manager that came later would
    neither keep the window above nor ask it to close (it would kill it).
    So the names are made known before the framework opens its display.
    And each new window manager, once it holds the screen's manager
    selection and again once it has framed the window, is asked to keep the
    window above.

    The watch is a connection of its own to the display, which the event
    loop waits on with the framework's: it wakes only when the manager
    selection changes hands, the window is framed, moved or resized, or the
    screens change; never at rest.

    Elsewhere than under X11 it does nothing.
*/
class X11DesktopWatch
{
public:
    /** The screens as the display has them now: its monitors, each within the work area that the framework knows. */
    using ScreensChanged = std::function<void (const juce::Array<juce::Displays::Display>& screens)>;

    /** Watches on behalf of window, which is to be kept above while it is always on top. */
    X11DesktopWatch (juce::Component& window, ScreensChanged screensChanged);
    ~X11DesktopWatch();

private:
    //==============================================================================
    struct Connection;

    void handleEvents();
    void askToKeepAbove();
    juce::Array<juce::Displays::Display> getScreens() const;

    juce::Component::SafePointer<juce::Component> window;
    ScreensChanged screensChanged;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11DesktopWatch)
};
