#include "platform/Glyphs.h"
#include "platform/MainForm.h"
#include "platform/SignalCloser.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarrow"));
    QApplication::setWindowIcon(WindowIcon());
    TMainForm MainForm;
    // Stopped from outside, the game closes as its close box would.
    TSignalCloser closer([&MainForm](int) { MainForm.close(); });
    MainForm.show();
    return QApplication::exec();
}
