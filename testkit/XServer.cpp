/*
 * Starts Xvfb, and openbox if asked, as child processes and queries them through command-line
 * tools. Start() builds one environment step by step: first the private runtime directory, then
 * the DISPLAY that Xvfb reports. Run() hands that environment to each tool, so the queries make
 * sense only after Start() has succeeded. They parse the text the tools print and report failure
 * through their return value, as an empty value, nullopt or a message, without failing the test
 * themselves.
 */
#include "testkit/XServer.h"

#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>
#include <utility>

TChildProcess::TChildProcess(const QProcessEnvironment& environment)
{
    setProcessEnvironment(environment);
    // Installs the modifier with no extra step, so that the child is tied to its parent even if
    // SetChildSetup is never called again.
    SetChildSetup({});
}

void TChildProcess::SetChildSetup(std::function<void()> step)
{
    // QProcess holds one modifier, and a new one replaces it, so the death signal is set again
    // here with each step. It runs in the child after fork, where only async-signal-safe calls are
    // allowed, and the setting survives exec. Linux sends the signal when the thread that started
    // the child ends, not just the whole process.
    setChildProcessModifier([step = std::move(step)] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (step)
            step();
    });
}

TChildProcess::~TChildProcess()
{
    // QProcess's own destructor would kill a running child outright; this gives it the chance to
    // end by itself first.
    Stop();
}

void TChildProcess::Stop()
{
    if (state() == NotRunning)
        return;
    terminate();
    // Five seconds to end politely, then five more for the kill to take effect: at most about ten
    // in all.
    if (!waitForFinished(5000)) {
        kill();
        waitForFinished(5000);
    }
}

TXServer::TXServer(QSize screen) : m_screen(screen) {}
// Members go in reverse order, so both processes have ended before their temporary directories are
// deleted.
TXServer::~TXServer() = default;

QString TXServer::Start(TWindowManager manager, const QStringList& serverArguments)
{
    if (!m_home.isValid() || !m_runtime.isValid())
        return QStringLiteral("no temporary directory");
    m_environment = QProcessEnvironment::systemEnvironment();
    // With this variable left in, a program under test could open its window on the user's Wayland
    // session instead of on Xvfb.
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());

    m_server = std::make_unique<TChildProcess>(m_environment);
    // Only stderr is passed on to the test's own; stdout stays readable here, because -displayfd 1
    // makes Xvfb write its display number there.
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->start(QStringLiteral("Xvfb"),
                    QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"),
                                QStringLiteral("%1x%2x24").arg(m_screen.width()).arg(m_screen.height()),
                                QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                        serverArguments);
    QElapsedTimer timer;
    timer.start();
    // A wait that brings nothing in half a second is no failure while the server still runs; only
    // one that has exited ends the loop early. Waiting for a full line keeps a number that arrives
    // in pieces from being read too soon.
    while (!m_server->canReadLine() && timer.elapsed() < ToolTimeoutMs)
        if (!m_server->waitForReadyRead(500) && m_server->state() == QProcess::NotRunning)
            return QStringLiteral("Xvfb did not start: ") + m_server->errorString();
    if (!m_server->canReadLine())
        return QStringLiteral("Xvfb reported no display");
    // The line "99\n" becomes ":99". The window manager and the tools copy this environment, so it
    // must be complete before any of them starts.
    m_environment.insert(QStringLiteral("DISPLAY"), ':' + QString::fromLatin1(m_server->readLine().trimmed()));

    if (manager == TWindowManager::Openbox)
        return StartWindowManager();
    return {};
}

QString TXServer::StartWindowManager()
{
    // The window manager's own settings, not the user's: Alt+F4 must close.
    QProcessEnvironment wmEnvironment = m_environment;
    wmEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    wmEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    m_windowManager = std::make_unique<TChildProcess>(wmEnvironment);
    // It complains of a missing menu file, which is no concern here.
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->setStandardErrorFile(QProcess::nullDevice());
    m_windowManager->start(QStringLiteral("openbox"), {});
    // Tells only that the program was launched; whether it manages the screen yet is asked below.
    if (!m_windowManager->waitForStarted(ToolTimeoutMs))
        return QStringLiteral("openbox did not start: ") + m_windowManager->errorString();
    // A window manager that follows the EWMH standard sets this property on the root window once
    // it is in charge. Until then xprop prints no "window id", and the probe is tried again.
    const bool managing =
        Poll<bool>(ToolTimeoutMs, [this]() -> std::optional<bool> {
            const std::optional<QByteArray> check =
                Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            if (check && check->contains("window id"))
                return true;
            return std::nullopt;
        }).has_value();
    if (!managing)
        return QStringLiteral("openbox did not take over the screen");
    return {};
}

std::optional<QByteArray> RunTool(const QProcessEnvironment& environment, const QString& program,
                                  const QStringList& arguments, int timeoutMs)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, arguments);
    // Also false when the program could not be started at all; the kill then has nothing to end.
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(5000);
        return std::nullopt;
    }
    // Output from a tool that exits with an error is dropped, so callers never parse half an
    // answer. Its stderr has already gone to the test's.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

std::optional<QByteArray> TXServer::Run(const QString& program, const QStringList& arguments, int timeoutMs) const
{
    return RunTool(m_environment, program, arguments, timeoutMs);
}

QString RepeatOfXsetQuery(const QString& query)
{
    static const QRegularExpression line(QStringLiteral(R"(auto repeat delay:\s*(\d+)\s+repeat rate:\s*(\d+))"));
    const QRegularExpressionMatch match = line.match(query);
    // The message carries the whole text, so a comparison with the expected "500 31" fails and
    // shows what xset really printed.
    if (!match.hasMatch())
        return QStringLiteral("no repeat in: ") + query;
    return match.captured(1) + ' ' + match.captured(2);
}

QString TXServer::Repeat() const
{
    const std::optional<QByteArray> query = Run(QStringLiteral("xset"), {QStringLiteral("q")});
    if (!query)
        return QStringLiteral("xset q failed");
    return RepeatOfXsetQuery(QString::fromLocal8Bit(*query));
}

bool TXServer::SetRepeat(int delayMs, int rate) const
{
    return Run(QStringLiteral("xset"),
               {QStringLiteral("r"), QStringLiteral("rate"), QString::number(delayMs), QString::number(rate)})
        .has_value();
}

QString TXServer::RepeatRecord() const
{
    const std::optional<QByteArray> shown =
        Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_QUARROW_USER_REPEAT")});
    // A failed tool gives a text of its own, as an empty string already means that there is no
    // record.
    if (!shown)
        return QStringLiteral("(xprop failed)");
    const qsizetype equals = shown->indexOf(" = ");
    if (equals < 0)
        return {};
    // From "... = 500, 32, 7" the text after the equals sign splits into "500", " 32" and " 7".
    // The first two, joined again, give "500, 32"; the blank before 32 is kept from the split.
    const QList<QByteArray> values = shown->mid(equals + 3).trimmed().split(',');
    return QString::fromLatin1(values.mid(0, 2).join(',').trimmed());
}

QString TXServer::ActiveWindow() const
{
    const std::optional<QByteArray> active = Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    // A failing xdotool and a display without an active window look the same here: both give an
    // empty string.
    return active ? QString::fromLatin1(active->trimmed()) : QString();
}

QImage TXServer::Screenshot(const QString& window) const
{
    // "png:-" makes import write the picture to its stdout, so no file is needed in between.
    const std::optional<QByteArray> png =
        Run(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")});
    return png ? QImage::fromData(*png, "PNG") : QImage();
}

namespace {

// A number that xwininfo prints after a label, as in "  Width: 440".
std::optional<int> XwininfoValue(const QString& text, const QString& label)
{
    // The label is escaped so that it matches literally. A minus sign is accepted because a window
    // may stand partly beyond the left or top edge. Case matters, so "Width" does not match
    // "Border width".
    const QRegularExpression line(QRegularExpression::escape(label) + QStringLiteral(R"(:\s*(-?\d+))"));
    const QRegularExpressionMatch match = line.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

} // namespace

QSize TXServer::ScreenSize() const
{
    const std::optional<QByteArray> info = Run(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    if (!info)
        return {};
    const QString text = QString::fromLocal8Bit(*info);
    const std::optional<int> width = XwininfoValue(text, QStringLiteral("Width"));
    const std::optional<int> height = XwininfoValue(text, QStringLiteral("Height"));
    if (!width || !height)
        return {};
    return {*width, *height};
}

std::optional<QRect> TXServer::FrameGeometry(const QString& window) const
{
    const std::optional<QByteArray> info = Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const std::optional<QByteArray> extents =
        Run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    // Without a window manager to set the frame extents, xprop prints no four numbers, and the
    // match below fails: the answer is nullopt, not a frame of zero width.
    if (!info || !extents)
        return std::nullopt;
    const QString text = QString::fromLocal8Bit(*info);
    const std::optional<int> x = XwininfoValue(text, QStringLiteral("Absolute upper-left X"));
    const std::optional<int> y = XwininfoValue(text, QStringLiteral("Absolute upper-left Y"));
    const std::optional<int> width = XwininfoValue(text, QStringLiteral("Width"));
    const std::optional<int> height = XwininfoValue(text, QStringLiteral("Height"));
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    static const QRegularExpression sides(QStringLiteral(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))"));
    const QRegularExpressionMatch frame = sides.match(QString::fromLocal8Bit(*extents));
    if (!x || !y || !width || !height || !frame.hasMatch())
        return std::nullopt;
    // The sides come as left, right, top, bottom, not clockwise.
    const int left = frame.captured(1).toInt();
    const int right = frame.captured(2).toInt();
    const int top = frame.captured(3).toInt();
    const int bottom = frame.captured(4).toInt();
    // xwininfo gives the window without its frame, so the origin moves out and the size grows by
    // both sides. A 440x600 window at (100, 120) with extents 1, 1, 20, 5 gives a frame at (99,
    // 100) of 442x625.
    return QRect(*x - left, *y - top, *width + left + right, *height + top + bottom);
}

void TXServer::Kill()
{
    if (m_server) {
        // No polite request first, unlike Stop(). The wait makes sure the server is gone before
        // the test goes on; the object stays, and its later Stop() finds nothing running.
        m_server->kill();
        m_server->waitForFinished(5000);
    }
}
