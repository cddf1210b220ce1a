// The X server going away under the running game (the session crashed, the
// remote connection dropped): the program must end by itself, soon, and by an
// ordinary exit, not by a crash or a sanitizer report.

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kStartMs = 30000;
constexpr int kEndMs = 5000;

QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

} // namespace

class TestXLoss : public QObject {
    Q_OBJECT

private slots:
    void serverLossEndsGame();
};

void TestXLoss::serverLossEndsGame()
{
    QVERIFY2(!Tool("Xvfb").isEmpty() && !Tool("xdotool").isEmpty(), "Xvfb and xdotool are needed");
    QTemporaryDir home;
    QVERIFY(home.isValid());

    // The server picks a free display and prints its number on fd 1.
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(Tool("Xvfb"), {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
    QVERIFY2(server.waitForStarted(kStartMs), qPrintable(server.errorString()));
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (!number.contains('\n') && clock.elapsed() < kStartMs && server.state() == QProcess::Running) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    QVERIFY2(number.contains('\n'), qPrintable("Xvfb gave no display: " + server.readAllStandardError()));
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.remove("WAYLAND_DISPLAY");

    QProcess game;
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(QUARROW_BINARY), {});
    QVERIFY2(game.waitForStarted(kStartMs), qPrintable(game.errorString()));

    QProcess search;
    search.setProcessEnvironment(env);
    search.start(Tool("xdotool"), {"search", "--sync", "--onlyvisible", "--name", "^Quarrow$"});
    const bool found = search.waitForFinished(kStartMs) && search.exitCode() == 0;
    QVERIFY2(found, qPrintable("the game's window did not appear: " + game.readAllStandardError()));

    server.kill();
    QVERIFY(server.waitForFinished(kEndMs));

    clock.restart();
    QVERIFY2(game.waitForFinished(kEndMs), "the game did not end when its X server went away");
    const QString output = QString::fromLocal8Bit(game.readAllStandardError());
    qInfo("the game ended after %lld ms with code %d", static_cast<long long>(clock.elapsed()), game.exitCode());
    QVERIFY2(game.exitStatus() == QProcess::NormalExit, qPrintable("the game crashed:\n" + output));
    QVERIFY2(!output.contains(QLatin1String("Sanitizer")) && !output.contains(QLatin1String("runtime error")),
             qPrintable(output));
}

QTEST_GUILESS_MAIN(TestXLoss)
#include "tst_xloss.moc"
