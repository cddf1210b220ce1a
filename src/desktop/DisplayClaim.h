#pragma once
// One game per display. The claim lives where no other user can create, swap
// or spell it differently, and the kernel or the display server lets go of
// it however its holder ends, so a killed game never blocks the next start:
//
// - On X11, the first game owns a selection of the display (the server gives
//   it to one client at a time, and it is one selection under every spelling
//   of the display's name). A later start finds the running game's window
//   through the owner and brings it to the front as a task bar would.
// - On Wayland, the first game binds an abstract socket named after the user
//   and the compositor's socket (its device and inode, the same under every
//   spelling of its path). A later start asks the running game through it to
//   come to the front. Only a game of the same user is believed or obeyed.
//
// A claim is made before Qt runs, while the program is one thread.

#include "desktop/WhichDisplay.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QObject;

enum class TClaim {
    First,     // this start holds the display
    Running,   // another game holds it and has come to the front
    Silent,    // another game holds it but showed no window in time
    Unguarded, // no claim can be made here: run as if alone
};

class TX11Claim final {
public:
    // Claims the display that `connection` reaches, waiting up to
    // answerTimeoutMs for a running game to show its window, or for a game
    // that is ending to let go.
    TX11Claim(TXcbConnection connection, int answerTimeoutMs);
    TX11Claim(const TX11Claim&) = delete;
    TX11Claim& operator=(const TX11Claim&) = delete;

    TClaim Claim() const { return m_claim; }
    // The claim's connection: while any process holds it open, the display
    // stays claimed.
    int Descriptor() const;

    // Through another connection (Qt's): whether it reaches the display that
    // is claimed, rather than one of the same name.
    bool HeldOn(xcb_connection_t* other) const;
    // Later starts bring `window` to the front; through Qt's connection.
    void ShowWindow(xcb_connection_t* qt, std::uint32_t window) const;

private:
    std::uint32_t OwnerOrTake() const;
    bool BringForward(std::uint32_t owner) const;
    bool WaitForChange(int timeoutMs) const;

    TXcbConnection m_connection;
    std::uint32_t m_root{};
    std::uint32_t m_window{};
    std::uint32_t m_selection{};
    std::uint32_t m_windowProperty{};
    std::uint32_t m_activeWindow{};
    std::array<std::uint32_t, 2> m_token{};
    TClaim m_claim{TClaim::Unguarded};
};

class TWaylandClaim final {
public:
    // Claims the compositor at `socketPath` for this user, waiting up to
    // answerTimeoutMs for a running game's answer, or for a game that is
    // ending to let go.
    TWaylandClaim(const std::string& socketPath, int answerTimeoutMs);
    ~TWaylandClaim();
    TWaylandClaim(const TWaylandClaim&) = delete;
    TWaylandClaim& operator=(const TWaylandClaim&) = delete;

    TClaim Claim() const { return m_claim; }

    // From now on each later start calls onLaunch on the event loop's thread
    // and is answered once it returns. The notifier belongs to parent, which
    // must go before this object.
    void Listen(QObject* parent, std::function<void()> onLaunch);

private:
    void AnswerLaunches();

    int m_listenFd{-1};
    TClaim m_claim{TClaim::Unguarded};
    std::function<void()> m_onLaunch;
};
