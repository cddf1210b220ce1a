#include "app/DesktopGuard.h"

#include "desktop/KeyboardRepeat.h"
#include "desktop/RepeatKeeper.h"
#include "game/Variable.h"

#include <QWidget>

#include <cstdio>
#include <utility>

namespace {

// A game that is still starting answers once its window is up; one that is
// ending lets go of the display within moments.
constexpr int AnswerTimeoutMs = 10000;

void BringToFront(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

} // namespace

TDesktopGuard::TDesktopGuard(TDisplayChoice display) : m_displayName(std::move(display.name))
{
    switch (display.system) {
    case TWindowSystem::X11:
        m_x11 = std::make_unique<TX11Claim>(std::move(display.connection), AnswerTimeoutMs);
        TakeClaim(m_x11->Claim());
        if (!m_exitStatus)
            m_keeper = std::make_unique<TRepeatKeeper>(m_displayName, m_x11->Descriptor());
        return;
    case TWindowSystem::Wayland:
        m_wayland = std::make_unique<TWaylandClaim>(m_displayName, AnswerTimeoutMs);
        TakeClaim(m_wayland->Claim());
        return;
    case TWindowSystem::Other: return; // no display shared with other programs: nothing to guard
    }
}

void TDesktopGuard::TakeClaim(TClaim claim)
{
    switch (claim) {
    case TClaim::First:
    case TClaim::Unguarded: return;
    case TClaim::Running: m_exitStatus = 0; return;
    case TClaim::Silent:
        std::fputs("quarrow: another game runs on this display but does not answer\n", stderr);
        m_exitStatus = 1;
        return;
    }
}

// Members go in reverse: the keeper is let go before the claim.
TDesktopGuard::~TDesktopGuard() = default;

void TDesktopGuard::GuardKeyboard()
{
    const std::optional<TQtX11> x11 = QtX11();
    m_guarded = x11 && m_x11 && m_x11->Claim() == TClaim::First && m_x11->HeldOn(x11->connection);
    TKeyboardRepeat keyboard(m_guarded ? x11->display : nullptr);
    const std::optional<TRepeatRate> shown = keyboard.Current();
    if (!shown) {
        // Nothing of the keyboard to keep here.
        m_keeper.reset();
        return;
    }
    m_record.emplace(x11->display);
    const TRepeatRate user = UserRepeatAtStart(*shown, m_record->Read(), GameKeyboardDelay, GameKeyboardSpeed);
    if (user != *shown)
        keyboard.Apply(user);
    m_record->Write(user);
    if (m_keeper)
        static_cast<void>(m_keeper->Arm(user));
}

void TDesktopGuard::BringForwardOnLaunch(QWidget& window)
{
    if (m_guarded)
        m_x11->ShowWindow(QtX11()->connection, static_cast<std::uint32_t>(window.winId()));
    if (m_wayland)
        m_wayland->Listen(&window, [&window] { BringToFront(window); });
}

void TDesktopGuard::EndGame()
{
    if (m_record)
        m_record->Remove();
    m_record.reset();
    m_keeper.reset();
}
