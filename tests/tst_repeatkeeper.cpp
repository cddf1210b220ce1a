// What keeps the user's keyboard repeat safe beyond the window: the record a
// running game keeps on its display and what a start makes of one left
// behind, what the keeper makes of the game's words, and the keeper as a
// process: the descriptors and signals it keeps and the claim on the display
// it holds for as long as it lives.

#include "desktop/DisplayClaim.h"
#include "desktop/KeyboardRepeat.h"
#include "desktop/RepeatKeeper.h"
#include "desktop/RepeatRate.h"
#include "desktop/RepeatRecord.h"
#include "testkit/XServer.h"

#include <QFile>
#include <QTest>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

using TOptionalRate = std::optional<TRepeatRate>;

// The user's repeat of `xset r rate 500 31`, and the game's own over it.
constexpr TRepeatRate User{500, 32};
constexpr TRepeatRate GameOverUser{250, 88};
constexpr std::int32_t GameDelay = 0;
constexpr std::uint32_t GameSpeed = 10;

// A connection of the test's own, as the game has Qt's. At the end of the
// file, after Xlib's macros.
struct TXClose {
    void operator()(_XDisplay* display) const;
};
using TXDisplay = std::unique_ptr<_XDisplay, TXClose>;
TXDisplay OpenX(const QString& display);

// What another program may have left where the record lives: a property of
// the root window of any type, format and length.
struct TPlanted {
    QByteArray type; // an atom's name
    int format;
    QList<long> values;
};
void Plant(_XDisplay* display, const TPlanted& planted);

// The owner of the display's claim as a connection of the test's own sees it.
std::uint32_t ClaimOwner(xcb_connection_t* c);

// A process that is neither gone nor a zombie.
bool Alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
}

// Keeps DISPLAY away for one scope: the keeper then has no display to reach.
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
    return qstrdup(RepeatText(rate).c_str());
}

char* toString(const TOptionalRate& rate)
{
    return rate ? toString(*rate) : qstrdup("none");
}

Q_DECLARE_METATYPE(TRepeatRate)
Q_DECLARE_METATYPE(TOptionalRate)
Q_DECLARE_METATYPE(TPlanted)

class TestRepeatKeeper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void repeatText_data();
    void repeatText();
    void desktopRepeats_data();
    void desktopRepeats();

    void recordRoundTrip();
    void unsoundRecordIsNone_data();
    void unsoundRecordIsNone();

    void userRepeatAtStart_data();
    void userRepeatAtStart();

    void keeperOrders_data();
    void keeperOrders();

    void keeperHoldsNoneOfTheGamesDescriptors();
    void keeperHoldsTheClaimUntilReleased();
    void keeperIgnoresEverySignalButKill();
    void keeperWithoutDisplayEnds();

private:
    std::unique_ptr<TXServer> m_server;
};

void TestRepeatKeeper::initTestCase()
{
    m_server = std::make_unique<TXServer>();
    const QString problem = m_server->Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestRepeatKeeper::repeatText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<TOptionalRate>("rate");
    QTest::newRow("as written") << QByteArray("500 32\n") << TOptionalRate(User);
    QTest::newRow("without newline") << QByteArray("660 40") << TOptionalRate(TRepeatRate{660, 40});
    QTest::newRow("largest") << QByteArray("65535 65535\n") << TOptionalRate(TRepeatRate{65535, 65535});
    QTest::newRow("zero") << QByteArray("0 0\n") << TOptionalRate(TRepeatRate{0, 0});
    QTest::newRow("beyond 16 bits") << QByteArray("65536 32\n") << TOptionalRate();
    QTest::newRow("one number") << QByteArray("500\n") << TOptionalRate();
    QTest::newRow("three numbers") << QByteArray("500 32 1\n") << TOptionalRate();
    QTest::newRow("two spaces") << QByteArray("500  32\n") << TOptionalRate();
    QTest::newRow("leading space") << QByteArray(" 500 32\n") << TOptionalRate();
    QTest::newRow("sign") << QByteArray("+500 32\n") << TOptionalRate();
    QTest::newRow("negative") << QByteArray("-1 32\n") << TOptionalRate();
    QTest::newRow("two newlines") << QByteArray("500 32\n\n") << TOptionalRate();
    QTest::newRow("words") << QByteArray("delay interval\n") << TOptionalRate();
    QTest::newRow("long digits") << QByteArray("0000000000000500 32\n") << TOptionalRate();
    QTest::newRow("empty") << QByteArray() << TOptionalRate();
}

void TestRepeatKeeper::repeatText()
{
    QFETCH(QByteArray, text);
    QFETCH(TOptionalRate, rate);
    QCOMPARE(ParseRepeat(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))), rate);
    if (rate)
        QCOMPARE(ParseRepeat(RepeatText(*rate)), rate);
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
    const TXDisplay display = OpenX(m_server->Display());
    QVERIFY(display);
    const TRepeatRecord record(display.get());
    QCOMPARE(record.Read(), TOptionalRate());

    record.Write(User);
    // On the display itself, where another connection sees it at once.
    QCOMPARE(m_server->RepeatRecord(), QStringLiteral("500, 32"));
    QCOMPARE(record.Read(), TOptionalRate(User));
    QCOMPARE(TRepeatRecord(OpenX(m_server->Display()).get()).Read(), TOptionalRate(User));

    // Replaced whole.
    record.Write(TRepeatRate{660, 40});
    QCOMPARE(record.Read(), TOptionalRate(TRepeatRate{660, 40}));

    record.Remove();
    QCOMPARE(m_server->RepeatRecord(), QString());
    QCOMPARE(record.Read(), TOptionalRate());
}

void TestRepeatKeeper::unsoundRecordIsNone_data()
{
    QTest::addColumn<TPlanted>("planted");
    QTest::newRow("text") << TPlanted{"STRING", 8, {'5', '0', '0', ' ', '3', '2'}};
    QTest::newRow("16 bits") << TPlanted{"CARDINAL", 16, {500, 32}};
    QTest::newRow("one number") << TPlanted{"CARDINAL", 32, {500}};
    QTest::newRow("three numbers") << TPlanted{"CARDINAL", 32, {500, 32, 1}};
    QTest::newRow("another type") << TPlanted{"INTEGER", 32, {500, 32}};
    QTest::newRow("1 1") << TPlanted{"CARDINAL", 32, {1, 1}};
    QTest::newRow("0 0") << TPlanted{"CARDINAL", 32, {0, 0}};
    QTest::newRow("65535 65535") << TPlanted{"CARDINAL", 32, {65535, 65535}};
    QTest::newRow("beyond 32 bits") << TPlanted{"CARDINAL", 32, {-1, -1}};
}

void TestRepeatKeeper::unsoundRecordIsNone()
{
    QFETCH(TPlanted, planted);
    const TXDisplay display = OpenX(m_server->Display());
    QVERIFY(display);
    Plant(display.get(), planted);
    QVERIFY(!m_server->RepeatRecord().isEmpty());
    const TRepeatRecord record(display.get());
    QCOMPARE(record.Read(), TOptionalRate());
    record.Remove();
}

void TestRepeatKeeper::userRepeatAtStart_data()
{
    QTest::addColumn<TRepeatRate>("shown");
    QTest::addColumn<TOptionalRate>("leftBehind");
    QTest::addColumn<TRepeatRate>("user");
    QTest::newRow("no record: the display's") << GameOverUser << TOptionalRate() << GameOverUser;
    QTest::newRow("the game's own over the record: the record's") << GameOverUser << TOptionalRate(User) << User;
    QTest::newRow("changed since: the display's")
        << TRepeatRate{400, 50} << TOptionalRate(User) << TRepeatRate{400, 50};
    QTest::newRow("only the speed set: the display's")
        << TRepeatRate{500, 88} << TOptionalRate(User) << TRepeatRate{500, 88};
    QTest::newRow("the user's own again: the display's") << User << TOptionalRate(User) << User;
    // 300 ms is delay 0 in the game's units too, but the game sets its own
    // 250 ms all the same: only that is what its running leaves.
    QTest::newRow("a delay of the game's units that the game did not set: the display's")
        << TRepeatRate{300, 88} << TOptionalRate(TRepeatRate{300, 32}) << TRepeatRate{300, 88};
    QTest::newRow("the game's own over a record of the same units: the record's")
        << TRepeatRate{250, 88} << TOptionalRate(TRepeatRate{300, 32}) << TRepeatRate{300, 32};
}

void TestRepeatKeeper::userRepeatAtStart()
{
    QFETCH(TRepeatRate, shown);
    QFETCH(TOptionalRate, leftBehind);
    QFETCH(TRepeatRate, user);
    QCOMPARE(UserRepeatAtStart(shown, leftBehind, GameDelay, GameSpeed), user);
}

void TestRepeatKeeper::keeperOrders_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<TOptionalRate>("armed");
    QTest::addColumn<bool>("released");
    QTest::addColumn<bool>("restoreOnSilence");
    QTest::newRow("nothing said") << QStringList() << TOptionalRate() << false << false;
    QTest::newRow("armed") << QStringList{"arm 500 32\n"} << TOptionalRate(User) << false << true;
    QTest::newRow("armed, then released")
        << QStringList{"arm 500 32\nrelease\n"} << TOptionalRate(User) << true << false;
    QTest::newRow("in pieces") << QStringList{"ar", "m 500 3", "2\n"} << TOptionalRate(User) << false << true;
    QTest::newRow("a line not ended") << QStringList{"arm 500 32"} << TOptionalRate() << false << false;
    QTest::newRow("release not ended") << QStringList{"arm 500 32\n", "release"} << TOptionalRate(User) << false
                                       << true;
    QTest::newRow("unsound values") << QStringList{"arm 99999 1\n"} << TOptionalRate() << false << false;
    QTest::newRow("other words first") << QStringList{"hello\narm 250 88\n"} << TOptionalRate(TRepeatRate{250, 88})
                                       << false << true;
    QTest::newRow("an overlong line is dropped whole")
        << QStringList{QString(100, 'x') + "arm 1 2\narm 3 4\n"} << TOptionalRate(TRepeatRate{3, 4}) << false << true;
    QTest::newRow("released unarmed") << QStringList{"release\n"} << TOptionalRate() << true << false;
}

void TestRepeatKeeper::keeperOrders()
{
    QFETCH(QStringList, chunks);
    QFETCH(TOptionalRate, armed);
    QFETCH(bool, released);
    QFETCH(bool, restoreOnSilence);
    TKeeperOrders orders;
    for (const QString& chunk : chunks)
        orders.Take(chunk.toStdString());
    QCOMPARE(orders.Armed(), armed);
    QCOMPARE(orders.Released(), released);
    QCOMPARE(orders.RestoreOnSilence(), restoreOnSilence);
}

void TestRepeatKeeper::keeperHoldsNoneOfTheGamesDescriptors()
{
    // A pipe of the game's, as a test's or a terminal's output would be: it
    // must reach its end when the game closes it, keeper or not.
    int pipeEnds[2];
    QCOMPARE(pipe(pipeEnds), 0);
    {
        TRepeatKeeper keeper({}, -1);
        QVERIFY(keeper.Running());
        close(pipeEnds[1]);
        pollfd end{pipeEnds[0], POLLIN, 0};
        QCOMPARE(poll(&end, 1, 5000), 1);
        char byte = 0;
        QCOMPARE(read(pipeEnds[0], &byte, 1), 0);
        QVERIFY(Alive(keeper.ProcessId()));
    }
    close(pipeEnds[0]);
}

void TestRepeatKeeper::keeperHoldsTheClaimUntilReleased()
{
    TXcbConnection claimed(xcb_connect(m_server->Display().toLocal8Bit().constData(), nullptr));
    TXcbConnection looking(xcb_connect(m_server->Display().toLocal8Bit().constData(), nullptr));
    QVERIFY(xcb_connection_has_error(claimed.get()) == 0 && xcb_connection_has_error(looking.get()) == 0);
    TX11Claim claim(std::move(claimed), 1000);
    QCOMPARE(claim.Claim(), TClaim::First);
    const std::uint32_t owner = ClaimOwner(looking.get());
    QVERIFY(owner != 0);
    TRepeatKeeper keeper(m_server->Display().toStdString(), claim.Descriptor());

    // The game is gone, as far as its connection is concerned: only the
    // keeper holds it open, and with it the claim.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    QVERIFY(null >= 0);
    QCOMPARE(dup2(null, claim.Descriptor()), claim.Descriptor());
    close(null);
    QCOMPARE(ClaimOwner(looking.get()), owner);

    keeper.Release();
    QTRY_COMPARE_WITH_TIMEOUT(ClaimOwner(looking.get()), 0u, 5000);
}

void TestRepeatKeeper::keeperIgnoresEverySignalButKill()
{
    TRepeatKeeper keeper({}, -1);
    const pid_t pid = keeper.ProcessId();
    QVERIFY(pid > 0);
    // What the kernel holds of the keeper's signals, once it has let them
    // through: until then it blocks them all.
    const auto mask = [pid](const QByteArray& field) -> std::optional<quint64> {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
        return std::nullopt;
    };
    QTRY_COMPARE_WITH_TIMEOUT(mask("SigBlk"), std::optional<quint64>(0), 5000);
    const std::optional<quint64> ignored = mask("SigIgn");
    QVERIFY(ignored);
    // Every signal a kill or a terminal can send is dropped by the kernel
    // before it reaches the keeper; SIGKILL and SIGSTOP cannot be, and the C
    // library keeps its two own.
    for (int s = 1; s < NSIG; ++s) {
        const bool kept = s == SIGKILL || s == SIGSTOP || s == SIGRTMIN - 1 || s == SIGRTMIN - 2;
        QVERIFY2(((*ignored >> (s - 1)) & 1u) == (kept ? 0u : 1u), qPrintable(QString::number(s) + ' ' + strsignal(s)));
    }
    // Sent, they leave it as it was; released, it ends and is reaped.
    for (const int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1, SIGALRM})
        QCOMPARE(kill(pid, s), 0);
    QVERIFY(Alive(pid));
    keeper.Release();
    QCOMPARE(kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

void TestRepeatKeeper::keeperWithoutDisplayEnds()
{
    const TNoDisplay noDisplay;
    TRepeatKeeper keeper({}, -1);
    const pid_t pid = keeper.ProcessId();
    QVERIFY(pid > 0);
    keeper.Arm(User);
    // With no display to give the repeat back to, there is nothing to keep.
    QTRY_VERIFY_WITH_TIMEOUT(!Alive(pid), 5000);
}

QTEST_GUILESS_MAIN(TestRepeatKeeper)
#include "tst_repeatkeeper.moc"

// Xlib's macros (Bool, Status, None...) clash with Qt's names: included last.
#include <X11/Xlib.h>

namespace {

void TXClose::operator()(_XDisplay* display) const
{
    XCloseDisplay(display);
}

TXDisplay OpenX(const QString& display)
{
    return TXDisplay(XOpenDisplay(display.toLocal8Bit().constData()));
}

void Plant(_XDisplay* display, const TPlanted& planted)
{
    const Atom name = XInternAtom(display, "_QUARROW_USER_REPEAT", False);
    const Atom type = XInternAtom(display, planted.type.constData(), False);
    std::vector<unsigned char> bytes;
    std::vector<short> shorts;
    std::vector<long> longs(planted.values.begin(), planted.values.end());
    const unsigned char* data = reinterpret_cast<const unsigned char*>(longs.data());
    if (planted.format == 8) {
        bytes.assign(planted.values.begin(), planted.values.end());
        data = bytes.data();
    } else if (planted.format == 16) {
        shorts.assign(planted.values.begin(), planted.values.end());
        data = reinterpret_cast<const unsigned char*>(shorts.data());
    }
    XChangeProperty(display, DefaultRootWindow(display), name, type, planted.format, PropModeReplace, data,
                    static_cast<int>(planted.values.size()));
    XSync(display, False);
}

std::uint32_t ClaimOwner(xcb_connection_t* c)
{
    static const char name[] = "_QUARROW_GAME";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    xcb_get_selection_owner_reply_t* owner =
        atom ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr) : nullptr;
    const std::uint32_t window = owner ? owner->owner : 0;
    std::free(atom);
    std::free(owner);
    return window;
}

} // namespace
