// One game per display: the claim itself. On X11, on a private X server: the
// first start holds the display under every spelling of its name, a later
// one brings the running game's window to the front as a task bar would, a
// holder that was killed blocks nothing, one on its way out is waited for,
// and displays are independent. On Wayland, where the claim is an abstract
// socket: the same, and another user can neither take the claim from the
// user nor make the user's game move.

#include "desktop/DisplayClaim.h"
#include "testkit/SecondAccount.h"
#include "testkit/XServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int AnswerTimeoutMs = 5000;

TXcbConnection Connect(const QString& display)
{
    TXcbConnection connection(xcb_connect(display.toLocal8Bit().constData(), nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return nullptr;
    return connection;
}

std::unique_ptr<TX11Claim> ClaimX11(const QString& display, int timeoutMs = AnswerTimeoutMs)
{
    return std::make_unique<TX11Claim>(Connect(display), timeoutMs);
}

// A window of the test's own on the display, standing for the game's.
std::uint32_t MakeWindow(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return window;
}

// Listens where a window manager does, and hands back the first request to
// activate a window: its window and its source indication.
class TWindowManagerEar {
public:
    explicit TWindowManagerEar(const QString& display) : m_connection(Connect(display))
    {
        xcb_connection_t* c = m_connection.get();
        const std::uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    std::optional<std::pair<std::uint32_t, std::uint32_t>> Activation() const
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            return std::pair(message->window, message->data.data32[0]);
        }
        return std::nullopt;
    }

private:
    TXcbConnection m_connection;
};

// A holder of the claim killed while it holds it: a process of its own that
// claims and dies of SIGKILL. The next claim is the first, at once; empty
// when it was, otherwise what went otherwise. claim() makes a claim and
// hands it over, held.
template <typename TMake>
QString KilledHolderBlocksNothing(const TMake& claim)
{
    const pid_t holder = fork();
    if (holder == 0) {
        const auto held = claim();
        raise(SIGKILL);
    }
    int status = 0;
    if (holder < 0 || waitpid(holder, &status, 0) != holder || !WIFSIGNALED(status))
        return QStringLiteral("the holder did not die of its signal");
    QElapsedTimer clock;
    clock.start();
    if (claim()->Claim() != TClaim::First)
        return QStringLiteral("the next claim is not the first");
    if (clock.elapsed() >= 1000)
        return QStringLiteral("the next claim took %1 ms").arg(clock.elapsed());
    return {};
}

// A file standing for a compositor's socket: the claim names itself after it.
QString CompositorSocket(const QTemporaryDir& runtime)
{
    const QString path = runtime.filePath(QStringLiteral("wayland-quarrow"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray local = path.toLocal8Bit();
    std::memcpy(address.sun_path, local.constData(), static_cast<std::size_t>(local.size()) + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    return path;
}

// The abstract sockets of this machine whose names begin with `prefix`.
QStringList AbstractSockets(const QByteArray& prefix)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    QStringList names;
    if (!table.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const qsizetype at = line.indexOf(" @" + prefix);
        if (at >= 0)
            names << QString::fromLatin1(line.mid(at + 2).trimmed());
    }
    names.removeDuplicates();
    return names;
}

// Starts `step` in a child process as another user (nobody); the child ends
// with its result, and with the test.
pid_t SpawnAsOtherUser(const std::function<int()>& step)
{
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(100);
        _exit(step());
    }
    return child;
}

// The same, waited for: its exit status.
int AsOtherUser(const std::function<int()>& step)
{
    int status = 0;
    waitpid(SpawnAsOtherUser(step), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A socket of the abstract namespace with the name, connected or bound.
int AbstractSocket(const QByteArray& name, bool bound)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr* at = reinterpret_cast<const sockaddr*>(&address);
    const bool done = bound ? bind(fd, at, length) == 0 && listen(fd, 8) == 0 : connect(fd, at, length) == 0;
    if (!done) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

Q_DECLARE_METATYPE(TClaim)

class TestDisplayClaim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void firstStartHoldsTheDisplay();
    void laterStartBringsGameForward_data();
    void laterStartBringsGameForward();
    void gameWithoutWindowIsSilent();
    void killedHolderBlocksNothing();
    void holderOnItsWayOutIsWaitedFor();
    void displaysAreIndependent();

    void waylandLaterStartIsAnswered_data();
    void waylandLaterStartIsAnswered();
    void waylandUnansweredStartIsSilent();
    void waylandKilledHolderBlocksNothing();
    void waylandOtherUserIsNeitherBelievedNorObeyed();
    void waylandHandedDownConnectionIsUnguarded();

private:
    std::unique_ptr<TXServer> m_server;
};

void TestDisplayClaim::initTestCase()
{
    m_server = std::make_unique<TXServer>();
    const QString problem = m_server->Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestDisplayClaim::firstStartHoldsTheDisplay()
{
    const auto first = ClaimX11(m_server->Display());
    QCOMPARE(first->Claim(), TClaim::First);
    QVERIFY(first->Descriptor() >= 0);
    // Qt's connection to the same display sees the claim held there.
    const TXcbConnection qt = Connect(m_server->Display());
    QVERIFY(first->HeldOn(qt.get()));
}

void TestDisplayClaim::laterStartBringsGameForward_data()
{
    // How the later start names the display; %1 is its number.
    QTest::addColumn<QString>("spelling");
    QTest::newRow("as the first") << QStringLiteral(":%1");
    QTest::newRow("a leading zero") << QStringLiteral(":0%1");
    QTest::newRow("the local socket named") << QStringLiteral("unix/:%1");
}

void TestDisplayClaim::laterStartBringsGameForward()
{
    QFETCH(QString, spelling);
    const TWindowManagerEar windowManager(m_server->Display());
    const auto first = ClaimX11(m_server->Display());
    QCOMPARE(first->Claim(), TClaim::First);
    const TXcbConnection qt = Connect(m_server->Display());
    const std::uint32_t window = MakeWindow(qt.get());
    first->ShowWindow(qt.get(), window);

    const auto later = ClaimX11(spelling.arg(m_server->Display().mid(1)));
    QCOMPARE(later->Claim(), TClaim::Running);
    // Asked for as a task bar asks: the user's own request.
    const auto activation = windowManager.Activation();
    QVERIFY(activation);
    QCOMPARE(activation->first, window);
    QCOMPARE(activation->second, 2u);
}

void TestDisplayClaim::gameWithoutWindowIsSilent()
{
    // Holds the display, but never shows a window.
    const auto first = ClaimX11(m_server->Display());
    QCOMPARE(first->Claim(), TClaim::First);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ClaimX11(m_server->Display(), 300)->Claim(), TClaim::Silent);
    QCOMPARE_GE(clock.elapsed(), 250);
}

void TestDisplayClaim::killedHolderBlocksNothing()
{
    const QString display = m_server->Display();
    const QString problem = KilledHolderBlocksNothing([&display] { return ClaimX11(display); });
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestDisplayClaim::holderOnItsWayOutIsWaitedFor()
{
    // What a game that died leaves while its keeper gives the desktop back:
    // the claim held, the window it named gone.
    auto keeper = ClaimX11(m_server->Display());
    QCOMPARE(keeper->Claim(), TClaim::First);
    {
        const TXcbConnection game = Connect(m_server->Display());
        const std::uint32_t window = MakeWindow(game.get());
        keeper->ShowWindow(game.get(), window);
        xcb_destroy_window(game.get(), window);
        std::free(xcb_get_input_focus_reply(game.get(), xcb_get_input_focus(game.get()), nullptr));
    }
    // The keeper takes its time on its way out, as one that gives the
    // desktop back does: the time is what the claim below has to wait for.
    const std::jthread done([&keeper] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        keeper.reset();
    });

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ClaimX11(m_server->Display())->Claim(), TClaim::First);
    QCOMPARE_GE(clock.elapsed(), 250);
}

void TestDisplayClaim::displaysAreIndependent()
{
    TXServer other;
    const QString problem = other.Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const auto here = ClaimX11(m_server->Display());
    const auto there = ClaimX11(other.Display());
    QCOMPARE(here->Claim(), TClaim::First);
    QCOMPARE(there->Claim(), TClaim::First);
    // Nor is one taken for the other.
    const TXcbConnection qtThere = Connect(other.Display());
    QVERIFY(!here->HeldOn(qtThere.get()));
}

void TestDisplayClaim::waylandLaterStartIsAnswered_data()
{
    // How the later start names the compositor's socket.
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("the same path") << false;
    QTest::newRow("through a link to its folder") << true;
}

void TestDisplayClaim::waylandLaterStartIsAnswered()
{
    QFETCH(bool, throughLink);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString socket = CompositorSocket(runtime);
    TWaylandClaim first(socket.toStdString(), AnswerTimeoutMs);
    QCOMPARE(first.Claim(), TClaim::First);
    QObject window;
    int launches = 0;
    first.Listen(&window, [&launches] { ++launches; });

    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString link = elsewhere.filePath(QStringLiteral("runtime"));
    QVERIFY(QFile::link(runtime.path(), link));
    const QString spelled = throughLink ? link + QStringLiteral("/wayland-quarrow") : socket;
    // The later start waits for its answer, which comes from this thread's
    // event loop.
    std::atomic<int> claim{-1};
    const std::jthread later(
        [&] { claim = static_cast<int>(TWaylandClaim(spelled.toStdString(), AnswerTimeoutMs).Claim()); });
    QTRY_COMPARE_WITH_TIMEOUT(claim.load(), static_cast<int>(TClaim::Running), AnswerTimeoutMs);
    QCOMPARE(launches, 1);
}

void TestDisplayClaim::waylandUnansweredStartIsSilent()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const std::string socket = CompositorSocket(runtime).toStdString();
    // Holds the display and listens, but its event loop never answers.
    const TWaylandClaim first(socket, AnswerTimeoutMs);
    QCOMPARE(first.Claim(), TClaim::First);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TWaylandClaim(socket, 300).Claim(), TClaim::Silent);
    QCOMPARE_GE(clock.elapsed(), 250);
}

void TestDisplayClaim::waylandKilledHolderBlocksNothing()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const std::string socket = CompositorSocket(runtime).toStdString();
    const QString problem =
        KilledHolderBlocksNothing([&socket] { return std::make_unique<TWaylandClaim>(socket, AnswerTimeoutMs); });
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestDisplayClaim::waylandOtherUserIsNeitherBelievedNorObeyed()
{
    // The other user is a child of this process, which only root can make.
    if (!RunsAsRootHere())
        return;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const std::string socket = CompositorSocket(runtime).toStdString();
    const QStringList before = AbstractSockets("quarrow/");
    QByteArray name;
    {
        TWaylandClaim mine(socket, AnswerTimeoutMs);
        QCOMPARE(mine.Claim(), TClaim::First);
        QObject window;
        int launches = 0;
        mine.Listen(&window, [&launches] { ++launches; });
        for (const QString& socketName : AbstractSockets("quarrow/"))
            if (!before.contains(socketName))
                name = socketName.toLatin1();
        QVERIFY(!name.isEmpty());

        // Another user asks the game to come forward: no answer, no move.
        std::atomic<int> asked{-1};
        const std::jthread stranger([&] {
            asked = AsOtherUser([&name] {
                const int fd = AbstractSocket(name, false);
                char byte = 0;
                return fd < 0 ? 2 : read(fd, &byte, 1) == 0 ? 0 : 1; // closed without a word
            });
        });
        QTRY_COMPARE_WITH_TIMEOUT(asked.load(), 0, AnswerTimeoutMs);
        QCOMPARE(launches, 0);
    }

    // Another user holds the name first, and answers as a game would: the
    // user's start neither believes it nor waits for it, and runs as if alone.
    int ready[2];
    QCOMPARE(pipe(ready), 0);
    const pid_t squatter = SpawnAsOtherUser([&] {
        const int fd = AbstractSocket(name, true);
        if (fd < 0)
            return 1;
        [[maybe_unused]] const ssize_t said = write(ready[1], "b", 1);
        for (;;) {
            const int client = accept(fd, nullptr, nullptr);
            [[maybe_unused]] const ssize_t sent = write(client, "ok\n", 3);
            close(client);
        }
    });
    char byte = 0;
    QCOMPARE(read(ready[0], &byte, 1), 1);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TWaylandClaim(socket, AnswerTimeoutMs).Claim(), TClaim::Unguarded);
    QCOMPARE_LT(clock.elapsed(), 1000);
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

void TestDisplayClaim::waylandHandedDownConnectionIsUnguarded()
{
    QCOMPARE(TWaylandClaim(std::string(), AnswerTimeoutMs).Claim(), TClaim::Unguarded);
}

QTEST_GUILESS_MAIN(TestDisplayClaim)
#include "tst_displayclaim.moc"
