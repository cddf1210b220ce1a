// How the game leaves the desktop, whatever ends it: a second start on the
// same display brings the running game to the front and goes, the keyboard
// repeat comes back when the game is killed or crashes, and a desktop left
// with the game's repeat is repaired by the next start. The real binary on a
// private X server with openbox, as a player's desktop runs it.

#include "testkit/GameOnScreen.h"
#include "testkit/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The user's own repeat, and the game's (250 ms, 88 ms shown as rate 11).
const QString UserRepeat = QStringLiteral("500 31");
const QString GameRepeat = QStringLiteral("250 11");
// How long the desktop may keep the game's repeat after the game has died.
constexpr qint64 RestoreLimitMs = 1000;

// The game in a process group of its own, so that the test can end the whole
// group without ending itself; a crash writes no core file into the build.
void LeadOwnGroupWithoutCore(TGameOnScreen& game)
{
    game.Process().SetChildSetup([] {
        setpgid(0, 0);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    });
    // A signal from outside is what is tested here, not a sanitizer's
    // report of it: where the game is built with ASan, SIGSEGV kills it.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString before = qEnvironmentVariable(name);
        game.SetEnvironmentVariable(QLatin1String(name),
                                    before + (before.isEmpty() ? "" : ":") + QStringLiteral("handle_segv=0"));
    }
}

pid_t Pid(TGameOnScreen& game)
{
    return static_cast<pid_t>(game.Process().processId());
}

// Milliseconds from `clock`'s start until `xset q` has shown `wanted`; polled
// without pause, each answer counted when it arrives. Nullopt after 5 s.
std::optional<qint64> ShownAfter(const TXServer& server, const QString& wanted, const QElapsedTimer& clock)
{
    while (clock.elapsed() < 5000) {
        if (server.Repeat() == wanted)
            return clock.elapsed();
    }
    return std::nullopt;
}

// Processes of a group that still run (a zombie has ended already).
int LiveProcessesInGroup(pid_t group)
{
    int live = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold spaces.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toInt() == group)
            ++live;
    }
    return live;
}

// The user's repeat as a game records it on its display while it runs: the
// delay and the interval in milliseconds.
QStringList RecordsIn(const QString& runtimeDir)
{
    return QDir(runtimeDir + QStringLiteral("/quarrow")).entryList({QStringLiteral("*.repeat")}, QDir::Files);
}

QByteArray RecordText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no record)");
}

} // namespace

class TestEndings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void secondStartBringsFirstForward();
    void gamesOnTwoDisplaysAreIndependent();
    void repeatBackAfterDeath_data();
    void repeatBackAfterDeath();
    void cleanEndingLeavesNothingBehind_data();
    void cleanEndingLeavesNothingBehind();
    void nextStartRepairsWhatAGroupKillLeft_data();
    void nextStartRepairsWhatAGroupKillLeft();

private:
    QString RuntimeDir() const { return m_desktop->Environment().value(QStringLiteral("XDG_RUNTIME_DIR")); }
    // A game started with the user's repeat on the display, running with its own.
    QString StartWithUserRepeat(TGameOnScreen& game);
    // The same in a process group of the game's own.
    QString StartInOwnGroup(TGameOnScreen& game);

    std::unique_ptr<TXServer> m_desktop;
};

void TestEndings::initTestCase()
{
    m_desktop = std::make_unique<TXServer>();
    const QString problem = m_desktop->Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestEndings::cleanupTestCase()
{
    m_desktop.reset();
}

QString TestEndings::StartWithUserRepeat(TGameOnScreen& game)
{
    if (!m_desktop->SetRepeat(500, 31) || m_desktop->Repeat() != UserRepeat)
        return QStringLiteral("the user's repeat could not be set: ") + m_desktop->Repeat();
    if (const QString problem = game.Start(); !problem.isEmpty())
        return problem;
    const bool running = Poll<bool>(5000, [this]() -> std::optional<bool> {
                             if (m_desktop->Repeat() == GameRepeat)
                                 return true;
                             return std::nullopt;
                         }).has_value();
    return running ? QString() : QStringLiteral("the game's repeat is not in force: ") + m_desktop->Repeat();
}

QString TestEndings::StartInOwnGroup(TGameOnScreen& game)
{
    LeadOwnGroupWithoutCore(game);
    return StartWithUserRepeat(game);
}

void TestEndings::secondStartBringsFirstForward()
{
    TGameOnScreen first(*m_desktop);
    const QString problem = StartWithUserRepeat(first);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Another program takes the focus, as it would between two clicks.
    TChildProcess other(m_desktop->Environment());
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("quarrow-test-other"),
                                             QStringLiteral("another program")});
    QVERIFY2(other.waitForStarted(ToolTimeoutMs), qPrintable(other.errorString()));
    const std::optional<QByteArray> found =
        m_desktop->Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                   QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                                   QStringLiteral("^quarrow-test-other$")});
    QVERIFY2(found && !found->trimmed().isEmpty(), "the other program's window did not appear");
    const QString otherWindow = QString::fromLatin1(found->split('\n').first().trimmed());
    QVERIFY(m_desktop->Run(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherWindow}));
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->ActiveWindow(), otherWindow, 5000);

    // The user changes the repeat while the game runs: a second game that
    // read or set the keyboard would change it, and its record.
    QVERIFY(m_desktop->SetRepeat(400, 20));
    const QStringList records = RecordsIn(RuntimeDir());
    QCOMPARE(records.size(), 1);
    const QString record = RuntimeDir() + QStringLiteral("/quarrow/") + records.first();
    QCOMPARE(RecordText(record), QByteArray("500 32\n"));

    TGameOnScreen second(*m_desktop);
    QElapsedTimer clock;
    clock.start();
    const QString launched = second.Launch();
    QVERIFY2(launched.isEmpty(), qPrintable(launched));
    QVERIFY2(second.Process().waitForFinished(10000), "the second start did not end");
    const qint64 endedMs = clock.elapsed();
    QCOMPARE(second.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.Process().exitCode(), 0);
    qInfo("the second start ended after %lld ms", static_cast<long long>(endedMs));
    QCOMPARE_LT(endedMs, 5000);

    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->ActiveWindow(), first.Window(), 5000);
    QCOMPARE(m_desktop->Repeat(), QStringLiteral("400 20"));
    QVERIFY2(QDir(second.ConfigHome()).isEmpty(), "the second start wrote into its configuration");
    QCOMPARE(RecordText(record), QByteArray("500 32\n"));
    QCOMPARE(first.Process().state(), QProcess::Running);

    // It paused when the other program took the focus: the first key only
    // resumes, the second closes. Both reach it, as it has the keyboard.
    QVERIFY(first.Key(QStringLiteral("Escape")));
    QVERIFY(!first.Process().waitForFinished(500));
    QVERIFY(first.Key(QStringLiteral("Escape")));
    QVERIFY2(first.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(first.Process().exitCode(), 0);
    QCOMPARE(m_desktop->Repeat(), UserRepeat);
}

void TestEndings::gamesOnTwoDisplaysAreIndependent()
{
    TXServer otherDesktop;
    const QString serverProblem = otherDesktop.Start();
    QVERIFY2(serverProblem.isEmpty(), qPrintable(serverProblem));
    QVERIFY(otherDesktop.SetRepeat(660, 25));

    TGameOnScreen here(*m_desktop);
    const QString problem = StartWithUserRepeat(here);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // One user on two displays: the same runtime directory for both games.
    TGameOnScreen there(otherDesktop);
    there.SetEnvironmentVariable(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir());
    const QString otherProblem = there.Start();
    QVERIFY2(otherProblem.isEmpty(), qPrintable(otherProblem));
    QTRY_COMPARE_WITH_TIMEOUT(otherDesktop.Repeat(), GameRepeat, 5000);
    QCOMPARE(here.Process().state(), QProcess::Running);

    QVERIFY(there.Key(QStringLiteral("Escape")));
    QVERIFY(there.Process().waitForFinished(10000));
    QCOMPARE(otherDesktop.Repeat(), QStringLiteral("660 25"));
    QCOMPARE(m_desktop->Repeat(), GameRepeat);
    QVERIFY(here.Key(QStringLiteral("Escape")));
    QVERIFY(here.Process().waitForFinished(10000));
    QCOMPARE(m_desktop->Repeat(), UserRepeat);
}

void TestEndings::repeatBackAfterDeath_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGKILL") << SIGKILL;
    QTest::newRow("SIGSEGV") << SIGSEGV;
    QTest::newRow("SIGABRT") << SIGABRT;
}

void TestEndings::repeatBackAfterDeath()
{
    QFETCH(int, signal);

    TGameOnScreen game(*m_desktop);
    const QString problem = StartInOwnGroup(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const pid_t pid = Pid(game);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(pid, signal), 0);
    const std::optional<qint64> restoredMs = ShownAfter(*m_desktop, UserRepeat, clock);
    QVERIFY2(restoredMs, qPrintable(QStringLiteral("after 5 s the repeat is ") + m_desktop->Repeat()));
    qInfo("%s: the user's repeat was back %lld ms after the signal", strsignal(signal),
          static_cast<long long>(*restoredMs));
    QCOMPARE_LE(*restoredMs, RestoreLimitMs);

    QVERIFY(game.Process().waitForFinished(5000));
    QCOMPARE(game.Process().exitStatus(), QProcess::CrashExit);
    // The keeper has done its work and gone, and the record with it.
    QTRY_COMPARE_WITH_TIMEOUT(LiveProcessesInGroup(pid), 0, 2000);
    QCOMPARE(RecordsIn(RuntimeDir()), QStringList());
}

void TestEndings::cleanEndingLeavesNothingBehind_data()
{
    // Ctrl+C in a terminal reaches the game's whole process group, and so
    // does a service manager's stop: the game closes as its close box would,
    // and what watched over it must neither race it nor stay.
    QTest::addColumn<int>("signal");
    QTest::newRow("Escape") << 0;
    QTest::newRow("SIGINT to the group") << SIGINT;
    QTest::newRow("SIGTERM to the group") << SIGTERM;
    QTest::newRow("SIGHUP to the group") << SIGHUP;
}

void TestEndings::cleanEndingLeavesNothingBehind()
{
    QFETCH(int, signal);

    TGameOnScreen game(*m_desktop);
    const QString problem = StartInOwnGroup(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const pid_t group = Pid(game);

    if (signal == 0)
        QVERIFY(game.Key(QStringLiteral("Escape")));
    else
        QCOMPARE(::kill(-group, signal), 0);
    QVERIFY2(game.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(game.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.Process().exitCode(), 0);
    QCOMPARE(m_desktop->Repeat(), UserRepeat);
    QTRY_COMPARE_WITH_TIMEOUT(LiveProcessesInGroup(group), 0, 1000);
    QCOMPARE(RecordsIn(RuntimeDir()), QStringList());
}

void TestEndings::nextStartRepairsWhatAGroupKillLeft_data()
{
    // What the display shows when the next game starts, and what the user's
    // repeat is then.
    QTest::addColumn<bool>("userChangedSince");
    QTest::addColumn<QString>("usersAfterwards");
    QTest::newRow("left as the game set it") << false << UserRepeat;
    QTest::newRow("changed by the user since") << true << QStringLiteral("400 20");
}

void TestEndings::nextStartRepairsWhatAGroupKillLeft()
{
    QFETCH(bool, userChangedSince);
    QFETCH(QString, usersAfterwards);

    {
        TGameOnScreen game(*m_desktop);
        const QString problem = StartInOwnGroup(game);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const pid_t group = Pid(game);
        QCOMPARE(::kill(-group, SIGKILL), 0);
        QVERIFY(game.Process().waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(LiveProcessesInGroup(group), 0, 2000);
    }
    // Nothing survived to give the repeat back.
    QCOMPARE(m_desktop->Repeat(), GameRepeat);
    if (userChangedSince)
        QVERIFY(m_desktop->SetRepeat(400, 20));

    TGameOnScreen next(*m_desktop);
    const QString problem = next.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->Repeat(), GameRepeat, 5000);
    QVERIFY(next.Key(QStringLiteral("Escape")));
    QVERIFY2(next.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(next.Process().exitCode(), 0);
    QCOMPARE(m_desktop->Repeat(), usersAfterwards);
    QCOMPARE(RecordsIn(RuntimeDir()), QStringList());
}

QTEST_GUILESS_MAIN(TestEndings)
#include "tst_endings.moc"
