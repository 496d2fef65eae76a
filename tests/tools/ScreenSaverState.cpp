/*
    What the X display's screen saver and power saving are doing now, for the
    window tests: prints two lines,

      saver on|off|disabled
      dpms on|standby|suspend|off|disabled|absent

    "saver on" is a blanked screen; "disabled" a saver that is suspended or
    switched off; "absent" a server without the power-saving extension.

    Usage: ScreenSaverState   (on $DISPLAY)
*/

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>

int main()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "ScreenSaverState: cannot open the display\n");
        return 1;
    }

    int events = 0, errors = 0;

    if (! XScreenSaverQueryExtension (display, &events, &errors))
    {
        std::fprintf (stderr, "ScreenSaverState: the display has no screen saver extension\n");
        return 1;
    }

    auto* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo (display, DefaultRootWindow (display), info);
    std::printf ("saver %s\n", info->state == ScreenSaverOn ? "on" : info->state == ScreenSaverOff ? "off" : "disabled");
    XFree (info);

    const char* power = "absent";

    if (DPMSQueryExtension (display, &events, &errors) && DPMSCapable (display))
    {
        CARD16 level = 0;
        BOOL enabled = False;
        DPMSInfo (display, &level, &enabled);
        power = ! enabled                ? "disabled"
              : level == DPMSModeOn      ? "on"
              : level == DPMSModeStandby ? "standby"
              : level == DPMSModeSuspend ? "suspend" : "off";
    }

    std::printf ("dpms %s\n", power);
    XCloseDisplay (display);
    return 0;
}
