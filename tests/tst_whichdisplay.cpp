// Which display the toolkit will open, where the display answers: the X
// display that Qt's arguments and variables name, under every spelling of the
// platform, and a Wayland socket that takes connections, however
// WAYLAND_DISPLAY names it. (Where nothing answers, tst_hostile runs the game
// itself.)

#include "desktop/WhichDisplay.h"
#include "testkit/XServer.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// Sets the variables for the lifetime of the object, then puts them back.
class TScopedVariables {
public:
    explicit TScopedVariables(const QList<QPair<QByteArray, std::optional<QByteArray>>>& variables)
    {
        // A name may occur twice in the list: the entries are set in order, so the later value is
        // the one in force once the loop ends.
        for (const auto& [name, value] : variables) {
            // An unset variable is remembered as nullopt and one set to nothing as an empty value;
            // qgetenv alone gives an empty array for both.
            m_saved.append({name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                              : std::nullopt});
            Set(name, value);
        }
    }
    ~TScopedVariables()
    {
        for (const auto& [name, value] : m_saved)
            Set(name, value);
    }
    // No copies: the destructor of each copy would write the saved values to the environment
    // again.
    TScopedVariables(const TScopedVariables&) = delete;
    TScopedVariables& operator=(const TScopedVariables&) = delete;

private:
    // Nullopt removes the variable, while an empty value leaves it set and empty.
    static void Set(const QByteArray& name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }

    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// A socket that takes connections, as a compositor's does; nothing more.
class TListeningSocket {
public:
    // A failure on the way throws nothing and only leaves m_listening false, so whoever makes one
    // has to ask Listening() before relying on it.
    explicit TListeningSocket(const QString& path) : m_path(path.toLocal8Bit())
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must fit with its closing zero byte, hence >= and not >. On Linux sun_path has
        // 108 bytes: a path of 107 passes, one of 108 is turned away before any socket is made.
        if (static_cast<std::size_t>(m_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, m_path.constData(), static_cast<std::size_t>(m_path.size()) + 1);
        // Close-on-exec keeps the descriptor out of programs started meanwhile; one that inherited
        // it would keep the socket listening after Close().
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The steps stop at the first that fails. Once listen has succeeded the kernel completes
        // connections by itself and queues them, so a client in this same thread can connect
        // although nothing here ever calls accept.
        m_listening = m_socket >= 0 &&
                      ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_socket, 4) == 0;
    }
    ~TListeningSocket() { Close(); }
    TListeningSocket(const TListeningSocket&) = delete;
    TListeningSocket& operator=(const TListeningSocket&) = delete;

    bool Listening() const { return m_listening; }
    // May be called more than once: the first call sets m_socket to -1, so the destructor after an
    // explicit Close() neither closes a descriptor number that may since belong to something else
    // nor unlinks again.
    void Close()
    {
        if (m_socket >= 0) {
            ::close(m_socket);
            ::unlink(m_path.constData());
        }
        m_socket = -1;
        m_listening = false;
    }

private:
    QByteArray m_path;
    int m_socket{-1};
    bool m_listening{false};
};

} // namespace

// The test table carries its values by metatype, which addColumn and QFETCH need for this type.
Q_DECLARE_METATYPE(TWindowSystem)

class TestWhichDisplay : public QObject {
    Q_OBJECT

private slots:
    void x11DisplayAsQtTakesIt_data();
    void x11DisplayAsQtTakesIt();
    void answeringWaylandSocketIsTaken_data();
    void answeringWaylandSocketIsTaken();
};

void TestWhichDisplay::x11DisplayAsQtTakesIt_data()
{
    // The arguments and the variables ("%display": a display that answers;
    // "%free": one nobody serves), and what is chosen.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<TWindowSystem>("system");
    QTest::addColumn<QString>("name");
    QTest::newRow("DISPLAY") << QStringList() << QStringList{"DISPLAY=%display"} << TWindowSystem::X11 << "%display";
    // With a server on :5 the variable becomes :05, and the name expected back is :05 too, not :5.
    QTest::newRow("DISPLAY with a leading zero, as it stands")
        << QStringList() << QStringList{"DISPLAY=:0%number"} << TWindowSystem::X11 << ":0%number";
    // DISPLAY names the display nobody serves, so the row passes only if the argument wins; the
    // next row does the same with two dashes.
    QTest::newRow("-display over DISPLAY")
        << QStringList{"-display", "%display"} << QStringList{"DISPLAY=%free"} << TWindowSystem::X11 << "%display";
    QTest::newRow("--display over DISPLAY")
        << QStringList{"--display", "%display"} << QStringList{"DISPLAY=%free"} << TWindowSystem::X11 << "%display";
    QTest::newRow("QT_QPA_PLATFORM=XCB") << QStringList() << QStringList{"QT_QPA_PLATFORM=XCB", "DISPLAY=%display"}
                                         << TWindowSystem::X11 << "%display";
    QTest::newRow("-platform xcb over QT_QPA_PLATFORM=wayland")
        << QStringList{"-platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=%display"}
        << TWindowSystem::X11 << "%display";
    // The X display answers here as well, yet a platform that needs none must give an empty name
    // and no connection.
    QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen"} << QStringList{"DISPLAY=%display"}
                                         << TWindowSystem::Other << "";
    QTest::newRow("QT_QPA_PLATFORM=offscreen")
        << QStringList() << QStringList{"QT_QPA_PLATFORM=offscreen", "DISPLAY=%display"} << TWindowSystem::Other << "";
}

void TestWhichDisplay::x11DisplayAsQtTakesIt()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, variables);
    QFETCH(TWindowSystem, system);
    QFETCH(QString, name);
    // The server starts before the variables are changed, and has to: the placeholders can be
    // filled only once its display is known.
    TXServer server;
    const QString problem = server.Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Arguments, variables and the expected name all go through here, so they agree on the
    // display. The number is the display without its first character: :5 gives 5.
    const auto fill = [&server](QString text) {
        return text.replace(QStringLiteral("%display"), server.Display())
            .replace(QStringLiteral("%number"), server.Display().mid(1))
            .replace(QStringLiteral("%free"), QStringLiteral(":4999"));
    };
    // All four start out unset, so the session the test is run from cannot sway the choice; the
    // row's own variables are appended after them and so take effect last.
    QList<QPair<QByteArray, std::optional<QByteArray>>> environment{{"DISPLAY", std::nullopt},
                                                                    {"QT_QPA_PLATFORM", std::nullopt},
                                                                    {"WAYLAND_DISPLAY", std::nullopt},
                                                                    {"XDG_SESSION_TYPE", std::nullopt}};
    for (const QString& variable : variables) {
        // Split at the first equals sign, so a value may hold more of them.
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        environment.append({variable.left(equals).toLatin1(), fill(variable.mid(equals + 1)).toLocal8Bit()});
    }
    const TScopedVariables scoped(environment);
    QList<QByteArray> words{"quarrow"};
    for (const QString& argument : arguments)
        words.append(fill(argument).toLocal8Bit());
    // The pointers lead into the arrays held by words, which must stay alive and unchanged until
    // ChooseDisplay has returned.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    // As main gets it: the closing null is in argv but not in the count. For -display :5 the count
    // is 3 and argv has 4 entries.
    argv.push_back(nullptr);

    const TDisplayChoice choice = ChooseDisplay(static_cast<int>(words.size()), argv.data());
    // Compared first, so that a failed choice shows its own message instead of a mismatch further
    // down.
    QCOMPARE(QString::fromStdString(choice.problem), QString());
    QCOMPARE(choice.system, system);
    QCOMPARE(QString::fromStdString(choice.name), fill(name));
    // The connection that found it answering comes with it, for the claim.
    QCOMPARE(choice.connection != nullptr, system == TWindowSystem::X11);
}

void TestWhichDisplay::answeringWaylandSocketIsTaken_data()
{
    QTest::addColumn<bool>("fullPath");
    // Empty stands for QT_QPA_PLATFORM not being set at all.
    QTest::addColumn<QByteArray>("platform");
    QTest::newRow("name in the runtime folder") << false << QByteArray();
    QTest::newRow("full path") << true << QByteArray();
    QTest::newRow("name, Wayland chosen") << false << QByteArray("wayland");
    QTest::newRow("full path, Wayland chosen by its EGL plugin") << true << QByteArray("wayland-egl");
}

void TestWhichDisplay::answeringWaylandSocketIsTaken()
{
    QFETCH(bool, fullPath);
    QFETCH(QByteArray, platform);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString socket = runtime.filePath(QStringLiteral("wayland-quarrow"));
    const QByteArray name = fullPath ? socket.toLocal8Bit() : QByteArray("wayland-quarrow");
    // DISPLAY is unset to leave no X display to choose, and WAYLAND_SOCKET because libwayland
    // takes a descriptor named there before it looks at WAYLAND_DISPLAY.
    const TScopedVariables variables({
        {"WAYLAND_DISPLAY", name},
        {"XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()},
        {"QT_QPA_PLATFORM", platform.isEmpty() ? std::nullopt : std::optional(platform)},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_SOCKET", std::nullopt},
    });
    // An array and not a literal, since argv takes pointers to writable characters.
    char program[] = "quarrow";
    char* argv[] = {program, nullptr};

    TListeningSocket compositor(socket);
    QVERIFY(compositor.Listening());
    const TDisplayChoice choice = ChooseDisplay(1, argv);
    QCOMPARE(QString::fromStdString(choice.problem), QString());
    QCOMPARE(choice.system, TWindowSystem::Wayland);
    // The socket's full path: what the claim is named after.
    QCOMPARE(QString::fromStdString(choice.name), socket);

    // The same name with nobody listening is a problem that names it.
    compositor.Close();
    const std::string problem = ChooseDisplay(1, argv).problem;
    // The message must give the name as WAYLAND_DISPLAY has it: the bare name in the rows with a
    // name, the whole path in the others.
    QVERIFY2(QString::fromStdString(problem).startsWith(QStringLiteral("cannot open Wayland display ") + name),
             problem.c_str());
}

// Without a GUI application the test itself opens no display, so it needs no desktop to run on.
QTEST_GUILESS_MAIN(TestWhichDisplay)
#include "tst_whichdisplay.moc"
