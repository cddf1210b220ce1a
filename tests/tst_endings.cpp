// How the game leaves the desktop, whatever ends it: a second start on the
// same display, however it is spelled, brings the running game to the front
// and goes, the keyboard repeat comes back when the game is killed or
// crashes, and a desktop left with the game's repeat is repaired by the next
// start; and none of it is in reach of another user of the machine. The real
// binary on a private X server with openbox, as a player's desktop runs it.

#include "testkit/DesktopTestCase.h"
#include "testkit/GameOnScreen.h"
#include "testkit/SecondAccount.h"
#include "testkit/XServer.h"
#include "testkit/XcbConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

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

QByteArray RecordText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Whether a process has come to rest: asleep, with no CPU time spent between
// two looks 100 ms apart, as a game without a window is once its event loop
// waits for its clock. Rest is a stretch of time without work, so the looks
// must lie apart. False after 10 s.
bool WaitUntilIdle(pid_t pid)
{
    const auto cpuIfAsleep = [pid]() -> std::optional<QByteArray> {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray line = stat.readAll();
        // "pid (name) state ... utime stime": fields 14 and 15 in all.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13 || fields[0] != "S")
            return std::nullopt;
        return fields[11] + ' ' + fields[12];
    };
    QElapsedTimer clock;
    clock.start();
    std::optional<QByteArray> before = cpuIfAsleep();
    while (clock.elapsed() < 10000) {
        QTest::qWait(100);
        const std::optional<QByteArray> now = cpuIfAsleep();
        if (before && now && *before == *now)
            return true;
        before = now;
    }
    return false;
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

// Another user of the same machine running a shell command, as a neighbour
// would.
bool AsOtherUser(const QString& command)
{
    const QStringList line = AsNeighbour({QStringLiteral("sh"), QStringLiteral("-c"), command});
    return RunTool(QProcessEnvironment::systemEnvironment(), line.first(), line.mid(1)).has_value();
}

// A path that is gone again at the end of the scope, whatever it became.
class TRemovedAfter {
public:
    explicit TRemovedAfter(QString path) : m_path(std::move(path)) { Remove(); }
    ~TRemovedAfter() { Remove(); }
    TRemovedAfter(const TRemovedAfter&) = delete;
    TRemovedAfter& operator=(const TRemovedAfter&) = delete;

private:
    void Remove() const
    {
        const QStringList remove{QStringLiteral("rm"), QStringLiteral("-rf"), m_path};
        RunTool(QProcessEnvironment::systemEnvironment(), remove.first(), remove.mid(1));
        // What the neighbour planted in a folder like /tmp only the neighbour may remove.
        if (QFileInfo(m_path).exists() || QFileInfo(m_path).isSymLink()) {
            const QStringList asNeighbour = AsNeighbour(remove);
            RunTool(QProcessEnvironment::systemEnvironment(), asNeighbour.first(), asNeighbour.mid(1));
        }
    }

    QString m_path;
};

// Deletes every property of the window that owns the game's selection, as
// any client of the display may: how many it deleted.
int DeleteClaimProperties(xcb_connection_t* c)
{
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, XcbAtom(c, "_QUARROW_GAME")), nullptr);
    const xcb_window_t window = owner != nullptr ? owner->owner : static_cast<xcb_window_t>(XCB_NONE);
    std::free(owner);
    if (window == XCB_NONE)
        return 0;
    xcb_list_properties_reply_t* listed = xcb_list_properties_reply(c, xcb_list_properties(c, window), nullptr);
    int deleted = 0;
    if (listed != nullptr) {
        const xcb_atom_t* atoms = xcb_list_properties_atoms(listed);
        for (int i = 0; i < xcb_list_properties_atoms_length(listed); ++i, ++deleted)
            xcb_delete_property(c, window, atoms[i]);
    }
    std::free(listed);
    SyncXcb(c);
    return deleted;
}

// The startup notification messages that reach the first root window, put
// together from their parts as a launcher does.
class TStartupListener {
public:
    explicit TStartupListener(const QString& display) : m_c(ConnectXcb(display))
    {
        if (!m_c)
            return;
        m_begin = XcbAtom(m_c.get(), "_NET_STARTUP_INFO_BEGIN");
        m_more = XcbAtom(m_c.get(), "_NET_STARTUP_INFO");
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c.get(), xcb_setup_roots_iterator(xcb_get_setup(m_c.get())).data->root,
                                     XCB_CW_EVENT_MASK, &mask);
        SyncXcb(m_c.get());
    }
    bool Listening() const { return m_c != nullptr; }

    // The messages complete so far.
    QStringList Messages()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c.get())) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                Take(*reinterpret_cast<xcb_client_message_event_t*>(event));
            std::free(event);
        }
        return m_messages;
    }

private:
    void Take(const xcb_client_message_event_t& part)
    {
        if (part.format != 8 || (part.type != m_begin && part.type != m_more))
            return;
        if (part.type == m_begin)
            m_partial.clear();
        const char* bytes = reinterpret_cast<const char*>(part.data.data8);
        const QByteArray chunk(bytes, 20);
        const qsizetype end = chunk.indexOf('\0');
        m_partial += chunk.left(end < 0 ? 20 : end);
        if (end >= 0)
            m_messages << QString::fromUtf8(m_partial);
    }

    TXcb m_c;
    xcb_atom_t m_begin{};
    xcb_atom_t m_more{};
    QByteArray m_partial;
    QStringList m_messages;
};

// Connections of the test's own that fill a display up to `free` places.
std::vector<TXcb> FillUpTo(const QString& display, int free)
{
    std::vector<TXcb> held;
    while (TXcb c = ConnectXcb(display))
        held.push_back(std::move(c));
    for (int i = 0; i < free && !held.empty(); ++i)
        held.pop_back();
    return held;
}

// Another client of the display deleting whatever the game's claim puts on
// its window, again and again from the moment it exists, until this goes.
class TClaimDeleter {
public:
    explicit TClaimDeleter(const QString& display)
        : m_c(ConnectXcb(display))
        , m_thread([this] {
            while (m_c && !m_stop)
                m_deleted += DeleteClaimProperties(m_c.get());
        })
    {
    }
    ~TClaimDeleter()
    {
        m_stop = true;
        m_thread.join();
    }
    TClaimDeleter(const TClaimDeleter&) = delete;
    TClaimDeleter& operator=(const TClaimDeleter&) = delete;
    int Deleted() const { return m_deleted; }

private:
    TXcb m_c;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_deleted{0};
    std::thread m_thread;
};

// The display's number, as Xvfb reported it (":N").
QString DisplayNumber(const TXServer& server)
{
    return server.Display().mid(1);
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestEndings : public TDesktopTestCase {
    Q_OBJECT

private slots:
    void secondStartBringsFirstForward();
    void sameDisplayUnderEverySpelling_data();
    void sameDisplayUnderEverySpelling();
    void gamesOnTwoDisplaysAreIndependent();
    void displayArgumentNamesTheDisplay();
    void offscreenGameClaimsNoDisplay();
    void platformUnderEverySpelling_data();
    void platformUnderEverySpelling();
    void clientDeletingTheClaimLiftsNothing();
    void laterStartCompletesItsLaunch();
    void keeperThatCannotStartLeavesTheRepeatAlone();
    void keeperGivesBackOnAFullDisplay();
    void recordIsTheDisplaysOnEveryScreen();
    void otherUserCannotLiftTheOneGameRule_data();
    void otherUserCannotLiftTheOneGameRule();
    void otherUserCannotRedirectWhatTheGameKeeps();
    void repeatBackAfterDeath_data();
    void repeatBackAfterDeath();
    void cleanEndingLeavesNothingBehind_data();
    void cleanEndingLeavesNothingBehind();
    void nextStartRepairsWhatAGroupKillLeft_data();
    void nextStartRepairsWhatAGroupKillLeft();

private:
    // StartWithUserRepeat, the game in a process group of its own.
    QString StartInOwnGroup(TGameOnScreen& game);
    // A later start that is to find the running game: empty when it brought
    // that game to the front and ended with status 0, read and written
    // nothing, and left the desktop's repeat alone.
    QString LaterStartGoes(TGameOnScreen& later, const TGameOnScreen& running);
};

QString TestEndings::StartInOwnGroup(TGameOnScreen& game)
{
    LeadOwnGroupWithoutCore(game);
    return StartWithUserRepeat(game);
}

void TestEndings::secondStartBringsFirstForward()
{
    TGameOnScreen first(Desktop());
    const QString problem = StartWithUserRepeat(first);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Another program takes the focus, as it would between two clicks.
    TChildProcess other(Desktop().Environment());
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-name"), QStringLiteral("quarrow-test-other"), QStringLiteral("another program")});
    QVERIFY2(other.waitForStarted(ToolTimeoutMs), qPrintable(other.errorString()));
    const std::optional<QByteArray> found = Desktop().Run(
        QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--classname"), QStringLiteral("^quarrow-test-other$")});
    QVERIFY2(found && !found->trimmed().isEmpty(), "the other program's window did not appear");
    const QString otherWindow = QString::fromLatin1(found->split('\n').first().trimmed());
    QVERIFY(Desktop().Run(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherWindow}));
    QTRY_COMPARE_WITH_TIMEOUT(Desktop().ActiveWindow(), otherWindow, 5000);
    // The game has paused for it. It takes the loss of the focus at the next
    // tick of its clock, so only once the pause shows can the later start be
    // trusted to find a paused game.
    QString pause;
    QVERIFY2(QTest::qWaitFor([&] { return (pause = PauseScreenProblem(first.Shot())).isEmpty(); }, 5000),
             qPrintable(QStringLiteral("no pause screen: ") + pause));

    // The user changes the repeat while the game runs: a second game that
    // read or set the keyboard would change it, and its record.
    QVERIFY(Desktop().SetRepeat(400, 20));
    QCOMPARE(Desktop().RepeatRecord(), QStringLiteral("500, 32"));

    TGameOnScreen second(Desktop());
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

    QTRY_COMPARE_WITH_TIMEOUT(Desktop().ActiveWindow(), first.Window(), 5000);
    QCOMPARE(Desktop().Repeat(), QStringLiteral("400 20"));
    QVERIFY2(QDir(second.ConfigHome()).isEmpty(), "the second start wrote into its configuration");
    QCOMPARE(Desktop().RepeatRecord(), QStringLiteral("500, 32"));
    QCOMPARE(first.Process().state(), QProcess::Running);

    // It paused when the other program took the focus: the first key only
    // resumes, the second closes. Both reach it, once it has the keyboard.
    QVERIFY(first.WaitForKeyboard());
    QVERIFY(first.Key(QStringLiteral("Escape")));
    QVERIFY2(first.WaitForElement([](const TCells&) { return true; }), qPrintable(first.LastSeen()));
    QCOMPARE(first.Process().state(), QProcess::Running);
    QVERIFY(first.Key(QStringLiteral("Escape")));
    QVERIFY2(first.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(first.Process().exitCode(), 0);
    QCOMPARE(Desktop().Repeat(), UserRepeat);
}

QString TestEndings::LaterStartGoes(TGameOnScreen& later, const TGameOnScreen& running)
{
    const TXServer& server = running.Server();
    const QString repeat = server.Repeat();
    if (const QString problem = later.Launch(); !problem.isEmpty())
        return problem;
    // It ends within moments; a start that runs a game of its own does not.
    if (!later.Process().waitForFinished(5000))
        return QStringLiteral("the later start runs a game of its own");
    if (later.Process().exitStatus() != QProcess::NormalExit || later.Process().exitCode() != 0)
        return QStringLiteral("the later start ended with status %1").arg(later.Process().exitCode());
    if (!QDir(later.ConfigHome()).isEmpty())
        return QStringLiteral("the later start wrote into its configuration");
    if (server.Repeat() != repeat)
        return QStringLiteral("the later start changed the repeat from %1 to %2").arg(repeat, server.Repeat());
    if (running.Process().state() != QProcess::Running)
        return QStringLiteral("the running game ended");
    // In front, where the keys go: what a case types next reaches it.
    if (!running.WaitForKeyboard())
        return QStringLiteral("the running game does not have the keyboard");
    return {};
}

void TestEndings::sameDisplayUnderEverySpelling_data()
{
    // How the later start names the display; %1 is its number.
    QTest::addColumn<QString>("spelling");
    QTest::newRow("a leading zero") << QStringLiteral(":0%1");
    QTest::newRow("the local socket named") << QStringLiteral("unix/:%1");
    QTest::newRow("its screen named") << QStringLiteral(":%1.0");
}

void TestEndings::sameDisplayUnderEverySpelling()
{
    QFETCH(QString, spelling);
    TGameOnScreen first(Desktop());
    const QString problem = StartWithUserRepeat(first);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    TGameOnScreen later(Desktop());
    later.SetEnvironmentVariable(QStringLiteral("DISPLAY"), spelling.arg(DisplayNumber(Desktop())));
    const QString goes = LaterStartGoes(later, first);
    QVERIFY2(goes.isEmpty(), qPrintable(goes));

    QVERIFY(first.Key(QStringLiteral("Escape")));
    QVERIFY2(first.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(Desktop().Repeat(), UserRepeat);
}

void TestEndings::gamesOnTwoDisplaysAreIndependent()
{
    TXServer otherDesktop;
    const QString serverProblem = otherDesktop.Start();
    QVERIFY2(serverProblem.isEmpty(), qPrintable(serverProblem));
    QVERIFY(otherDesktop.SetRepeat(660, 25));

    TGameOnScreen here(Desktop());
    const QString problem = StartWithUserRepeat(here);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // One user on two displays: the same runtime directory for both games.
    TGameOnScreen there(otherDesktop);
    there.SetEnvironmentVariable(QStringLiteral("XDG_RUNTIME_DIR"),
                                 Desktop().Environment().value(QStringLiteral("XDG_RUNTIME_DIR")));
    const QString otherProblem = there.Start();
    QVERIFY2(otherProblem.isEmpty(), qPrintable(otherProblem));
    QTRY_COMPARE_WITH_TIMEOUT(otherDesktop.Repeat(), GameRepeat, 5000);
    QCOMPARE(here.Process().state(), QProcess::Running);

    QVERIFY(there.Key(QStringLiteral("Escape")));
    QVERIFY(there.Process().waitForFinished(10000));
    QCOMPARE(otherDesktop.Repeat(), QStringLiteral("660 25"));
    QCOMPARE(Desktop().Repeat(), GameRepeat);
    QVERIFY(here.Key(QStringLiteral("Escape")));
    QVERIFY(here.Process().waitForFinished(10000));
    QCOMPARE(Desktop().Repeat(), UserRepeat);
}

void TestEndings::displayArgumentNamesTheDisplay()
{
    // DISPLAY names one X server, -display another: the window shows on the
    // second, and everything of the desktop's happens there too.
    TXServer shown;
    const QString serverProblem = shown.Start();
    QVERIFY2(serverProblem.isEmpty(), qPrintable(serverProblem));
    const QString defaultRepeat = QStringLiteral("660 25");
    QVERIFY(shown.SetRepeat(660, 25));
    QVERIFY(Desktop().SetRepeat(660, 25));

    TGameOnScreen game(shown, {QStringLiteral("-display"), shown.Display()});
    game.SetEnvironmentVariable(QStringLiteral("DISPLAY"), Desktop().Display());
    LeadOwnGroupWithoutCore(game);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QTRY_COMPARE_WITH_TIMEOUT(shown.Repeat(), GameRepeat, 5000);
    QCOMPARE(Desktop().Repeat(), defaultRepeat);

    // Claimed where it shows: a start there finds it.
    TGameOnScreen later(shown);
    const QString goes = LaterStartGoes(later, game);
    QVERIFY2(goes.isEmpty(), qPrintable(goes));

    // And its keeper gives the repeat back there.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(Pid(game), SIGKILL), 0);
    const std::optional<qint64> restoredMs = ShownAfter(shown, defaultRepeat, clock);
    QVERIFY2(restoredMs, qPrintable(QStringLiteral("after 5 s the repeat is ") + shown.Repeat()));
    QCOMPARE_LE(*restoredMs, RestoreLimitMs);
    QCOMPARE(Desktop().Repeat(), defaultRepeat);
    QVERIFY(game.Process().waitForFinished(5000));
}

void TestEndings::offscreenGameClaimsNoDisplay()
{
    // A game with no window on any display, though DISPLAY is set.
    TGameOnScreen offscreen(Desktop(), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(Desktop().SetRepeat(500, 31));
    const QString launched = offscreen.Launch();
    QVERIFY2(launched.isEmpty(), qPrintable(launched));
    QVERIFY2(WaitUntilIdle(Pid(offscreen)), "the game without a window never came to rest");
    QCOMPARE(offscreen.Process().state(), QProcess::Running);
    QCOMPARE(Desktop().Repeat(), UserRepeat);

    // A game on the display is the first there.
    TGameOnScreen onScreen(Desktop());
    const QString problem = StartWithUserRepeat(onScreen);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(onScreen.Key(QStringLiteral("Escape")));
    QVERIFY2(onScreen.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(Desktop().Repeat(), UserRepeat);

    offscreen.Process().Stop();
    QCOMPARE(offscreen.Process().exitCode(), 0);
}

void TestEndings::platformUnderEverySpelling_data()
{
    // The game's environment ("NAME=value", or "NAME" to remove it;
    // QT_QPA_PLATFORM is xcb unless a row says otherwise) and its arguments:
    // wherever Qt lands on X11, the game is guarded there.
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("QT_QPA_PLATFORM=XCB") << QStringList{"QT_QPA_PLATFORM=XCB"} << QStringList();
    QTest::newRow("-platform xcb over QT_QPA_PLATFORM=wayland")
        << QStringList{"QT_QPA_PLATFORM=wayland"} << QStringList{"-platform", "xcb"};
    QTest::newRow("an unknown platform before xcb") << QStringList{"QT_QPA_PLATFORM=nonexistent;xcb"} << QStringList();
    QTest::newRow("an empty platform name before xcb")
        << QStringList{"QT_QPA_PLATFORM"} << QStringList{"-platform", ":xcb"};
    QTest::newRow("a Wayland session with an unusable socket")
        << QStringList{"QT_QPA_PLATFORM", "XDG_SESSION_TYPE=wayland", "WAYLAND_SOCKET=99"} << QStringList();
}

void TestEndings::platformUnderEverySpelling()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, arguments);
    const auto prepare = [&](TGameOnScreen& game) {
        for (const QString& variable : variables) {
            const qsizetype equals = variable.indexOf(QLatin1Char('='));
            game.SetEnvironmentVariable(variable.left(equals),
                                        equals < 0 ? std::nullopt : std::optional(variable.mid(equals + 1)));
        }
    };

    TGameOnScreen game(Desktop(), arguments);
    prepare(game);
    const QString problem = StartInOwnGroup(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(Desktop().RepeatRecord(), QStringLiteral("500, 32"));

    TGameOnScreen later(Desktop(), arguments);
    prepare(later);
    const QString goes = LaterStartGoes(later, game);
    QVERIFY2(goes.isEmpty(), qPrintable(goes));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(Pid(game), SIGKILL), 0);
    const std::optional<qint64> restoredMs = ShownAfter(Desktop(), UserRepeat, clock);
    QVERIFY2(restoredMs, qPrintable(QStringLiteral("after 5 s the repeat is ") + Desktop().Repeat()));
    QCOMPARE_LE(*restoredMs, RestoreLimitMs);
    QVERIFY(game.Process().waitForFinished(5000));
}

void TestEndings::clientDeletingTheClaimLiftsNothing()
{
    // From before the game owns the display until the later start has gone.
    std::optional<TClaimDeleter> deleter(std::in_place, Desktop().Display());
    TGameOnScreen game(Desktop());
    const QString problem = StartInOwnGroup(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(Desktop().RepeatRecord(), QStringLiteral("500, 32"));

    // The later start cannot find the window, but neither does it run a
    // game of its own nor touch the repeat.
    TGameOnScreen later(Desktop());
    QVERIFY(later.Launch().isEmpty());
    QVERIFY2(later.Process().waitForFinished(15000), "the later start runs a game of its own");
    QCOMPARE(later.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(Desktop().Repeat(), GameRepeat);
    QCOMPARE_GT(deleter->Deleted(), 0);
    deleter.reset();

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(Pid(game), SIGKILL), 0);
    const std::optional<qint64> restoredMs = ShownAfter(Desktop(), UserRepeat, clock);
    QVERIFY2(restoredMs, qPrintable(QStringLiteral("after 5 s the repeat is ") + Desktop().Repeat()));
    QVERIFY(game.Process().waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(Desktop().RepeatRecord(), QString(), 2000);
}

void TestEndings::laterStartCompletesItsLaunch()
{
    TGameOnScreen game(Desktop());
    const QString problem = StartWithUserRepeat(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    TStartupListener launcher(Desktop().Display());
    QVERIFY(launcher.Listening());

    // As a launcher starts a program: the id ends in the time of the click.
    const QString id = QStringLiteral("quarrow-test/\"launch\"-42_TIME%1").arg(std::uint32_t{123456});
    TGameOnScreen later(Desktop());
    later.SetEnvironmentVariable(QStringLiteral("DESKTOP_STARTUP_ID"), id);
    const QString goes = LaterStartGoes(later, game);
    QVERIFY2(goes.isEmpty(), qPrintable(goes));
    const QString removal = QStringLiteral("remove: ID=\"quarrow-test/\\\"launch\\\"-42_TIME123456\"");
    QTRY_VERIFY2_WITH_TIMEOUT(launcher.Messages().contains(removal),
                              qPrintable(QStringLiteral("startup messages: ") + launcher.Messages().join(" | ")), 2000);

    QVERIFY(game.Key(QStringLiteral("Escape")));
    QVERIFY2(game.Process().waitForFinished(10000), "the game did not end");
}

void TestEndings::keeperThatCannotStartLeavesTheRepeatAlone()
{
    TGameOnScreen game(Desktop());
    game.Process().setProcessChannelMode(QProcess::SeparateChannels);
    game.SetEnvironmentVariable(QStringLiteral("LD_PRELOAD"), QStringLiteral(NO_NEW_PROCESSES));
    LeadOwnGroupWithoutCore(game);
    // A game built with ASan wants the sanitizer's library first of all.
    const QString asan = game.Process().processEnvironment().value(QStringLiteral("ASAN_OPTIONS"));
    game.SetEnvironmentVariable(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":verify_asan_link_order=0"));
    QVERIFY(Desktop().SetRepeat(500, 31));
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The game's repeat would be in force by now.
    QTest::qWait(500);
    QCOMPARE(Desktop().Repeat(), UserRepeat);
    QCOMPARE(Desktop().RepeatRecord(), QString());

    QCOMPARE(::kill(-Pid(game), SIGKILL), 0);
    QVERIFY(game.Process().waitForFinished(5000));
    QCOMPARE(Desktop().Repeat(), UserRepeat);
    const QList<QByteArray> said = game.Process().readAllStandardError().split('\n');
    QCOMPARE(said.count(QByteArray()), 1); // one line, then the end
    QVERIFY2(said.first().startsWith("quarrow: cannot start the keeper of the keyboard repeat (Resource temporarily "
                                     "unavailable)"),
             said.first().constData());
}

void TestEndings::keeperGivesBackOnAFullDisplay()
{
    // A display with room for the game and two of the test's tools at a time.
    TXServer full;
    const QString serverProblem =
        full.Start(TXServer::TWindowManager::Openbox, {QStringLiteral("-maxclients"), QStringLiteral("64")});
    QVERIFY2(serverProblem.isEmpty(), qPrintable(serverProblem));
    QVERIFY(full.SetRepeat(500, 31));
    const std::vector<TXcb> held = FillUpTo(full.Display(), 3);
    QCOMPARE_GT(held.size(), std::size_t{50});

    TGameOnScreen game(full);
    LeadOwnGroupWithoutCore(game);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QTRY_COMPARE_WITH_TIMEOUT(full.Repeat(), GameRepeat, 5000);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(Pid(game), SIGKILL), 0);
    const std::optional<qint64> restoredMs = ShownAfter(full, UserRepeat, clock);
    QVERIFY2(restoredMs, qPrintable(QStringLiteral("after 5 s the repeat is ") + full.Repeat()));
    QVERIFY(game.Process().waitForFinished(5000));
}

void TestEndings::recordIsTheDisplaysOnEveryScreen()
{
    TXServer twoScreens;
    const QString serverProblem =
        twoScreens.Start(TXServer::TWindowManager::Openbox,
                         {QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("640x480x24")});
    QVERIFY2(serverProblem.isEmpty(), qPrintable(serverProblem));
    QVERIFY(twoScreens.SetRepeat(500, 31));
    {
        // On the second screen, where no window manager runs; killed with its keeper.
        TGameOnScreen game(twoScreens);
        game.SetEnvironmentVariable(QStringLiteral("DISPLAY"), twoScreens.Display() + QStringLiteral(".1"));
        LeadOwnGroupWithoutCore(game);
        QVERIFY(game.Launch().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(twoScreens.Repeat(), GameRepeat, 10000);
        const pid_t group = Pid(game);
        QCOMPARE(::kill(-group, SIGKILL), 0);
        QVERIFY(game.Process().waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(LiveProcessesInGroup(group), 0, 2000);
    }
    QCOMPARE(twoScreens.Repeat(), GameRepeat);

    // The next game, on the first screen, finds what the one on the second left.
    TGameOnScreen next(twoScreens);
    const QString problem = next.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(next.Key(QStringLiteral("Escape")));
    QVERIFY2(next.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(twoScreens.Repeat(), UserRepeat);
    QCOMPARE(twoScreens.RepeatRecord(), QString());
}

void TestEndings::otherUserCannotLiftTheOneGameRule_data()
{
    // XDG_RUNTIME_DIR as the game finds it (nullopt: not set; %runtime: the
    // session's own), the shell command run before it starts (%display: the
    // display's number), and whether another user ran it or the user.
    QTest::addColumn<std::optional<QString>>("runtime");
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("byOtherUser");
    const QString fallback = QStringLiteral("mkdir -m700 /tmp/quarrow-%1").arg(geteuid());
    QTest::newRow("no runtime folder") << std::optional<QString>() << fallback << true;
    QTest::newRow("an empty runtime folder") << std::optional<QString>(QString()) << fallback << true;
    QTest::newRow("a relative runtime folder") << std::optional<QString>(QStringLiteral("run")) << fallback << true;
    QTest::newRow("a missing runtime folder")
        << std::optional<QString>(QStringLiteral("/nonexistent/quarrow-test")) << fallback << true;
    QTest::newRow("/tmp as runtime folder")
        << std::optional<QString>(QStringLiteral("/tmp")) << fallback + QStringLiteral(" /tmp/quarrow") << true;
    QTest::newRow("a link where a lock file might be")
        << std::optional<QString>(QStringLiteral("%runtime"))
        << QStringLiteral("mkdir -m700 -p %runtime/quarrow && ln -s /dev/null %runtime/quarrow/x11-%display.lock")
        << false;
}

void TestEndings::otherUserCannotLiftTheOneGameRule()
{
    QFETCH(std::optional<QString>, runtime);
    QFETCH(QString, planted);
    QFETCH(bool, byOtherUser);
    if (const QString why = SecondAccountUnavailable(); byOtherUser && !why.isEmpty())
        QSKIP(qPrintable(why));
    const TRemovedAfter fallback(QStringLiteral("/tmp/quarrow-%1").arg(geteuid()));
    const TRemovedAfter inTmp(QStringLiteral("/tmp/quarrow"));
    const QString sessionRuntime = Desktop().Environment().value(QStringLiteral("XDG_RUNTIME_DIR"));
    const TRemovedAfter inSession(sessionRuntime + QStringLiteral("/quarrow"));
    if (runtime)
        runtime->replace(QStringLiteral("%runtime"), sessionRuntime);
    planted.replace(QStringLiteral("%runtime"), sessionRuntime)
        .replace(QStringLiteral("%display"), DisplayNumber(Desktop()));
    if (byOtherUser)
        QVERIFY2(AsOtherUser(planted), qPrintable(planted));
    else
        QVERIFY2(
            RunTool(QProcessEnvironment::systemEnvironment(), QStringLiteral("sh"), {QStringLiteral("-c"), planted}),
            qPrintable(planted));

    TGameOnScreen first(Desktop());
    first.SetEnvironmentVariable(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString problem = StartWithUserRepeat(first);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    TGameOnScreen later(Desktop());
    later.SetEnvironmentVariable(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString goes = LaterStartGoes(later, first);
    QVERIFY2(goes.isEmpty(), qPrintable(goes));

    QVERIFY(first.Key(QStringLiteral("Escape")));
    QVERIFY2(first.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(Desktop().Repeat(), UserRepeat);
}

void TestEndings::otherUserCannotRedirectWhatTheGameKeeps()
{
    if (const QString why = SecondAccountUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // The runtime folder inside one that another user may write to, as `su`
    // leaves it; and that user's own folder, with files of the names a game
    // might keep, and a repeat no user would set.
    QTemporaryDir shared;
    QTemporaryDir theirs;
    QVERIFY(shared.isValid() && theirs.isValid());
    for (const QString& folder : {shared.path(), theirs.path()})
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    const QString base = theirs.filePath(QStringLiteral("x11-") + DisplayNumber(Desktop()));
    const QStringList bait{base + QStringLiteral(".repeat"), base + QStringLiteral(".lock"),
                           base + QStringLiteral(".socket")};
    QVERIFY(AsOtherUser(QStringLiteral("printf '1 1\\n' > %1 && touch %2 %3").arg(bait[0], bait[1], bait[2])));

    TGameOnScreen game(Desktop());
    game.SetEnvironmentVariable(QStringLiteral("XDG_RUNTIME_DIR"), shared.path());
    const QString problem = StartInOwnGroup(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // While it runs, whatever it made there is swapped for a link to theirs.
    const QString place = shared.filePath(QStringLiteral("quarrow"));
    QVERIFY(AsOtherUser(
        QStringLiteral("{ mv %1 %1.moved 2>/dev/null || true; } && ln -s %2 %1").arg(place, theirs.path())));
    // It dies together with its keeper.
    const pid_t group = Pid(game);
    QCOMPARE(::kill(-group, SIGKILL), 0);
    QVERIFY(game.Process().waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(LiveProcessesInGroup(group), 0, 2000);

    TGameOnScreen next(Desktop());
    next.SetEnvironmentVariable(QStringLiteral("XDG_RUNTIME_DIR"), shared.path());
    const QString nextProblem = next.Start();
    QVERIFY2(nextProblem.isEmpty(), qPrintable(nextProblem));
    QTRY_COMPARE_WITH_TIMEOUT(Desktop().Repeat(), GameRepeat, 5000);
    QVERIFY(next.Key(QStringLiteral("Escape")));
    QVERIFY2(next.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(Desktop().Repeat(), UserRepeat);
    for (const QString& file : bait)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file + QStringLiteral(" was removed")));
    QCOMPARE(RecordText(bait[0]), QByteArray("1 1\n"));
}

void TestEndings::repeatBackAfterDeath_data()
{
    QTest::addColumn<int>("signal");
    // To the game alone, or to its whole process group, keeper and all.
    QTest::addColumn<bool>("toGroup");
    QTest::newRow("SIGKILL") << SIGKILL << false;
    QTest::newRow("SIGSEGV") << SIGSEGV << false;
    QTest::newRow("SIGABRT") << SIGABRT << false;
    // Signals the game does not catch: it dies of them, the keeper must not.
    QTest::newRow("SIGUSR1 to the group") << SIGUSR1 << true;
    QTest::newRow("SIGALRM to the group") << SIGALRM << true;
}

void TestEndings::repeatBackAfterDeath()
{
    QFETCH(int, signal);
    QFETCH(bool, toGroup);

    TGameOnScreen game(Desktop());
    const QString problem = StartInOwnGroup(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const pid_t pid = Pid(game);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(toGroup ? -pid : pid, signal), 0);
    const std::optional<qint64> restoredMs = ShownAfter(Desktop(), UserRepeat, clock);
    QVERIFY2(restoredMs, qPrintable(QStringLiteral("after 5 s the repeat is ") + Desktop().Repeat()));
    qInfo("%s: the user's repeat was back %lld ms after the signal", strsignal(signal),
          static_cast<long long>(*restoredMs));
    QCOMPARE_LE(*restoredMs, RestoreLimitMs);

    QVERIFY(game.Process().waitForFinished(5000));
    QCOMPARE(game.Process().exitStatus(), QProcess::CrashExit);
    // The keeper has done its work and gone, and the record with it.
    QTRY_COMPARE_WITH_TIMEOUT(LiveProcessesInGroup(pid), 0, 2000);
    QCOMPARE(Desktop().RepeatRecord(), QString());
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

    TGameOnScreen game(Desktop());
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
    QCOMPARE(Desktop().Repeat(), UserRepeat);
    QTRY_COMPARE_WITH_TIMEOUT(LiveProcessesInGroup(group), 0, 1000);
    QCOMPARE(Desktop().RepeatRecord(), QString());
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
        TGameOnScreen game(Desktop());
        const QString problem = StartInOwnGroup(game);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const pid_t group = Pid(game);
        QCOMPARE(::kill(-group, SIGKILL), 0);
        QVERIFY(game.Process().waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(LiveProcessesInGroup(group), 0, 2000);
    }
    // Nothing survived to give the repeat back.
    QCOMPARE(Desktop().Repeat(), GameRepeat);
    if (userChangedSince)
        QVERIFY(Desktop().SetRepeat(400, 20));

    TGameOnScreen next(Desktop());
    const QString problem = next.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QTRY_COMPARE_WITH_TIMEOUT(Desktop().Repeat(), GameRepeat, 5000);
    QVERIFY(next.Key(QStringLiteral("Escape")));
    QVERIFY2(next.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(next.Process().exitCode(), 0);
    QCOMPARE(Desktop().Repeat(), usersAfterwards);
    QCOMPARE(Desktop().RepeatRecord(), QString());
}

QTEST_GUILESS_MAIN(TestEndings)
#include "tst_endings.moc"
