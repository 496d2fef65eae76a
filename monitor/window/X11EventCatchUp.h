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

    Elsewhere than under X11 it does nothing.
*/
struct X11EventCatchUp
{
    /** Handles the events left waiting, if there are any: costs next to nothing when there are none. */
    static void handleEventsLeftWaiting();

    /** Sends the requests that the framework has left in Xlib's buffer, without waiting for an answer. */
    static void sendBufferedRequests();

    X11EventCatchUp() = delete;
};
