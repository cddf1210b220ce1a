#pragma once
// A private X server for the tests that need a real display: Xvfb, and
// openbox on it where a window manager's part is tested, with the tools the
// tests drive it by (xset, xdotool, screenshots). Every process it starts ends
// with it, and with the test even if that crashes.

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

// Time a tool or server may take before a test gives up on it.
inline constexpr int ToolTimeoutMs = 15000;

// A process that ends with this object, and with the test even if it crashes.
class TChildProcess final : public QProcess {
public:
    explicit TChildProcess(const QProcessEnvironment& environment);
    ~TChildProcess() override;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // A step of the child's own between fork and exec, such as a process
    // group of its own; set before starting.
    void SetChildSetup(std::function<void()> step);
    // Asks the child to end, kills it if it does not, and waits for it.
    void Stop();
};

// Runs a tool in an environment: its output, or nullopt if it failed or hung.
std::optional<QByteArray> RunTool(const QProcessEnvironment& environment, const QString& program,
                                  const QStringList& arguments, int timeoutMs = ToolTimeoutMs);

// Polls probe, running the event loop between tries, until it gives a value
// or the time is up.
template <typename T>
std::optional<T> Poll(int timeoutMs, const std::function<std::optional<T>()>& probe)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (std::optional<T> value = probe())
            return value;
        if (timer.elapsed() > timeoutMs)
            return std::nullopt;
        QTest::qWait(50);
    }
}

// An X server of our own. Xvfb picks a free display and reports it once it
// takes connections, so there is no race with other servers; -noreset keeps
// the keyboard settings from one client to the next as a real desktop does,
// so a game that fails to give them back is seen by the check after it.
class TXServer {
public:
    enum class TWindowManager { None, Openbox };

    // The screen's size in pixels; a window twice as large as the game's,
    // at a scale of 2, needs more than the default.
    explicit TXServer(QSize screen = QSize(1024, 768));
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    // Empty when the server (and the window manager) is up, otherwise what
    // went wrong. serverArguments: Xvfb's own beyond the usual, such as a
    // second screen or a limit of clients.
    QString Start(TWindowManager manager = TWindowManager::Openbox, const QStringList& serverArguments = {});

    // DISPLAY, a private XDG_RUNTIME_DIR and no WAYLAND_DISPLAY: what a
    // program started on this display needs.
    const QProcessEnvironment& Environment() const { return m_environment; }
    // ":N"
    QString Display() const { return m_environment.value(QStringLiteral("DISPLAY")); }

    // Runs a tool on this display: its output, or nullopt if it failed or hung.
    std::optional<QByteArray> Run(const QString& program, const QStringList& arguments,
                                  int timeoutMs = ToolTimeoutMs) const;

    // The keyboard repeat as `xset q` shows it, "500 31" (delay in ms, rate a
    // second), or what went wrong.
    QString Repeat() const;
    bool SetRepeat(int delayMs, int rate) const;

    // The user's keyboard repeat as a game records it on the display while
    // it runs: the delay and the interval in milliseconds as xprop shows
    // them ("500, 32"), without the game's number after them; empty for no
    // record.
    QString RepeatRecord() const;

    // xdotool's id of the active window, or empty when there is none.
    QString ActiveWindow() const;

    // A window's contents (xdotool's window id); a null image on failure.
    QImage Screenshot(const QString& window) const;

    // The screen's size; empty if xwininfo failed.
    QSize ScreenSize() const;
    // Where a window stands on the screen with the frame the window manager
    // drew around it (its _NET_FRAME_EXTENTS); nullopt if a tool failed.
    std::optional<QRect> FrameGeometry(const QString& window) const;

    // Ends the server at once, as a crash of the session would.
    void Kill();

private:
    QString StartWindowManager();

    QSize m_screen;
    QTemporaryDir m_home;
    QTemporaryDir m_runtime; // private to its user, as the runtime directory must be
    QProcessEnvironment m_environment;
    // The window manager goes before the server it runs on.
    std::unique_ptr<TChildProcess> m_server;
    std::unique_ptr<TChildProcess> m_windowManager;
};

// "500 31" from the text of `xset q` ("auto repeat delay:  500    repeat
// rate:  31"), or what the text lacks.
QString RepeatOfXsetQuery(const QString& query);
