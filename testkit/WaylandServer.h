#pragma once
// A private Wayland compositor for the tests that need a real Wayland session:
// headless sway on the pixman renderer, with the tools the tests drive it by
// (wtype to type, grim for screenshots, swaymsg for its commands and the
// pointer). Every process it starts ends with it, and with the test even if
// that crashes.
//
// sway refuses to run as root; a test run as root starts it as an
// unprivileged user, with a runtime directory of its own. Clients (the game
// and the tools) run as the test's own user and reach the compositor by the
// absolute path of its socket.
//
// A headless seat has no keyboard of its own, and a seat whose only keyboard
// is a short-lived wtype takes the keyboard focus from every window when
// that wtype ends. One virtual keyboard lives as long as the server, as a
// desktop always has one. Nor has the seat a pointer, without which no
// window gets a click: one virtual pointer lives as long as the server too.
//
// A desktop session has a session bus, where programs find each other: a
// private one lives as long as the server.

#include "testkit/SessionBus.h"
#include "testkit/VirtualPointer.h"
#include "testkit/XServer.h"

#include <QImage>
#include <QJsonObject>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class TWaylandServer {
public:
    struct TOptions {
        // Device pixels to a logical pixel on the one output.
        int scale = 1;
        // The compositor's own keyboard repeat, which clients are told.
        int repeatDelayMs = 600;
        int repeatRate = 25;
    };

    TWaylandServer();
    ~TWaylandServer();
    TWaylandServer(const TWaylandServer&) = delete;
    TWaylandServer& operator=(const TWaylandServer&) = delete;

    // Empty when the compositor is up with its keyboard, otherwise what went
    // wrong.
    QString Start(const TOptions& options);

    // WAYLAND_DISPLAY (the socket's path), SWAYSOCK, a private
    // XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS and no DISPLAY: what a
    // client of this compositor needs.
    const QProcessEnvironment& Environment() const { return m_environment; }

    // Runs a tool on this session: its output, or nullopt if it failed or hung.
    std::optional<QByteArray> Run(const QString& program, const QStringList& arguments,
                                  int timeoutMs = ToolTimeoutMs) const;
    // A sway command (as in its configuration); false if sway refused it.
    bool Command(const QString& command) const;
    // Where sway shows the window of a process, in the layout's logical
    // pixels: its client area where it floats, the tile where it is tiled;
    // nullopt while sway shows no such window.
    std::optional<QRect> WindowArea(qint64 pid) const;
    // The size that window gives itself, whatever room it is offered.
    std::optional<QSize> WindowSize(qint64 pid) const;
    // Whether that window has the keyboard focus, as sway sees it.
    bool IsFocused(qint64 pid) const;
    // Whether sway marks that window urgent, as it does a window that asked
    // to be activated while another has the focus.
    bool IsUrgent(qint64 pid) const;
    // How many windows of that application id sway shows; nullopt if swaymsg
    // failed.
    std::optional<int> WindowCount(const QString& appId) const;

    // wtype's arguments: "-k Left" types the key Left, "-P Down -s 1000 -p
    // Down" holds Down for a second.
    bool Type(const QStringList& arguments) const;
    // A left click at a point of the layout; the pointer then goes back to
    // the corner, where it shows in no window and no picture of one.
    bool Click(QPoint at) const;
    // A part of the layout in device pixels; a null image on failure.
    QImage Screenshot(const QRect& area) const;

private:
    // The window of a process in sway's tree, while it is visible.
    std::optional<QJsonObject> Window(qint64 pid) const;
    std::optional<QJsonObject> Tree() const;
    QString WaitForSockets();
    QString StartBus();
    QString StartKeyboard();
    QString StartPointer();

    QTemporaryDir m_serverRuntime; // the compositor's, owned by its user
    QTemporaryDir m_clientRuntime; // ours, for the clients
    QProcessEnvironment m_environment;
    std::unique_ptr<TChildProcess> m_server;
    TSessionBus m_bus;
    std::unique_ptr<TChildProcess> m_keyboard;
    std::unique_ptr<TVirtualPointer> m_pointer;
};
