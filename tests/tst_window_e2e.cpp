// The real window on a desktop with a window manager, as a player meets it:
// centred with its frame, readable on a dark desktop palette, paused by a
// switch to another program and not resumed by the switch back, paused when
// idle however the mouse moves, its spin arrows bounded, its options kept
// from the arrow keys, its restart button working under the pause screen, and
// its close box giving the keyboard back.

#include "testkit/DesktopTestCase.h"
#include "testkit/GameOnScreen.h"
#include "testkit/GameOverCaption.h"
#include "testkit/Pixels.h"
#include "testkit/PlayChecks.h"
#include "testkit/TextPixels.h"
#include "testkit/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTest>

#include <optional>

namespace {

// The window's layout, in client pixels.
const QPoint BetweenFieldAndColumn(220, 300);
const QRect LabelColumn(230, 10, 200, 320); // above the exit button
const QRect ExitButton(230, 337, 200, 24);
const QRect RestartButton(376, 361, 54, 49);
const QRect SpeedLabel(303, 366, 73, 24);
const QRect RubbishLabel(303, 390, 73, 24);
// The number in each spin box's field, clear of its frame and arrows.
const QRect SpeedNumber(233, 365, 48, 18);
const QRect RubbishNumber(233, 389, 48, 18);

struct TSpinBox {
    QRect number;
    QPoint up;
    QPoint down;
};
const TSpinBox FallSpeedEdit{SpeedNumber, QPoint(296, 368), QPoint(296, 380)};
const TSpinBox RubbishSpinEdit{RubbishNumber, QPoint(296, 392), QPoint(296, 404)};

// Time a paused game may take to show its pause screen: its clock ticks
// once a second, and a busy machine is slower.
constexpr int PauseTimeoutMs = 5000;

QString PauseProblemWithin(const TGameOnScreen& game, int timeoutMs)
{
    QString problem;
    const bool paused = Poll<bool>(timeoutMs, [&]() -> std::optional<bool> {
                            problem = PauseScreenProblem(game.Shot());
                            if (problem.isEmpty())
                                return true;
                            return std::nullopt;
                        }).has_value();
    return paused ? QString() : problem;
}

// xdotool's arguments that type a key a number of times, a delay apart.
QStringList Typed(const QString& key, int times, int delayMs)
{
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)};
    for (int i = 0; i < times; ++i)
        arguments << key;
    return arguments;
}

// The number a spin box shows after a click into its field, which takes away
// the selection an arrow leaves (the number in the highlight's colour) and
// lets the arrows step by 1: once the number shows black on white. Where no
// selection was, the click shows nothing; what it does comes before anything
// typed or clicked after it all the same.
std::optional<QImage> ShownNumber(const TGameOnScreen& game, const TSpinBox& box, QPoint at)
{
    if (!game.Click(at))
        return std::nullopt;
    return Poll<QImage>(5000, [&]() -> std::optional<QImage> {
        const QImage number = game.Shot().copy(box.number);
        if (number.isNull() || ColouredPixels(number, number.rect()) > 0)
            return std::nullopt;
        return number;
    });
}

std::optional<QImage> ShownNumber(const TGameOnScreen& game, const TSpinBox& box)
{
    return ShownNumber(game, box, box.number.center());
}

// What a click on a spin arrow showed: the number once it differs from
// before, or the number as before once the playfield has changed twice since
// the click (two ticks of the clock, which alone moves anything there now),
// by when the click has long been handled: at a bound the arrow does
// nothing. Nullopt if neither was seen.
struct TArrowClick {
    bool stepped;
    QImage number;
};

std::optional<TArrowClick> ClickArrow(const TGameOnScreen& game, const TSpinBox& box, QPoint arrow,
                                      const QImage& before)
{
    if (!game.Click(arrow))
        return std::nullopt;
    const QRect cells(ScreenFieldLeft, ScreenFieldTop, ScreenColumns * ScreenCellSize, ScreenRows * ScreenCellSize);
    QImage field;
    int ticks = 0;
    return Poll<TArrowClick>(10000, [&]() -> std::optional<TArrowClick> {
        const QImage shot = game.Shot();
        if (shot.isNull())
            return std::nullopt;
        const QImage number = shot.copy(box.number);
        if (number != before)
            return TArrowClick{true, number};
        const QImage now = shot.copy(cells);
        ticks += !field.isNull() && now != field ? 1 : 0;
        field = now;
        if (ticks >= 2)
            return TArrowClick{false, number};
        return std::nullopt;
    });
}

// The finished board's caption, on a picture of the whole client area.
bool GameOverShown(const QImage& shot)
{
    return shot.size() == ScreenClientSize && GameOverCaptionProblem(shot).isEmpty();
}

// The rows of rubbish a restart laid: from the bottom up, each row with four
// coloured cells.
int RubbishRows(const QImage& shot)
{
    int rows = 0;
    for (int r = ScreenRows; r >= 1; --r) {
        int cells = 0;
        for (int c = 1; c <= ScreenColumns; ++c) {
            const QPoint centre(ScreenFieldLeft + (c - 1) * ScreenCellSize + ScreenCellSize / 2,
                                ScreenFieldTop + (r - 1) * ScreenCellSize + ScreenCellSize / 2);
            cells += (shot.pixel(centre) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
        }
        if (cells != 4)
            break;
        ++rows;
    }
    return rows;
}

// Another program's window in the screen's top left corner, clear of the
// game's, with the keyboard focus.
class TOtherProgram {
public:
    explicit TOtherProgram(const TXServer& server) : m_server(server), m_process(server.Environment()) {}

    QString Start()
    {
        m_process.start(QStringLiteral("xmessage"),
                        {QStringLiteral("-geometry"), QStringLiteral("+0+0"), QStringLiteral("Another program")});
        if (!m_process.waitForStarted(ToolTimeoutMs))
            return QStringLiteral("xmessage did not start (Debian package x11-utils)");
        // xmessage names no process id on its window; it is the only one of
        // its class on this display.
        const std::optional<QByteArray> found =
            m_server.Run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--classname"), QStringLiteral("xmessage")});
        if (!found || found->trimmed().isEmpty())
            return QStringLiteral("no window of xmessage");
        m_window = QString::fromLatin1(found->split('\n').first().trimmed());
        return {};
    }
    bool Activate() const
    {
        return m_server
            .Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window})
            .has_value();
    }

private:
    const TXServer& m_server;
    TChildProcess m_process;
    QString m_window;
};

} // namespace

class TestWindowE2e : public TDesktopTestCase {
    Q_OBJECT

private slots:
    void frameCentredOnScreen();
    void darkDesktopKeepsTextsReadable();
    void otherProgramPausesAndReturnDoesNotResume();
    void mouseIsNoInputForIdlePause();
    void spinArrowsStopAtBounds_data();
    void spinArrowsStopAtBounds();
    void keyThatResumesStepsNoSpinBox();
    void downThatEndsGameStepsNoSpinBox();
    void restartButtonRestartsUnderPauseScreen();
    void closeBoxClosesAndGivesKeyboardBack();
};

void TestWindowE2e::frameCentredOnScreen()
{
    TGameOnScreen game(Desktop());
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QSize screen = Desktop().ScreenSize();
    QVERIFY(!screen.isEmpty());

    // Measured in half pixels: a frame of odd size has its centre between two.
    QRect seen;
    const auto centred = [&]() -> std::optional<bool> {
        const std::optional<QRect> frame = Desktop().FrameGeometry(game.Window());
        if (!frame)
            return std::nullopt;
        seen = *frame;
        const int dx = 2 * frame->x() + frame->width() - screen.width();
        const int dy = 2 * frame->y() + frame->height() - screen.height();
        if (qAbs(dx) <= 2 && qAbs(dy) <= 2)
            return true;
        return std::nullopt;
    };
    QVERIFY2(Poll<bool>(5000, centred), qPrintable(QStringLiteral("frame at %1,%2 size %3x%4 on a screen of %5x%6")
                                                       .arg(seen.x())
                                                       .arg(seen.y())
                                                       .arg(seen.width())
                                                       .arg(seen.height())
                                                       .arg(screen.width())
                                                       .arg(screen.height())));
    // A real frame: the window manager's, around the client area.
    QVERIFY(seen.width() > ScreenClientSize.width() || seen.height() > ScreenClientSize.height());
}

void TestWindowE2e::darkDesktopKeepsTextsReadable()
{
    // The GTK platform theme gives Qt the desktop's dark palette.
    const QString plugin =
        QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).filePath(QStringLiteral("platformthemes/libqgtk3.so"));
    QVERIFY2(QFileInfo::exists(plugin),
             "the GTK platform theme is not installed (Debian package qt6-gtk-platformtheme)");
    TGameOnScreen game(Desktop());
    game.SetEnvironmentVariable(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    game.SetEnvironmentVariable(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const auto readable = [&game](const QString& moment) -> QString {
        const QImage shot = game.Shot();
        const QColor face = shot.pixelColor(BetweenFieldAndColumn);
        if (ContrastRatio(face, Qt::black) < ReadableContrast)
            return moment + QStringLiteral(": face ") + face.name();
        for (const QRect& r : {LabelColumn, SpeedLabel, RubbishLabel})
            if (const QString p = BlackOnFaceProblem(shot, r, face); !p.isEmpty())
                return moment + QStringLiteral(": ") + p;
        for (const QRect& r : {ExitButton, RestartButton, SpeedNumber, RubbishNumber})
            if (const QString p = ReadableBlackTextProblem(shot, r); !p.isEmpty())
                return moment + QStringLiteral(": ") + p;
        return {};
    };

    QString seen = readable(QStringLiteral("first frame"));
    QVERIFY2(seen.isEmpty(), qPrintable(seen));
    // Two ticks of the clock, each of which sets the window's font, seen as
    // the element's fall.
    const std::optional<TCells> now = game.WaitForElement([](const TCells&) { return true; });
    QVERIFY2(now, qPrintable(game.LastSeen()));
    const int row = now->begin()->row;
    QVERIFY2(game.WaitForElement([row](const TCells& cells) { return cells.begin()->row >= row + 2; }),
             qPrintable(game.LastSeen()));
    seen = readable(QStringLiteral("after the clock's ticks"));
    QVERIFY2(seen.isEmpty(), qPrintable(seen));

    QVERIFY(game.Click(QPoint(110, 200)));
    const QString pause = PauseProblemWithin(game, PauseTimeoutMs);
    QVERIFY2(pause.isEmpty(), qPrintable(pause));
    QVERIFY(game.Key(QStringLiteral("shift")));
    QVERIFY(game.WaitForElement([](const TCells&) { return true; }));
    seen = readable(QStringLiteral("resumed"));
    QVERIFY2(seen.isEmpty(), qPrintable(seen));

    QVERIFY(game.Click(RestartButton.center()));
    QVERIFY(game.WaitForElement([](const TCells&) { return true; }));
    seen = readable(QStringLiteral("restarted"));
    QVERIFY2(seen.isEmpty(), qPrintable(seen));
}

void TestWindowE2e::otherProgramPausesAndReturnDoesNotResume()
{
    TGameOnScreen game(Desktop());
    QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    TOtherProgram other(Desktop());
    problem = other.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QVERIFY(other.Activate());
    problem = PauseProblemWithin(game, PauseTimeoutMs);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("no pause after switching away: ") + problem));

    // Back in the game the pause screen stays, tick after tick. The return
    // may paint it anew: a third change of colour.
    QVERIFY(game.Activate());
    problem = PauseStaysProblem(game, 3);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("not paused after switching back: ") + problem));

    QVERIFY(game.Key(QStringLiteral("shift")));
    QVERIFY2(game.WaitForElement([](const TCells&) { return true; }), qPrintable(game.LastSeen()));
}

void TestWindowE2e::mouseIsNoInputForIdlePause()
{
    TGameOnScreen game(Desktop());
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The last input: from here the game counts ten to eleven idle seconds,
    // whatever the mouse does over its window. The arrows are clicked only
    // well before the pause, which hides them: a click there would then be
    // a click on the window, which resumes.
    QVERIFY(game.Key(QStringLiteral("shift")));
    QElapsedTimer idle;
    idle.start();
    const QPoint path[] = {QPoint(110, 200), FallSpeedEdit.up, QPoint(300, 60), RubbishSpinEdit.down, QPoint(220, 300)};
    bool paused = false;
    for (int step = 0; !paused && idle.elapsed() < 15000; ++step) {
        const QPoint at = path[step % std::size(path)];
        const bool arrow = at == FallSpeedEdit.up || at == RubbishSpinEdit.down;
        if (arrow && idle.elapsed() < 8000)
            QVERIFY(game.Click(at));
        else
            QVERIFY(game.MoveMouse(at));
        paused = PauseScreenProblem(game.Shot()).isEmpty();
    }
    const qint64 pausedAfter = idle.elapsed();
    QVERIFY2(paused, "no pause within 15 s of the last key");
    QVERIFY2(pausedAfter >= 9500, qPrintable(QStringLiteral("paused after %1 ms").arg(pausedAfter)));
}

void TestWindowE2e::spinArrowsStopAtBounds_data()
{
    QTest::addColumn<bool>("speed");
    QTest::addColumn<int>("upSteps");
    QTest::addColumn<int>("downSteps");
    // From the value at start up to the maximum, then down to the minimum.
    QTest::newRow("RubbishSpinEdit, 0 to 12") << false << 12 << 12;
    QTest::newRow("FallSpeedEdit, 1 to 30") << true << 20 << 29;
}

void TestWindowE2e::spinArrowsStopAtBounds()
{
    QFETCH(bool, speed);
    QFETCH(int, upSteps);
    QFETCH(int, downSteps);
    const TSpinBox& box = speed ? FallSpeedEdit : RubbishSpinEdit;

    TGameOnScreen game(Desktop());
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The number as the field shows it after a click into it, which lets the
    // arrows step by 1 and takes away the selection an arrow leaves. Two
    // places in turn, so that no two clicks make a double click, which
    // would select the number; likewise for the arrows, where a double
    // click would step twice.
    int fieldClicks = 0;
    const auto settled = [&]() -> std::optional<QImage> {
        return ShownNumber(game, box, box.number.center() + QPoint(++fieldClicks % 2 == 0 ? -10 : 10, 0));
    };
    int arrowClicks = 0;
    // A key now and then keeps the game from its idle pause.
    QElapsedTimer sinceKey;
    sinceKey.start();
    // Clicks on one arrow until the number stays as it was: how many changed it.
    const auto stepsTo = [&](QPoint arrow) -> int {
        std::optional<QImage> before = settled();
        for (int steps = 0; before && steps <= 40; ++steps) {
            if (sinceKey.elapsed() > 5000) {
                sinceKey.restart();
                // The key sets the step to 0; the click after it, to 1 again.
                if (!game.Key(QStringLiteral("shift")))
                    return -1;
                before = settled();
                if (!before)
                    return -1;
            }
            const QPoint at = arrow + QPoint(++arrowClicks % 2 == 0 ? -4 : 4, 0);
            const std::optional<TArrowClick> click = ClickArrow(game, box, at, *before);
            if (!click)
                return -1;
            if (!click->stepped)
                return steps;
            before = click->number;
        }
        return -1;
    };

    QCOMPARE(stepsTo(box.up), upSteps);
    QCOMPARE(stepsTo(box.down), downSteps);
}

// A click into the rubbish field lets its arrows step by 1, and a pause keeps
// that; the key that resumes must leave the number alone, or the next restart
// lays rubbish nobody asked for.
void TestWindowE2e::keyThatResumesStepsNoSpinBox()
{
    TGameOnScreen game(Desktop());
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const std::optional<QImage> before = ShownNumber(game, RubbishSpinEdit);
    QVERIFY(before);

    QVERIFY(game.Click(QPoint(110, 200)));
    const QString pause = PauseProblemWithin(game, PauseTimeoutMs);
    QVERIFY2(pause.isEmpty(), qPrintable(pause));
    QVERIFY(game.Key(QStringLiteral("Up")));
    QVERIFY2(game.WaitForElement([](const TCells&) { return true; }), qPrintable(game.LastSeen()));

    const std::optional<QImage> after = ShownNumber(game, RubbishSpinEdit);
    QVERIFY(after);
    QVERIFY2(*after == *before, "the key that resumed changed the rubbish");

    // The element pushed well down, then Return restarts: a new element at
    // the top, alone on the board.
    QVERIFY(Desktop().Run(QStringLiteral("xdotool"), Typed(QStringLiteral("Down"), 8, 12)));
    QVERIFY2(game.WaitForElement([](const TCells& cells) { return cells.begin()->row >= 8; }),
             qPrintable(game.LastSeen()));
    QVERIFY(game.Key(QStringLiteral("Return")));
    QVERIFY2(game.WaitForElement([](const TCells& cells) { return cells.begin()->row <= 4; }),
             qPrintable(game.LastSeen()));
}

// Rubbish set to 3 by its arrows, the box keeps the focus, and Down is
// pressed until a landing ends the game: the game-over screen lets the boxes
// step by 1 within that key, which must still not step the box.
void TestWindowE2e::downThatEndsGameStepsNoSpinBox()
{
    TGameOnScreen game(Desktop());
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const std::optional<QImage> zero = ShownNumber(game, RubbishSpinEdit);
    QVERIFY(zero);
    QImage shown = *zero;
    for (int i = 0; i < 3; ++i) {
        const std::optional<TArrowClick> click = ClickArrow(game, RubbishSpinEdit, RubbishSpinEdit.up, shown);
        QVERIFY(click);
        QVERIFY2(click->stepped, "the up arrow did not step the rubbish");
        shown = click->number;
    }
    const std::optional<QImage> three = ShownNumber(game, RubbishSpinEdit);
    QVERIFY(three);
    QVERIFY2(*three != *zero, "the up arrow did not step the rubbish");

    // Without a sideways move the elements pile up in the middle until one
    // lands on the spawning cells; the keys come faster than the clock, so
    // a Down makes that landing.
    bool over = GameOverShown(game.Shot());
    QVERIFY(!over);
    for (int round = 0; !over && round < 8; ++round) {
        QVERIFY(Desktop().Run(QStringLiteral("xdotool"), Typed(QStringLiteral("Down"), 100, 12)));
        over = GameOverShown(game.Shot());
    }
    // The last of the keys may still be on its way to the screen.
    over = over || Poll<bool>(5000, [&game]() -> std::optional<bool> {
                       if (GameOverShown(game.Shot()))
                           return true;
                       return std::nullopt;
                   }).has_value();
    QVERIFY2(over, "no game over after 800 presses of Down");

    const std::optional<QImage> after = ShownNumber(game, RubbishSpinEdit);
    QVERIFY(after);
    QVERIFY2(*after == *three, "the Down that ended the game changed the rubbish");
    // Return restarts with three rows of rubbish.
    QVERIFY(game.Key(QStringLiteral("Return")));
    const std::optional<int> rows = Poll<int>(5000, [&game]() -> std::optional<int> {
        const QImage shot = game.Shot();
        if (shot.isNull() || GameOverShown(shot))
            return std::nullopt;
        return RubbishRows(shot);
    });
    QVERIFY(rows);
    QCOMPARE(*rows, 3);
}

void TestWindowE2e::restartButtonRestartsUnderPauseScreen()
{
    TGameOnScreen game(Desktop());
    const QString problem = game.Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(game.Click(QPoint(110, 200)));
    QString pause = PauseProblemWithin(game, PauseTimeoutMs);
    QVERIFY2(pause.isEmpty(), qPrintable(pause));

    // The pointer over the covered button leaves the pause screen whole, for
    // two ticks of the clock: by the second, the move has long been handled.
    QVERIFY(game.MoveMouse(RestartButton.center()));
    pause = PauseStaysProblem(game, 2);
    QVERIFY2(pause.isEmpty(), qPrintable(pause));

    // A click on it restarts: a new element at the top, the game running,
    // and the controls the pause hid still hidden.
    QVERIFY(game.Click(RestartButton.center()));
    const std::optional<TCells> fresh = game.WaitForElement([](const TCells& cells) {
        const std::set<int> columns = ColumnsOf(cells);
        return cells.begin()->row <= 4 && *columns.begin() >= 4 && *columns.rbegin() <= 6;
    });
    QVERIFY2(fresh, qPrintable(game.LastSeen()));
    const QImage shot = game.Shot();
    const QColor face = shot.pixelColor(BetweenFieldAndColumn);
    for (const QRect& hidden : {ExitButton, FallSpeedEdit.number, RubbishSpinEdit.number})
        for (int y = hidden.top(); y <= hidden.bottom(); ++y)
            for (int x = hidden.left(); x <= hidden.right(); ++x)
                QCOMPARE(shot.pixelColor(x, y), face);
}

void TestWindowE2e::closeBoxClosesAndGivesKeyboardBack()
{
    TGameOnScreen game(Desktop());
    const QString problem = StartWithUserRepeat(game);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // openbox's close box ends its title bar, at the frame's top right.
    const std::optional<QRect> frame = Desktop().FrameGeometry(game.Window());
    QVERIFY(frame);
    const QPoint closeBox(frame->right() - 10, frame->top() + 10);
    QVERIFY(Desktop().Run(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(closeBox.x()), QString::number(closeBox.y()),
                           QStringLiteral("click"), QStringLiteral("1")}));

    QVERIFY2(game.Process().waitForFinished(10000), "the game did not end");
    QCOMPARE(game.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.Process().exitCode(), 0);
    QCOMPARE(Desktop().Repeat(), UserRepeat);
}

QTEST_GUILESS_MAIN(TestWindowE2e)
#include "tst_window_e2e.moc"
