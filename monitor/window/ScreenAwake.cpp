// On Linux, the framework's X connection, which the suspension belongs to.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ScreenAwake.h"
#include "X11EventCatchUp.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/extensions/scrnsaver.h>
#elif JUCE_WINDOWS
 #include <windows.h>
#endif

namespace
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework's own switch opens the saver's library by name, and does
    // nothing where it is missing; linked, it is always there.
    void suspendScreenSaver (bool suspend)
    {
        if (auto* display = X11EventCatchUp::getDisplay())
        {
            {
                juce::XWindowSystemUtilities::ScopedXLock xLock;
                XScreenSaverSuspend (display, suspend ? True : False);
            }

            X11EventCatchUp::sendBufferedRequests();
        }
    }
   #endif
}

ScreenAwake::ScreenAwake()
{
   #if JUCE_LINUX || JUCE_BSD
    suspendScreenSaver (true);
   #elif JUCE_WINDOWS
    // The framework's own switch moves the mouse every few seconds instead.
    SetThreadExecutionState (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
   #endif
}

ScreenAwake::~ScreenAwake()
{
   #if JUCE_LINUX || JUCE_BSD
    suspendScreenSaver (false);
   #elif JUCE_WINDOWS
    SetThreadExecutionState (ES_CONTINUOUS);
   #endif
}
