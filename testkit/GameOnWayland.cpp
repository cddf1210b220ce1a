/*
 * Runs the game as a child process against a Wayland server and turns its window into pictures and
 * input. Start must come first: it finds the window's area, which screenshots and clicks then rely
 * on, and keeps the first element for later checks. Pictures are taken in device pixels and
 * reduced to logical ones before the playfield is read, while clicks are given in logical pixels
 * from the window's corner. The server is held by reference and has to outlive the game.
 */
#include "testkit/GameOnWayland.h"

#include "testkit/PlayChecks.h"

namespace {

// Built while the constructor initialises m_process, so it needs m_config to be declared before it
// in the class.
QProcessEnvironment GameEnvironment(const TWaylandServer& server, const QTemporaryDir& config)
{
    QProcessEnvironment environment = server.Environment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return environment;
}

} // namespace

QString TGameOnWayland::Program()
{
    return qEnvironmentVariable("QUARROW_BINARY", QStringLiteral(QUARROW_BINARY));
}

TGameOnWayland::TGameOnWayland(const TWaylandServer& server, int scale)
    : m_server(server)
    , m_scale(scale)
    , m_process(GameEnvironment(server, m_config))
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
}

TGameOnWayland::~TGameOnWayland()
{
    m_process.Stop();
    // The area is empty unless Start found the window, and then there is no picture to wait for.
    if (m_area.isEmpty())
        return;
    // The process is stopped first, so the poll only waits for its last picture to go; the result
    // is ignored, and after the timeout destruction goes on.
    Poll<bool>(ToolTimeoutMs, [this]() -> std::optional<bool> {
        if (ReadPlayfield(Shot()).problem.isEmpty())
            return std::nullopt;
        return true;
    });
}

QString TGameOnWayland::Start()
{
    if (!m_config.isValid())
        return QStringLiteral("no temporary directory");
    m_process.start(Program(), {});
    if (!m_process.waitForStarted(ToolTimeoutMs))
        return QStringLiteral("quarrow did not start: ") + m_process.errorString();
    const qint64 pid = m_process.processId();
    // sway floats a window of fixed size and centres it, in a round or two.
    const std::optional<QRect> area = Poll<QRect>(ToolTimeoutMs, [&]() -> std::optional<QRect> {
        const std::optional<QRect> shown = m_server.WindowArea(pid);
        if (shown && shown->size() == ScreenClientSize && m_server.IsFocused(pid))
            return shown;
        return std::nullopt;
    });
    if (!area)
        return QStringLiteral("no focused window of %1 x %2")
            .arg(ScreenClientSize.width())
            .arg(ScreenClientSize.height());
    // Set before the first picture is waited for, because Shot reads this area.
    m_area = *area;

    QString problem;
    const std::optional<TCells> first =
        WaitForFirstElement([this] { return Shot(); }, [this] { return Key(QStringLiteral("Shift_L")); }, problem);
    if (!first)
        return QStringLiteral("no playfield with an element: ") + problem;
    // Kept before the key check below, which pauses and resumes the game, so the element may
    // already be lower when Start returns.
    m_first = *first;
    // sway marks the window focused before the game's keyboard has entered
    // it, and a key typed in between goes nowhere: the game shows that it
    // has the keyboard by answering one.
    if (const QString keys = KeysReachGameProblem(*this, QStringLiteral("Shift_L")); !keys.isEmpty())
        return QStringLiteral("keys do not reach the game: ") + keys;
    return {};
}

QImage TGameOnWayland::DeviceShot() const
{
    return m_server.Screenshot(m_area);
}

QImage TGameOnWayland::Shot() const
{
    const QImage device = DeviceShot();
    if (m_scale == 1 || device.isNull())
        return device;
    // The top left device pixel of each logical one.
    return device.scaled(device.size() / m_scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool TGameOnWayland::Key(const QString& keysym) const
{
    return m_server.Type({QStringLiteral("-k"), keysym});
}

bool TGameOnWayland::Hold(const QString& keysym, int ms) const
{
    // Press, pause and release go in one call, so the time held is not stretched by starting a
    // second one.
    return m_server.Type(
        {QStringLiteral("-P"), keysym, QStringLiteral("-s"), QString::number(ms), QStringLiteral("-p"), keysym});
}

bool TGameOnWayland::Click(QPoint at) const
{
    // With the window at (300, 100), a click at (110, 200) lands at (410, 300).
    return m_server.Click(m_area.topLeft() + at);
}

std::optional<TCells> TGameOnWayland::WaitForElement(const std::function<bool(const TCells&)>& wanted, int timeoutMs)
{
    return WaitForPlayfield([this] { return Shot(); }, wanted, timeoutMs, m_lastSeen);
}
