// The real game on Qt's Wayland platform, under a headless sway that the test
// starts, played the way a player plays it: a virtual keyboard types and
// holds keys, the seat's pointer clicks, screenshots show what the window
// shows. Its first picture is held against the one on X11, and a held key
// against the same key held on X11. A second start beside a running game
// finds it on the session bus, wherever it starts from, and hands it the
// launcher's activation token.

#include "desktop/Beep.h"
#include "testkit/GameOnScreen.h"
#include "testkit/GameOnWayland.h"
#include "testkit/PlayChecks.h"
#include "testkit/SecondAccount.h"
#include "testkit/SoundServer.h"
#include "testkit/WaylandLauncher.h"
#include "testkit/WaylandServer.h"
#include "testkit/XServer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Run as `tst_wayland --other-window`, the test shows a plain window of its
// own: another program for the game's window to lose the focus to.
constexpr char OtherWindowArgument[] = "--other-window";
// Run as `tst_wayland --beep`, it sounds the game's beep twice on the
// platform it is given.
constexpr char BeepArgument[] = "--beep";

class TOtherWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), Qt::darkCyan); }
};

int ShowOtherWindow(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    TOtherWindow window;
    window.setTitle(QStringLiteral("Other"));
    window.resize(300, 200);
    window.show();
    return QGuiApplication::exec();
}

int BeepTwice(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    {
        TBeep beep(nullptr);
        beep.Play();
        beep.Play();
    }
    return QGuiApplication::platformName() == QLatin1String("wayland") ? 0 : 2;
}

// The compositor's own repeat, unlike the game's 250 ms and 11 a second.
constexpr TWaylandServer::TOptions SlowRepeat{1, 500, 5};

QString Missing(const QStringList& tools)
{
    QStringList missing;
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    return missing.join(' ');
}

// The area of a cell, frame and outline included.
QRect CellArea(const TCell& c)
{
    return QRect(ScreenFieldLeft + (c.col - 1) * ScreenCellSize, ScreenFieldTop + (c.row - 1) * ScreenCellSize,
                 ScreenCellSize, ScreenCellSize);
}

// Pixels that differ between two pictures of the client area, outside the
// given cells; with the first few of them.
QString Differences(const QImage& a, const QImage& b, const TCells& skipped)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    int count = 0;
    QStringList first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const bool inCell = std::any_of(skipped.begin(), skipped.end(),
                                            [x, y](const TCell& c) { return CellArea(c).contains(x, y); });
            if (inCell || (a.pixel(x, y) & 0xFFFFFF) == (b.pixel(x, y) & 0xFFFFFF))
                continue;
            if (++count <= 5)
                first << QStringLiteral("(%1,%2) %3 vs %4")
                             .arg(x)
                             .arg(y)
                             .arg(a.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0'))
                             .arg(b.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0'));
        }
    }
    if (count == 0)
        return {};
    return QStringLiteral("%1 pixels differ: ").arg(count) + first.join(QStringLiteral(", "));
}

// Down held for a second moves the element once for the press and once for
// each repeat; the game clock moves it a row a second besides. The hold
// starts right after a tick, so that the clock's share is known. Left after
// the hold is handled after every Down before it: once the element shows a
// column over, all of them have moved it.
struct THeldDown {
    int keyDowns;
    QString problem;
};

template <typename TGame>
THeldDown KeyDownsOfHeldDown(TGame& game, const std::function<bool()>& holdDownOneSecond)
{
    const std::optional<TCells> before = game.WaitForElement([](const TCells&) { return true; });
    if (!before)
        return {0, QStringLiteral("no element: ") + game.LastSeen()};
    const std::optional<TCells> ticked = game.WaitForElement(
        [&before](const TCells& cells) { return cells != *before && cells.begin()->row > before->begin()->row; }, 3000);
    if (!ticked)
        return {0, QStringLiteral("the clock did not move the element: ") + game.LastSeen()};
    QElapsedTimer sinceTick;
    sinceTick.start();
    if (!holdDownOneSecond())
        return {0, QStringLiteral("could not hold Down")};
    if (!game.Key(QStringLiteral("Left")))
        return {0, QStringLiteral("could not type Left")};
    const std::optional<TCells> after = game.WaitForElement(
        [&ticked](const TCells& cells) { return *ColumnsOf(cells).begin() < *ColumnsOf(*ticked).begin(); });
    const int ticks = static_cast<int>(sinceTick.elapsed() / 1000);
    if (!after)
        return {0, QStringLiteral("Left after the hold did not move the element: ") + game.LastSeen()};
    const int rows = after->begin()->row - ticked->begin()->row;
    if (*after != Shifted(*ticked, rows, -1))
        return {0, QStringLiteral("moved from ") + Describe(*ticked) + QStringLiteral(" to ") + Describe(*after)};
    return {rows - ticks, {}};
}

// Press and 9 repeats, at 250 ms and then every 88 ms.
constexpr int GameKeyDownsInOneSecond = 10;

// The game's application id, which names its window and its bus name.
constexpr char AppId[] = "io.github.quarrow.Quarrow";

// A second start that only hands over to the running game ends in moments,
// well before a start that waits for an answer gives up (10 s).
constexpr int HandOverMs = 8000;

// The abstract socket name that a game of this user would once take as its
// claim on the compositor: computable by anyone who can stat the socket.
std::string FormerClaimName(const QString& socketPath)
{
    struct stat compositor{};
    if (stat(QFile::encodeName(socketPath).constData(), &compositor) != 0)
        return {};
    return "quarrow/" + std::to_string(geteuid()) + "/wayland/" + std::to_string(compositor.st_dev) + ':' +
           std::to_string(compositor.st_ino);
}

// Whether a process of ours may bind an abstract name, or someone holds it.
bool AbstractNameTaken(const std::string& name)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const bool taken = bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno == EADDRINUSE;
    close(fd);
    return taken;
}

// The neighbour binds an abstract name and never listens, for as long as it
// runs; it says "bound" once it holds the name.
constexpr char BindWithoutListening[] =
    R"(use Socket; socket(my $s, AF_UNIX, SOCK_STREAM, 0) or die "socket: $!\n"; )"
    R"(bind($s, pack_sockaddr_un("\0" . $ARGV[0])) or die "bind: $!\n"; $| = 1; print "bound\n"; sleep;)";

// A command line that runs the rest in a network namespace of its own, as a
// sandbox without network does; a user maps itself into a user namespace
// for it.
QStringList InOwnNetwork()
{
    const QStringList own{QStringLiteral("unshare"), QStringLiteral("--net"), QStringLiteral("--")};
    if (geteuid() == 0)
        return own;
    // A user's namespace of its own first; where the kernel allows none
    // (inside a chroot), root makes the network namespace through sudo and
    // the start runs in it as the user again, in the user's environment.
    const QStringList ways[] = {{QStringLiteral("unshare"), QStringLiteral("--map-current-user"),
                                 QStringLiteral("--net"), QStringLiteral("--")},
                                QStringList{QStringLiteral("sudo"), QStringLiteral("-n"), QStringLiteral("-E")} +
                                    own.mid(0, 2) +
                                    QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(geteuid()),
                                                QStringLiteral("--regid=%1").arg(getegid()),
                                                QStringLiteral("--init-groups"), QStringLiteral("--")}};
    for (const QStringList& way : ways)
        if (RunTool(QProcessEnvironment::systemEnvironment(), way.first(), way.mid(1) + QStringList{"true"}))
            return way;
    return ways[0];
}

// How the game's window stands in sway's tree.
QString Standing(const TWaylandServer& session, qint64 pid)
{
    if (session.IsFocused(pid))
        return QStringLiteral("focused");
    return session.IsUrgent(pid) ? QStringLiteral("urgent") : QStringLiteral("neither focused nor urgent");
}

// What a process that ran its course did, or that it still runs.
QString Ending(TChildProcess& process)
{
    if (process.state() != QProcess::NotRunning)
        return QStringLiteral("still runs");
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("crashed");
    return QStringLiteral("ended with status %1").arg(process.exitCode());
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void firstFrameMatchesX11();
    void crispAtScaleTwo();
    void fixedSizeWhereverPlaced();
    void arrowKeysMoveElementOneColumn();
    void heldKeyRepeatsAsOnX11_data();
    void heldKeyRepeatsAsOnX11();
    void clickPausesAndKeyResumes();
    void leavingPausesAndReturningDoesNot();
    void escapeCloses();
    void neighbourHoldingFormerClaimBlocksNothing();
    void secondStartInOwnNetworkOpensNoWindow();
    void secondStartBringsGameForward_data();
    void secondStartBringsGameForward();
    void beep_data();
    void beep();

private:
    std::unique_ptr<TWaylandServer> m_session;
};

void TestWayland::initTestCase()
{
    const QString missing =
        Missing({QStringLiteral("sway"), QStringLiteral("wtype"), QStringLiteral("grim"), QStringLiteral("swaymsg"),
                 QStringLiteral("setpriv"), QStringLiteral("dbus-daemon")});
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not installed (scripts/install-deps --test): ") + missing));
    m_session = std::make_unique<TWaylandServer>();
    const QString problem = m_session->Start(SlowRepeat);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestWayland::cleanupTestCase()
{
    m_session.reset();
}

void TestWayland::firstFrameMatchesX11()
{
    TXServer x11;
    const QString xProblem = x11.Start();
    QVERIFY2(xProblem.isEmpty(), qPrintable(xProblem));
    TGameOnScreen onX11(x11);
    const QString started = onX11.Start();
    QVERIFY2(started.isEmpty(), qPrintable(started));

    TGameOnWayland onWayland(*m_session);
    const QString problem = onWayland.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The falling element is random and the clocks tick: both pictures are
    // taken while each shows its first element, and everything but the
    // element's cells must be the same, pixel for pixel.
    const QImage x11Shot = onX11.Shot();
    const QImage waylandShot = onWayland.Shot();
    const TPlayfield x11Field = ReadPlayfield(x11Shot);
    const TPlayfield waylandField = ReadPlayfield(waylandShot);
    QVERIFY2(x11Field.problem.isEmpty(), qPrintable(x11Field.problem));
    QVERIFY2(waylandField.problem.isEmpty(), qPrintable(waylandField.problem));
    TCells elements = x11Field.element;
    elements.insert(waylandField.element.begin(), waylandField.element.end());
    const QString differences = Differences(x11Shot, waylandShot, elements);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

void TestWayland::crispAtScaleTwo()
{
    TWaylandServer doubled;
    const QString started = doubled.Start({2, SlowRepeat.repeatDelayMs, SlowRepeat.repeatRate});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    TGameOnWayland game(doubled, 2);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const QImage device = game.DeviceShot();
    QCOMPARE(device.size(), ScreenClientSize * 2);
    // The frame, the cells and their outlines: every logical pixel two by two
    // device pixels of one colour, none smeared across an edge.
    const QRect field(ScreenFieldLeft - 1, ScreenFieldTop - 1, ScreenColumns * ScreenCellSize + 2,
                      ScreenRows * ScreenCellSize + 2);
    const QString blurred = Blurred(device, 2, field);
    QVERIFY2(blurred.isEmpty(), qPrintable(blurred));
    const TPlayfield seen = ReadPlayfield(game.Shot());
    QVERIFY2(seen.problem.isEmpty(), qPrintable(seen.problem));
}

void TestWayland::fixedSizeWhereverPlaced()
{
    TGameOnWayland game(*m_session);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const qint64 pid = game.Process().processId();

    // sway tiles every window that can be resized over the whole output; the
    // game's floats at its own size (Start waited for 440 x 420). Tiled by
    // force, it is offered the whole output and keeps its size.
    QVERIFY(m_session->Command(QStringLiteral("[pid=%1] floating disable").arg(pid)));
    QTRY_VERIFY_WITH_TIMEOUT(m_session->WindowArea(pid).value_or(QRect()).width() > ScreenClientSize.width(), 5000);
    QCOMPARE(m_session->WindowSize(pid), std::optional<QSize>(ScreenClientSize));
}

void TestWayland::arrowKeysMoveElementOneColumn()
{
    TGameOnWayland game(*m_session);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString moved = ArrowKeysMoveOneColumnProblem(game);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
}

void TestWayland::heldKeyRepeatsAsOnX11_data()
{
    // On Wayland whatever the compositor's own repeat; on X11 by the server's
    // repeat, which the game sets.
    QTest::addColumn<bool>("x11");
    QTest::addColumn<int>("compositorDelayMs");
    QTest::addColumn<int>("compositorRate");
    QTest::newRow("X11") << true << 0 << 0;
    QTest::newRow("Wayland, compositor 500 ms, 5 a second") << false << 500 << 5;
    QTest::newRow("Wayland, compositor 150 ms, 40 a second") << false << 150 << 40;
}

void TestWayland::heldKeyRepeatsAsOnX11()
{
    QFETCH(bool, x11);
    QFETCH(int, compositorDelayMs);
    QFETCH(int, compositorRate);

    THeldDown held;
    if (x11) {
        TXServer server;
        const QString started = server.Start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        TGameOnScreen game(server);
        const QString problem = game.Start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_COMPARE_WITH_TIMEOUT(server.Repeat(), QStringLiteral("250 11"), 5000);
        held = KeyDownsOfHeldDown(game, [&server] {
            return server
                .Run(QStringLiteral("xdotool"),
                     {QStringLiteral("keydown"), QStringLiteral("Down"), QStringLiteral("sleep"), QStringLiteral("1"),
                      QStringLiteral("keyup"), QStringLiteral("Down")})
                .has_value();
        });
    } else {
        // Each wtype is a keyboard of its own, which takes the repeat that
        // sway's configuration gives keyboards.
        QVERIFY(m_session->Command(QStringLiteral("input type:keyboard repeat_delay %1").arg(compositorDelayMs)));
        QVERIFY(m_session->Command(QStringLiteral("input type:keyboard repeat_rate %1").arg(compositorRate)));
        TGameOnWayland game(*m_session);
        const QString problem = game.Start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        held = KeyDownsOfHeldDown(game, [&game] { return game.Hold(QStringLiteral("Down"), 1000); });
    }
    QVERIFY2(held.problem.isEmpty(), qPrintable(held.problem));
    qInfo("Down held for one second: %d key downs (the game's figures give %d)", held.keyDowns,
          GameKeyDownsInOneSecond);
    QVERIFY2(std::abs(held.keyDowns - GameKeyDownsInOneSecond) <= 1, qPrintable(QString::number(held.keyDowns)));
}

void TestWayland::clickPausesAndKeyResumes()
{
    TGameOnWayland game(*m_session);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString paused = ClickPausesAndKeyOnlyResumesProblem(game);
    QVERIFY2(paused.isEmpty(), qPrintable(paused));
}

void TestWayland::leavingPausesAndReturningDoesNot()
{
    TGameOnWayland game(*m_session);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const qint64 pid = game.Process().processId();

    // sway gives a new window the focus.
    TChildProcess other(m_session->Environment());
    other.start(QCoreApplication::applicationFilePath(), {QLatin1String(OtherWindowArgument)});
    QVERIFY(other.waitForStarted(ToolTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(!m_session->IsFocused(pid), ToolTimeoutMs);
    // The game's window floats above the other one: its picture stays in
    // sight, and the next tick of the game clock paints the pause screen.
    QString pause;
    QTRY_VERIFY2_WITH_TIMEOUT((pause = PauseScreenProblem(game.Shot())).isEmpty(), qPrintable(pause), 3000);

    // Back at the game, it stays paused, tick after tick, until a key. The
    // return may paint the pause screen anew: a third change of colour.
    QVERIFY(m_session->Command(QStringLiteral("[pid=%1] focus").arg(pid)));
    QTRY_VERIFY_WITH_TIMEOUT(m_session->IsFocused(pid), ToolTimeoutMs);
    pause = PauseStaysProblem(game, 3);
    QVERIFY2(pause.isEmpty(), qPrintable(QStringLiteral("no longer paused: ") + pause));
    const QString resumed = ResumedByKeyProblem(game, QStringLiteral("Shift_L"));
    QVERIFY2(resumed.isEmpty(), qPrintable(resumed));
}

void TestWayland::escapeCloses()
{
    TGameOnWayland game(*m_session);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(game.Key(QStringLiteral("Escape")));
    QVERIFY2(game.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(game.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.Process().exitCode(), 0);
}

void TestWayland::neighbourHoldingFormerClaimBlocksNothing()
{
    if (const QString why = SecondAccountUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const std::string name = FormerClaimName(m_session->Environment().value(QStringLiteral("WAYLAND_DISPLAY")));
    QVERIFY(!name.empty());
    // Another account of the machine holds the name that this user's game
    // would have listened on, and never answers there.
    const QStringList line = AsNeighbour({QStringLiteral("setpriv"), QStringLiteral("--pdeathsig=KILL"),
                                          QStringLiteral("--"), QStringLiteral("perl"), QStringLiteral("-e"),
                                          QLatin1String(BindWithoutListening), QString::fromStdString(name)});
    TChildProcess neighbour(QProcessEnvironment::systemEnvironment());
    neighbour.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    neighbour.start(line.first(), line.mid(1));
    QVERIFY(neighbour.waitForStarted(ToolTimeoutMs));
    const std::optional<QByteArray> said = Poll<QByteArray>(ToolTimeoutMs, [&neighbour]() -> std::optional<QByteArray> {
        if (!neighbour.canReadLine())
            return std::nullopt;
        return neighbour.readLine();
    });
    QCOMPARE(said, std::optional<QByteArray>("bound\n"));
    QVERIFY2(AbstractNameTaken(name), "the neighbour does not hold the name");

    TGameOnWayland game(*m_session);
    QElapsedTimer started;
    started.start();
    const QString problem = game.Start();
    qInfo("with the neighbour on the name, after %lld ms: %s; the game %s", started.elapsed(),
          problem.isEmpty() ? "its window plays" : qPrintable(problem), qPrintable(Ending(game.Process())));
    QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral("; the game ") + Ending(game.Process())));
}

void TestWayland::secondStartInOwnNetworkOpensNoWindow()
{
    const QStringList sandbox = InOwnNetwork();
    if (!RunTool(QProcessEnvironment::systemEnvironment(), sandbox.first(),
                 sandbox.mid(1) + QStringList{QStringLiteral("true")}))
        QSKIP("no network namespace of its own can be made here");
    TGameOnWayland game(*m_session);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(m_session->WindowCount(QLatin1String(AppId)), std::optional<int>(1));

    TChildProcess second(game.Environment());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer started;
    started.start();
    second.start(sandbox.first(), sandbox.mid(1) + QStringList{TGameOnWayland::Program()});
    QVERIFY(second.waitForStarted(ToolTimeoutMs));
    const bool ended = second.waitForFinished(HandOverMs);
    // A second game would have shown its window by now.
    const std::optional<int> windows = m_session->WindowCount(QLatin1String(AppId));
    qInfo("the sandboxed second start %s after %lld ms; sway shows %d windows of the game", qPrintable(Ending(second)),
          started.elapsed(), windows.value_or(-1));
    QVERIFY2(ended, qPrintable(QStringLiteral("the second start still runs after %1 ms").arg(HandOverMs)));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(windows, std::optional<int>(1));
    QCOMPARE(game.Process().state(), QProcess::Running);
}

void TestWayland::secondStartBringsGameForward_data()
{
    // A launcher hands the program it starts a token; started otherwise (a
    // terminal), the program has none to hand on.
    QTest::addColumn<bool>("launcherToken");
    QTest::newRow("the launcher's token") << true;
    // Without one sway has no grant to honour and leaves the window as it
    // is: the row holds the hand-over alone.
    QTest::newRow("no token") << false;
}

void TestWayland::secondStartBringsGameForward()
{
    QFETCH(bool, launcherToken);

    TGameOnWayland game(*m_session);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const qint64 pid = game.Process().processId();

    // The launcher's window takes the focus, as a new window does.
    TWaylandLauncher launcher;
    const QString shown = launcher.Show(m_session->Environment().value(QStringLiteral("WAYLAND_DISPLAY")));
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    QTRY_VERIFY_WITH_TIMEOUT(!m_session->IsFocused(pid), ToolTimeoutMs);
    QVERIFY(!m_session->IsUrgent(pid));

    QProcessEnvironment environment = game.Environment();
    environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    if (launcherToken) {
        const std::optional<QString> token = launcher.Token(QLatin1String(AppId));
        QVERIFY2(token && !token->isEmpty(), "the compositor issued no token");
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), *token);
    }
    TChildProcess second(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(TGameOnWayland::Program(), {});
    QVERIFY(second.waitForStarted(ToolTimeoutMs));
    QVERIFY2(second.waitForFinished(HandOverMs), "the second start did not hand over");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // The running game asks to be activated; sway focuses it or, by its
    // default rule for a request while another window has the focus, marks
    // it urgent.
    const bool forward = Poll<bool>(HandOverMs, [&]() -> std::optional<bool> {
                             if (!m_session->IsFocused(pid) && !m_session->IsUrgent(pid))
                                 return std::nullopt;
                             return true;
                         }).has_value();
    qInfo("after the second start the game's window is %s", qPrintable(Standing(*m_session, pid)));
    if (launcherToken)
        QVERIFY2(forward, "the game did not come forward");
}

void TestWayland::beep_data()
{
    // Where no sound can be played, the beep is silent: no stream, no X
    // bell (the game is no X11 client here), and nothing on the terminal.
    QTest::addColumn<bool>("soundServer");
    QTest::addColumn<int>("streams");
    QTest::newRow("sound server") << true << 2;
    QTest::newRow("nothing to play on") << false << 0;
}

void TestWayland::beep()
{
    QFETCH(bool, soundServer);
    QFETCH(int, streams);

    TSoundServer sound;
    const QString started = sound.Start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QProcessEnvironment environment = m_session->Environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // No desktop's sound settings to read, and no word about their absence.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    if (soundServer) {
        environment.insert(QStringLiteral("PULSE_SERVER"), sound.Address());
    } else {
        // A sound card of the machine must not play either.
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/native"));
        environment.insert(QStringLiteral("CANBERRA_DRIVER"), QStringLiteral("pulse"));
    }

    TChildProcess child(environment);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(BeepArgument)});
    QVERIFY(child.waitForFinished(ToolTimeoutMs));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardError()), QString());
    // The beeps ended with the process: every stream it started is on the
    // server by now.
    const std::optional<int> played = sound.StreamsStarted();
    QVERIFY2(played, "the sound server's events stopped coming");
    QCOMPARE(*played, streams);
}

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], OtherWindowArgument) == 0)
        return ShowOtherWindow(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], BeepArgument) == 0)
        return BeepTwice(argc, argv);
    QCoreApplication app(argc, argv);
    TestWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
