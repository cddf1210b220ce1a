// The display probe where the display answers: a Wayland socket that takes
// connections is one the toolkit can open, however WAYLAND_DISPLAY names it.
// (Where nothing answers, tst_hostile runs the game itself.)

#include "desktop/DisplayProbe.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace {

// Sets the variables for the lifetime of the object, then puts them back.
class TScopedVariables {
public:
    explicit TScopedVariables(const QList<QPair<QByteArray, std::optional<QByteArray>>>& variables)
    {
        // Each old value is saved before the new one is set. A name may appear only once in the
        // list: the destructor restores in list order, so a second entry for the same name would
        // put back the value set by the first.
        for (const auto& [name, value] : variables) {
            // qgetenv gives an empty array both for an unset variable and for an empty one, so the
            // set check is what keeps the two apart.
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
    TScopedVariables(const TScopedVariables&) = delete;
    TScopedVariables& operator=(const TScopedVariables&) = delete;

private:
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
    explicit TListeningSocket(const QString& path) : m_path(path.toLocal8Bit())
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path and its terminating zero must both fit: with the 108 bytes Linux gives
        // sun_path, 107 characters pass and 108 return here, leaving m_socket at -1 and
        // Listening() false.
        if (static_cast<std::size_t>(m_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, m_path.constData(), static_cast<std::size_t>(m_path.size()) + 1);
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Nothing ever calls accept: once listen succeeds, the kernel completes a client's connect
        // by itself and queues it.
        m_listening = m_socket >= 0 &&
                      ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_socket, 4) == 0;
    }
    ~TListeningSocket() { Close(); }
    TListeningSocket(const TListeningSocket&) = delete;
    TListeningSocket& operator=(const TListeningSocket&) = delete;

    bool Listening() const { return m_listening; }
    // May run twice, as in the test, where the destructor follows an explicit call. Resetting
    // m_socket to -1 keeps the second run from closing a descriptor number that has since been
    // reused.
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

class TestDisplayProbe : public QObject {
    Q_OBJECT

private slots:
    void answeringWaylandSocketIsTaken_data();
    void answeringWaylandSocketIsTaken();
};

void TestDisplayProbe::answeringWaylandSocketIsTaken_data()
{
    QTest::addColumn<bool>("fullPath");
    QTest::addColumn<QByteArray>("platform");
    // An empty platform stands for QT_QPA_PLATFORM being unset, not set to an empty string.
    QTest::newRow("name in the runtime folder") << false << QByteArray();
    QTest::newRow("full path") << true << QByteArray();
    QTest::newRow("name, Wayland chosen") << false << QByteArray("wayland");
    QTest::newRow("full path, Wayland chosen by its EGL plugin") << true << QByteArray("wayland-egl");
}

void TestDisplayProbe::answeringWaylandSocketIsTaken()
{
    QFETCH(bool, fullPath);
    QFETCH(QByteArray, platform);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString socket = runtime.filePath(QStringLiteral("wayland-quarrow"));
    const QByteArray name = fullPath ? socket.toLocal8Bit() : QByteArray("wayland-quarrow");
    // Declared after the folder and before the socket, so destruction removes the socket file
    // first, then restores the environment, then deletes the folder. DISPLAY and WAYLAND_SOCKET
    // are cleared so that the session running the test cannot influence the answer.
    const TScopedVariables variables({
        {"WAYLAND_DISPLAY", name},
        {"XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()},
        {"QT_QPA_PLATFORM", platform.isEmpty() ? std::nullopt : std::optional(platform)},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_SOCKET", std::nullopt},
    });
    char program[] = "quarrow";
    char* argv[] = {program, nullptr};

    TListeningSocket compositor(socket);
    QVERIFY(compositor.Listening());
    QCOMPARE(DisplayProblem(1, argv), std::nullopt);

    // The same name with nobody listening is a problem that names it.
    compositor.Close();
    const std::optional<std::string> problem = DisplayProblem(1, argv);
    QVERIFY(problem.has_value());
    // Only the start of the message is pinned. The name is expected just as WAYLAND_DISPLAY holds
    // it, so the full path rows expect the whole path.
    QVERIFY2(QString::fromStdString(*problem).startsWith(QStringLiteral("cannot open Wayland display ") + name),
             problem->c_str());
}

// The guiless main creates no QGuiApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestDisplayProbe)
#include "tst_displayprobe.moc"
