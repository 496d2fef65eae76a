#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Keeps the screen on for as long as it lives: no screen saver, no display
    power saving, and on Windows no sleep of the system either. Nobody at a
    show touches the machine for hours, and the cue must still be there when
    someone looks across the room.

    Under X11 the server's screen saver and its power saving are suspended
    for this program's connection; the server ends the suspension itself when
    the connection closes, however the program ends. On Windows the system is
    told that the display and the system are in use, until this is destroyed;
    no input is simulated. Neither needs anything done while the program
    waits.

    Under a Wayland compositor that runs X programs through Xwayland, whether
    it hears of the suspension is the compositor's affair.
*/
class ScreenAwake
{
public:
    ScreenAwake();
    ~ScreenAwake();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScreenAwake)
};
