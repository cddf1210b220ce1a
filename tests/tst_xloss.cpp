// The X server going away under the running game (the session crashed, the
// remote connection dropped): the program must end by itself, soon, and by an
// ordinary exit, not by a crash or a sanitizer report.

#include "testkit/XServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Upper bound, in milliseconds, on the wait for the game's exit once its server is killed.
constexpr int EndMs = 5000;

} // namespace

class TestXLoss : public QObject {
    Q_OBJECT

private slots:
    void serverLossEndsGame();
};

void TestXLoss::serverLossEndsGame()
{
    // A missing tool fails the test instead of skipping it.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
                 !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "Xvfb and xdotool are needed");
    // Declared before the server and the game, so it is destroyed after both and the config folder
    // outlasts them.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    TXServer server;
    const QString problem = server.Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QProcessEnvironment env = server.Environment();
    // Forces Qt onto X11; on another platform plugin the game would not notice the server's loss.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));

    TChildProcess game(env);
    game.start(QStringLiteral(QUARROW_BINARY), {});
    QVERIFY2(game.waitForStarted(ToolTimeoutMs), qPrintable(game.errorString()));
    // --sync blocks until a visible window matches, so the kill hits a game already on screen, not
    // one still connecting.
    const bool found = server
                           .Run(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--name", "^Quarrow$"},
                                ToolTimeoutMs * 2)
                           .has_value();
    QVERIFY2(found, qPrintable("the game's window did not appear: " + game.readAllStandardError()));

    server.Kill();

    QElapsedTimer clock;
    clock.start();
    QVERIFY2(game.waitForFinished(EndMs), "the game did not end when its X server went away");
    const QString output = QString::fromLocal8Bit(game.readAllStandardError());
    qInfo("the game ended after %lld ms with code %d", static_cast<long long>(clock.elapsed()), game.exitCode());
    // NormalExit only rules out death by a signal; the exit code is logged, not checked.
    QVERIFY2(game.exitStatus() == QProcess::NormalExit, qPrintable("the game crashed:\n" + output));
    // A sanitizer can report and still let the process exit normally, so its wording is searched
    // for too.
    QVERIFY2(!output.contains(QLatin1String("Sanitizer")) && !output.contains(QLatin1String("runtime error")),
             qPrintable(output));
}

// Without a GUI application the test process needs no display itself and survives the server's
// end.
QTEST_GUILESS_MAIN(TestXLoss)
#include "tst_xloss.moc"
