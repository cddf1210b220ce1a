#pragma once
// What the toolkit has opened: the one answer to "which display". Qt decides
// which platform it runs on and which display it opens, and everything of
// the desktop follows: once the application exists, QtX11 and QtOnWayland
// say what Qt has opened, and nothing else opens a display by a name of its
// own choosing.
//
// Qt ends the program with a long message and an abort when it can open no
// display, and waits for ever on one that takes the connection but never
// answers. Around the application's creation, TDisplayOpening makes either
// of them one line on the standard error and exit status 1.

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _XDisplay;
struct xcb_connection_t;

// Qt's own X connection, where Qt runs on X11: the display's name as Qt
// opened it, and Xlib's and XCB's view of the one connection.
struct TQtX11 {
    std::string name;
    _XDisplay* display;
    xcb_connection_t* connection;
};
// Nullopt on any other platform and before the application exists.
std::optional<TQtX11> QtX11();

// Whether Qt runs on Wayland, where no program may set the keyboard's repeat.
bool QtOnWayland();

// A display that takes the connection but never answers is given up after
// this long.
inline constexpr unsigned AnswerTimeoutS = 10;

class TDisplayOpening final {
public:
    // From now on Qt's messages and the standard error are held back.
    TDisplayOpening();
    // The application exists: what was held back is passed on.
    ~TDisplayOpening();
    TDisplayOpening(const TDisplayOpening&) = delete;
    TDisplayOpening& operator=(const TDisplayOpening&) = delete;
};

struct TToolkitMessage {
    QString category;
    QString text;
};
// What Qt said as it failed to open a display, made one line (without the
// program's name): each display it could not open and why.
std::string NoDisplayLine(const std::vector<TToolkitMessage>& said);
// The text with its control characters spelled as C spells them, so that no
// name in it can begin a line of its own.
std::string OneLine(std::string_view text);
