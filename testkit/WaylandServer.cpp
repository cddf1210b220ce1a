/*
 * Starts a headless sway with a session bus, a virtual keyboard and a virtual pointer, then drives
 * it through command-line tools and that pointer. Start() has to succeed before anything else is
 * of use: its steps fill m_environment, which the tools run with and from which the pointer gets
 * its socket. Questions about windows are answered from sway's tree: Tree() fetches it as JSON,
 * FindNode() searches it and the caller reads a field. Nothing is cached, so an answer holds for
 * the moment of the call. Startup problems come back as text, later ones as nullopt, false or a
 * null image.
 */
#include "testkit/WaylandServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

#include <pwd.h>
#include <unistd.h>

namespace {

// Whom sway runs as when the test runs as root.
constexpr char UnprivilegedUser[] = "nobody";

// The output, in logical pixels whatever the scale.
constexpr QSize LayoutSize(1024, 768);

// Where the pointer waits, out of every window's way.
constexpr QPoint ParkedPointer(0, 0);

// A tiling compositor: only a window that cannot be resized floats at its
// own size.
QString Config(const TWaylandServer::TOptions& options)
{
    // The mode is set in device pixels, so the layout size is multiplied by the scale: at scale 2
    // the output is 2048x1536, which sway divides back to 1024x768 logical pixels.
    return QStringLiteral(
               "xwayland disable\n"
               "output HEADLESS-1 resolution %1x%2 position 0 0 scale %3\n"
               "default_border none\n"
               "default_floating_border none\n"
               "focus_follows_mouse no\n"
               "input type:keyboard {\n"
               "    repeat_delay %4\n"
               "    repeat_rate %5\n"
               "}\n")
        .arg(LayoutSize.width() * options.scale)
        .arg(LayoutSize.height() * options.scale)
        .arg(options.scale)
        .arg(options.repeatDelayMs)
        .arg(options.repeatRate);
}

// The first node of the tree (depth first, floating windows too) that wanted
// accepts.
std::optional<QJsonObject> FindNode(const QJsonObject& node, const std::function<bool(const QJsonObject&)>& wanted)
{
    // A node is tested before its children, so a match hides whatever lies beneath it.
    if (wanted(node))
        return node;
    // A missing list reads as an empty array, which ends the recursion at a leaf.
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            if (std::optional<QJsonObject> found = FindNode(child.toObject(), wanted))
                return found;
    return std::nullopt;
}

QRect RectOf(const QJsonObject& rect)
{
    // Missing numbers read as 0, so an absent rectangle turns into an empty one instead of an
    // error.
    return QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                 rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt());
}

} // namespace

TWaylandServer::TWaylandServer() = default;
// Members go in reverse order of declaration: pointer, keyboard and bus before the server, and the
// temporary directories last. Reordering the fields in the class would change that.
TWaylandServer::~TWaylandServer() = default;

QString TWaylandServer::Start(const TOptions& options)
{
    if (!m_serverRuntime.isValid() || !m_clientRuntime.isValid())
        return QStringLiteral("no temporary directory");
    const QString configPath = m_serverRuntime.filePath(QStringLiteral("config"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(Config(options).toUtf8()) < 0)
        return QStringLiteral("cannot write ") + configPath;
    // Closing flushes the text to disk before sway opens the file by its path.
    config.close();

    // Built from nothing instead of from the test's environment, so that no display or session
    // variable of the surrounding desktop reaches sway.
    QProcessEnvironment serverEnvironment;
    serverEnvironment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    serverEnvironment.insert(QStringLiteral("HOME"), m_serverRuntime.path());
    serverEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_serverRuntime.path());
    // No display hardware, GPU or input device is needed: outputs exist in memory, pixman draws in
    // software, and the last setting lets wlroots start without input devices.
    serverEnvironment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    serverEnvironment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    serverEnvironment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));

    QString program = QStringLiteral("sway");
    QStringList arguments{QStringLiteral("-c"), configPath};
    if (geteuid() == 0) {
        const passwd* user = getpwnam(UnprivilegedUser);
        if (user == nullptr)
            return QStringLiteral("no user ") + QLatin1String(UnprivilegedUser) + QStringLiteral(" to run sway as");
        // A QTemporaryDir is open to its owner alone. Unless both change hands, the unprivileged
        // sway can neither reach its configuration nor create its sockets.
        for (const QString& path : {m_serverRuntime.path(), configPath})
            if (chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0)
                return QStringLiteral("cannot give ") + path + QStringLiteral(" to ") + QLatin1String(UnprivilegedUser);
        // The death signal goes with the change of user; setpriv sets it anew.
        arguments = QStringList{QStringLiteral("--reuid=%1").arg(user->pw_uid),
                                QStringLiteral("--regid=%1").arg(user->pw_gid),
                                QStringLiteral("--clear-groups"),
                                QStringLiteral("--pdeathsig=KILL"),
                                QStringLiteral("--"),
                                program} +
                    arguments;
        // Changed only after the list above has taken the old value, sway, as the command that
        // setpriv is to run.
        program = QStringLiteral("setpriv");
    }

    m_server = std::make_unique<TChildProcess>(serverEnvironment);
    // sway's log is long and mostly about missing hardware.
    m_server->setStandardOutputFile(m_serverRuntime.filePath(QStringLiteral("log")));
    m_server->setStandardErrorFile(m_serverRuntime.filePath(QStringLiteral("log")));
    m_server->start(program, arguments);
    // This proves only that the first process runs. As root that is setpriv, so a missing sway
    // shows up later, as sockets that never appear.
    if (!m_server->waitForStarted(ToolTimeoutMs))
        return QStringLiteral("sway did not start: ") + m_server->errorString();
    // The order matters: WaitForSockets() creates the environment from which the keyboard and the
    // pointer learn where the compositor is.
    if (const QString problem = WaitForSockets(); !problem.isEmpty())
        return problem;
    if (const QString problem = StartBus(); !problem.isEmpty())
        return problem;
    if (const QString problem = StartKeyboard(); !problem.isEmpty())
        return problem;
    return StartPointer();
}

QString TWaylandServer::WaitForSockets()
{
    const QDir runtime(m_serverRuntime.path());
    const std::optional<QStringList> sockets = Poll<QStringList>(ToolTimeoutMs, [&]() -> std::optional<QStringList> {
        // Sockets are listed only with QDir::System. The single-character wildcard accepts
        // wayland-1 but not wayland-1.lock.
        const QStringList display = runtime.entryList({QStringLiteral("wayland-?")}, QDir::System);
        const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        // The two sockets need not appear together, so one alone means another try.
        if (display.isEmpty() || ipc.isEmpty())
            return std::nullopt;
        return QStringList{runtime.filePath(display.first()), runtime.filePath(ipc.first())};
    });
    if (!sockets) {
        QFile log(m_serverRuntime.filePath(QStringLiteral("log")));
        // Only the last 2000 bytes are reported; a log that cannot be opened leaves the tail
        // empty.
        const QByteArray tail = log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : QByteArray();
        return QStringLiteral("sway made no sockets; its log ends:\n") + QString::fromLocal8Bit(tail);
    }

    m_environment = QProcessEnvironment::systemEnvironment();
    // Each of these would lead a client astray: DISPLAY to an X server, WAYLAND_SOCKET to an
    // inherited connection that libwayland prefers to WAYLAND_DISPLAY, and the Qt factors to a
    // scale other than the compositor's.
    for (const char* name : {"DISPLAY", "WAYLAND_SOCKET", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"})
        m_environment.remove(QLatin1String(name));
    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), sockets->at(0));
    m_environment.insert(QStringLiteral("SWAYSOCK"), sockets->at(1));
    // This directory holds no compositor socket, which is fine as long as WAYLAND_DISPLAY is an
    // absolute path: libwayland then does not look here.
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_clientRuntime.path());
    return {};
}

QString TWaylandServer::StartBus()
{
    if (const QString problem = m_bus.Start(); !problem.isEmpty())
        return problem;
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.Address());
    return {};
}

QString TWaylandServer::StartKeyboard()
{
    // The process types nothing. It sleeps with its virtual keyboard registered, which keeps the
    // keyboard capability on the seat.
    m_keyboard = std::make_unique<TChildProcess>(m_environment);
    m_keyboard->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A day's sleep: it ends with the server.
    m_keyboard->start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("86400000")});
    if (!m_keyboard->waitForStarted(ToolTimeoutMs))
        return QStringLiteral("wtype did not start: ") + m_keyboard->errorString();
    // A started process has not necessarily registered its keyboard yet, so the seat itself is
    // asked until it reports one.
    const bool hasKeyboard =
        Poll<bool>(ToolTimeoutMs, [this]() -> std::optional<bool> {
            const std::optional<QByteArray> seats = Run(
                QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_seats")});
            if (!seats)
                return std::nullopt;
            // The capabilities are the bit mask of wl_seat: pointer 1, keyboard 2, touch 4. A seat
            // with pointer and keyboard reports 3, and 3 & 2 is not zero.
            constexpr int KeyboardCapability = 2;
            for (const QJsonValue& seat : QJsonDocument::fromJson(*seats).array())
                if (seat.toObject().value(QLatin1String("capabilities")).toInt() & KeyboardCapability)
                    return true;
            return std::nullopt;
        }).has_value();
    if (!hasKeyboard)
        return QStringLiteral("the seat got no keyboard");
    return {};
}

QString TWaylandServer::StartPointer()
{
    m_pointer = std::make_unique<TVirtualPointer>();
    if (const QString problem = m_pointer->Connect(m_environment.value(QStringLiteral("WAYLAND_DISPLAY")), LayoutSize);
        !problem.isEmpty())
        return problem;
    // Parked at once, so that the first screenshot finds the pointer where Click() also leaves it.
    return m_pointer->MoveTo(ParkedPointer) ? QString() : QStringLiteral("the pointer did not move");
}

std::optional<QByteArray> TWaylandServer::Run(const QString& program, const QStringList& arguments, int timeoutMs) const
{
    return RunTool(m_environment, program, arguments, timeoutMs);
}

bool TWaylandServer::Command(const QString& command) const
{
    // With -q the reply is dropped; the exit status of swaymsg alone tells whether sway accepted
    // the command.
    return Run(QStringLiteral("swaymsg"), {QStringLiteral("-q"), command}).has_value();
}

std::optional<QJsonObject> TWaylandServer::Tree() const
{
    const std::optional<QByteArray> tree =
        Run(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!tree)
        return std::nullopt;
    // Output that is not JSON becomes an empty object, not nullopt, and Window() then finds
    // nothing in it.
    return QJsonDocument::fromJson(*tree).object();
}

std::optional<QJsonObject> TWaylandServer::Window(qint64 pid) const
{
    const std::optional<QJsonObject> tree = Tree();
    if (!tree)
        return std::nullopt;
    return FindNode(*tree, [pid](const QJsonObject& node) {
        // Nodes without a pid, such as workspaces, read as 0, so pid must be a real process id. Of
        // several visible windows of one process, the first in the tree wins.
        return node.value(QLatin1String("pid")).toInteger() == pid && node.value(QLatin1String("visible")).toBool();
    });
}

std::optional<QRect> TWaylandServer::WindowArea(qint64 pid) const
{
    const std::optional<QJsonObject> window = Window(pid);
    if (!window)
        return std::nullopt;
    // The window's rectangle within its container's.
    const QRect container = RectOf(window->value(QLatin1String("rect")).toObject());
    const QRect content = RectOf(window->value(QLatin1String("window_rect")).toObject());
    if (content.isEmpty())
        return std::nullopt;
    // window_rect counts from the container's corner: a container at 100,50 with content at 2,2
    // gives an area at 102,52 in the layout.
    return content.translated(container.topLeft());
}

std::optional<QSize> TWaylandServer::WindowSize(qint64 pid) const
{
    const std::optional<QJsonObject> window = Window(pid);
    if (!window)
        return std::nullopt;
    // Only the size is used; a node without geometry gives 0x0, not nullopt.
    return RectOf(window->value(QLatin1String("geometry")).toObject()).size();
}

bool TWaylandServer::IsFocused(qint64 pid) const
{
    const std::optional<QJsonObject> window = Window(pid);
    // False also covers a window that is not found, so a test expecting no focus should first know
    // that the window is there.
    return window && window->value(QLatin1String("focused")).toBool();
}

bool TWaylandServer::IsUrgent(qint64 pid) const
{
    const std::optional<QJsonObject> window = Window(pid);
    return window && window->value(QLatin1String("urgent")).toBool();
}

std::optional<int> TWaylandServer::WindowCount(const QString& appId) const
{
    const std::optional<QJsonObject> tree = Tree();
    if (!tree)
        return std::nullopt;
    int count = 0;
    // Counted as the search passes them; none is ever accepted.
    FindNode(*tree, [&](const QJsonObject& node) {
        // Nodes without an app_id read as an empty string, so appId must not be empty. Unlike
        // Window(), this does not look at visibility.
        count += node.value(QLatin1String("app_id")).toString() == appId ? 1 : 0;
        return false;
    });
    return count;
}

bool TWaylandServer::Type(const QStringList& arguments) const
{
    // Returns once wtype has ended, so any sleeps in the arguments have to fit within
    // ToolTimeoutMs.
    return Run(QStringLiteral("wtype"), arguments).has_value();
}

// False before Start() has made the pointer. A failed click skips the move back.
bool TWaylandServer::Click(QPoint at) const
{
    // Back to its corner after: the compositor draws the pointer into the
    // output, and so into every screenshot.
    return m_pointer && m_pointer->Click(at) && m_pointer->MoveTo(ParkedPointer);
}

QImage TWaylandServer::Screenshot(const QRect& area) const
{
    // The geometry is in logical pixels, but the picture is not: at scale 2, an area of 100x50
    // yields an image of 200x100.
    const QString geometry =
        QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    const std::optional<QByteArray> png =
        Run(QStringLiteral("grim"), {QStringLiteral("-g"), geometry, QStringLiteral("-")});
    return png ? QImage::fromData(*png, "PNG") : QImage();
}
