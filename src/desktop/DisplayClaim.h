#pragma once
// One game at a time where the desktop shows it. The claim lives where no
// other user can create, swap or spell it differently, and is let go however
// its holder ends, so a killed game never blocks the next start:
//
// - On X11, the first game owns a selection of the display (the server gives
//   it to one client at a time, under every spelling of the display's name,
//   and frees it with that client's connection). A later start finds the
//   running game's window through the owner, brings it to the front as a
//   task bar would, and completes the launcher's startup notification. Any
//   client the display lets in could take the selection, as it could change
//   the repeat itself.
// - On Wayland, the first game owns the name io.github.quarrow.Quarrow on
//   the user's session bus, as desktop programs do: a later start calls the
//   running game's org.freedesktop.Application.Activate with the launcher's
//   activation token, and the running game activates its window with it.
//   The session bus is the user's own, and a sandbox without network still
//   reaches it.
//
// Both are made on what Qt has opened, once the application exists.

#include "desktop/X11.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class TBusApplication;

enum class TClaim {
    First,     // this start holds the display
    Running,   // another game holds it and has come to the front
    Silent,    // another game holds it but gave no answer in time
    Unguarded, // no claim can be made here: run as if alone
};

class TX11Claim final {
public:
    // Claims the display of `c` (Qt's connection), waiting up to
    // answerTimeoutMs for a running game to show its window, or for a game
    // that is ending to let go. startupId: the launcher's DESKTOP_STARTUP_ID,
    // which a later start completes.
    TX11Claim(xcb_connection_t* c, const TX11Atoms& atoms, const std::string& startupId, int answerTimeoutMs);
    TX11Claim(const TX11Claim&) = delete;
    TX11Claim& operator=(const TX11Claim&) = delete;

    TClaim Claim() const { return m_claim; }
    // Later starts bring `window` to the front.
    void ShowWindow(xcb_window_t window) const;

private:
    xcb_window_t OwnerOrTake() const;
    bool BringForward(xcb_window_t owner, const std::string& startupId) const;
    void CompleteStartup(const std::string& startupId) const;

    xcb_connection_t* m_connection;
    TX11Atoms m_atoms;
    xcb_window_t m_window{};
    TClaim m_claim{TClaim::Unguarded};
};

class TWaylandClaim final {
public:
    // Claims the user's session bus, waiting up to answerTimeoutMs for a
    // running game's answer, or for a game that is ending to let go.
    // activationToken: the launcher's XDG_ACTIVATION_TOKEN, handed to the
    // running game.
    TWaylandClaim(const QString& activationToken, int answerTimeoutMs);
    ~TWaylandClaim();
    TWaylandClaim(const TWaylandClaim&) = delete;
    TWaylandClaim& operator=(const TWaylandClaim&) = delete;

    TClaim Claim() const { return m_claim; }
    // From now on each later start calls onLaunch, on the event loop's
    // thread, with its activation token (empty if it had none).
    void Listen(std::function<void(const QString& token)> onLaunch);

private:
    std::unique_ptr<TBusApplication> m_application;
    TClaim m_claim{TClaim::Unguarded};
};
