#pragma once
// Which display the game is on: the one answer, in one place. Before the
// toolkit starts, ChooseDisplay reads the arguments and the environment as
// Qt 6.4 does where it picks its platform (a -platform argument, else
// QT_QPA_PLATFORM, else Wayland where WAYLAND_DISPLAY is set or
// XDG_SESSION_TYPE is "wayland", and then X11) and tries each platform Qt
// would try, in its order. Once the application exists, QtX11 and QtOnWayland
// say what Qt has actually opened; nothing else opens a display by name.

#include <memory>
#include <optional>
#include <string>

struct _XDisplay;
struct xcb_connection_t;

enum class TWindowSystem { X11, Wayland, Other };

struct TXcbDisconnect {
    void operator()(xcb_connection_t* connection) const;
};
using TXcbConnection = std::unique_ptr<xcb_connection_t, TXcbDisconnect>;

struct TDisplayChoice {
    TWindowSystem system{TWindowSystem::Other};
    // X11: the display as Qt's X11 platform names it, its -display argument
    // or else DISPLAY. Wayland: the path of the compositor's socket, empty
    // where a connection was handed down (WAYLAND_SOCKET). Other: empty.
    std::string name;
    // X11: the connection that found the display answering, for the caller.
    TXcbConnection connection;
    // Set where no platform that Qt would try can open its display (Qt would
    // abort): one line on why, such as "cannot open display :77".
    std::string problem;
};

// A display that takes the connection but never answers is given up after
// this long.
inline constexpr int ConnectTimeoutMs = 5000;

// Before QApplication. Other: a platform that needs no display (offscreen,
// minimal) or one this does not know of, which then speaks for itself.
TDisplayChoice ChooseDisplay(int argc, char** argv);

// Qt's own X connection, where Qt runs on X11; nullopt on any other platform
// and before the application exists.
struct TQtX11 {
    _XDisplay* display;
    xcb_connection_t* connection;
};
std::optional<TQtX11> QtX11();

// Whether Qt runs on Wayland, where no program may set the keyboard's repeat.
bool QtOnWayland();
