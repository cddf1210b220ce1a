// The real game on a private X server with a window manager, played the way
// a player plays it: xdotool presses the keys and clicks, screenshots show
// what the window shows, and xset shows what the game does to the keyboard.

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <compare>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sys/prctl.h>

namespace {

constexpr int ToolTimeoutMs = 15000;

// The playfield as the game lays it out: 20 rows of 10 cells of 20 pixels
// from (10, 10), inside a one-pixel frame.
constexpr int FieldLeft = 10;
constexpr int FieldTop = 10;
constexpr int CellSize = 20;
constexpr int Rows = 20;
constexpr int Columns = 10;
constexpr QSize ClientSize(440, 420);

constexpr QRgb Black = 0x000000;
constexpr QRgb White = 0xFFFFFF;

QRgb ColourAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

struct TCell {
    int row;
    int col;
    auto operator<=>(const TCell&) const = default;
};
using TCells = std::set<TCell>;

QString Describe(const TCells& cells)
{
    QStringList parts;
    for (const TCell& c : cells)
        parts << QStringLiteral("(%1,%2)").arg(c.row).arg(c.col);
    return parts.join(' ');
}

std::set<int> ColumnsOf(const TCells& cells)
{
    std::set<int> columns;
    for (const TCell& c : cells)
        columns.insert(c.col);
    return columns;
}

TCells Shifted(const TCells& cells, int rows, int cols)
{
    TCells moved;
    for (const TCell& c : cells)
        moved.insert({c.row + rows, c.col + cols});
    return moved;
}

// The frame and a falling element on an otherwise empty board: four cells of
// one colour, each with its black outline. The cells, or why the picture is
// not that.
struct TPlayfield {
    TCells element;
    QString problem;
};

TPlayfield ReadPlayfield(const QImage& image)
{
    if (image.size() != ClientSize)
        return {{}, QStringLiteral("client area is %1x%2").arg(image.width()).arg(image.height())};

    const int right = FieldLeft + Columns * CellSize;
    const int bottom = FieldTop + Rows * CellSize;
    for (int y = FieldTop - 1; y <= bottom; ++y)
        for (int x : {FieldLeft - 1, right})
            if (ColourAt(image, x, y) != Black)
                return {{}, QStringLiteral("frame not black at (%1,%2)").arg(x).arg(y)};
    for (int x = FieldLeft - 1; x <= right; ++x)
        for (int y : {FieldTop - 1, bottom})
            if (ColourAt(image, x, y) != Black)
                return {{}, QStringLiteral("frame not black at (%1,%2)").arg(x).arg(y)};

    TPlayfield field;
    std::optional<QRgb> colour;
    for (int r = 1; r <= Rows; ++r) {
        for (int c = 1; c <= Columns; ++c) {
            const int left = FieldLeft + (c - 1) * CellSize;
            const int top = FieldTop + (r - 1) * CellSize;
            const int last = CellSize - 1;
            const QRgb centre = ColourAt(image, left + CellSize / 2, top + CellSize / 2);
            if (centre == White)
                continue;
            if (centre == Black || (colour && centre != *colour))
                return {{}, QStringLiteral("cell (%1,%2) has colour %3").arg(r).arg(c).arg(centre, 6, 16, QChar('0'))};
            colour = centre;
            for (const auto& [dx, dy] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}, {last / 2, 0},
                                         {0, last / 2}, {last, last / 2}, {last / 2, last}})
                if (ColourAt(image, left + dx, top + dy) != Black)
                    return {{}, QStringLiteral("cell (%1,%2) has no black outline").arg(r).arg(c)};
            field.element.insert({r, c});
        }
    }
    if (field.element.size() != 4)
        return {{}, QStringLiteral("coloured cells: ") + Describe(field.element)};
    return field;
}

// The pause screen: white inside a one-pixel black outline along the client
// edges, but for the coloured "Paused." with its top left at (130, 180).
// Empty when the picture is that, otherwise why not.
QString PauseScreenProblem(const QImage& image)
{
    if (image.size() != ClientSize)
        return QStringLiteral("client area is %1x%2").arg(image.width()).arg(image.height());
    const int w = image.width();
    const int h = image.height();
    QRect text;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb colour = ColourAt(image, x, y);
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (edge) {
                if (colour != Black)
                    return QStringLiteral("edge not black at (%1,%2)").arg(x).arg(y);
            } else if (colour != White) {
                text |= QRect(x, y, 1, 1);
            }
        }
    }
    // Room for the glyphs' bearings and for the fonts a machine has.
    const QRect textArea(QPoint(126, 176), QPoint(360, 260));
    if (!textArea.contains(text) || text.width() < 100 || text.height() < 25)
        return QStringLiteral("coloured pixels span x %1..%2, y %3..%4")
            .arg(text.left())
            .arg(text.right())
            .arg(text.top())
            .arg(text.bottom());
    return {};
}

// A process that ends with this object, and with the test even if it crashes.
class TChildProcess final : public QProcess {
public:
    explicit TChildProcess(const QProcessEnvironment& environment)
    {
        setProcessEnvironment(environment);
        setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }
    ~TChildProcess() override
    {
        if (state() == NotRunning)
            return;
        terminate();
        if (!waitForFinished(5000)) {
            kill();
            waitForFinished(5000);
        }
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
};

// Polls probe until it gives a value or the time is up.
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

// An X server of our own with openbox on it. Xvfb picks a free display and
// reports it once it takes connections; -noreset keeps the keyboard settings
// from one game to the next as a real desktop does, so a game that fails to
// give them back is seen by the check after it.
class TDesktop {
public:
    // Empty when the desktop is up, otherwise what went wrong.
    QString Start()
    {
        if (!m_home.isValid() || !m_runtime.isValid())
            return QStringLiteral("no temporary directory");
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());

        m_server = std::make_unique<TChildProcess>(m_environment);
        m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1024x768x24"), QStringLiteral("-noreset"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QElapsedTimer timer;
        timer.start();
        while (!m_server->canReadLine() && timer.elapsed() < ToolTimeoutMs)
            if (!m_server->waitForReadyRead(500) && m_server->state() == QProcess::NotRunning)
                return QStringLiteral("Xvfb did not start: ") + m_server->errorString();
        if (!m_server->canReadLine())
            return QStringLiteral("Xvfb reported no display");
        m_environment.insert(QStringLiteral("DISPLAY"), ':' + QString::fromLatin1(m_server->readLine().trimmed()));

        // The window manager's own settings, not the user's: Alt+F4 must close.
        QProcessEnvironment wmEnvironment = m_environment;
        wmEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        wmEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        m_windowManager = std::make_unique<TChildProcess>(wmEnvironment);
        // It complains of a missing menu file, which is no concern here.
        m_windowManager->setStandardOutputFile(QProcess::nullDevice());
        m_windowManager->setStandardErrorFile(QProcess::nullDevice());
        m_windowManager->start(QStringLiteral("openbox"), {});
        if (!m_windowManager->waitForStarted(ToolTimeoutMs))
            return QStringLiteral("openbox did not start: ") + m_windowManager->errorString();
        const bool managing = Poll<bool>(ToolTimeoutMs, [this]() -> std::optional<bool> {
                                  const std::optional<QByteArray> check =
                                      Run(QStringLiteral("xprop"),
                                          {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                                  if (check && check->contains("window id"))
                                      return true;
                                  return std::nullopt;
                              }).has_value();
        if (!managing)
            return QStringLiteral("openbox did not take over the screen");
        return {};
    }

    const QProcessEnvironment& Environment() const { return m_environment; }

    // Runs a tool on this display: its output, or nullopt if it failed or hung.
    std::optional<QByteArray> Run(const QString& program, const QStringList& arguments,
                                  int timeoutMs = ToolTimeoutMs) const
    {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(program, arguments);
        if (!tool.waitForFinished(timeoutMs)) {
            tool.kill();
            tool.waitForFinished(5000);
            return std::nullopt;
        }
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return std::nullopt;
        return tool.readAllStandardOutput();
    }

    // "500 31" from xset's "auto repeat delay:  500    repeat rate:  31".
    QString Repeat() const
    {
        const std::optional<QByteArray> query = Run(QStringLiteral("xset"), {QStringLiteral("q")});
        if (!query)
            return QStringLiteral("xset q failed");
        static const QRegularExpression line(QStringLiteral(R"(auto repeat delay:\s*(\d+)\s+repeat rate:\s*(\d+))"));
        const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(*query));
        if (!match.hasMatch())
            return QStringLiteral("no repeat in: ") + QString::fromLocal8Bit(*query);
        return match.captured(1) + ' ' + match.captured(2);
    }

    bool SetRepeat(int delayMs, int rate) const
    {
        return Run(QStringLiteral("xset"),
                   {QStringLiteral("r"), QStringLiteral("rate"), QString::number(delayMs), QString::number(rate)})
            .has_value();
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_runtime; // private to its user, as the runtime directory must be
    QProcessEnvironment m_environment;
    // The window manager goes before the server it runs on.
    std::unique_ptr<TChildProcess> m_server;
    std::unique_ptr<TChildProcess> m_windowManager;
};

// One run of the game, with a high-score file of its own.
class TGame {
public:
    explicit TGame(const TDesktop& desktop)
        : m_desktop(desktop)
        , m_process(GameEnvironment(desktop, m_config))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    // Starts the game, waits for its window, gives it the focus and waits for
    // the first picture. Empty when all went well, otherwise what did not.
    QString Start()
    {
        if (!m_config.isValid())
            return QStringLiteral("no temporary directory");
        m_process.start(QStringLiteral(QUARROW_BINARY), {});
        if (!m_process.waitForStarted(ToolTimeoutMs))
            return QStringLiteral("quarrow did not start: ") + m_process.errorString();
        const std::optional<QByteArray> found =
            m_desktop.Run(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--pid"), QString::number(m_process.processId()), QStringLiteral("--name"),
                           QStringLiteral("^Quarrow$")});
        if (!found || found->trimmed().isEmpty())
            return QStringLiteral("no visible window titled Quarrow");
        m_window = QString::fromLatin1(found->split('\n').first().trimmed());
        if (!m_desktop.Run(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window}))
            return QStringLiteral("the window did not become active");

        // On a slow machine the game clock may tick before the window has the
        // focus, and the game pauses as it does whenever its window is not the
        // active one; a key resumes it.
        bool resumed = false;
        QString problem;
        const std::optional<TCells> first = Poll<TCells>(5000, [&]() -> std::optional<TCells> {
            const QImage shot = Shot();
            const TPlayfield field = ReadPlayfield(shot);
            problem = field.problem;
            if (problem.isEmpty())
                return field.element;
            if (!resumed && PauseScreenProblem(shot).isEmpty()) {
                qInfo("The game paused before its window had the focus; a key resumes it.");
                resumed = Key("shift");
            }
            return std::nullopt;
        });
        if (!first)
            return QStringLiteral("no playfield with an element: ") + problem;
        m_first = *first;
        return {};
    }

    TChildProcess& Process() { return m_process; }
    // The element as the first picture showed it.
    const TCells& FirstElement() const { return m_first; }

    // The client area; a null image if the screenshot failed.
    QImage Shot() const
    {
        const std::optional<QByteArray> png =
            m_desktop.Run(QStringLiteral("import"), {QStringLiteral("-window"), m_window, QStringLiteral("png:-")});
        return png ? QImage::fromData(*png, "PNG") : QImage();
    }

    // Typed through XTEST at the window with the focus, as from a keyboard:
    // the server's key state, its repeat and the window manager's bindings
    // (Alt+F4) all see them. With --window, xdotool would send synthetic
    // events to the window alone.
    bool Key(const QString& keys) const
    {
        return m_desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
    }

    // A left click at a point of the client area.
    bool Click(QPoint at) const
    {
        return m_desktop
            .Run(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(at.x()),
                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")})
            .has_value();
    }

    // The first element on screen that is wanted; nullopt after the time.
    std::optional<TCells> WaitForElement(const std::function<bool(const TCells&)>& wanted, int timeoutMs = 5000)
    {
        return Poll<TCells>(timeoutMs, [&]() -> std::optional<TCells> {
            const TPlayfield field = ReadPlayfield(Shot());
            m_lastSeen = field.problem.isEmpty() ? Describe(field.element) : field.problem;
            if (field.problem.isEmpty() && wanted(field.element))
                return field.element;
            return std::nullopt;
        });
    }
    // What the last screenshot of WaitForElement showed.
    const QString& LastSeen() const { return m_lastSeen; }

private:
    static QProcessEnvironment GameEnvironment(const TDesktop& desktop, const QTemporaryDir& config)
    {
        QProcessEnvironment environment = desktop.Environment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    const TDesktop& m_desktop;
    QTemporaryDir m_config;
    TChildProcess m_process;
    QString m_window;
    TCells m_first;
    QString m_lastSeen;
};

enum class TCloseRoute { EscapeKey, ExitButton, WindowManager, Terminate, Interrupt, HangUp };

} // namespace

Q_DECLARE_METATYPE(TCloseRoute)

class TestE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void firstFrameShowsFieldAndElement();
    void arrowKeysMoveElementOneColumn();
    void clickPausesAndKeyOnlyResumes();
    void keyboardRepeatGivenBackOnClose_data();
    void keyboardRepeatGivenBackOnClose();

private:
    std::unique_ptr<TDesktop> m_desktop;
};

void TestE2e::initTestCase()
{
    m_desktop = std::make_unique<TDesktop>();
    const QString problem = m_desktop->Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestE2e::cleanupTestCase()
{
    m_desktop.reset();
}

void TestE2e::firstFrameShowsFieldAndElement()
{
    TGame game(*m_desktop);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Spawned in rows 1 to 4 and columns 4 to 6; the clock may have let it
    // fall, never sideways.
    const TCells& element = game.FirstElement();
    QVERIFY2(element.begin()->row <= 4, qPrintable(Describe(element)));
    for (const TCell& c : element)
        QVERIFY2(c.col >= 4 && c.col <= 6, qPrintable(Describe(element)));

    // The README's picture comes from here: QUARROW_SCREENSHOT=docs/screenshot.png
    const QString picture = qEnvironmentVariable("QUARROW_SCREENSHOT");
    if (!picture.isEmpty())
        QVERIFY2(game.Shot().save(picture, "PNG"), qPrintable(picture));
}

void TestE2e::arrowKeysMoveElementOneColumn()
{
    TGame game(*m_desktop);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Fresh from columns 4 to 6, the element has room both ways. The clock
    // may move it down meanwhile, never sideways.
    TCells before = game.FirstElement();
    for (const auto& [key, step] : {std::pair{QStringLiteral("Left"), -1}, {QStringLiteral("Right"), 1}}) {
        const auto oneColumnOver = [&before, step](const TCells& cells) {
            for (int rows = 0; rows < Rows; ++rows)
                if (cells == Shifted(before, rows, step))
                    return true;
            return false;
        };
        QVERIFY(game.Key(key));
        const std::optional<TCells> after = game.WaitForElement(oneColumnOver);
        QVERIFY2(after, qPrintable(key + QStringLiteral(" did not move ") + Describe(before) +
                                   QStringLiteral(" one column; last seen: ") + game.LastSeen()));
        before = *after;
    }
}

void TestE2e::clickPausesAndKeyOnlyResumes()
{
    TGame game(*m_desktop);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const std::set<int> columns = ColumnsOf(game.FirstElement());

    QVERIFY(game.Click(QPoint(110, 200)));
    QString pause;
    QTRY_VERIFY2_WITH_TIMEOUT((pause = PauseScreenProblem(game.Shot())).isEmpty(), qPrintable(pause), 5000);
    // The clock goes on ticking while paused; its ticks repaint the pause
    // screen instead of the falling element.
    QTest::qWait(2500);
    pause = PauseScreenProblem(game.Shot());
    QVERIFY2(pause.isEmpty(), qPrintable(pause));

    // Left while paused only resumes: the element comes back in its columns.
    QVERIFY(game.Key(QStringLiteral("Left")));
    const std::optional<TCells> after = game.WaitForElement([](const TCells&) { return true; });
    QVERIFY2(after, qPrintable(QStringLiteral("no playfield with an element after the key: ") + game.LastSeen()));
    QVERIFY2(ColumnsOf(*after) == columns, qPrintable(QStringLiteral("paused at ") + Describe(game.FirstElement()) +
                                                      QStringLiteral(", resumed at ") + Describe(*after)));
}

void TestE2e::keyboardRepeatGivenBackOnClose_data()
{
    QTest::addColumn<TCloseRoute>("route");
    QTest::newRow("Escape key") << TCloseRoute::EscapeKey;
    QTest::newRow("Exit button") << TCloseRoute::ExitButton;
    QTest::newRow("window manager, Alt+F4") << TCloseRoute::WindowManager;
    QTest::newRow("SIGTERM") << TCloseRoute::Terminate;
    QTest::newRow("SIGINT") << TCloseRoute::Interrupt;
    QTest::newRow("SIGHUP") << TCloseRoute::HangUp;
}

void TestE2e::keyboardRepeatGivenBackOnClose()
{
    QFETCH(TCloseRoute, route);

    // The user's own settings, which the game's differ from.
    QVERIFY(m_desktop->SetRepeat(500, 31));
    QCOMPARE(m_desktop->Repeat(), QStringLiteral("500 31"));

    TGame game(*m_desktop);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->Repeat(), QStringLiteral("250 11"), 5000);

    switch (route) {
    case TCloseRoute::EscapeKey: QVERIFY(game.Key(QStringLiteral("Escape"))); break;
    case TCloseRoute::ExitButton: QVERIFY(game.Click(QPoint(330, 349))); break;
    case TCloseRoute::WindowManager: QVERIFY(game.Key(QStringLiteral("alt+F4"))); break;
    case TCloseRoute::Terminate: game.Process().terminate(); break;
    case TCloseRoute::Interrupt: QCOMPARE(::kill(static_cast<pid_t>(game.Process().processId()), SIGINT), 0); break;
    case TCloseRoute::HangUp: QCOMPARE(::kill(static_cast<pid_t>(game.Process().processId()), SIGHUP), 0); break;
    }

    QVERIFY2(game.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(game.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.Process().exitCode(), 0);
    QCOMPARE(m_desktop->Repeat(), QStringLiteral("500 31"));
}

QTEST_GUILESS_MAIN(TestE2e)
#include "tst_e2e.moc"
