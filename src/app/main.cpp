// The program's entry: the application, its one window and the message loop.
#include "app/CommandLine.h"
#include "app/DesktopGuard.h"
#include "app/Glyphs.h"
#include "app/MainForm.h"
#include "desktop/QtPlatform.h"
#include "desktop/RepeatKeeper.h"
#include "desktop/SignalCloser.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// The window and its message loop, until the window has closed.
int PlayUntilClosed(QApplication& app, TDesktopGuard& desktop)
{
    TMainForm MainForm({}, desktop.Keyboard());
    // Stopped from outside, the game closes as its close box would.
    TSignalCloser closer([&MainForm](int) { MainForm.close(); });
    // Logging out closes the game as the close box would.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &MainForm, [&MainForm] { MainForm.close(); });
    MainForm.show();
    desktop.BringForwardOnLaunch(MainForm);
    return QApplication::exec();
}

// Qt 6.4's Wayland client now and then hangs for good tearing down its
// connection, both its threads asleep on locks; the game would then hold its
// claim with no window to bring forward. Nothing is left to save or give
// back by then: leave without it.
int Leave(int status)
{
    if (QtOnWayland()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    if (IsKeeper(argc, argv))
        RunKeeper(argc, argv);
    if (const std::optional<int> status = AnswerCommandLine(argc, argv))
        return *status;
    const TDesktopLaunch launch = TDesktopGuard::ReadLaunch();
    TMainForm::PrepareToolkit();
    std::optional<QApplication> app;
    {
        // Qt decides which platform and display it opens; "none" is one line.
        const TDisplayOpening opening;
        app.emplace(argc, argv);
    }
    QApplication::setApplicationName(QStringLiteral("Quarrow"));
    // Lets the desktop match the window to its entry and icon (Wayland app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quarrow.Quarrow"));
    QApplication::setWindowIcon(WindowIcon());
    // One game per display, on what Qt opened.
    TDesktopGuard desktop(launch);
    if (const std::optional<int> status = desktop.ExitStatus())
        return Leave(*status);
    const int status = PlayUntilClosed(*app, desktop);
    // The window has given the repeat back as it closed.
    desktop.EndGame();
    return Leave(status);
}
