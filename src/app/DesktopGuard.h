#pragma once
// What a game owes the desktop beyond its window. Only one game runs on a
// display: a later start brings the running game's window to the front
// instead. And the user's keyboard repeat comes back however the game ends:
// the window gives it back when it closes, a keeper process when the game
// dies without closing, and when both died together the next start finds the
// record of it on the display and repairs the desktop before the window
// reads it.

#include "desktop/DisplayClaim.h"
#include "desktop/RepeatRecord.h"

#include <memory>
#include <optional>
#include <string>

class QWidget;
class TRepeatKeeper;

class TDesktopGuard final {
public:
    // Claims the display the toolkit is about to open and starts the keeper:
    // before QApplication, while the program is one thread. Reads no setting
    // and changes nothing.
    explicit TDesktopGuard(TDisplayChoice display);
    ~TDesktopGuard();
    TDesktopGuard(const TDesktopGuard&) = delete;
    TDesktopGuard& operator=(const TDesktopGuard&) = delete;

    // Set when this start is not to run a game: another game runs on the
    // display and has come to the front (0), or it gave no answer (1).
    std::optional<int> ExitStatus() const { return m_exitStatus; }

    // With Qt running and before the window reads the keyboard: the user's
    // repeat found (repaired where a dead game left the game's own), recorded
    // and given to the keeper; only where Qt runs on the display claimed.
    void GuardKeyboard();

    // With the window shown: each later start on the display brings `window`
    // to the front.
    void BringForwardOnLaunch(QWidget& window);

    // The clean ending, once the window has given the repeat back and while
    // Qt's connection is still open: the record goes and the keeper is let go.
    void EndGame();

private:
    void TakeClaim(TClaim claim);

    std::string m_displayName;
    std::unique_ptr<TX11Claim> m_x11;
    std::unique_ptr<TWaylandClaim> m_wayland;
    std::unique_ptr<TRepeatKeeper> m_keeper;
    std::optional<TRepeatRecord> m_record;
    bool m_guarded{false};
    std::optional<int> m_exitStatus;
};
