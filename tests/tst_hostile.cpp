// The real game in hostile surroundings: a record holder's name that looks
// like markup or is 10 MB long, a FIFO for the profile file, no display it
// can open or one that never answers, and the two options it answers itself.
// Where it needs a display it gets a private X server with a window manager;
// elsewhere it starts with an environment made up for the case and nothing of
// the test's own.

#include "testkit/FileBytes.h"
#include "testkit/GameOnScreen.h"
#include "testkit/Pixels.h"
#include "testkit/SecondAccount.h"
#include "testkit/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <cstddef>
#include <cstring>
#include <memory>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>

namespace {

// The score sentence, down to where the help text below it begins.
const QRect ScoreText(230, 10, 200, 86);

int DarkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) < 96;
    return count;
}

// ":N" where no X server runs, from `first` on.
QString FreeXDisplay(int first = 77)
{
    for (int n = first; n < 1000; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return {};
}

// How a run of the game ended.
struct TRun {
    bool finished{false};
    QProcess::ExitStatus status{QProcess::CrashExit};
    int code{-1};
    QByteArray out;
    QByteArray err;
    QStringList cores; // core files it left in its working folder
};

// A folder of the case's own: a home, a config folder in it that the game
// would write to, and the working folder where a crash would leave its core.
struct TCase {
    QTemporaryDir home;
    QTemporaryDir runtime; // private to its user, as a runtime folder must be

    QString Config() const { return home.filePath(QStringLiteral("config")); }

    // PATH, the home, the config folder and the case's variables; "%runtime"
    // in a value stands for the runtime folder.
    QProcessEnvironment Environment(const QStringList& variables) const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Config());
        for (QString variable : variables) {
            variable.replace(QStringLiteral("%runtime"), runtime.path());
            const qsizetype equals = variable.indexOf(QLatin1Char('='));
            environment.insert(variable.left(equals), variable.mid(equals + 1));
        }
        return environment;
    }

    // The game, free to dump core, run until it ends or timeoutMs pass;
    // then it is stopped as a terminal's Ctrl+C would.
    TRun Run(const QStringList& arguments, const QStringList& variables, int timeoutMs = ToolTimeoutMs,
             const QString& output = {}) const
    {
        QProcess game;
        game.setProcessEnvironment(Environment(variables));
        game.setWorkingDirectory(home.path());
        if (!output.isEmpty())
            game.setStandardOutputFile(output);
        game.setChildProcessModifier([] {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            rlimit core{};
            if (getrlimit(RLIMIT_CORE, &core) == 0) {
                core.rlim_cur = core.rlim_max;
                setrlimit(RLIMIT_CORE, &core);
            }
        });
        game.start(QStringLiteral(QUARROW_BINARY), arguments);
        TRun run;
        run.finished = game.waitForFinished(timeoutMs);
        if (!run.finished) {
            ::kill(static_cast<pid_t>(game.processId()), SIGINT);
            if (!game.waitForFinished(ToolTimeoutMs)) {
                game.kill();
                game.waitForFinished(5000);
            }
        }
        run.status = game.exitStatus();
        run.code = game.exitCode();
        run.out = game.readAllStandardOutput();
        run.err = game.readAllStandardError();
        run.cores = QDir(home.path()).entryList({QStringLiteral("core*")}, QDir::Files);
        return run;
    }
};

QString Describe(const TRun& run)
{
    return QStringLiteral("finished %1, status %2, code %3, stderr: %4")
        .arg(run.finished)
        .arg(run.status)
        .arg(run.code)
        .arg(QString::fromLocal8Bit(run.err));
}

// An X display that takes connections and never answers them: a socket
// where the X library looks first for a local display (the abstract one),
// that listens and never reads. Nothing is left on disk.
class TSilentXDisplay {
public:
    explicit TSilentXDisplay(const QString& display)
    {
        const QByteArray path = "/tmp/.X11-unix/X" + display.mid(1).toLatin1();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, path.constData(), static_cast<std::size_t>(path.size()));
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(m_fd, 16) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~TSilentXDisplay()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    TSilentXDisplay(const TSilentXDisplay&) = delete;
    TSilentXDisplay& operator=(const TSilentXDisplay&) = delete;

    bool Listening() const { return m_fd >= 0; }

private:
    int m_fd{-1};
};

// The game starts, shows the score sentence, and closes on Escape as ever;
// empty, or what went otherwise.
QString StartShowScoreAndEnd(TGameOnScreen& game)
{
    if (const QString problem = game.Start(); !problem.isEmpty())
        return problem;
    if (DarkPixels(game.Shot(), ScoreText) <= 300)
        return QStringLiteral("no score text");
    if (!game.Key(QStringLiteral("Escape")) || !game.Process().waitForFinished(10000))
        return QStringLiteral("the game did not end on Escape");
    if (game.Process().exitStatus() != QProcess::NormalExit || game.Process().exitCode() != 0)
        return QStringLiteral("the game ended with status %1").arg(game.Process().exitCode());
    return {};
}

QString RecordWithName(const QString& name)
{
    return QStringLiteral("[High Scores]\nName=") + name + QStringLiteral("\nScore=120\n");
}

bool WriteProfile(const TGameOnScreen& game, const QByteArray& content)
{
    const QString folder = game.ConfigHome() + QStringLiteral("/quarrow");
    return QDir().mkpath(folder) && WriteBytes(folder + QStringLiteral("/quarrow.ini"), content);
}

// The game run on the test's display until it ends or timeoutMs pass, and
// whether a window of its own appeared meanwhile.
struct TWatchedRun {
    TRun run;
    bool window{false};
};

TWatchedRun RunWatchingForWindow(const TCase& run, const TXServer& desktop, const QStringList& arguments,
                                 int timeoutMs = ToolTimeoutMs)
{
    QProcess game;
    game.setProcessEnvironment(
        run.Environment({QStringLiteral("DISPLAY=") + desktop.Display(), QStringLiteral("XDG_RUNTIME_DIR=%runtime")}));
    game.setWorkingDirectory(run.home.path());
    game.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    game.start(QStringLiteral(QUARROW_BINARY), arguments);
    TWatchedRun watched;
    QElapsedTimer clock;
    clock.start();
    while (!watched.run.finished && clock.elapsed() < timeoutMs) {
        const std::optional<QByteArray> found =
            desktop.Run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(game.processId())});
        watched.window = watched.window || (found && !found->trimmed().isEmpty());
        watched.run.finished = game.waitForFinished(100);
    }
    if (!watched.run.finished) {
        ::kill(static_cast<pid_t>(game.processId()), SIGINT);
        if (!game.waitForFinished(ToolTimeoutMs))
            game.kill();
        game.waitForFinished(5000);
    }
    watched.run.status = game.exitStatus();
    watched.run.code = game.exitCode();
    watched.run.out = game.readAllStandardOutput();
    watched.run.err = game.readAllStandardError();
    return watched;
}

// A shell command run by another account of the machine, as a neighbour
// would run it.
bool AsOtherUser(const QString& command)
{
    const QStringList line = AsNeighbour({QStringLiteral("sh"), QStringLiteral("-c"), command});
    QProcess shell;
    shell.start(line.first(), line.mid(1));
    return shell.waitForFinished(ToolTimeoutMs) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

// The game's prompt for a new record's name, shown within waitMs; empty if
// none.
QString NamePrompt(const TGameOnScreen& game, int waitMs)
{
    const std::optional<QString> found = Poll<QString>(waitMs, [&game]() -> std::optional<QString> {
        const std::optional<QByteArray> windows =
            game.Server().Run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--pid"), QString::number(game.Process().processId()),
                               QStringLiteral("--name"), QStringLiteral("^High Score$")});
        if (!windows || windows->trimmed().isEmpty())
            return std::nullopt;
        return QString::fromLatin1(windows->split('\n').first().trimmed());
    });
    return found.value_or(QString());
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void markupNameIsDrawnAsText_data();
    void markupNameIsDrawnAsText();
    void tenMegabyteNameStartsTheGame();
    void fifoAsProfileStartsTheGame();
    void neighboursProfileIsNeitherReadNorWritten();

    void noDisplayIsOneLine_data();
    void noDisplayIsOneLine();
    void startsOnXWhereWaylandIsMissing_data();
    void startsOnXWhereWaylandIsMissing();
    void platformWithoutDisplayStarts_data();
    void platformWithoutDisplayStarts();

    void helpAndVersion_data();
    void helpAndVersion();
    void answerThatCannotBeWrittenFails_data();
    void answerThatCannotBeWrittenFails();
    void commandLineAnswers_data();
    void commandLineAnswers();
    void qtOptionsStartTheGame_data();
    void qtOptionsStartTheGame();

private:
    std::unique_ptr<TXServer> m_desktop;
    QString m_freeDisplay;
    QString m_silentDisplay;
    std::unique_ptr<TSilentXDisplay> m_silent;
};

void TestHostile::initTestCase()
{
    m_desktop = std::make_unique<TXServer>();
    const QString problem = m_desktop->Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_freeDisplay = FreeXDisplay();
    QVERIFY(!m_freeDisplay.isEmpty());
    // Another run of this test may hold a silent display that leaves no
    // file behind: the next number then.
    for (int next = m_freeDisplay.mid(1).toInt() + 1; !m_silent || !m_silent->Listening(); ++next) {
        m_silentDisplay = FreeXDisplay(next);
        QVERIFY(!m_silentDisplay.isEmpty());
        next = m_silentDisplay.mid(1).toInt();
        m_silent = std::make_unique<TSilentXDisplay>(m_silentDisplay);
    }
}

void TestHostile::cleanupTestCase()
{
    m_desktop.reset();
}

// --- The record holder's name ---

void TestHostile::markupNameIsDrawnAsText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("red font") << QStringLiteral("<font color=red>Bob</font>");
    QTest::newRow("link") << QStringLiteral("<a href=\"https://example.org/\">Bob</a>");
    // %1: a red picture beside the profile file.
    QTest::newRow("picture") << QStringLiteral("<img src=\"%1\" width=60 height=60>");
}

// Black letters on the window's grey, whatever the name would make of them
// as markup: no red, no link colour, no picture.
void TestHostile::markupNameIsDrawnAsText()
{
    QFETCH(QString, name);
    TGameOnScreen game(*m_desktop);
    QImage red(60, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = game.ConfigHome() + QStringLiteral("/red.png");
    QVERIFY(red.save(picture));
    QVERIFY(WriteProfile(game, RecordWithName(name.replace(QStringLiteral("%1"), picture)).toUtf8()));

    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QImage shot = game.Shot();
    QVERIFY(!shot.isNull());
    QCOMPARE(ColouredPixels(shot, ScoreText), 0);
    QVERIFY2(DarkPixels(shot, ScoreText) > 300, "no score text");
}

void TestHostile::tenMegabyteNameStartsTheGame()
{
    TGameOnScreen game(*m_desktop);
    const QByteArray profile = "[High Scores]\nName=" + QByteArray(10 * 1024 * 1024, 'x') +
                               "\nScore=120\nRubbish Level=0\nFalling Speed=10\nReached Level=2\n[Other]\nKey=Value\n";
    QVERIFY(WriteProfile(game, profile));

    const QString problem = StartShowScoreAndEnd(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The start has left the file as it was.
    QVERIFY(ReadBytes(game.ConfigHome() + QStringLiteral("/quarrow/quarrow.ini")) == profile);
}

// Reading a FIFO would wait for a writer that never comes, before the window
// appears: it reads as a file that cannot be read, and the game starts with
// the default record.
void TestHostile::fifoAsProfileStartsTheGame()
{
    TGameOnScreen game(*m_desktop);
    const QString folder = game.ConfigHome() + QStringLiteral("/quarrow");
    const QByteArray profile = QFile::encodeName(folder + QStringLiteral("/quarrow.ini"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(mkfifo(profile.constData(), 0600), 0);

    const QString problem = StartShowScoreAndEnd(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    struct stat info{};
    QCOMPARE(lstat(profile.constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
}

// HOME in a folder that everyone may write to, as /tmp: another account makes
// .config/quarrow/ there and plants a record that any restart beats; while
// the name prompt would be open it swaps the file for a link to one of the
// player's own files. The game reads nothing of the neighbour's, says so in
// one line, and writes nothing through the link.
void TestHostile::neighboursProfileIsNeitherReadNorWritten()
{
    if (const QString why = SecondAccountUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/quarrow-shared-XXXXXX"));
    QTemporaryDir own;
    QVERIFY(shared.isValid() && own.isValid());
    QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::WriteOther | QFileDevice::ExeOther));
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString folder = shared.path() + QStringLiteral("/.config/quarrow");
    const QString planted = folder + QStringLiteral("/quarrow.ini");
    QVERIFY(AsOtherUser(QStringLiteral("mkdir -p '%1' && printf '[High Scores]\\nName=Old\\nScore=-5\\n' > '%2'")
                            .arg(folder, planted)));
    const QString secret = own.filePath(QStringLiteral("start-up.sh"));
    const QByteArray secretBytes = "echo the player's own start-up file\n";
    QVERIFY(WriteBytes(secret, secretBytes));
    QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0600), 0);

    TGameOnScreen game(*m_desktop);
    game.SetEnvironmentVariable(QStringLiteral("HOME"), shared.path());
    game.SetEnvironmentVariable(QStringLiteral("XDG_CONFIG_HOME"), std::nullopt);
    game.Process().setProcessChannelMode(QProcess::SeparateChannels);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The record on file would make this restart a new one.
    QVERIFY(game.Key(QStringLiteral("Return")));
    const QString prompt = NamePrompt(game, 3000);
    QVERIFY(AsOtherUser(QStringLiteral("rm -f '%1' && ln -s '%2' '%1'").arg(planted, secret)));
    if (!prompt.isEmpty()) {
        QVERIFY(game.Server().Run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("Eve")}));
        QVERIFY(game.Key(QStringLiteral("Return")));
        QTest::qWait(1000);
    }
    QVERIFY(game.Key(QStringLiteral("Escape")));
    const bool ended = game.Process().waitForFinished(10000);
    const QString err = QString::fromLocal8Bit(game.Process().readAllStandardError());
    QCOMPARE(ReadBytes(secret), secretBytes);
    QVERIFY2(prompt.isEmpty(), qPrintable("the neighbour's record was read, and a restart beat it: " + err));
    QVERIFY(ended);
    QVERIFY(QFileInfo(planted).isSymLink());
    const QString line = QStringLiteral(
                             "quarrow: %1/.config belongs to user %2, not to you: the best score is "
                             "neither read from there nor kept there\n")
                             .arg(shared.path())
                             .arg(NeighbourId);
    QVERIFY2(err.contains(line), qPrintable(err));
    QCOMPARE(err.count(QStringLiteral("quarrow: ")), 1);
    QCOMPARE(game.Process().exitCode(), 0);
}

// --- No display ---

void TestHostile::noDisplayIsOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("variables");
    // "%free": an X display nobody serves; "%silent": one that takes the
    // connection and never answers; "%display": the test's own.
    QTest::addColumn<QString>("line");

    const QString noX = QStringLiteral("no X display (DISPLAY is not set)");
    // Qt's own default where nothing names a platform: X11.
    QTest::newRow("nothing set") << QStringList() << QStringList() << noX;
    QTest::newRow("X display nobody serves")
        << QStringList() << QStringList{"DISPLAY=%free"} << "cannot open display %free";
    QTest::newRow("X display that never answers")
        << QStringList() << QStringList{"DISPLAY=%silent"}
        << "no answer from the display within 10 s (another program may be holding it)";
    QTest::newRow("-display with a line of its own")
        << QStringList{"-display", ":999\nquarrow: forged line"} << QStringList{"DISPLAY=%display"}
        << "cannot open display :999\\nquarrow: forged line";
    QTest::newRow("-display nobody serves")
        << QStringList{"-display", "%free"} << QStringList{"DISPLAY=%display"} << "cannot open display %free";
    QTest::newRow("X chosen, DISPLAY not set") << QStringList() << QStringList{"QT_QPA_PLATFORM=xcb"} << noX;
    QTest::newRow("X chosen by argument, DISPLAY not set")
        << QStringList{"-platform", "xcb"} << QStringList{"WAYLAND_DISPLAY=wayland-0"} << noX;
    QTest::newRow("-platform taken for a window title") << QStringList{"-qwindowtitle", "-platform", "offscreen"}
                                                        << QStringList{"DISPLAY=%free"} << "cannot open display %free";
    QTest::newRow("Wayland socket missing")
        << QStringList() << QStringList{"WAYLAND_DISPLAY=wayland-quarrow", "XDG_RUNTIME_DIR=%runtime"}
        << "cannot open Wayland display wayland-quarrow (%runtime/wayland-quarrow: No such file or directory); " + noX;
    QTest::newRow("Wayland without XDG_RUNTIME_DIR")
        << QStringList() << QStringList{"WAYLAND_DISPLAY=wayland-0"}
        << "cannot open Wayland display wayland-0 (XDG_RUNTIME_DIR is not set); " + noX;
    QTest::newRow("Wayland session without XDG_RUNTIME_DIR")
        << QStringList() << QStringList{"XDG_SESSION_TYPE=wayland"}
        << "cannot open Wayland display wayland-0 (XDG_RUNTIME_DIR is not set); " + noX;
    QTest::newRow("Wayland chosen, socket missing")
        << QStringList()
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-quarrow", "XDG_RUNTIME_DIR=%runtime"}
        << "cannot open Wayland display wayland-quarrow (%runtime/wayland-quarrow: No such file or directory)";
    QTest::newRow("neither Wayland nor X answers")
        << QStringList() << QStringList{"WAYLAND_DISPLAY=/nonexistent/wayland-0", "DISPLAY=%free"}
        << "cannot open Wayland display /nonexistent/wayland-0 (/nonexistent/wayland-0: No such file or directory); "
           "cannot open display %free";
}

// One line that names the display, status 1, and no abort: no core, no
// advice to reinstall, nothing written.
void TestHostile::noDisplayIsOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, variables);
    QFETCH(QString, line);
    const auto fill = [this](QString text) {
        return text.replace(QStringLiteral("%free"), m_freeDisplay)
            .replace(QStringLiteral("%silent"), m_silentDisplay)

            .replace(QStringLiteral("%display"), m_desktop->Display());
    };
    for (QString& argument : arguments)
        argument = fill(argument);
    for (QString& variable : variables)
        variable = fill(variable);

    TCase run;
    QVERIFY(run.home.isValid() && run.runtime.isValid());
    const TRun result = run.Run(arguments, variables);

    QVERIFY2(result.finished, qPrintable(Describe(result)));
    QCOMPARE(result.cores, QStringList());
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.code, 1);
    const QString expected = QStringLiteral("quarrow: ") + fill(line) + QLatin1Char('\n');
    QCOMPARE(QString::fromLocal8Bit(result.err),
             QString(expected).replace(QStringLiteral("%runtime"), run.runtime.path()));
    QVERIFY(result.out.isEmpty());
    QVERIFY(!QFileInfo::exists(run.Config()));
}

void TestHostile::startsOnXWhereWaylandIsMissing_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::newRow("Wayland socket missing")
        << QStringList{"WAYLAND_DISPLAY=wayland-quarrow", "XDG_RUNTIME_DIR=%runtime"};
    QTest::newRow("Wayland session without XDG_RUNTIME_DIR")
        << QStringList{"XDG_SESSION_TYPE=wayland", "XDG_RUNTIME_DIR"};
}

// Qt falls back to X11 when Wayland is not there; the game must not refuse
// what Qt would manage.
void TestHostile::startsOnXWhereWaylandIsMissing()
{
    QFETCH(QStringList, variables);
    TGameOnScreen game(*m_desktop);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    game.SetEnvironmentVariable(QStringLiteral("QT_QPA_PLATFORM"), std::nullopt);
    for (QString variable : variables) {
        variable.replace(QStringLiteral("%runtime"), runtime.path());
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        game.SetEnvironmentVariable(variable.left(equals),
                                    equals < 0 ? std::nullopt : std::optional(variable.mid(equals + 1)));
    }
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestHostile::platformWithoutDisplayStarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("variables");
    QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen"} << QStringList{"DISPLAY=%free"};
    QTest::newRow("-platform offscreen after -style")
        << QStringList{"-style", "-platform", "offscreen"} << QStringList{"DISPLAY=%free"};
    QTest::newRow("QT_QPA_PLATFORM=minimal") << QStringList() << QStringList{"QT_QPA_PLATFORM=minimal"};
}

// A platform that needs no display is not asked for one: the game runs
// until it is stopped, and then ends as it always does.
void TestHostile::platformWithoutDisplayStarts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, variables);
    for (QString& variable : variables)
        variable.replace(QStringLiteral("%free"), m_freeDisplay);
    TCase run;
    QVERIFY(run.home.isValid() && run.runtime.isValid());
    const TRun result = run.Run(arguments, variables, 3000);
    QVERIFY2(!result.finished, qPrintable(Describe(result)));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.code, 0);
}

// --- Help and version ---

void TestHostile::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("display");
    for (const bool display : {false, true}) {
        const char* where = display ? "with a display" : "without a display";
        QTest::addRow("--help, %s", where) << QStringLiteral("--help") << display;
        QTest::addRow("--version, %s", where) << QStringLiteral("--version") << display;
    }
}

// The answer on standard output and status 0, and nothing else: no window,
// no setting read or written, the keyboard repeat as it was.
void TestHostile::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(bool, display);
    QVERIFY(m_desktop->SetRepeat(500, 31));
    TCase run;
    QVERIFY(run.home.isValid() && run.runtime.isValid());
    const QStringList variables =
        display ? QStringList{QStringLiteral("DISPLAY=") + m_desktop->Display()} : QStringList();

    const TRun result = run.Run({option}, variables);

    QVERIFY2(result.finished, qPrintable(Describe(result)));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.code, 0);
    QCOMPARE(result.err, QByteArray());
    const QString out = QString::fromUtf8(result.out);
    if (option == QStringLiteral("--version")) {
        QCOMPARE(out, QStringLiteral("Quarrow " QUARROW_VERSION "\n"));
    } else {
        QVERIFY2(out.startsWith(QStringLiteral("Usage: quarrow ")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("--help")) && out.contains(QStringLiteral("--version")), qPrintable(out));
    }
    QVERIFY(!QFileInfo::exists(run.Config()));
    QCOMPARE(m_desktop->Repeat(), QStringLiteral("500 31"));
}

void TestHostile::answerThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << QStringLiteral("--help");
    QTest::newRow("--version") << QStringLiteral("--version");
}

// An answer lost to a full disk is no answer.
void TestHostile::answerThatCannotBeWrittenFails()
{
    QFETCH(QString, option);
    TCase run;
    QVERIFY(run.home.isValid() && run.runtime.isValid());
    const TRun result = run.Run({option}, {}, ToolTimeoutMs, QStringLiteral("/dev/full"));
    QVERIFY2(result.finished, qPrintable(Describe(result)));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.code, 1);
}

void TestHostile::commandLineAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    // "help" and "version" for those answers, else nothing.
    QTest::addColumn<QString>("out");
    // Before the line that points to --help, which every complaint ends with.
    QTest::addColumn<QString>("err");

    const QString help = QStringLiteral("help");
    const QString version = QStringLiteral("version");
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << QString() << "unrecognized option '--bogus'";
    QTest::newRow("--he, no abbreviation") << QStringList{"--he"} << 2 << QString() << "unrecognized option '--he'";
    QTest::newRow("--help=foo") << QStringList{"--help=foo"} << 2 << QString()
                                << "option '--help' doesn't allow an argument";
    QTest::newRow("--version=") << QStringList{"--version="} << 2 << QString()
                                << "option '--version' doesn't allow an argument";
    QTest::newRow("-x") << QStringList{"-x"} << 2 << QString() << "invalid option -- 'x'";
    QTest::newRow("-bogus") << QStringList{"-bogus"} << 2 << QString() << "invalid option -- 'b'";
    QTest::newRow("-x after an operand") << QStringList{"foo", "-x"} << 2 << QString() << "invalid option -- 'x'";
    QTest::newRow("-platform without its value")
        << QStringList{"-platform"} << 2 << QString() << "option '-platform' requires an argument";
    QTest::newRow("--display without its value")
        << QStringList{"-reverse", "--display"} << 2 << QString() << "option '--display' requires an argument";
    QTest::newRow("--bogus before --help")
        << QStringList{"--bogus", "--help"} << 2 << QString() << "unrecognized option '--bogus'";
    QTest::newRow("--bogus after a Qt option")
        << QStringList{"-style", "Fusion", "--bogus"} << 2 << QString() << "unrecognized option '--bogus'";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << QString();
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << QString();
    QTest::newRow("-hv") << QStringList{"-hv"} << 0 << help << QString();
    QTest::newRow("--help before --bogus") << QStringList{"--help", "--bogus"} << 0 << help << QString();
    QTest::newRow("--version after Qt options")
        << QStringList{"-platform", "xcb", "-reverse", "--version"} << 0 << version << QString();
}

// GNU's answers: a complaint in two lines on standard error and status 2, or
// the help or version on standard output and status 0; either way no window
// ever appears and no setting is touched.
void TestHostile::commandLineAnswers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QVERIFY(m_desktop->SetRepeat(500, 31));
    TCase run;
    QVERIFY(run.home.isValid() && run.runtime.isValid());

    const TWatchedRun watched = RunWatchingForWindow(run, *m_desktop, arguments);

    QVERIFY2(watched.run.finished, qPrintable(Describe(watched.run)));
    QVERIFY(!watched.window);
    QCOMPARE(watched.run.status, QProcess::NormalExit);
    QCOMPARE(watched.run.code, code);
    const QString expectedErr =
        err.isEmpty() ? QString() : "quarrow: " + err + "\nTry 'quarrow --help' for more information.\n";
    QCOMPARE(QString::fromUtf8(watched.run.err), expectedErr);
    const QString printed = QString::fromUtf8(watched.run.out);
    if (out == QStringLiteral("version")) {
        QCOMPARE(printed, QStringLiteral("Quarrow " QUARROW_VERSION "\n"));
    } else if (out == QStringLiteral("help")) {
        QVERIFY2(printed.startsWith(QStringLiteral("Usage: quarrow ")), qPrintable(printed));
        for (const char* listed : {"-h, --help", "-v, --version", "-platform NAME", "-display DISPLAY", "-style NAME",
                                   "-stylesheet FILE", "-reverse", "-qwindowgeometry GEOMETRY"})
            QVERIFY2(printed.contains(QLatin1String(listed)), listed);
    } else {
        QCOMPARE(printed, QString());
    }
    QVERIFY(!QFileInfo::exists(run.Config()));
    QCOMPARE(m_desktop->Repeat(), QStringLiteral("500 31"));
}

void TestHostile::qtOptionsStartTheGame_data()
{
    QTest::addColumn<QStringList>("arguments");
    // "%display": the test's display; "%sheet": a style sheet beside the
    // profile.
    QTest::newRow("-platform xcb") << QStringList{"-platform", "xcb"};
    QTest::newRow("--platform xcb") << QStringList{"--platform", "xcb"};
    QTest::newRow("-display") << QStringList{"-display", "%display"};
    QTest::newRow("-style Fusion") << QStringList{"-style", "Fusion"};
    QTest::newRow("-style=Fusion") << QStringList{"-style=Fusion"};
    QTest::newRow("-stylesheet") << QStringList{"-stylesheet", "%sheet"};
    QTest::newRow("-stylesheet=") << QStringList{"-stylesheet=%sheet"};
    QTest::newRow("-reverse") << QStringList{"-reverse"};
    QTest::newRow("-qwindowgeometry") << QStringList{"-qwindowgeometry", "+20+30"};
    QTest::newRow("-geometry") << QStringList{"-geometry", "+20+30"};
    QTest::newRow("-session") << QStringList{"-session", "quarrow-test"};
    // Values that look like options are values all the same.
    QTest::newRow("-name --bogus") << QStringList{"-name", "--bogus"};
    QTest::newRow("-session -h") << QStringList{"-session", "-h"};
    // Qt ignores what is no option, and so does the game after "--".
    QTest::newRow("an operand") << QStringList{"quarrow.ini"};
    QTest::newRow("--bogus after --") << QStringList{"--", "--bogus"};
    QTest::newRow("all at once") << QStringList{"-platform", "xcb",    "-display", "%display",
                                                "-style",    "Fusion", "-reverse", "-qwindowgeometry",
                                                "+20+30",    "-name",  "quarrow"};
}

// The options of Qt itself that a desktop user may give keep working: the
// game starts, plays and ends on Escape as ever.
void TestHostile::qtOptionsStartTheGame()
{
    QFETCH(QStringList, arguments);
    TGameOnScreen probe(*m_desktop);
    const QString sheet = probe.ConfigHome() + QStringLiteral("/quarrow.qss");
    QVERIFY(WriteBytes(sheet, "QSpinBox { border: 1px solid gray; }\n"));
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%display"), m_desktop->Display()).replace(QStringLiteral("%sheet"), sheet);
    TGameOnScreen game(*m_desktop, arguments);
    const QString problem = StartShowScoreAndEnd(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
