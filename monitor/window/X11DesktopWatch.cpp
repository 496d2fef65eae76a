// The framework's X connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "X11DesktopWatch.h"
#include "X11EventCatchUp.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/extensions/Xfixes.h>
 #include <X11/extensions/Xrandr.h>

//==============================================================================
struct X11DesktopWatch::Connection
{
    ::Display* display = nullptr;
    ::Window root = 0;
    Atom managerSelection = 0, state = 0, above = 0;
    int fixesEvents = 0, randrEvents = 0;

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

namespace
{
    // The names that the framework looks up when it opens its display, and
    // when it makes a window, and uses only if they exist by then.
    class NamesBeforeFramework
    {
    public:
        NamesBeforeFramework()
        {
            // Made before main, while nothing else uses Xlib.
            XInitThreads();

            // A server resets when its last client leaves, and drops the
            // connections that it was still accepting then: another
            // program's leaving, just as this one starts (a start script's
            // xset, say), costs this connection, and the names with it.
            // Made again, it is one of the server's new life, where the
            // framework's will be too.
            for (auto attempt = 0; display == nullptr && attempt < connectionAttempts; ++attempt)
                display = XOpenDisplay (nullptr);

            if (display == nullptr)
                return;

            const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                    "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                    "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_MOTIF_WM_HINTS",
                                    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                                    "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_FRAME_EXTENTS" };
            Atom atoms[std::size (names)] {};
            XInternAtoms (display, const_cast<char**> (names), (int) std::size (names), False, atoms);
            XSync (display, False);
        }

        ~NamesBeforeFramework()     { close(); }

        // Names live as long as the server does not reset, which it does when
        // its last client leaves: this connection stays until the
        // framework's is open.
        void close()
        {
            if (display != nullptr)
                XCloseDisplay (std::exchange (display, nullptr));
        }

    private:
        static constexpr int connectionAttempts = 4;

        ::Display* display = nullptr;
    };

    NamesBeforeFramework namesBeforeFramework;

    ::Window getWindowOf (juce::Component* window)
    {
        auto* peer = window != nullptr ? window->getPeer() : nullptr;
        return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }
}

X11DesktopWatch::X11DesktopWatch (juce::Component& windowToWatch, ScreensChanged screensChangedCallback)
    : window (&windowToWatch), screensChanged (std::move (screensChangedCallback))
{
    auto* framework = X11EventCatchUp::getDisplay();

    if (framework == nullptr)
        return;

    namesBeforeFramework.close();

    // The framework's connection hands every event to its windows and drops
    // the rest, so the desktop's news comes on a connection of the watch's own.
    auto own = std::make_unique<Connection>();
    own->display = XOpenDisplay (XDisplayString (framework));

    int fixesErrors = 0, randrErrors = 0;

    if (own->display == nullptr
        || ! XFixesQueryExtension (own->display, &own->fixesEvents, &fixesErrors)
        || ! XRRQueryExtension (own->display, &own->randrEvents, &randrErrors))
        return;

    const auto screen = DefaultScreen (own->display);
    own->root = RootWindow (own->display, screen);
    own->managerSelection = XInternAtom (own->display, ("WM_S" + juce::String (screen)).toRawUTF8(), False);
    own->state = XInternAtom (own->display, "_NET_WM_STATE", False);
    own->above = XInternAtom (own->display, "_NET_WM_STATE_ABOVE", False);

    XFixesSelectSelectionInput (own->display, own->root, own->managerSelection, XFixesSetSelectionOwnerNotifyMask);
    // Monitors added or taken away, as well as outputs, resize or reconfigure the root.
    XSelectInput (own->display, own->root, StructureNotifyMask);

    // A window manager that takes the window on puts it into a frame of its
    // own: that is when it has the window to keep above.
    if (const auto windowId = getWindowOf (window))
        XSelectInput (own->display, windowId, StructureNotifyMask);

    XRRSelectInput (own->display, own->root, RRScreenChangeNotifyMask);
    XFlush (own->display);

    connection = std::move (own);
    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (connection->display), [this] (int) { handleEvents(); });
}

X11DesktopWatch::~X11DesktopWatch()
{
    if (connection != nullptr)
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (connection->display));
}

void X11DesktopWatch::handleEvents()
{
    auto* display = connection->display;
    auto screensMoved = false, managerChanged = false;

    while (XPending (display) > 0)
    {
        XEvent event {};
        XNextEvent (display, &event);

        if (event.type == connection->fixesEvents + XFixesSelectionNotify)
            managerChanged |= reinterpret_cast<const XFixesSelectionNotifyEvent&> (event).owner != 0;
        else if (event.type == ReparentNotify)
            managerChanged |= event.xreparent.parent != connection->root;
        else if ((event.type == ConfigureNotify && event.xconfigure.window == connection->root)
                 || event.type == connection->randrEvents + RRScreenChangeNotify)
            screensMoved = true;
    }

    if (managerChanged)
        askToKeepAbove();

    if (screensMoved && screensChanged != nullptr)
        screensChanged (getScreens());
}

void X11DesktopWatch::askToKeepAbove()
{
    const auto windowId = getWindowOf (window);

    if (windowId == 0 || ! window->isAlwaysOnTop())
        return;

    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = windowId;
    request.xclient.message_type = connection->state;
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1;  // add
    request.xclient.data.l[1] = (long) connection->above;
    request.xclient.data.l[3] = 1;  // asked by an application

    XSendEvent (connection->display, connection->root, False,
                SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush (connection->display);
}

juce::Array<juce::Displays::Display> X11DesktopWatch::getScreens() const
{
    // The framework's own list knows outputs only, not the monitors that the
    // display makes of them; it gives the work areas and the scale.
    const auto& known = juce::Desktop::getInstance().getDisplays().displays;
    const auto scale = known.isEmpty() ? 1.0 : known.getFirst().scale;

    juce::Array<juce::Displays::Display> screens;
    int count = 0;

    if (auto* monitors = XRRGetMonitors (connection->display, connection->root, True, &count))
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& monitor = monitors[i];

            juce::Displays::Display screen;
            screen.totalArea = (juce::Rectangle<int> (monitor.x, monitor.y, monitor.width, monitor.height).toDouble()
                                / scale).toNearestInt();
            screen.userArea = screen.totalArea;
            screen.isMain = monitor.primary != 0;
            screen.scale = scale;

            for (const auto& display : known)
                if (display.totalArea.contains (screen.totalArea))
                    screen.userArea = screen.totalArea.getIntersection (display.userArea);

            screens.add (screen);
        }

        XRRFreeMonitors (monitors);
    }

    // As the framework does, the first is the main screen when none is marked.
    if (! screens.isEmpty() && std::none_of (screens.begin(), screens.end(), [] (const auto& s) { return s.isMain; }))
        screens.getReference (0).isMain = true;

    return screens;
}

#else

struct X11DesktopWatch::Connection {};

X11DesktopWatch::X11DesktopWatch (juce::Component&, ScreensChanged) {}
X11DesktopWatch::~X11DesktopWatch() = default;

#endif
