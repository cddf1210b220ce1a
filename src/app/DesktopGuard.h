#pragma once
// What a game owes the desktop beyond its window. Only one game runs on a
// display: a later start brings the running game's window to the front
// instead. And the user's keyboard repeat comes back however the game ends:
// the window gives it back when it closes, a keeper process when the game
// dies without closing, and when both died together the next start finds the
// record of it and repairs the desktop before the window reads it.

#include "desktop/RepeatRecord.h"

#include <memory>
#include <optional>

class QWidget;
struct TDisplayFiles;
class TRepeatKeeper;
class TSingleInstance;

class TDesktopGuard final {
public:
    // Claims the display and starts the keeper: before QApplication, while
    // the program is one thread. Reads no setting and changes nothing.
    TDesktopGuard();
    // The clean ending, after the window has given the repeat back: the
    // record goes and the keeper is let go.
    ~TDesktopGuard();
    TDesktopGuard(const TDesktopGuard&) = delete;
    TDesktopGuard& operator=(const TDesktopGuard&) = delete;

    // Set when this start is not to run a game: another game runs on the
    // display and has come to the front (0), or it gave no answer (1).
    std::optional<int> ExitStatus() const { return m_exitStatus; }

    // With Qt running and before the window reads the keyboard: the user's
    // repeat found (repaired where a dead game left the game's own), recorded
    // and given to the keeper.
    void GuardKeyboard();

    // Each later start on the display brings `window` to the front.
    void BringForwardOnLaunch(QWidget& window);

private:
    // False when this start is not to run a game.
    bool ClaimDisplay(const TDisplayFiles& files);

    std::unique_ptr<TSingleInstance> m_instance;
    std::unique_ptr<TRepeatKeeper> m_keeper;
    std::optional<TRepeatRecord> m_record;
    bool m_recorded{false};
    std::optional<int> m_exitStatus;
};
