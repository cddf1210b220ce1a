#pragma once
// What a game owes the desktop beyond its window, on whatever display the
// toolkit opened. Only one game runs on a display (on Wayland: in the user's
// session): a later start brings the running game's window to the front
// instead. And the user's keyboard repeat comes back however the game ends:
// the window gives it back when it closes, a keeper process when the game
// dies without closing, and when both died together the next start finds the
// record of it on the display and takes the user's repeat from there. The
// desktop's repeat is changed only while a keeper is armed; where none can
// run, the repeat is left alone and the game repeats held keys itself.

#include "desktop/DisplayClaim.h"
#include "desktop/KeyboardRepeat.h"
#include "desktop/QtPlatform.h"
#include "desktop/RepeatRecord.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

class QWidget;
class TRepeatKeeper;

// How the launcher started this program: the ids it passed for the desktop
// to show the start and let the window come forward.
struct TDesktopLaunch {
    std::string startupId;   // X11's DESKTOP_STARTUP_ID
    QString activationToken; // Wayland's XDG_ACTIVATION_TOKEN
};

// What the window may do with the keyboard: set the desktop's repeat through
// `repeat` (null: not at all), or repeat held keys itself.
struct TDesktopKeyboard {
    TKeyboardRepeat* repeat{nullptr};
    bool repeatsHeldKeys{false};
};

class TDesktopGuard final {
public:
    // Before the application exists, which takes the ids for itself.
    static TDesktopLaunch ReadLaunch();

    // With the application created: claims what Qt opened and, where this is
    // the first game on an X11 display, reads the keyboard, starts the keeper
    // and records the user's repeat. Changes nothing of the desktop.
    explicit TDesktopGuard(const TDesktopLaunch& launch);
    ~TDesktopGuard();
    TDesktopGuard(const TDesktopGuard&) = delete;
    TDesktopGuard& operator=(const TDesktopGuard&) = delete;

    // Set when this start is not to run a game: another game runs and has
    // come to the front (0), or it gave no answer (1).
    std::optional<int> ExitStatus() const { return m_exitStatus; }
    TDesktopKeyboard Keyboard();

    // With the window shown: each later start brings `window` to the front.
    void BringForwardOnLaunch(QWidget& window);

    // The clean ending, once the window has given the repeat back and while
    // Qt's connection is still open: the record goes and the keeper is let go.
    void EndGame();

private:
    void GuardX11(const TQtX11& x11, const std::string& startupId);
    void KeepRepeat(const TQtX11& x11, TRepeatRate shown, const std::optional<TRepeatRecord>& leftBehind);
    void TakeClaim(TClaim claim);

    xcb_connection_t* m_connection{nullptr};
    TX11Atoms m_atoms{};
    std::unique_ptr<TX11Claim> m_x11;
    std::unique_ptr<TWaylandClaim> m_wayland;
    std::unique_ptr<TRepeatKeeper> m_keeper;
    std::optional<TKeyboardRepeat> m_keyboard;
    bool m_repeatsHeldKeys{false};
    std::optional<int> m_exitStatus;
};
