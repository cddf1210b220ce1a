#include "app/DesktopGuard.h"

#include "desktop/DisplayFiles.h"
#include "desktop/KeyboardRepeat.h"
#include "desktop/RepeatKeeper.h"
#include "desktop/SingleInstance.h"
#include "desktop/WindowActivation.h"
#include "game/Variable.h"

#include <QWidget>

#include <cstdio>

namespace {

// A game that is still starting answers once its window is up; one that is
// ending lets go of the display within moments.
constexpr int AnswerTimeoutMs = 10000;

void BringToFront(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    if (!ActivateLikeTaskBar(window.winId()))
        window.activateWindow();
}

} // namespace

TDesktopGuard::TDesktopGuard()
{
    const TSessionEnvironment session = TSessionEnvironment::OfProcess();
    const std::optional<TDisplayName> display = DisplayOf(session);
    if (!display)
        return; // no display shared with other programs: nothing to guard
    const std::optional<std::string> directory = PrivateRuntimeDirectory(session.runtimeDir);
    const std::optional<TDisplayFiles> files = directory ? FilesOf(*directory, *display) : std::nullopt;
    if (files && !ClaimDisplay(*files))
        return;
    if (display->x11)
        m_keeper = std::make_unique<TRepeatKeeper>(m_record ? m_record->Path() : std::string(),
                                                   m_instance ? m_instance->LockDescriptor() : -1);
}

bool TDesktopGuard::ClaimDisplay(const TDisplayFiles& files)
{
    m_instance = std::make_unique<TSingleInstance>(files.lock, files.socket, AnswerTimeoutMs);
    switch (m_instance->Claim()) {
    case TSingleInstance::TClaim::First:
        m_record.emplace(files.record);
        return true;
    case TSingleInstance::TClaim::Running:
        m_exitStatus = 0;
        return false;
    case TSingleInstance::TClaim::Silent:
        std::fputs("quarrow: another game runs on this display but does not answer\n", stderr);
        m_exitStatus = 1;
        return false;
    case TSingleInstance::TClaim::Unguarded:
        // Another game may run: its record is not ours to write.
        return true;
    }
    return true;
}

TDesktopGuard::~TDesktopGuard()
{
    if (m_recorded)
        m_record->Remove();
    m_keeper.reset();
    m_instance.reset();
}

void TDesktopGuard::GuardKeyboard()
{
    // Qt may have chosen another window system than the environment
    // suggested; the keyboard repeat is X11's alone.
    TKeyboardRepeat keyboard;
    const std::optional<TRepeatRate> shown = keyboard.Current();
    if (!shown) {
        m_keeper.reset();
        return;
    }
    const std::optional<TRepeatRate> leftBehind = m_record ? m_record->Read() : std::nullopt;
    const TRepeatRate user = UserRepeatAtStart(*shown, leftBehind, GameKeyboardDelay, GameKeyboardSpeed);
    if (user != *shown)
        keyboard.Apply(user);
    if (m_record)
        m_recorded = m_record->Write(user);
    if (m_keeper)
        m_keeper->Arm(user);
}

void TDesktopGuard::BringForwardOnLaunch(QWidget& window)
{
    if (m_instance)
        m_instance->Listen(&window, [&window] { BringToFront(window); });
}
