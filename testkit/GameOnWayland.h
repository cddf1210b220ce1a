#pragma once
// The real game on a TWaylandServer, on Qt's Wayland platform, seen and played
// as a player does: its own process with a high-score file of its own, keys
// typed through a virtual keyboard, clicks made with the seat's pointer, and
// its client area read back from screenshots.

#include "testkit/GameOnScreen.h"
#include "testkit/WaylandServer.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>

class TGameOnWayland {
public:
    TGameOnWayland(const TWaylandServer& server, int scale = 1);
    // Ends the game and waits until the compositor no longer shows it, so
    // that the next game's first picture cannot be taken for this one's.
    ~TGameOnWayland();
    TGameOnWayland(const TGameOnWayland&) = delete;
    TGameOnWayland& operator=(const TGameOnWayland&) = delete;

    // Starts the game, waits for its window to have the focus and for the
    // first picture, and makes sure that keys reach it (a click pauses the
    // game, a key resumes it). Empty when all went well, otherwise what did
    // not.
    QString Start();

    // The game's program: QUARROW_BINARY from the environment where set (to
    // hold another build to the same tests), otherwise this build's.
    static QString Program();

    TChildProcess& Process() { return m_process; }
    // What the game runs in, for a second start beside it.
    QProcessEnvironment Environment() const { return m_process.processEnvironment(); }
    // The client area in the layout's logical pixels.
    const QRect& Area() const { return m_area; }
    const TCells& FirstElement() const { return m_first; }

    // The client area in device pixels; a null image if grim failed.
    QImage DeviceShot() const;
    // The same at one pixel a logical pixel, as the playfield readers expect.
    QImage Shot() const;

    // A key by its keysym name ("Left", "Escape"), pressed and released.
    bool Key(const QString& keysym) const;
    // A key held down for so long, then released.
    bool Hold(const QString& keysym, int ms) const;
    // A left click at a point of the client area.
    bool Click(QPoint at) const;

    std::optional<TCells> WaitForElement(const std::function<bool(const TCells&)>& wanted, int timeoutMs = 5000);
    const QString& LastSeen() const { return m_lastSeen; }

private:
    const TWaylandServer& m_server;
    int m_scale;
    QTemporaryDir m_config;
    TChildProcess m_process;
    QRect m_area;
    TCells m_first;
    QString m_lastSeen;
};
