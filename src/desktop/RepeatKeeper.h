#pragma once
// A small process that gives the user's keyboard repeat back when the game
// dies without doing it itself: killed, crashed or ended by the out-of-memory
// killer. The game forks it while it is still one thread, before Qt starts,
// and keeps one end of a socket pair to it; the kernel closes that end
// whatever kills the game. When it closes without the game's word that all is
// done, the keeper sets the repeat it was given over an X connection of its
// own, removes the record of it and ends. After a clean ending it ends without
// touching the display. It holds none of the game's descriptors but the ones
// it is given, and ignores every signal that can be ignored, so that neither
// a signal to the whole process group nor the game's own orderly close can
// end it before its work is done.

#include "desktop/RepeatRate.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

class TRepeatKeeper final {
public:
    // Forks the keeper; only while no other thread runs. It gives the repeat
    // back on displayName, the display the game runs on. heldFd (may be -1)
    // stays open in the keeper as long as it lives: the display's claim, so
    // that no next game takes the display before the keeper is done with it.
    TRepeatKeeper(const std::string& displayName, int heldFd);
    // Release()
    ~TRepeatKeeper();
    TRepeatKeeper(const TRepeatKeeper&) = delete;
    TRepeatKeeper& operator=(const TRepeatKeeper&) = delete;

    bool Running() const { return m_link >= 0; }
    // The keeper's process; -1 before it started and once released.
    pid_t ProcessId() const { return m_pid; }
    // From now on the keeper puts `user` back if the game dies.
    bool Arm(TRepeatRate user);
    // The game has given the repeat back itself: the keeper ends without
    // touching the display. Waits a moment for it, so that a game that has
    // ended has nothing left behind.
    void Release();

private:
    bool Tell(const std::string& order) const;

    int m_link{-1};
    pid_t m_pid{-1};
    int m_pidFd{-1};
};

// What the keeper makes of what the game tells it, line by line: "arm 500 32"
// gives it the user's repeat, "release" lets it go. Other lines are ignored.
class TKeeperOrders final {
public:
    void Take(std::string_view bytes);

    const std::optional<TRepeatRate>& Armed() const { return m_armed; }
    bool Released() const { return m_released; }
    // Whether the game's silence now, its end of the link closed, means that
    // the keeper is to give the repeat back.
    bool RestoreOnSilence() const { return m_armed && !m_released; }

    static std::string ArmOrder(TRepeatRate user);
    static std::string ReleaseOrder();

private:
    void TakeLine(std::string_view line);

    std::string m_line;
    bool m_overlong{false};
    std::optional<TRepeatRate> m_armed;
    bool m_released{false};
};
