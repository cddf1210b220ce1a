// What keeps the user's keyboard repeat safe beyond the window: the record a
// running game keeps on its display, on the first screen's root whichever
// screen it shows on, and what a start makes of one left behind; and the
// keeper as a process, started from the built game itself: what it holds of
// the game's, the signals it ignores, and what it does, or leaves alone,
// when the game is let go of it cleanly or ends without a word.

#include "desktop/KeyboardRepeat.h"
#include "desktop/RepeatKeeper.h"
#include "desktop/RepeatRecord.h"
#include "desktop/X11.h"
#include "testkit/XServer.h"
#include "testkit/XcbConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>

#include <xcb/xcb.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using TOptionalRecord = std::optional<TRepeatRecord>;

// The user's repeat of `xset r rate 500 31`, and the game's own over it.
constexpr TRepeatRate User{500, 32};
constexpr TRepeatRate GameOverUser{250, 88};
constexpr std::int32_t GameDelay = 0;
constexpr std::uint32_t GameSpeed = 10;
// Numbers two games drew, with both halves in use.
constexpr std::uint64_t ThisGame = 0x0123456789abcdefULL;
constexpr std::uint64_t OtherGame = 0xfedcba9876543210ULL;
constexpr int KeeperTimeoutMs = 5000;

// A connection of the test's own, as the game has Qt's, with the program's
// atoms and XKB in use.
struct TConnection {
    TXcb c;
    TX11Atoms atoms{};
    explicit operator bool() const { return c != nullptr; }
};

TConnection Connect(const QString& display)
{
    TConnection connection{ConnectXcb(display)};
    if (!connection || !TKeyboardRepeat::UseXkb(connection.c.get()))
        return {};
    connection.atoms = InternAtoms(connection.c.get());
    return connection;
}

TOptionalRecord ReadRecord(const TConnection& connection)
{
    xcb_connection_t* c = connection.c.get();
    return TakeRecord(c, AskRecord(c, connection.atoms));
}

std::optional<TRepeatRate> ReadRate(xcb_connection_t* c)
{
    const auto asked = TKeyboardRepeat::AskRate(c);
    return asked ? TKeyboardRepeat::TakeRate(c, *asked) : std::nullopt;
}

// What another program may have left where the record lives: a property of
// the first root window of any type, format and length.
struct TPlanted {
    QByteArray type; // an atom's name
    int format;
    QList<quint32> values;
};

void Plant(const TConnection& connection, const TPlanted& planted)
{
    xcb_connection_t* c = connection.c.get();
    const xcb_atom_t type = XcbAtom(c, planted.type.constData());
    std::vector<std::uint8_t> bytes(planted.values.begin(), planted.values.end());
    std::vector<std::uint16_t> shorts(planted.values.begin(), planted.values.end());
    std::vector<std::uint32_t> longs(planted.values.begin(), planted.values.end());
    const void* data = planted.format == 8    ? static_cast<const void*>(bytes.data())
                       : planted.format == 16 ? static_cast<const void*>(shorts.data())
                                              : static_cast<const void*>(longs.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, FirstRoot(c), connection.atoms.userRepeat, type,
                        static_cast<std::uint8_t>(planted.format), static_cast<std::uint32_t>(planted.values.size()),
                        data);
    SyncXcb(c);
}

// A process that is neither gone nor a zombie.
bool Alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
}

// Where a link of /proc points: a path, or a kernel object ("pipe:[1234]").
QString LinkTarget(const QString& link)
{
    std::array<char, 4096> target{};
    const ssize_t length = readlink(QFile::encodeName(link).constData(), target.data(), target.size());
    return length < 0 ? QString() : QFile::decodeName(QByteArray(target.data(), length));
}

// What a process holds open: each descriptor and what it points to.
QMap<int, QString> Descriptors(pid_t pid)
{
    QMap<int, QString> held;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        held.insert(fd.toInt(), LinkTarget(fds.filePath(fd)));
    return held;
}

// A mask of signals from /proc/PID/status ("SigBlk", "SigIgn").
std::optional<quint64> SignalMask(pid_t pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
    return std::nullopt;
}

// Whether the keeper has settled into its sleep: its signals let through
// (ignored by then) and only its pipe and the null streams left open.
bool Settled(pid_t pid)
{
    return SignalMask(pid, "SigBlk") == std::optional<quint64>(0) && Descriptors(pid).size() == 4;
}

// Reaps a process of the test's (or an orphan handed to it) once it ends:
// its wait status, or nullopt if it still runs when the time is up.
std::optional<int> WaitForEnd(pid_t pid, int timeoutMs = KeeperTimeoutMs)
{
    return Poll<int>(timeoutMs, [pid]() -> std::optional<int> {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == pid ? std::optional(status) : std::nullopt;
    });
}

// How the game ends with its keeper still armed.
enum class TEnding { Killed, Exited };

// A game that starts a keeper of `record` on `display` and ends at once as
// `ending` says, without letting the keeper go: a process of its own, so
// that the kernel closes the keeper's pipe as it ends. The keeper, orphaned,
// comes to this process (a subreaper) to be reaped; its process id, or -1.
pid_t KeeperOfAnEndedGame(const QString& display, const TRepeatRecord& record, TEnding ending)
{
    int told[2];
    if (pipe(told) != 0)
        return -1;
    const std::string name = display.toStdString();
    const pid_t game = fork();
    if (game == 0) {
        const TRepeatKeeper keeper(QUARROW_BINARY, name, record);
        const pid_t keeperId = keeper.ProcessId();
        [[maybe_unused]] const ssize_t written = write(told[1], &keeperId, sizeof keeperId);
        if (ending == TEnding::Killed)
            raise(SIGKILL);
        _exit(0);
    }
    close(told[1]);
    pid_t keeperId = -1;
    if (game < 0 || read(told[0], &keeperId, sizeof keeperId) != static_cast<ssize_t>(sizeof keeperId))
        keeperId = -1;
    close(told[0]);
    if (game > 0)
        waitpid(game, nullptr, 0);
    return keeperId;
}

// Keeps DISPLAY away for one scope.
class TNoDisplay {
public:
    TNoDisplay() : m_display(qgetenv("DISPLAY")) { qunsetenv("DISPLAY"); }
    ~TNoDisplay()
    {
        if (!m_display.isEmpty())
            qputenv("DISPLAY", m_display);
    }
    TNoDisplay(const TNoDisplay&) = delete;
    TNoDisplay& operator=(const TNoDisplay&) = delete;

private:
    QByteArray m_display;
};

} // namespace

// For the messages of failed comparisons.
char* toString(const TRepeatRate& rate)
{
    return qstrdup(qPrintable(QStringLiteral("%1 ms, %2 ms").arg(rate.delayMs).arg(rate.intervalMs)));
}

char* toString(const std::optional<TRepeatRate>& rate)
{
    return rate ? toString(*rate) : qstrdup("none");
}

char* toString(const TOptionalRecord& record)
{
    if (!record)
        return qstrdup("none");
    return qstrdup(qPrintable(QStringLiteral("%1 ms, %2 ms, game %3")
                                  .arg(record->user.delayMs)
                                  .arg(record->user.intervalMs)
                                  .arg(record->game, 16, 16, QLatin1Char('0'))));
}

Q_DECLARE_METATYPE(TRepeatRate)
Q_DECLARE_METATYPE(TOptionalRecord)
Q_DECLARE_METATYPE(TPlanted)
Q_DECLARE_METATYPE(TEnding)
Q_DECLARE_METATYPE(std::optional<std::uint64_t>)

class TestRepeatKeeper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void desktopRepeats_data();
    void desktopRepeats();

    void recordRoundTrip();
    void recordIsOnTheFirstScreen();
    void plantedRecord_data();
    void plantedRecord();

    void userRepeatAtStart_data();
    void userRepeatAtStart();

    void keeperIsTheGameUnderItsOwnName();
    void keeperHoldsNoneOfTheGamesDescriptors();
    void keeperOpensNoConnectionWhileTheGameLives();
    void keeperIgnoresEverySignalButKill();
    void releaseLeavesTheDisplayAlone();
    void keeperAtTheGamesEnd_data();
    void keeperAtTheGamesEnd();
    void keeperWithoutDisplayEnds_data();
    void keeperWithoutDisplayEnds();

private:
    std::unique_ptr<TXServer> m_server;
    TConnection m_display;
};

void TestRepeatKeeper::initTestCase()
{
    // Keepers whose game has ended come here to be reaped and looked at.
    QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    m_server = std::make_unique<TXServer>();
    const QString problem = m_server->Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_display = Connect(m_server->Display());
    QVERIFY(m_display);
}

void TestRepeatKeeper::init()
{
    // The user's repeat, with no game's record on the display.
    QVERIFY(m_server->SetRepeat(500, 31));
    RemoveRecord(m_display.c.get(), m_display.atoms);
    SyncXcb(m_display.c.get());
}

void TestRepeatKeeper::cleanup()
{
    RemoveRecord(m_display.c.get(), m_display.atoms);
    SyncXcb(m_display.c.get());
}

void TestRepeatKeeper::desktopRepeats_data()
{
    QTest::addColumn<TRepeatRate>("rate");
    QTest::addColumn<bool>("desktop");
    QTest::newRow("the X server's own") << TRepeatRate{660, 40} << true;
    QTest::newRow("the game's") << GameOverUser << true;
    QTest::newRow("shortest delay, fastest repeat") << TRepeatRate{100, 10} << true;
    QTest::newRow("longest of both") << TRepeatRate{5000, 5000} << true;
    QTest::newRow("1 1") << TRepeatRate{1, 1} << false;
    QTest::newRow("0 0, which the server refuses") << TRepeatRate{0, 0} << false;
    QTest::newRow("65535 65535") << TRepeatRate{65535, 65535} << false;
    QTest::newRow("delay just too short") << TRepeatRate{99, 40} << false;
    QTest::newRow("delay just too long") << TRepeatRate{5001, 40} << false;
    QTest::newRow("repeat just too fast") << TRepeatRate{500, 9} << false;
    QTest::newRow("repeat just too slow") << TRepeatRate{500, 5001} << false;
}

void TestRepeatKeeper::desktopRepeats()
{
    QFETCH(TRepeatRate, rate);
    QFETCH(bool, desktop);
    QCOMPARE(IsDesktopRepeat(rate), desktop);
}

void TestRepeatKeeper::recordRoundTrip()
{
    QCOMPARE(ReadRecord(m_display), TOptionalRecord());

    const TRepeatRecord record{User, ThisGame};
    WriteRecord(m_display.c.get(), m_display.atoms, record);
    // On the display itself, where another connection sees it at once.
    QCOMPARE(m_server->RepeatRecord(), QStringLiteral("500, 32"));
    QCOMPARE(ReadRecord(m_display), TOptionalRecord(record));
    QCOMPARE(ReadRecord(Connect(m_server->Display())), TOptionalRecord(record));

    // Replaced whole.
    const TRepeatRecord next{{660, 40}, OtherGame};
    WriteRecord(m_display.c.get(), m_display.atoms, next);
    QCOMPARE(ReadRecord(Connect(m_server->Display())), TOptionalRecord(next));

    RemoveRecord(m_display.c.get(), m_display.atoms);
    QCOMPARE(m_server->RepeatRecord(), QString());
    QCOMPARE(ReadRecord(m_display), TOptionalRecord());
}

void TestRepeatKeeper::recordIsOnTheFirstScreen()
{
    // A display of two screens, and a game on the second.
    TXServer server;
    const QString problem = server.Start(
        TXServer::TWindowManager::None, {QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("640x480x24")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString secondScreen = server.Display() + QStringLiteral(".1");
    int screen = -1;
    TConnection game{ConnectXcb(secondScreen, &screen)};
    QVERIFY(game);
    QCOMPARE(screen, 1);
    game.atoms = InternAtoms(game.c.get());

    const TRepeatRecord record{User, ThisGame};
    WriteRecord(game.c.get(), game.atoms, record);
    // A start on the display's first screen finds it; the second screen's
    // root holds none.
    QCOMPARE(ReadRecord(Connect(server.Display())), TOptionalRecord(record));
    QCOMPARE(server.RepeatRecord(), QStringLiteral("500, 32"));
    const std::optional<QByteArray> onSecondRoot =
        server.Run(QStringLiteral("xprop"), {QStringLiteral("-display"), secondScreen, QStringLiteral("-root"),
                                             QStringLiteral("_QUARROW_USER_REPEAT")});
    QVERIFY(onSecondRoot);
    QVERIFY2(!onSecondRoot->contains(" = "), onSecondRoot->constData());
    // And a game on the second screen reads and removes the same record.
    QCOMPARE(ReadRecord(game), TOptionalRecord(record));
    RemoveRecord(game.c.get(), game.atoms);
    QCOMPARE(ReadRecord(Connect(server.Display())), TOptionalRecord());
}

void TestRepeatKeeper::plantedRecord_data()
{
    QTest::addColumn<TPlanted>("planted");
    QTest::addColumn<TOptionalRecord>("record");
    const TOptionalRecord none;
    // The delay and the interval, then the game's number, high half first.
    QTest::newRow("a game's") << TPlanted{"CARDINAL", 32, {500, 32, 1, 2}}
                              << TOptionalRecord(TRepeatRecord{User, (std::uint64_t{1} << 32) | 2});
    QTest::newRow("the shortest a desktop sets, game 0")
        << TPlanted{"CARDINAL", 32, {100, 10, 0, 0}} << TOptionalRecord(TRepeatRecord{{100, 10}, 0});
    QTest::newRow("text") << TPlanted{"STRING", 8, {'5', '0', '0', ' ', '3', '2', ' ', '1'}} << none;
    QTest::newRow("16 bits") << TPlanted{"CARDINAL", 16, {500, 32, 1, 2}} << none;
    QTest::newRow("an older game's two numbers") << TPlanted{"CARDINAL", 32, {500, 32}} << none;
    QTest::newRow("three numbers") << TPlanted{"CARDINAL", 32, {500, 32, 1}} << none;
    QTest::newRow("five numbers") << TPlanted{"CARDINAL", 32, {500, 32, 1, 2, 3}} << none;
    QTest::newRow("another type") << TPlanted{"INTEGER", 32, {500, 32, 1, 2}} << none;
    QTest::newRow("1 1") << TPlanted{"CARDINAL", 32, {1, 1, 1, 2}} << none;
    QTest::newRow("0 0") << TPlanted{"CARDINAL", 32, {0, 0, 1, 2}} << none;
    QTest::newRow("65535 65535") << TPlanted{"CARDINAL", 32, {65535, 65535, 1, 2}} << none;
    QTest::newRow("all bits") << TPlanted{"CARDINAL", 32, {0xffffffff, 0xffffffff, 1, 2}} << none;
}

void TestRepeatKeeper::plantedRecord()
{
    QFETCH(TPlanted, planted);
    QFETCH(TOptionalRecord, record);
    Plant(m_display, planted);
    QVERIFY(!m_server->RepeatRecord().isEmpty());
    QCOMPARE(ReadRecord(Connect(m_server->Display())), record);
}

void TestRepeatKeeper::userRepeatAtStart_data()
{
    QTest::addColumn<TRepeatRate>("shown");
    QTest::addColumn<TOptionalRecord>("leftBehind");
    QTest::addColumn<TRepeatRate>("user");
    const auto leftBy = [](TRepeatRate user) { return TOptionalRecord(TRepeatRecord{user, OtherGame}); };
    QTest::newRow("no record: the display's") << GameOverUser << TOptionalRecord() << GameOverUser;
    QTest::newRow("the game's own over the record: the record's") << GameOverUser << leftBy(User) << User;
    QTest::newRow("changed since: the display's") << TRepeatRate{400, 50} << leftBy(User) << TRepeatRate{400, 50};
    QTest::newRow("only the speed set: the display's") << TRepeatRate{500, 88} << leftBy(User) << TRepeatRate{500, 88};
    QTest::newRow("the user's own again: the display's") << User << leftBy(User) << User;
    // 300 ms is delay 0 in the game's units too, but the game sets its own
    // 250 ms all the same: only that is what its running leaves.
    QTest::newRow("a delay of the game's units that the game did not set: the display's")
        << TRepeatRate{300, 88} << leftBy({300, 32}) << TRepeatRate{300, 88};
    QTest::newRow("the game's own over a record of the same units: the record's")
        << TRepeatRate{250, 88} << leftBy({300, 32}) << TRepeatRate{300, 32};
}

void TestRepeatKeeper::userRepeatAtStart()
{
    QFETCH(TRepeatRate, shown);
    QFETCH(TOptionalRecord, leftBehind);
    QFETCH(TRepeatRate, user);
    QCOMPARE(UserRepeatAtStart(shown, leftBehind, GameDelay, GameSpeed), user);
}

void TestRepeatKeeper::keeperIsTheGameUnderItsOwnName()
{
    TRepeatKeeper keeper(QUARROW_BINARY, m_server->Display().toStdString(), {User, ThisGame});
    QVERIFY2(keeper.Running(), keeper.Problem().c_str());
    const pid_t pid = keeper.ProcessId();
    QTRY_VERIFY_WITH_TIMEOUT(Settled(pid), KeeperTimeoutMs);
    // The game's own file, as ps and top name it.
    QCOMPARE(LinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)),
             QFileInfo(QStringLiteral(QUARROW_BINARY)).canonicalFilePath());
    QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
    QVERIFY(name.open(QIODevice::ReadOnly));
    QCOMPARE(name.readAll().trimmed(), QByteArray("quarrow-keeper"));
}

void TestRepeatKeeper::keeperHoldsNoneOfTheGamesDescriptors()
{
    // A pipe of the game's, as a test's or a terminal's output would be: it
    // must reach its end when the game closes it, keeper or not.
    int pipeEnds[2];
    QCOMPARE(pipe(pipeEnds), 0);
    {
        TRepeatKeeper keeper(QUARROW_BINARY, m_server->Display().toStdString(), {User, ThisGame});
        QVERIFY2(keeper.Running(), keeper.Problem().c_str());
        const pid_t pid = keeper.ProcessId();
        close(pipeEnds[1]);
        pollfd end{pipeEnds[0], POLLIN, 0};
        QCOMPARE(poll(&end, 1, KeeperTimeoutMs), 1);
        char byte = 0;
        QCOMPARE(read(pipeEnds[0], &byte, 1), 0);
        QVERIFY(Alive(pid));

        // The standard streams on /dev/null, and its end of its pipe, whose
        // other end is this game's.
        QTRY_VERIFY_WITH_TIMEOUT(Settled(pid), KeeperTimeoutMs);
        const QMap<int, QString> held = Descriptors(pid);
        QCOMPARE(held.keys(), QList<int>({0, 1, 2, 3}));
        for (const int stream : {0, 1, 2})
            QCOMPARE(held[stream], QStringLiteral("/dev/null"));
        QVERIFY2(held[3].startsWith(QLatin1String("pipe:")), qPrintable(held[3]));
        QVERIFY(Descriptors(getpid()).values().contains(held[3]));
    }
    close(pipeEnds[0]);
}

void TestRepeatKeeper::keeperOpensNoConnectionWhileTheGameLives()
{
    TRepeatKeeper keeper(QUARROW_BINARY, m_server->Display().toStdString(), {User, ThisGame});
    QVERIFY2(keeper.Running(), keeper.Problem().c_str());
    const pid_t pid = keeper.ProcessId();
    QTRY_VERIFY_WITH_TIMEOUT(Settled(pid), KeeperTimeoutMs);
    // A second of the game's life: no socket at all, so no connection to
    // the display, whatever the display is called.
    for (int look = 0; look < 10; ++look) {
        const QStringList held = Descriptors(pid).values();
        QVERIFY2(held.filter(QStringLiteral("socket:")).isEmpty(), qPrintable(held.join(' ')));
        QTest::qWait(100);
    }
    QVERIFY(Alive(pid));
}

void TestRepeatKeeper::keeperIgnoresEverySignalButKill()
{
    TRepeatKeeper keeper(QUARROW_BINARY, m_server->Display().toStdString(), {User, ThisGame});
    const pid_t pid = keeper.ProcessId();
    QVERIFY(pid > 0);
    // What the kernel holds of the keeper's signals, once it has let them
    // through: until then it blocks them all.
    QTRY_COMPARE_WITH_TIMEOUT(SignalMask(pid, "SigBlk"), std::optional<quint64>(0), KeeperTimeoutMs);
    const std::optional<quint64> ignored = SignalMask(pid, "SigIgn");
    QVERIFY(ignored);
    // Every signal a kill or a terminal can send is dropped by the kernel
    // before it reaches the keeper; SIGKILL and SIGSTOP cannot be, and the C
    // library keeps its two own.
    for (int s = 1; s < NSIG; ++s) {
        // The C library keeps two real-time signals for itself, which no
        // program can ignore; started through posix_spawn, the keeper has
        // them ignored all the same. Either way they are none of its doing.
        if (s == SIGRTMIN - 1 || s == SIGRTMIN - 2)
            continue;
        const bool kept = s == SIGKILL || s == SIGSTOP;
        QVERIFY2(((*ignored >> (s - 1)) & 1u) == (kept ? 0u : 1u), qPrintable(QString::number(s) + ' ' + strsignal(s)));
    }
    // Sent, they leave it as it was; released, it ends and is reaped.
    for (const int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1, SIGALRM, SIGPIPE})
        QCOMPARE(kill(pid, s), 0);
    QTest::qWait(100);
    QVERIFY(Alive(pid));
    keeper.Release();
    QCOMPARE(kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

void TestRepeatKeeper::releaseLeavesTheDisplayAlone()
{
    // A game at its clean ending: its record still there and its own repeat
    // on the display, as if it had not yet given the repeat back.
    xcb_connection_t* c = m_display.c.get();
    const TRepeatRecord record{User, ThisGame};
    WriteRecord(c, m_display.atoms, record);
    TKeyboardRepeat::Apply(c, GameOverUser);
    TRepeatKeeper keeper(QUARROW_BINARY, m_server->Display().toStdString(), record);
    QVERIFY2(keeper.Running(), keeper.Problem().c_str());
    const pid_t pid = keeper.ProcessId();
    QTRY_VERIFY_WITH_TIMEOUT(Settled(pid), KeeperTimeoutMs);

    keeper.Release();
    QVERIFY(!keeper.Running());
    QCOMPARE(kill(pid, 0), -1);
    // Whatever a keeper might have sent has reached the server by now.
    QTest::qWait(200);
    QCOMPARE(ReadRate(c), std::optional(GameOverUser));
    QCOMPARE(ReadRecord(m_display), TOptionalRecord(record));
}

void TestRepeatKeeper::keeperAtTheGamesEnd_data()
{
    QTest::addColumn<TEnding>("ending");
    // The number in the record on the display as the game ends; none for no
    // record.
    QTest::addColumn<std::optional<std::uint64_t>>("recorded");
    QTest::addColumn<bool>("givenBack");
    QTest::newRow("killed, its record") << TEnding::Killed << std::optional(ThisGame) << true;
    QTest::newRow("ended without giving back, its record") << TEnding::Exited << std::optional(ThisGame) << true;
    QTest::newRow("killed, another game's record") << TEnding::Killed << std::optional(OtherGame) << false;
    QTest::newRow("killed, no record") << TEnding::Killed << std::optional<std::uint64_t>() << false;
}

void TestRepeatKeeper::keeperAtTheGamesEnd()
{
    QFETCH(TEnding, ending);
    QFETCH(std::optional<std::uint64_t>, recorded);
    QFETCH(bool, givenBack);
    xcb_connection_t* c = m_display.c.get();
    const std::optional<TRepeatRate> user = ReadRate(c);
    QCOMPARE(user, std::optional(User));
    // What is on the display as the game ends: its own repeat over the
    // user's, and a record, which a later game may have replaced with its own.
    const TRepeatRecord mine{User, ThisGame};
    const TOptionalRecord onDisplay = recorded ? TOptionalRecord(TRepeatRecord{User, *recorded}) : TOptionalRecord();
    if (onDisplay)
        WriteRecord(c, m_display.atoms, *onDisplay);
    TKeyboardRepeat::Apply(c, GameOverUser);
    SyncXcb(c);

    const pid_t keeper = KeeperOfAnEndedGame(m_server->Display(), mine, ending);
    QVERIFY(keeper > 0);
    const std::optional<int> status = WaitForEnd(keeper);
    QVERIFY2(status, "the keeper did not end after the game");
    QVERIFY(WIFEXITED(*status));
    QCOMPARE(WEXITSTATUS(*status), 0);

    QCOMPARE(ReadRate(c), std::optional(givenBack ? User : GameOverUser));
    QCOMPARE(ReadRecord(m_display), givenBack ? TOptionalRecord() : onDisplay);
}

void TestRepeatKeeper::keeperWithoutDisplayEnds_data()
{
    QTest::addColumn<bool>("serverGone");
    QTest::newRow("the display went with the game") << true;
    QTest::newRow("no display named") << false;
}

void TestRepeatKeeper::keeperWithoutDisplayEnds()
{
    QFETCH(bool, serverGone);
    TXServer server;
    QString display;
    if (serverGone) {
        const QString problem = server.Start(TXServer::TWindowManager::None);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        display = server.Display();
        server.Kill();
    }
    const TNoDisplay noDisplay;
    // With no display to give the repeat back to, there is nothing to keep.
    const pid_t keeper = KeeperOfAnEndedGame(display, {User, ThisGame}, TEnding::Killed);
    QVERIFY(keeper > 0);
    const std::optional<int> status = WaitForEnd(keeper);
    QVERIFY2(status, "the keeper did not end");
    QVERIFY(WIFEXITED(*status));
    QCOMPARE(WEXITSTATUS(*status), 0);
}

QTEST_GUILESS_MAIN(TestRepeatKeeper)
#include "tst_repeatkeeper.moc"
