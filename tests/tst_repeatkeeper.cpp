// What keeps the user's keyboard repeat safe beyond the window, where it can
// be seen without a display: the record a running game keeps and what a start
// makes of one left behind, what the keeper makes of the game's words, and
// the keeper as a process: the descriptors and signals it keeps and the lock
// it holds for as long as it lives.

#include "desktop/KeyboardRepeat.h"
#include "desktop/RepeatKeeper.h"
#include "desktop/RepeatRate.h"
#include "desktop/RepeatRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TOptionalRate = std::optional<TRepeatRate>;

// The user's repeat of `xset r rate 500 31`, and the game's own over it.
constexpr TRepeatRate User{500, 32};
constexpr TRepeatRate GameOverUser{250, 88};
constexpr std::int32_t GameDelay = 0;
constexpr std::uint32_t GameSpeed = 10;

QByteArray FileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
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

class TestRepeatKeeper : public QObject {
    Q_OBJECT

private slots:
    void repeatText_data();
    void repeatText();

    void recordRoundTrip();
    void unsoundRecordIsNone_data();
    void unsoundRecordIsNone();
    void recordIsNoLinkToFollow();

    void userRepeatAtStart_data();
    void userRepeatAtStart();

    void keeperOrders_data();
    void keeperOrders();

    void keeperHoldsNoneOfTheGamesDescriptors();
    void keeperHoldsTheLockUntilReleased();
    void keeperIgnoresSignalsToTheGroup_data();
    void keeperIgnoresSignalsToTheGroup();
    void keeperWithoutDisplayEnds();
};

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

void TestRepeatKeeper::recordRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("x11-0.repeat"));
    const TRepeatRecord record(path.toStdString());
    QCOMPARE(record.Read(), TOptionalRate());

    QVERIFY(record.Write(User));
    QCOMPARE(FileText(path), QByteArray("500 32\n"));
    QCOMPARE(record.Read(), TOptionalRate(User));
    struct stat info {};
    QCOMPARE(stat(path.toLocal8Bit().constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);

    // Replaced whole, with nothing left beside it.
    QVERIFY(record.Write(TRepeatRate{660, 40}));
    QCOMPARE(record.Read(), TOptionalRate(TRepeatRate{660, 40}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x11-0.repeat")});

    record.Remove();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(record.Read(), TOptionalRate());
}

void TestRepeatKeeper::unsoundRecordIsNone_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << QByteArray("500");
    QTest::newRow("garbage") << QByteArray("\x01\x02\xff garbage");
    QTest::newRow("a long file") << QByteArray(4096, '5');
}

void TestRepeatKeeper::unsoundRecordIsNone()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("x11-0.repeat"));
    WriteFile(path, text);
    QCOMPARE(TRepeatRecord(path.toStdString()).Read(), TOptionalRate());
}

void TestRepeatKeeper::recordIsNoLinkToFollow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    WriteFile(elsewhere, "500 32\n");
    const QString path = dir.filePath(QStringLiteral("x11-0.repeat"));
    QVERIFY(QFile::link(elsewhere, path));
    const TRepeatRecord record(path.toStdString());

    // Not read through, and replaced rather than written through.
    QCOMPARE(record.Read(), TOptionalRate());
    QVERIFY(record.Write(TRepeatRate{660, 40}));
    QCOMPARE(FileText(elsewhere), QByteArray("500 32\n"));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(record.Read(), TOptionalRate(TRepeatRate{660, 40}));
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
    QTest::newRow("release not ended")
        << QStringList{"arm 500 32\n", "release"} << TOptionalRate(User) << false << true;
    QTest::newRow("unsound values") << QStringList{"arm 99999 1\n"} << TOptionalRate() << false << false;
    QTest::newRow("other words first")
        << QStringList{"hello\narm 250 88\n"} << TOptionalRate(TRepeatRate{250, 88}) << false << true;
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

void TestRepeatKeeper::keeperHoldsTheLockUntilReleased()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray lockPath = dir.filePath(QStringLiteral("x11-0.lock")).toLocal8Bit();
    const auto tryLock = [&lockPath] {
        const int fd = open(lockPath.constData(), O_RDWR | O_CLOEXEC);
        const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            close(fd);
        return locked;
    };

    const int lock = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0);
    QCOMPARE(flock(lock, LOCK_EX | LOCK_NB), 0);
    TRepeatKeeper keeper({}, lock);
    // The game is gone, as far as the lock is concerned; the keeper holds it.
    close(lock);
    QVERIFY(!tryLock());
    keeper.Release();
    QVERIFY(tryLock());
}

void TestRepeatKeeper::keeperIgnoresSignalsToTheGroup_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGQUIT") << SIGQUIT;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestRepeatKeeper::keeperIgnoresSignalsToTheGroup()
{
    QFETCH(int, signal);
    TRepeatKeeper keeper({}, -1);
    const pid_t pid = keeper.ProcessId();
    QVERIFY(pid > 0);
    QCOMPARE(kill(pid, signal), 0);
    QTest::qWait(200);
    QVERIFY(Alive(pid));
    // Released, it ends and is reaped: nothing of it is left.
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
