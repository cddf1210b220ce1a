#include "app/DesktopGuard.h"

#include "desktop/RepeatKeeper.h"
#include "game/Variable.h"

#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace {

// A game that is still starting answers once its window is up; one that is
// ending lets go of the display within moments.
constexpr int AnswerTimeoutMs = 10000;

// The keeper is this very program, started under another name.
constexpr char OwnProgram[] = "/proc/self/exe";

void BringToFront(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

// The number that tells this game's record from any other's.
std::uint64_t DrawGameNumber()
{
    std::uint64_t number = 0;
    while (getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number)) {
    }
    return number;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

TDesktopLaunch TDesktopGuard::ReadLaunch()
{
    return {Environment("DESKTOP_STARTUP_ID"), QString::fromStdString(Environment("XDG_ACTIVATION_TOKEN"))};
}

TDesktopGuard::TDesktopGuard(const TDesktopLaunch& launch)
{
    if (const std::optional<TQtX11> x11 = QtX11()) {
        GuardX11(*x11, launch.startupId);
    } else if (QtOnWayland()) {
        m_wayland = std::make_unique<TWaylandClaim>(launch.activationToken, AnswerTimeoutMs);
        TakeClaim(m_wayland->Claim());
        m_repeatsHeldKeys = true;
    }
    // Any other platform shares no display with other programs: nothing to guard.
}

void TDesktopGuard::GuardX11(const TQtX11& x11, const std::string& startupId)
{
    m_connection = x11.connection;
    m_atoms = InternAtoms(m_connection);
    // Asked together with the claim's first requests; the record before the
    // repeat, so that a keeper giving the repeat back in between is seen.
    const xcb_get_property_cookie_t recordAsked = AskRecord(m_connection, m_atoms);
    const auto rateAsked = TKeyboardRepeat::AskRate(m_connection);
    m_x11 = std::make_unique<TX11Claim>(m_connection, m_atoms, startupId, AnswerTimeoutMs);
    const std::optional<TRepeatRecord> leftBehind = TakeRecord(m_connection, recordAsked);
    const std::optional<TRepeatRate> shown =
        rateAsked ? TKeyboardRepeat::TakeRate(m_connection, *rateAsked) : std::nullopt;
    TakeClaim(m_x11->Claim());
    if (m_x11->Claim() != TClaim::First)
        return;
    if (!shown) {
        m_repeatsHeldKeys = true; // no XKB: the desktop's repeat is out of reach
        return;
    }
    KeepRepeat(x11, *shown, leftBehind);
}

void TDesktopGuard::KeepRepeat(const TQtX11& x11, TRepeatRate shown, const std::optional<TRepeatRecord>& leftBehind)
{
    const TRepeatRecord record{UserRepeatAtStart(shown, leftBehind, GameKeyboardDelay, GameKeyboardSpeed),
                               DrawGameNumber()};
    m_keeper = std::make_unique<TRepeatKeeper>(OwnProgram, x11.name, record);
    if (!m_keeper->Running()) {
        std::fprintf(stderr,
                     "quarrow: cannot start the keeper of the keyboard repeat (%s): the desktop's repeat is "
                     "left as it is, and held keys repeat at the game's pace\n",
                     m_keeper->Problem().c_str());
        m_keeper.reset();
        // What a dead game left behind is repaired all the same.
        if (leftBehind) {
            if (record.user != shown)
                TKeyboardRepeat::Apply(m_connection, record.user);
            RemoveRecord(m_connection, m_atoms);
        }
        m_repeatsHeldKeys = true;
        return;
    }
    WriteRecord(m_connection, m_atoms, record);
    // The window reads the user's repeat from here and sets the game's.
    m_keyboard.emplace(m_connection, record.user);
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

TDesktopKeyboard TDesktopGuard::Keyboard()
{
    return {m_keyboard ? &*m_keyboard : nullptr, m_repeatsHeldKeys};
}

void TDesktopGuard::BringForwardOnLaunch(QWidget& window)
{
    if (m_x11 && m_x11->Claim() == TClaim::First)
        m_x11->ShowWindow(static_cast<xcb_window_t>(window.winId()));
    if (m_wayland)
        m_wayland->Listen([&window](const QString& token) {
            // Qt's Wayland window activates itself with the launcher's token.
            if (!token.isEmpty())
                qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
            BringToFront(window);
        });
}

void TDesktopGuard::EndGame()
{
    if (m_keyboard)
        RemoveRecord(m_connection, m_atoms);
    m_keyboard.reset();
    m_keeper.reset();
}
