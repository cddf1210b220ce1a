// One game per display: the claim itself. On X11, on a private X server and
// the connection the game has from Qt: the first start holds the display
// under every spelling of its name, a later one brings the running game's
// window to the front as a task bar would and completes its launcher's
// startup notification, a holder that was killed blocks nothing, one on its
// way out is waited for, and displays are independent. On Wayland, on a
// session bus of the test's own: the same through the application's name on
// the bus, the launcher's activation token handed to the running game, no
// bus at all is no claim, and another account can neither take the name nor
// reach the bus.
//
// The session bus is one connection a process, so the other starts are
// processes of their own: this program again, as a "claimer".

#include "desktop/DisplayClaim.h"
#include "desktop/X11.h"
#include "testkit/SecondAccount.h"
#include "testkit/SessionBus.h"
#include "testkit/XServer.h"
#include "testkit/XcbConnection.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int AnswerTimeoutMs = 5000;
// A claim that is not kept waiting comes within this.
constexpr int PromptMs = 1000;
const QString BusName = QStringLiteral("io.github.quarrow.Quarrow");
constexpr char ClaimerArgument[] = "--claimer";

QString ClaimName(TClaim claim)
{
    switch (claim) {
    case TClaim::First: return QStringLiteral("First");
    case TClaim::Running: return QStringLiteral("Running");
    case TClaim::Silent: return QStringLiteral("Silent");
    case TClaim::Unguarded: return QStringLiteral("Unguarded");
    }
    return {};
}

// A start on an X display, on its own connection as the game has Qt's.
class TX11Start {
public:
    explicit TX11Start(const QString& display, const std::string& startupId = {}, int timeoutMs = AnswerTimeoutMs)
        : m_connection(ConnectXcb(display))
    {
        if (m_connection)
            m_claim =
                std::make_unique<TX11Claim>(m_connection.get(), InternAtoms(m_connection.get()), startupId, timeoutMs);
    }

    TClaim Claim() const { return m_claim ? m_claim->Claim() : TClaim::Unguarded; }
    xcb_connection_t* Connection() const { return m_connection.get(); }

    // The game's window, made and shown as the game does once it is up.
    xcb_window_t ShowWindow() const
    {
        xcb_connection_t* c = m_connection.get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        m_claim->ShowWindow(window);
        SyncXcb(c);
        return window;
    }

private:
    TXcb m_connection;
    std::unique_ptr<TX11Claim> m_claim;
};

// The owner of the display's claim as another client sees it.
xcb_window_t ClaimOwner(const QString& display)
{
    const TXcb c = ConnectXcb(display);
    if (!c)
        return XCB_NONE;
    const TX11Atoms atoms = InternAtoms(c.get());
    const auto owner = Ask(c.get(), xcb_get_selection_owner(c.get(), atoms.game), xcb_get_selection_owner_reply);
    return owner ? owner->owner : static_cast<xcb_window_t>(XCB_NONE);
}

// Listens on the first root window where a window manager and a launcher
// do, and keeps every client message sent there.
class TRootListener {
public:
    explicit TRootListener(const QString& display) : m_connection(ConnectXcb(display))
    {
        xcb_connection_t* c = m_connection.get();
        m_atoms = InternAtoms(c);
        const std::uint32_t events =
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, FirstRoot(c), XCB_CW_EVENT_MASK, &events);
        SyncXcb(c);
    }

    // Requests to activate a window (_NET_ACTIVE_WINDOW): the window, the
    // source indication and the time, in the order they came.
    struct TActivation {
        xcb_window_t window;
        std::uint32_t source;
        std::uint32_t time;
    };
    std::vector<TActivation> Activations()
    {
        Collect();
        std::vector<TActivation> found;
        for (const xcb_client_message_event_t& message : m_messages)
            if (message.type == m_atoms.activeWindow && message.format == 32)
                found.push_back({message.window, message.data.data32[0], message.data.data32[1]});
        return found;
    }

    // Startup notification messages, each put together from its parts of
    // 20 bytes up to its closing zero byte.
    QList<QByteArray> StartupMessages()
    {
        Collect();
        QList<QByteArray> whole;
        QByteArray part;
        bool open = false;
        for (const xcb_client_message_event_t& message : m_messages) {
            if (message.format != 8 || (message.type != m_atoms.startupBegin && message.type != m_atoms.startupMore))
                continue;
            if (message.type == m_atoms.startupBegin) {
                part.clear();
                open = true;
            }
            if (!open)
                continue;
            const auto* bytes = reinterpret_cast<const char*>(message.data.data8);
            const auto* end = static_cast<const char*>(std::memchr(bytes, 0, 20));
            part.append(bytes, end == nullptr ? 20 : end - bytes);
            if (end != nullptr) {
                whole.append(part);
                open = false;
            }
        }
        return whole;
    }

private:
    // Whatever was sent before now has arrived after a round trip.
    void Collect()
    {
        xcb_connection_t* c = m_connection.get();
        SyncXcb(c);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                m_messages.push_back(*reinterpret_cast<const xcb_client_message_event_t*>(event));
            std::free(event);
        }
    }

    TXcb m_connection;
    TX11Atoms m_atoms{};
    std::vector<xcb_client_message_event_t> m_messages;
};

// Another start, as a process of its own: this program as a claimer. It
// prints the claim it made, then each launch a later start asked it to show.
//   x11 hold: claims the display and holds it, without a window
//   wayland once: claims the session bus and ends
//   wayland hold: claims it and answers later starts
//   wayland deaf: claims it and never answers
//   wayland name: owns the name alone, and answers every call with an error
class TClaimer {
public:
    TClaimer(const QString& platform, const QString& mode, const QString& token = {},
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
        : m_process(environment)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QLatin1String(ClaimerArgument), platform, mode, token, QString::number(AnswerTimeoutMs)});
    }

    // Its next line, or nullopt if it said none in time.
    std::optional<QString> Line(int timeoutMs = ToolTimeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < timeoutMs)
            if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning)
                break;
        if (!m_process.canReadLine())
            return std::nullopt;
        return QString::fromUtf8(m_process.readLine()).chopped(1);
    }

    // Dies at once, as a killed game does, and is reaped.
    void Kill()
    {
        m_process.kill();
        m_process.waitForFinished(ToolTimeoutMs);
    }
    qint64 ProcessId() const { return m_process.processId(); }

private:
    TChildProcess m_process;
};

void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The claimer's whole life: argv is this program, --claimer, platform, mode,
// token (or startup id) and the time it waits for an answer.
int RunClaimer(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    QCoreApplication application(argc, argv);
    const std::string_view platform = argv[2];
    const std::string_view mode = argv[3];
    const int timeoutMs = std::atoi(argv[5]);
    if (platform == "x11") {
        const TX11Start start(qEnvironmentVariable("DISPLAY"), argv[4], timeoutMs);
        Say(ClaimName(start.Claim()));
        for (;;)
            pause();
    }
    if (mode == "name") {
        const bool owned = QDBusConnection::sessionBus().registerService(BusName);
        Say(owned ? ClaimName(TClaim::First) : QStringLiteral("not owned"));
        return QCoreApplication::exec();
    }
    TWaylandClaim claim(QString::fromUtf8(argv[4]), timeoutMs);
    Say(ClaimName(claim.Claim()));
    if (mode == "once")
        return 0;
    if (mode == "deaf")
        for (;;)
            pause();
    claim.Listen([](const QString& token) { Say(QStringLiteral("launch ") + token); });
    return QCoreApplication::exec();
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestDisplayClaim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void firstStartHoldsTheDisplay();
    void laterStartBringsGameForward_data();
    void laterStartBringsGameForward();
    void laterStartCompletesTheLaunch_data();
    void laterStartCompletesTheLaunch();
    void gameWithoutWindowIsSilent();
    void killedHolderBlocksNothing();
    void holderOnItsWayOutIsWaitedFor();
    void displaysAreIndependent();

    void waylandFirstStartHoldsTheName();
    void waylandLaterStartBringsGameForward_data();
    void waylandLaterStartBringsGameForward();
    void waylandUnansweredStartIsSilent_data();
    void waylandUnansweredStartIsSilent();
    void waylandKilledHolderBlocksNothing();
    void waylandHolderOnItsWayOutIsWaitedFor();
    void waylandWithoutSessionBusIsUnguarded_data();
    void waylandWithoutSessionBusIsUnguarded();
    void waylandNeighbourCannotReachTheBus();

private:
    std::unique_ptr<TXServer> m_server;
    std::unique_ptr<TSessionBus> m_bus;
};

void TestDisplayClaim::initTestCase()
{
    m_server = std::make_unique<TXServer>();
    const QString problem = m_server->Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Before anything here asks Qt for the session bus, which Qt connects to
    // once, at the first asking.
    m_bus = std::make_unique<TSessionBus>();
    const QString busProblem = m_bus->Start();
    QVERIFY2(busProblem.isEmpty(), qPrintable(busProblem));
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->Address().toLocal8Bit());
}

void TestDisplayClaim::firstStartHoldsTheDisplay()
{
    QCOMPARE(ClaimOwner(m_server->Display()), static_cast<xcb_window_t>(XCB_NONE));
    {
        const TX11Start first(m_server->Display());
        QCOMPARE(first.Claim(), TClaim::First);
        // Every other client of the display sees it held.
        QVERIFY(ClaimOwner(m_server->Display()) != XCB_NONE);
    }
    // And free again with the game's connection.
    QTRY_COMPARE_WITH_TIMEOUT(ClaimOwner(m_server->Display()), static_cast<xcb_window_t>(XCB_NONE), PromptMs);
}

void TestDisplayClaim::laterStartBringsGameForward_data()
{
    // How the later start names the display (%1 is its number), the id its
    // launcher gave it, and the time the activation carries.
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<QString>("startupId");
    QTest::addColumn<std::uint32_t>("time");
    QTest::newRow("as the first, with the launch's time")
        << QStringLiteral(":%1") << QStringLiteral("foo_TIME1234") << std::uint32_t{1234};
    QTest::newRow("a leading zero, no launcher") << QStringLiteral(":0%1") << QString() << std::uint32_t{0};
    QTest::newRow("the local socket named, an id without a time")
        << QStringLiteral("unix/:%1") << QStringLiteral("foo") << std::uint32_t{0};
    QTest::newRow("a time that is no number")
        << QStringLiteral(":%1") << QStringLiteral("foo_TIME12x") << std::uint32_t{0};
}

void TestDisplayClaim::laterStartBringsGameForward()
{
    QFETCH(QString, spelling);
    QFETCH(QString, startupId);
    QFETCH(std::uint32_t, time);
    TRootListener windowManager(m_server->Display());
    const TX11Start first(m_server->Display());
    QCOMPARE(first.Claim(), TClaim::First);
    const xcb_window_t window = first.ShowWindow();

    const TX11Start later(spelling.arg(m_server->Display().mid(1)), startupId.toStdString());
    QCOMPARE(later.Claim(), TClaim::Running);
    // Asked for as a task bar asks: the user's own request, at the launch's
    // time.
    const auto activations = windowManager.Activations();
    QCOMPARE(activations.size(), std::size_t{1});
    QCOMPARE(activations[0].window, window);
    QCOMPARE(activations[0].source, 2u);
    QCOMPARE(activations[0].time, time);
}

void TestDisplayClaim::laterStartCompletesTheLaunch_data()
{
    // The launcher's DESKTOP_STARTUP_ID, and the message that completes it.
    QTest::addColumn<QString>("startupId");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a launcher's id") << QStringLiteral("foo_TIME1234") << QByteArray(R"(remove: ID="foo_TIME1234")");
    QTest::newRow("quotes and backslashes")
        << QStringLiteral(R"(a"b\c_TIME5)") << QByteArray(R"(remove: ID="a\"b\\c_TIME5")");
    QTest::newRow("parts of 20 bytes, the zero in a part of its own")
        << QStringLiteral("launcher-4242-host-xterm-0_TIME1")
        << QByteArray(R"(remove: ID="launcher-4242-host-xterm-0_TIME1")");
}

void TestDisplayClaim::laterStartCompletesTheLaunch()
{
    QFETCH(QString, startupId);
    QFETCH(QByteArray, message);
    TRootListener launcher(m_server->Display());
    const TX11Start first(m_server->Display());
    QCOMPARE(first.Claim(), TClaim::First);
    first.ShowWindow();
    QCOMPARE(launcher.StartupMessages(), QList<QByteArray>());

    const TX11Start later(m_server->Display(), startupId.toStdString());
    QCOMPARE(later.Claim(), TClaim::Running);
    // Else the launcher shows the start as busy until its own time runs out.
    QCOMPARE(launcher.StartupMessages(), QList<QByteArray>{message});

    // A start without a launcher has nothing to complete.
    const TX11Start unlaunched(m_server->Display());
    QCOMPARE(unlaunched.Claim(), TClaim::Running);
    QCOMPARE(launcher.StartupMessages(), QList<QByteArray>{message});
}

void TestDisplayClaim::gameWithoutWindowIsSilent()
{
    // Holds the display, but never shows a window.
    const TX11Start first(m_server->Display());
    QCOMPARE(first.Claim(), TClaim::First);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TX11Start(m_server->Display(), {}, 300).Claim(), TClaim::Silent);
    QCOMPARE_GE(clock.elapsed(), 250);
}

void TestDisplayClaim::killedHolderBlocksNothing()
{
    TClaimer holder(QStringLiteral("x11"), QStringLiteral("hold"), {}, m_server->Environment());
    QCOMPARE(holder.Line(), std::optional(QStringLiteral("First")));
    holder.Kill();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TX11Start(m_server->Display()).Claim(), TClaim::First);
    QCOMPARE_LT(clock.elapsed(), PromptMs);
}

void TestDisplayClaim::holderOnItsWayOutIsWaitedFor()
{
    // What a game on its way out leaves: the claim held, the window it named
    // gone.
    auto ending = std::make_unique<TX11Start>(m_server->Display());
    QCOMPARE(ending->Claim(), TClaim::First);
    const xcb_window_t window = ending->ShowWindow();
    xcb_destroy_window(ending->Connection(), window);
    SyncXcb(ending->Connection());
    // It takes its time, as one that gives the desktop back does: the time
    // is what the claim below has to wait for.
    const std::jthread done([&ending] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ending.reset();
    });

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TX11Start(m_server->Display()).Claim(), TClaim::First);
    QCOMPARE_GE(clock.elapsed(), 250);
}

void TestDisplayClaim::displaysAreIndependent()
{
    TXServer other;
    const QString problem = other.Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const TX11Start here(m_server->Display());
    const TX11Start there(other.Display());
    QCOMPARE(here.Claim(), TClaim::First);
    QCOMPARE(there.Claim(), TClaim::First);
}

void TestDisplayClaim::waylandFirstStartHoldsTheName()
{
    const TWaylandClaim first(QString(), AnswerTimeoutMs);
    QCOMPARE(first.Claim(), TClaim::First);
    // The application's name on the bus, as another client of the bus sees it.
    QDBusConnection observer = QDBusConnection::connectToBus(m_bus->Address(), QStringLiteral("observer"));
    QVERIFY(observer.isConnected());
    QCOMPARE(observer.interface()->serviceOwner(BusName).value(), QDBusConnection::sessionBus().baseService());
    QDBusConnection::disconnectFromBus(QStringLiteral("observer"));
}

void TestDisplayClaim::waylandLaterStartBringsGameForward_data()
{
    // The launcher's XDG_ACTIVATION_TOKEN for the later start.
    QTest::addColumn<QString>("token");
    QTest::newRow("a launcher's token") << QStringLiteral("launcher-token_42");
    QTest::newRow("no launcher") << QString();
}

void TestDisplayClaim::waylandLaterStartBringsGameForward()
{
    QFETCH(QString, token);
    TClaimer running(QStringLiteral("wayland"), QStringLiteral("hold"));
    QCOMPARE(running.Line(), std::optional(QStringLiteral("First")));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TWaylandClaim(token, AnswerTimeoutMs).Claim(), TClaim::Running);
    QCOMPARE_LT(clock.elapsed(), PromptMs);
    // The running game has the token to activate its window with.
    QCOMPARE(running.Line(), std::optional(QStringLiteral("launch ") + token));
}

void TestDisplayClaim::waylandUnansweredStartIsSilent_data()
{
    // How the holder of the name fails to answer, and whether that takes
    // the whole time the later start waits.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("waits");
    QTest::newRow("it never answers") << QStringLiteral("deaf") << true;
    QTest::newRow("it answers with an error") << QStringLiteral("name") << false;
}

void TestDisplayClaim::waylandUnansweredStartIsSilent()
{
    QFETCH(QString, mode);
    QFETCH(bool, waits);
    TClaimer holder(QStringLiteral("wayland"), mode);
    QCOMPARE(holder.Line(), std::optional(QStringLiteral("First")));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TWaylandClaim(QString(), 300).Claim(), TClaim::Silent);
    if (waits)
        QCOMPARE_GE(clock.elapsed(), 250);
    QCOMPARE_LT(clock.elapsed(), PromptMs);
}

void TestDisplayClaim::waylandKilledHolderBlocksNothing()
{
    TClaimer holder(QStringLiteral("wayland"), QStringLiteral("hold"));
    QCOMPARE(holder.Line(), std::optional(QStringLiteral("First")));
    holder.Kill();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TWaylandClaim(QString(), AnswerTimeoutMs).Claim(), TClaim::First);
    QCOMPARE_LT(clock.elapsed(), PromptMs);
}

void TestDisplayClaim::waylandHolderOnItsWayOutIsWaitedFor()
{
    // A game on its way out: its event loop is over, so it answers no more,
    // and it lets go of the bus within moments.
    TClaimer ending(QStringLiteral("wayland"), QStringLiteral("deaf"));
    QCOMPARE(ending.Line(), std::optional(QStringLiteral("First")));
    const std::jthread done([&ending] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(static_cast<pid_t>(ending.ProcessId()), SIGKILL);
    });

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TWaylandClaim(QString(), AnswerTimeoutMs).Claim(), TClaim::First);
    QCOMPARE_GE(clock.elapsed(), 250);
}

void TestDisplayClaim::waylandWithoutSessionBusIsUnguarded_data()
{
    // DBUS_SESSION_BUS_ADDRESS, where %1 is an empty folder; none for unset.
    QTest::addColumn<std::optional<QString>>("address");
    QTest::newRow("an address where no bus is") << std::optional(QStringLiteral("unix:path=%1/bus"));
    QTest::newRow("no address, and no bus to start") << std::optional<QString>();
}

void TestDisplayClaim::waylandWithoutSessionBusIsUnguarded()
{
    QFETCH(std::optional<QString>, address);
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), empty.path());
    if (address)
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address->arg(empty.path()));

    QElapsedTimer clock;
    clock.start();
    TClaimer alone(QStringLiteral("wayland"), QStringLiteral("once"), {}, environment);
    QCOMPARE(alone.Line(), std::optional(QStringLiteral("Unguarded")));
    QCOMPARE_LT(clock.elapsed(), 3 * PromptMs);
}

void TestDisplayClaim::waylandNeighbourCannotReachTheBus()
{
    if (const QString why = SecondAccountUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    TClaimer running(QStringLiteral("wayland"), QStringLiteral("hold"));
    QCOMPARE(running.Line(), std::optional(QStringLiteral("First")));

    // What a neighbour would send: take the name, and ask the game to come
    // forward. The same request from the user is answered (the name is
    // taken: 3), which shows the request itself is sound.
    const QStringList takeName{QStringLiteral("dbus-send"),
                               QStringLiteral("--bus=") + m_bus->Address(),
                               QStringLiteral("--print-reply"),
                               QStringLiteral("--dest=org.freedesktop.DBus"),
                               QStringLiteral("/org/freedesktop/DBus"),
                               QStringLiteral("org.freedesktop.DBus.RequestName"),
                               QStringLiteral("string:") + BusName,
                               QStringLiteral("uint32:4")};
    const std::optional<QByteArray> mine =
        RunTool(QProcessEnvironment::systemEnvironment(), takeName.first(), takeName.mid(1));
    QVERIFY(mine);
    QVERIFY2(mine->contains("uint32 3"), mine->constData());
    const QStringList asNeighbour = AsNeighbour(takeName);
    QCOMPARE(RunTool(QProcessEnvironment::systemEnvironment(), asNeighbour.first(), asNeighbour.mid(1)),
             std::optional<QByteArray>());
    const QStringList activate = AsNeighbour(
        {QStringLiteral("dbus-send"), QStringLiteral("--bus=") + m_bus->Address(), QStringLiteral("--print-reply"),
         QStringLiteral("--dest=") + BusName, QStringLiteral("/io/github/quarrow/Quarrow"),
         QStringLiteral("org.freedesktop.Application.Activate"), QStringLiteral("dict:string:string:")});
    QCOMPARE(RunTool(QProcessEnvironment::systemEnvironment(), activate.first(), activate.mid(1)),
             std::optional<QByteArray>());

    // The game still holds its name, and the first launch it was asked to
    // show is the user's own.
    QCOMPARE(TWaylandClaim(QStringLiteral("user-token"), AnswerTimeoutMs).Claim(), TClaim::Running);
    QCOMPARE(running.Line(), std::optional(QStringLiteral("launch user-token")));
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == ClaimerArgument)
        return RunClaimer(argc, argv);
    QCoreApplication application(argc, argv);
    TestDisplayClaim test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_displayclaim.moc"
