// One game per user and display: which display a start is on and where its
// files live, and the claim itself. The first start holds the display, a later
// one is answered by it, a holder that was killed blocks nothing, and one on
// its way out is waited for. No display is needed: the claim is plain files
// and sockets.

#include "desktop/DisplayFiles.h"
#include "desktop/SingleInstance.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using TClaim = TSingleInstance::TClaim;

// The longest a claim in these tests waits for the holder to answer or to leave. It also bounds
// the wait of the test that expects an answer, and is far above the 300 ms the leaving holder
// takes.
constexpr int AnswerTimeoutMs = 5000;

// The files of an X11 display in a directory.
TDisplayFiles FilesFor(const QTemporaryDir& dir, const char* display)
{
    // The four values are the platform, the X11 display, the Wayland socket and the runtime
    // directory, in that order.
    const std::optional<TDisplayName> name = DisplayOf({"xcb", display, "", ""});
    // Both optionals are dereferenced unchecked, so the display must be one DisplayOf names and
    // the directory short enough for a socket path.
    return *FilesOf(dir.path().toStdString(), *name);
}

// The object lives as long as the returned pointer. In a chained Claim(files)->Claim() it is
// destroyed at the end of that statement, so a test that needs a lasting holder keeps the pointer.
std::unique_ptr<TSingleInstance> Claim(const TDisplayFiles& files, int timeoutMs = AnswerTimeoutMs)
{
    return std::make_unique<TSingleInstance>(files.lock, files.socket, timeoutMs);
}

} // namespace

Q_DECLARE_METATYPE(TClaim)

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slots in this order, and a slot once per row where a _data slot of the same
    // name exists.
    void displayOf_data();
    void displayOf();
    void longNamesAreHashed();
    void socketPathMustFit();
    void privateRuntimeDirectory();
    void runtimeDirectoryOthersMayEnterIsRefused_data();
    void runtimeDirectoryOthersMayEnterIsRefused();

    void firstStartHoldsTheDisplay();
    void laterStartIsAnswered();
    void unansweredStartIsSilent();
    void killedHolderBlocksNothing();
    void holderOnItsWayOutIsWaitedFor();
    void displaysAreIndependent();
};

void TestSingleInstance::displayOf_data()
{
    // The values of a row follow the order of these columns, and the names must match those QFETCH
    // uses in displayOf().
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("key"); // empty: no display to guard
    QTest::addColumn<bool>("x11");
    QTest::newRow(":0") << "" << ":0" << "" << "x11-0" << true;
    // The screen number is dropped, as the screens of one X server share a display: ":0.0" and
    // ":0" must meet at the same key.
    QTest::newRow(":0.0 is :0") << "" << ":0.0" << "" << "x11-0" << true;
    QTest::newRow("unix:0.1 is :0") << "" << "unix:0.1" << "" << "x11-0" << true;
    QTest::newRow(":1 is another") << "" << ":1" << "" << "x11-1" << true;
    // Another host is another server, so it stays in the key: "localhost:10.0" gives host
    // localhost, display 10.
    QTest::newRow("a remote display") << "" << "localhost:10.0" << "" << "x11-localhost-10" << true;
    // The slash and the blank each become an underscore. A slash kept in the key would split a
    // file name made from it into directories.
    QTest::newRow("odd characters") << "" << "a/b c:2" << "" << "x11-a_b_c-2" << true;
    QTest::newRow("no number") << "" << "nonsense" << "" << "x11-nonsense" << true;
    // With both displays set and no platform named, X11 wins.
    QTest::newRow("XWayland: X11 without a platform")
        << "" << ":0" << "wayland-0" << "x11-0" << true;
    QTest::newRow("xcb asked for") << "xcb" << ":3" << "wayland-0" << "x11-3" << true;
    QTest::newRow("xcb first of two") << "xcb;wayland" << ":3" << "wayland-0" << "x11-3" << true;
    // A named platform is binding: xcb without a display does not fall back to the Wayland socket
    // that is there.
    QTest::newRow("xcb without DISPLAY") << "xcb" << "" << "wayland-0" << "" << false;
    QTest::newRow("wayland asked for") << "wayland" << ":0" << "wayland-1" << "wayland-wayland-1" << false;
    QTest::newRow("wayland-egl") << "wayland-egl" << "" << "wayland-1" << "wayland-wayland-1" << false;
    // The default socket name is assumed just because Wayland is asked for; the last row, with
    // nothing set, names no display.
    QTest::newRow("wayland's default socket") << "wayland" << "" << "" << "wayland-wayland-0" << false;
    QTest::newRow("a Wayland session") << "" << "" << "wayland-0" << "wayland-wayland-0" << false;
    // The whole path goes into the key, even though its directory is the runtime directory passed
    // in.
    QTest::newRow("a socket's full path")
        << "" << "" << "/run/user/1000/wayland-0" << "wayland-_run_user_1000_wayland-0" << false;
    QTest::newRow("offscreen") << "offscreen" << ":0" << "" << "" << false;
    QTest::newRow("with options") << "offscreen:fontengine=freetype" << ":0" << "" << "" << false;
    QTest::newRow("nothing") << "" << "" << "" << "" << false;
}

void TestSingleInstance::displayOf()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, key);
    QFETCH(bool, x11);
    const std::optional<TDisplayName> name =
        DisplayOf({platform.toStdString(), display.toStdString(), wayland.toStdString(), "/run/user/1000"});
    // An empty key stands for no name at all, so the x11 column is not looked at in these rows.
    if (key.isEmpty()) {
        QVERIFY2(!name, name ? name->key.c_str() : "");
        return;
    }
    QVERIFY(name);
    QCOMPARE(QString::fromStdString(name->key), key);
    QCOMPARE(name->x11, x11);
}

void TestSingleInstance::longNamesAreHashed()
{
    // Unshortened, the key would have over 300 characters, more than the 255 a file name may have
    // on common Linux file systems.
    const std::string longHost(300, 'h');
    const std::optional<TDisplayName> one = DisplayOf({"", longHost + ":0", "", ""});
    const std::optional<TDisplayName> again = DisplayOf({"", longHost + ":0", "", ""});
    // Differs from the first just after 300 equal characters, so a key that was merely cut short
    // would be the same for both.
    const std::optional<TDisplayName> other = DisplayOf({"", longHost + "x:0", "", ""});
    QVERIFY(one && again && other);
    QCOMPARE_LE(one->key.size(), 64u);
    QCOMPARE(one->key, again->key);
    QVERIFY(one->key != other->key);
    QVERIFY(FilesOf("/run/user/1000/quarrow", *one));
}

void TestSingleInstance::socketPathMustFit()
{
    const TDisplayName display{"x11-0", true};
    QVERIFY(FilesOf("/run/user/1000/quarrow", display));
    // A Unix socket address on Linux holds 108 bytes with its end mark. This directory alone has
    // 121, so no files are given rather than a shortened path.
    QVERIFY(!FilesOf('/' + std::string(120, 'd'), display));
}

void TestSingleInstance::privateRuntimeDirectory()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString expected = runtime.filePath(QStringLiteral("quarrow"));
    const std::optional<std::string> made = PrivateRuntimeDirectory(runtime.path().toStdString());
    QVERIFY(made);
    QCOMPARE(QString::fromStdString(*made), expected);
    struct stat info {};
    QCOMPARE(stat(made->c_str(), &info), 0);
    // The mask drops the file type bits; what is left must be exactly read, write and enter for
    // the owner.
    QCOMPARE(info.st_mode & 0777, 0700u);
    // Found again as it is.
    QCOMPARE(PrivateRuntimeDirectory(runtime.path().toStdString()), made);
}

void TestSingleInstance::runtimeDirectoryOthersMayEnterIsRefused_data()
{
    QTest::addColumn<bool>("asLink");
    QTest::newRow("open to the group and others") << false;
    QTest::newRow("a link to elsewhere") << true;
}

void TestSingleInstance::runtimeDirectoryOthersMayEnterIsRefused()
{
    QFETCH(bool, asLink);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString place = runtime.filePath(QStringLiteral("quarrow"));
    if (asLink) {
        // The target is itself private, so the link is the one ground for refusing it.
        QVERIFY(QDir(runtime.path()).mkdir(QStringLiteral("elsewhere"), QFile::ReadOwner | QFile::WriteOwner |
                                                                             QFile::ExeOwner));
        QVERIFY(QFile::link(runtime.filePath(QStringLiteral("elsewhere")), place));
    } else {
        QVERIFY(QDir(runtime.path()).mkdir(QStringLiteral("quarrow")));
        // Set separately because the umask takes part in mkdir. The result is 0705: others may
        // read and enter, the group may not.
        QVERIFY(QFile::setPermissions(place, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadOther | QFile::ExeOther));
    }
    // Not that one; where another is found, it is private.
    const std::optional<std::string> made = PrivateRuntimeDirectory(runtime.path().toStdString());
    // Finding no directory is an accepted outcome too.
    if (made) {
        QVERIFY(QString::fromStdString(*made) != place);
        struct stat info {};
        // lstat looks at the entry itself, where stat would follow a link and report its target.
        QCOMPARE(lstat(made->c_str(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0077, 0u);
    }
}

void TestSingleInstance::firstStartHoldsTheDisplay()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const TDisplayFiles files = FilesFor(dir, ":0");
    const auto first = Claim(files);
    QCOMPARE(first->Claim(), TClaim::First);
    QVERIFY(first->LockDescriptor() >= 0);
    QVERIFY(QFileInfo(QString::fromStdString(files.socket)).exists());
}

void TestSingleInstance::laterStartIsAnswered()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const TDisplayFiles files = FilesFor(dir, ":0");
    const auto first = Claim(files);
    QCOMPARE(first->Claim(), TClaim::First);
    QObject window;
    int launches = 0;
    // From here a later start can be answered, as soon as this thread's event loop runs.
    first->Listen(&window, [&launches] { ++launches; });

    // The later start waits for its answer, which comes from this thread's
    // event loop.
    std::atomic<int> claim{-1};
    // A claim blocks until it is answered, so it needs a thread of its own. ":0.0" leads to the
    // same files as ":0".
    std::thread later([&] { claim = static_cast<int>(Claim(FilesFor(dir, ":0.0"))->Claim()); });
    QTRY_COMPARE_WITH_TIMEOUT(claim.load(), static_cast<int>(TClaim::Running), AnswerTimeoutMs);
    later.join();
    QCOMPARE(launches, 1);
}

void TestSingleInstance::unansweredStartIsSilent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const TDisplayFiles files = FilesFor(dir, ":0");
    // Holds the display and listens, but its event loop never answers.
    const auto first = Claim(files);
    QCOMPARE(first->Claim(), TClaim::First);

    QElapsedTimer clock;
    clock.start();
    // The held lock rules out First and the missing answer rules out Running. The short timeout
    // keeps the test quick.
    QCOMPARE(Claim(files, 300)->Claim(), TClaim::Silent);
    // Silent must come from waiting, not from giving up at once; 50 ms are left for coarse timers.
    QCOMPARE_GE(clock.elapsed(), 250);
}

void TestSingleInstance::killedHolderBlocksNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const TDisplayFiles files = FilesFor(dir, ":0");
    const pid_t holder = fork();
    if (holder == 0) {
        // Construction alone takes the claim. SIGKILL then ends the child with no destructor run,
        // so nothing is tidied up.
        const TSingleInstance claimed(files.lock, files.socket, AnswerTimeoutMs);
        raise(SIGKILL);
    }
    QVERIFY(holder > 0);
    int status = 0;
    // Once the child is reaped its descriptors are closed and its lock is gone, so the next claim
    // does not race with its end.
    QCOMPARE(waitpid(holder, &status, 0), holder);
    QVERIFY(WIFSIGNALED(status));
    // Its lock file and socket are still there.
    QVERIFY(QFileInfo(QString::fromStdString(files.socket)).exists());

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Claim(files)->Claim(), TClaim::First);
    // Well below the 5000 ms timeout, so the new start did not wait for an answer from the dead
    // holder's socket.
    QCOMPARE_LT(clock.elapsed(), 1000);
}

void TestSingleInstance::holderOnItsWayOutIsWaitedFor()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const TDisplayFiles files = FilesFor(dir, ":0");
    // What a game leaves while its keeper finishes: the lock held, nobody
    // listening.
    const int lock = open(files.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0);
    // A flock lock belongs to the open file, not to the process, so it also shuts out a claim made
    // in this same process.
    QCOMPARE(flock(lock, LOCK_EX), 0);
    std::thread keeper([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Closing the sole descriptor releases the lock.
        close(lock);
    });

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Claim(files)->Claim(), TClaim::First);
    QCOMPARE_GE(clock.elapsed(), 250);
    keeper.join();
}

void TestSingleInstance::displaysAreIndependent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both claims are alive at once in one directory; just the keys, x11-5 and x11-6, keep their
    // files apart.
    const auto here = Claim(FilesFor(dir, ":5"));
    const auto there = Claim(FilesFor(dir, ":6"));
    QCOMPARE(here->Claim(), TClaim::First);
    QCOMPARE(there->Claim(), TClaim::First);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
