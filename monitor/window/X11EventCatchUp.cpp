// The framework's X connection, and its event loop's handler of a file descriptor.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "X11EventCatchUp.h"

#if JUCE_LINUX || JUCE_BSD
 #if __has_include (<juce_events/native/juce_EventLoopInternal_linux.h>)
  #include <juce_events/native/juce_EventLoopInternal_linux.h>
 #else
  #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #endif
#endif

X11EventCatchUp::X11EventCatchUp (juce::Component& window)
{
   #if JUCE_LINUX || JUCE_BSD
    // The callback captures nothing: the static handler looks the connection up anew at each
    // refresh, and does nothing at one that finds none.
    refreshes = juce::VBlankAttachment (&window, [] { handleEventsLeftWaiting(); });
   #else
    juce::ignoreUnused (window);
   #endif
}

#if JUCE_LINUX || JUCE_BSD
::Display* X11EventCatchUp::getDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    // Asking must not create the window system: before it exists this gives nullptr, and the
    // callers then do nothing.
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
#endif

void X11EventCatchUp::handleEventsLeftWaiting()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = getDisplay();

    if (display == nullptr)
        return;

    int connection = -1;

    {
        // Held for the look at the queue and for the socket's number, and let go before the
        // framework's handler is called.
        juce::XWindowSystemUtilities::ScopedXLock xLock;

        // QueuedAlready counts what Xlib has read in, without reading the socket or flushing
        // requests. At 0 the handler is not called.
        if (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) == 0)
            return;

        connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
    }

    // The same handler that the event loop calls when the socket has data.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
   #endif
}

void X11EventCatchUp::sendBufferedRequests()
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* display = getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        juce::X11Symbols::getInstance()->xFlush (display);
    }
   #endif
}
