#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Has the framework handle the display's events that it read in but left
    waiting, a close request among them.

    The framework waits on the X connection's socket alone. Its painting, and
    any question asked of the display, read every event that has arrived into
    Xlib's queue while waiting for the answer; the socket then has nothing to
    read, so the event loop sleeps on, and for a window that nobody touches,
    nothing more may ever arrive. This hands the waiting events to the
    framework's own handler of that socket at once, with no request to the
    display. It can go once the framework looks at Xlib's queue before it
    sleeps (JUCE 7 and 8 do not).

    A window that holds one has the events caught up on at each refresh of its
    display, which is when the framework paints whatever is due; code that
    asks the display something itself calls handleEventsLeftWaiting() after it.

    Elsewhere than under X11 it does nothing.
*/
class X11EventCatchUp
{
public:
    /** Catches up on the display's events at each refresh of the display that window is on. */
    explicit X11EventCatchUp (juce::Component& window);

    /** Handles the events left waiting, if there are any: costs next to nothing when there are none. */
    static void handleEventsLeftWaiting();

    /** Sends the requests that the framework has left in Xlib's buffer, without waiting for an answer. */
    static void sendBufferedRequests();

   #if (JUCE_LINUX || JUCE_BSD) && JUCE_GUI_BASICS_INCLUDE_XHEADERS
    /** The framework's X connection, or nullptr while it has none. */
    static ::Display* getDisplay();
   #endif

private:
    // The framework's own refresh timer: painting comes right after it, so
    // what a paint read in is handled at the next refresh, at no wake-up of
    // its own.
    juce::VBlankAttachment refreshes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11EventCatchUp)
};
