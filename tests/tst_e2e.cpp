// The real game on a private X server with a window manager, played the way
// a player plays it: xdotool presses the keys and clicks, screenshots show
// what the window shows, and xset shows what the game does to the keyboard;
// and the record a player has earned is kept however the game is stopped.

#include "testkit/DesktopTestCase.h"
#include "testkit/FileBytes.h"
#include "testkit/GameOnScreen.h"
#include "testkit/PlayChecks.h"
#include "testkit/XServer.h"

#include <QDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

enum class TCloseRoute { EscapeKey, ExitButton, WindowManager, Terminate, Interrupt, HangUp };

// Pixels in which two pictures differ.
int DifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    return differing;
}

} // namespace

Q_DECLARE_METATYPE(TCloseRoute)

class TestE2e : public TDesktopTestCase {
    Q_OBJECT

private slots:
    void firstFrameShowsFieldAndElement_data();
    void firstFrameShowsFieldAndElement();
    void arrowKeysMoveElementOneColumn();
    void clickPausesAndKeyOnlyResumes();
    void keyboardRepeatGivenBackOnClose_data();
    void keyboardRepeatGivenBackOnClose();
    void recordKeptWhenStoppedAtPrompt_data();
    void recordKeptWhenStoppedAtPrompt();
};

// At Qt's scale factor 2 the window is twice as large, on a screen of its
// own that it fits on.
void TestE2e::firstFrameShowsFieldAndElement_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("scale 1") << 1;
    QTest::newRow("scale 2") << 2;
}

void TestE2e::firstFrameShowsFieldAndElement()
{
    QFETCH(int, scale);
    std::unique_ptr<TXServer> large;
    if (scale != 1) {
        large = std::make_unique<TXServer>(QSize(2048, 1536));
        const QString started = large->Start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }
    TGameOnScreen game(large ? *large : Desktop(), {}, scale);
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Spawned in rows 1 to 4 and columns 4 to 6; the clock may have let it
    // fall, never sideways.
    const TCells& element = game.FirstElement();
    QVERIFY2(element.begin()->row <= 4, qPrintable(Describe(element)));
    for (const TCell& c : element)
        QVERIFY2(c.col >= 4 && c.col <= 6, qPrintable(Describe(element)));

    const QImage picture = game.DeviceShot();
    QCOMPARE(picture.size(), ScreenClientSize * scale);
    if (scale != 1) {
        // Crisp: the frame, the cells and their outlines keep their edges,
        // every logical pixel of them scale x scale device pixels of one
        // colour; and the picture is no enlargement of a small one, the text
        // has detail finer than a logical pixel.
        const QRect field(ScreenFieldLeft - 1, ScreenFieldTop - 1, ScreenColumns * ScreenCellSize + 2,
                          ScreenRows * ScreenCellSize + 2);
        const QString blurred = Blurred(picture, scale, field);
        QVERIFY2(blurred.isEmpty(), qPrintable(blurred));
        QVERIFY2(!Blurred(picture, scale, QRect(QPoint(0, 0), ScreenClientSize)).isEmpty(),
                 "every logical pixel is one colour: an enlarged picture");
    }

    // The README's pictures come from here: QUARROW_SCREENSHOT=docs/screenshot.png,
    // and at scale 2 docs/screenshot@2x.png beside it.
    QString path = qEnvironmentVariable("QUARROW_SCREENSHOT");
    if (path.isEmpty())
        return;
    if (scale != 1)
        path.insert(path.lastIndexOf(u'.'), QStringLiteral("@%1x").arg(scale));
    QVERIFY2(picture.save(path, "PNG"), qPrintable(path));
}

void TestE2e::arrowKeysMoveElementOneColumn()
{
    TGameOnScreen game(Desktop());
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString moved = ArrowKeysMoveOneColumnProblem(game);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
}

void TestE2e::clickPausesAndKeyOnlyResumes()
{
    TGameOnScreen game(Desktop());
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString paused = ClickPausesAndKeyOnlyResumesProblem(game);
    QVERIFY2(paused.isEmpty(), qPrintable(paused));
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
    TGameOnScreen game(Desktop());
    const QString problem = StartWithUserRepeat(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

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
    QCOMPARE(Desktop().Repeat(), UserRepeat);
}

void TestE2e::recordKeptWhenStoppedAtPrompt_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestE2e::recordKeptWhenStoppedAtPrompt()
{
    QFETCH(int, signal);

    TGameOnScreen game(Desktop());
    const QString folder = game.ConfigHome() + QStringLiteral("/quarrow");
    QVERIFY(QDir().mkpath(folder));
    const QString profile = folder + QStringLiteral("/quarrow.ini");
    // Any score beats it, the 0 of a game just started too.
    QVERIFY(WriteBytes(profile, "[High Scores]\nName=Old\nScore=-5\n"));
    const QString problem = StartWithUserRepeat(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Return restarts, and the game it ends has set a record.
    QVERIFY(game.Key(QStringLiteral("Return")));
    const std::optional<QString> prompt = game.FindWindow(QStringLiteral("High Score"));
    QVERIFY2(prompt, "no name prompt");
    QVERIFY2(game.WaitForKeyboardIn(*prompt), "the prompt did not get the keyboard");
    // The field holds the old name, selected: the typed one replaces it.
    const QImage before = Desktop().Screenshot(*prompt);
    QVERIFY(game.Type(QStringLiteral("Eve")));
    // Once the selection is gone from the picture the keys have arrived;
    // the text cursor's blinking alone changes a few pixels.
    QVERIFY2(QTest::qWaitFor([&] { return DifferingPixels(before, Desktop().Screenshot(*prompt)) > 60; }, 5000),
             "the prompt does not show the typed name");
    QTest::qWait(200);

    QCOMPARE(::kill(static_cast<pid_t>(game.Process().processId()), signal), 0);
    QVERIFY2(game.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(game.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.Process().exitCode(), 0);
    // The name as it stood in the field, and the rest of the record: the
    // ended game's score and level, its rubbish and the falling speed shown.
    QCOMPARE(ReadBytes(profile),
             QByteArray("[High Scores]\nName=Eve\nScore=0\nRubbish Level=0\nFalling Speed=10\nReached Level=1\n"));
    QCOMPARE(Desktop().Repeat(), UserRepeat);
}

QTEST_GUILESS_MAIN(TestE2e)
#include "tst_e2e.moc"
