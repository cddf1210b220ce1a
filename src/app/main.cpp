// The program's entry: the application, its one window and the message loop.
#include "app/CommandLine.h"
#include "app/DesktopGuard.h"
#include "app/Glyphs.h"
#include "app/MainForm.h"
#include "desktop/SignalCloser.h"
#include "desktop/WhichDisplay.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <utility>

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
    TMainForm MainForm;
    // Stopped from outside, the game closes as its close box would.
    TSignalCloser closer([&MainForm](int) { MainForm.close(); });
    // Logging out closes the game as the close box would.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &MainForm, [&MainForm] { MainForm.close(); });
    MainForm.show();
    desktop.BringForwardOnLaunch(MainForm);
    const int status = QApplication::exec();
    // The window has given the repeat back as it closed.
    desktop.EndGame();
    return status;
}
