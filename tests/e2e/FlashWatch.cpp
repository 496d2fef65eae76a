// Follows one arrival flash of the monitor's window, far faster than a
// screenshot tool can under emulation: polls the top-left corner pixel, where
// no text stands, until it turns green and then until it is the plain
// background again.
//
// Usage: FlashWatch WINDOW-ID READY-FILE TIMEOUT-SECONDS BACKGROUND FLASH
// BACKGROUND and FLASH are the face's colours as #RRGGBB, as FacePainter
// --facts prints them. Creates READY-FILE once it watches. Prints
// "<green-us> <green-share> <plain-us> <longest-gap-us>": wall-clock
// microseconds of the first green frame, the share of that frame's pixels
// that are the opaque flash colour, of the plain face again, and the longest
// time between two of its looks at the pixel. When the time limit passes
// first it prints "none <longest-gap-us>" and its exit status is 1: a flash
// shorter than that gap may have come and gone unseen (on a busy machine the
// watch itself may wait its turn that long). Exit status 2 on arguments it
// cannot use.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

namespace
{
    long long nowMicroseconds()
    {
        using namespace std::chrono;
        return duration_cast<microseconds> (system_clock::now().time_since_epoch()).count();
    }

    // Polls every 2 ms: fine enough for a 50 ms tick, and it leaves the
    // emulated processors to the program being watched.
    long long lastLook = 0, longestGap = 0;

    unsigned long cornerPixel (Display* display, Window window)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        const auto now = nowMicroseconds();
        if (lastLook != 0 && now - lastLook > longestGap)
            longestGap = now - lastLook;
        lastLook = now;

        auto* image = XGetImage (display, window, 3, 3, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;

        const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
        return pixel;
    }

    // A colour given as #RRGGBB.
    std::optional<unsigned long> parseColour (const char* text)
    {
        if (std::strlen (text) != 7 || text[0] != '#' || std::strspn (text + 1, "0123456789abcdefABCDEF") != 6)
            return std::nullopt;

        return std::strtoul (text + 1, nullptr, 16);
    }

    bool isGreenish (unsigned long pixel)   { return ((pixel >> 8) & 0xff) > ((pixel >> 16) & 0xff) + 8; }

    double greenShare (Display* display, Window window, unsigned long flash)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes (display, window, &attributes);
        auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                 AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0.0;

        long green = 0;
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                if ((XGetPixel (image, x, y) & 0xffffff) == flash)
                    ++green;

        XDestroyImage (image);
        return (double) green / ((double) attributes.width * attributes.height);
    }
}

int main (int argc, char* argv[])
{
    if (argc != 6)
        return 2;

    const auto background = parseColour (argv[4]), flash = parseColour (argv[5]);
    if (! background || ! flash)
        return 2;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 2;

    const auto window = (Window) std::strtoul (argv[1], nullptr, 0);
    const auto deadline = nowMicroseconds() + std::atoll (argv[3]) * 1000000;
    std::ofstream (argv[2]) << "ready\n";

    while (! isGreenish (cornerPixel (display, window)))
    {
        if (nowMicroseconds() > deadline)
        {
            std::printf ("none %lld\n", longestGap);
            return 1;
        }
    }

    const auto green = nowMicroseconds();
    const auto share = greenShare (display, window, *flash);

    while (cornerPixel (display, window) != *background)
    {
        if (nowMicroseconds() > deadline)
        {
            std::printf ("none %lld\n", longestGap);
            return 1;
        }
    }

    std::printf ("%lld %.3f %lld %lld\n", green, share, nowMicroseconds(), longestGap);
    XCloseDisplay (display);
    return 0;
}
