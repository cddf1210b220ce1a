// The program's entry: the application, its one window and the message loop.
#include "app/CommandLine.h"
#include "app/DesktopGuard.h"
#include "app/Glyphs.h"
#include "app/MainForm.h"
#include "desktop/SignalCloser.h"
#include "desktop/WhichDisplay.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// The window and its message loop, until the window has closed.
int PlayUntilClosed(QApplication& app, TDesktopGuard& desktop)
{
    TMainForm MainForm;
    // Stopped from outside, the game closes as its close box would.
    TSignalCloser closer([&MainForm](int) { MainForm.close(); });
    // Logging out closes the game as the close box would.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &MainForm, [&MainForm] { MainForm.close(); });
    MainForm.show();
    desktop.BringForwardOnLaunch(MainForm);
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = AnswerHelpOrVersion(argc, argv))
        return *status;
    // Qt aborts when it can open no display; say which one, and end.
    TDisplayChoice display = ChooseDisplay(argc, argv);
    if (!display.problem.empty()) {
        std::fprintf(stderr, "quarrow: %s\n", display.problem.c_str());
        return 1;
    }
    // One game per display; decided, and the keeper started, before Qt runs.
    TDesktopGuard desktop(std::move(display));
    if (const std::optional<int> status = desktop.ExitStatus())
        return *status;
    TMainForm::PrepareToolkit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarrow"));
    // Lets the desktop match the window to its entry and icon (Wayland app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quarrow.Quarrow"));
    QApplication::setWindowIcon(WindowIcon());
    desktop.GuardKeyboard();
    const int status = PlayUntilClosed(app, desktop);
    // The window has given the repeat back as it closed.
    desktop.EndGame();
    // Qt 6.4's Wayland client now and then hangs for good tearing down its
    // connection once the window has gone, both its threads asleep on locks;
    // the game would then hold its claim on the display with no window to
    // bring forward. Nothing is left to save or give back: leave without it.
    if (QtOnWayland()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
