// The window's handlers on the game object and an in-memory window: start-up
// and layout, keys, clicks, the idle and game clocks, pausing and resuming,
// activation, the restart and closing.
//
// The window used here records, in one log, every control it shows or hides,
// every spin box step, every keyboard repeat setting, every close request and
// what the game paints (named from the rectangle and the brush), so that the
// order of a handler's effects can be read off directly.

#include "game/Elements.h"
#include "game/Variable.h"
#include "port/Canvas.h"
#include "testkit/BoardPicture.h"
#include "testkit/BoardText.h"
#include "testkit/CellGeometry.h"
#include "testkit/ControlLayout.h"
#include "testkit/ElementText.h"
#include "testkit/GameFixture.h"
#include "testkit/MemoryForm.h"
#include "testkit/PlacedElements.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(TElement)
Q_DECLARE_METATYPE(TControl)

namespace {

// How a spin box came to step by 1 when a key reached it.
enum class TStepByOne { FieldClick, GameOverThenRestart, DownEndsGame };

QString ControlName(TControl c)
{
    switch (c) {
    case TControl::ScoreLabel: return QStringLiteral("ScoreLabel");
    case TControl::RubbishSpinEdit: return QStringLiteral("RubbishSpinEdit");
    case TControl::RestartButton: return QStringLiteral("RestartButton");
    case TControl::FallSpeedEdit: return QStringLiteral("FallSpeedEdit");
    case TControl::ExitButton: return QStringLiteral("ExitButton");
    case TControl::SpeedLabel: return QStringLiteral("SpeedLabel");
    case TControl::RubbishLabel: return QStringLiteral("RubbishLabel");
    case TControl::InfoLabel: return QStringLiteral("InfoLabel");
    case TControl::CopyLabel: return QStringLiteral("CopyLabel");
    case TControl::PauseLabel: return QStringLiteral("PauseLabel");
    }
    return {};
}

class TRecordingForm final : public TMemoryForm {
public:
    using TMemoryForm::TMemoryForm;

    QStringList Log;

    void SetVisible(TControl c, bool visible) override
    {
        Log << (visible ? QStringLiteral("show ") : QStringLiteral("hide ")) + ControlName(c);
        TMemoryForm::SetVisible(c, visible);
    }
    void SetSpinIncrement(TControl spin, std::int32_t step) override
    {
        Log << QStringLiteral("step %1 %2").arg(ControlName(spin)).arg(step);
        TMemoryForm::SetSpinIncrement(spin, step);
    }
    void SetKeyboardSpeed(std::uint32_t speed) override
    {
        Log << QStringLiteral("speed %1").arg(speed);
        TMemoryForm::SetKeyboardSpeed(speed);
    }
    void SetKeyboardDelay(std::int32_t delay) override
    {
        Log << QStringLiteral("delay %1").arg(delay);
        TMemoryForm::SetKeyboardDelay(delay);
    }
    void Close() override
    {
        Log << QStringLiteral("close");
        TMemoryForm::Close();
    }

    // From here on, what is painted goes into the log as well:
    //   "background"   the whole client area in the button face (full repaint)
    //   "pause screen" the whole client area in white
    //   "field"        the playfield frame (10, 10 and 20-pixel cells)
    //   "cell"/"erase" one cell rectangle in a colour / in white
    //   "text@x,y"     a text with its top-left corner at (x, y)
    void WatchCanvas()
    {
        Canvas().OnChanged = [this](const QRect& r) { Log << Painted(r); };
    }

private:
    QString Painted(const QRect& r)
    {
        const TColor brush = Canvas().Brush;
        if (r == QRect(0, 0, ClientWidth(), ClientHeight())) {
            if (brush == clWhite)
                return QStringLiteral("pause screen");
            if (brush == clBtnFace)
                return QStringLiteral("background");
        }
        if (r == QRect(9, 9, 202, 402))
            return QStringLiteral("field");
        if (r.size() == QSize(20, 20))
            return brush == clWhite ? QStringLiteral("erase") : QStringLiteral("cell");
        return QStringLiteral("text@%1,%2").arg(r.x()).arg(r.y());
    }
};

// A game on a recording window at 12:34:56.789, created unless a test first
// sets up what the creation finds; the log starts after the creation.
struct TFixture : TGameFixture<TRecordingForm> {
    static constexpr std::uint32_t Clock = 45'296'789;

    explicit TFixture(bool create = true)
    {
        Form.Clock = Clock;
        if (create)
            Create();
    }
    void Create()
    {
        TGameFixture::Create(Clock);
        Form.WatchCanvas();
        Form.Log.clear();
    }
};

const QStringList HideAll{QStringLiteral("hide RubbishSpinEdit"), QStringLiteral("hide FallSpeedEdit"),
                          QStringLiteral("hide ExitButton")};
const QStringList ShowAll{QStringLiteral("show RubbishSpinEdit"), QStringLiteral("show FallSpeedEdit"),
                          QStringLiteral("show ExitButton")};
const QStringList PauseScreen{QStringLiteral("pause screen"), QStringLiteral("text@130,180")};
const QStringList StepsToZero{QStringLiteral("step RubbishSpinEdit 0"), QStringLiteral("step FallSpeedEdit 0")};
const QStringList FourCells{QStringLiteral("cell"), QStringLiteral("cell"), QStringLiteral("cell"),
                            QStringLiteral("cell")};
const QStringList FourErased{QStringLiteral("erase"), QStringLiteral("erase"), QStringLiteral("erase"),
                             QStringLiteral("erase")};
// RedrawAll on an empty board.
const QStringList EmptyBoardRepaint{QStringLiteral("background"), QStringLiteral("field")};

constexpr std::uint16_t KeyA = 65;

bool ElementShown(TFixture& f, const TElement& e)
{
    return std::all_of(e.Squares.begin(), e.Squares.end(),
                       [&f](const TSquare& s) { return ShownColour(f.Form.Canvas(), s.Row, s.Col) == s.Color; });
}

// A square block resting on two cells under the spawning cells: the next
// tick or Down lands it on them and the game is over (score 0, so no record).
void SetUpLastLanding(TFixture& f)
{
    f.Game.Board(5, 4) = clRed;
    f.Game.Board(5, 5) = clRed;
    f.Game.Current.Squares = {TSquare{clYellow, 0, 3, 4, 0}, TSquare{clYellow, 0, 3, 5, 0},
                              TSquare{clYellow, 0, 4, 4, 0}, TSquare{clYellow, 0, 4, 5, 0}};
}

void EndGameByTick(TFixture& f)
{
    SetUpLastLanding(f);
    f.Game.MainTimerTimer();
    QVERIFY(f.Game.GameOverShown);
    QVERIFY(f.Game.GameOver);
    QVERIFY(f.Game.InputLocked);
    f.Form.Log.clear();
}

} // namespace

Q_DECLARE_METATYPE(TStepByOne)

class TestHandlers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void formCreateLayout_data();
    void formCreateLayout();
    void formCreateStartsTheGame();
    void formCreateKeyboard_data();
    void formCreateKeyboard();

    void keyWhilePausedOnlyResumes_data();
    void keyWhilePausedOnlyResumes();
    void keyZeroesIncrementsBeforeActing_data();
    void keyZeroesIncrementsBeforeActing();
    void arrowsMoveTheRunningElement_data();
    void arrowsMoveTheRunningElement();
    void returnRestartsLikeTheButton();
    void escapeRestoresKeyboardTwiceAndCloses();
    void exitButtonCloses();
    void spinFieldClickLetsSpinBoxesStep();
    void keysNeverChangeAnOption_data();
    void keysNeverChangeAnOption();

    void idlePauseOnEleventhTick();
    void idleCountRestartsOnKeysAndClicksOnly();
    void inactiveWindowPausesAtTheTick();
    void gameOverWaitNeverPauses();
    void clickPausesAndNextClickResumes();
    void restartWhilePausedLeavesControlsHidden();
    void activationWhilePausedRepaintsBoard();
    void activationAtGameOverShowsFinalBoard();
    void recordPromptAndPausing_data();
    void recordPromptAndPausing();
    void restartThroughRecordShowsNoElementUntilTick_data();
    void restartThroughRecordShowsNoElementUntilTick();

private:
    QTemporaryDir m_config;
};

void TestHandlers::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Nothing here may reach the user's own files.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

// --- Start-up ---

void TestHandlers::formCreateLayout_data()
{
    QTest::addColumn<TControl>("control");
    QTest::addColumn<QRect>("geometry"); // height 0: none set
    for (const TControlPlace& place : ControlLayout)
        QTest::newRow(place.name) << place.control << place.geometry;
}

void TestHandlers::formCreateLayout()
{
    QFETCH(TControl, control);
    QFETCH(QRect, geometry);

    TFixture f;
    QCOMPARE(f.Form.ClientWidth(), 440);
    QCOMPARE(f.Form.ClientHeight(), 420);
    QCOMPARE(f.Form.Bound(control, TBound::Left), geometry.left());
    QCOMPARE(f.Form.Bound(control, TBound::Top), geometry.top());
    QCOMPARE(f.Form.Bound(control, TBound::Width), geometry.width());
    if (geometry.height() > 0)
        QCOMPARE(f.Form.Bound(control, TBound::Height), geometry.height());
}

void TestHandlers::formCreateStartsTheGame()
{
    TFixture f(false);
    {
        QFile file(f.ProfilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[High Scores]\nName=Ann\nScore=500\nRubbish Level=3\nFalling Speed=7\nReached Level=4\n");
    }
    const QByteArray stored = [&f] {
        QFile file(f.ProfilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Left over from an earlier game: creation must start afresh.
    f.Game.GameOverShown = true;
    f.Game.GameVars.Score = 900;

    f.Game.FormCreate();

    QVERIFY(!f.Game.GameOverShown);
    // The start-up reset loads the record, asks nobody and writes nothing.
    QCOMPARE(f.Game.GameVars.HighScore, 500);
    QCOMPARE(f.Game.GameVars.HighScoreName, QStringLiteral("Ann"));
    QCOMPARE(f.Form.Prompts, 0);
    {
        QFile file(f.ProfilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), stored);
    }
    QCOMPARE(f.Game.GameVars.Score, 0);
    QCOMPARE(f.Game.GameVars.Level, 1);
    QCOMPARE(f.Form.Interval, 1000u);

    // The first element of one of the seven templates, in one piece colour.
    const TElement& e = f.Game.Current;
    const bool isTemplate = std::any_of(f.Game.Shapes.begin(), f.Game.Shapes.end(), [&e](const TElement& t) {
        for (std::size_t i = 0; i < 4; ++i) {
            const TSquare& a = e.Squares[i];
            const TSquare& b = t.Squares[i];
            if (a.Row != b.Row || a.Col != b.Col || a.Orbit != b.Orbit || a.Phase != b.Phase)
                return false;
        }
        return true;
    });
    QVERIFY(isTemplate);
    const TColor colour = e.Square(1).Color;
    QVERIFY(IsPieceColor(colour));
    for (const TSquare& s : e.Squares)
        QCOMPARE(s.Color, colour);

    // The closing activation handler has painted the element and captioned
    // the labels, the record as the file holds it.
    QVERIFY(ElementShown(f, e));
    const QString score = f.Form.Control(TControl::ScoreLabel).Caption;
    QVERIFY2(score.startsWith(QStringLiteral("Your score is 0 and this level is 1.")), qPrintable(score));
    QVERIFY2(score.contains(QStringLiteral("was 500 by Ann with speed in the end set to 7 and initial rubbish of 3 "
                                           "lines and final level being 4.")),
             qPrintable(score));
    QCOMPARE(f.Form.Control(TControl::ScoreLabel).FontColor, clBlack);
    QVERIFY(f.Form.Control(TControl::InfoLabel).Caption.startsWith(QStringLiteral(" To restart press the RETURN key")));
    QCOMPARE(f.Form.Control(TControl::PauseLabel).Caption,
             QStringLiteral("To pause the game click on any part of this window or forget about the game."));
    const QString copy = f.Form.Control(TControl::CopyLabel).Caption;
    QVERIFY2(copy.startsWith(QStringLiteral("Thank you for using this program. ")), qPrintable(copy));
    QVERIFY(copy.contains(QStringLiteral("Quarrow")) && copy.contains(QStringLiteral("1.0")));
    // The captions of the other controls stay as designed.
    QCOMPARE(f.Form.Control(TControl::SpeedLabel).Caption, QStringLiteral(" - SPEED"));
    QCOMPARE(f.Form.Control(TControl::RubbishLabel).Caption, QStringLiteral(" - RUBBISH"));

    // Running, with every control in sight and the spin boxes at their design.
    QCOMPARE(f.Game.GameVars.Paused, 0);
    QVERIFY(!f.Game.GameOver && !f.Game.InputLocked);
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(f.Form.Control(c).Visible);
    QCOMPARE(f.Form.SpinValue(TControl::RubbishSpinEdit), 0);
    QCOMPARE(f.Form.SpinValue(TControl::FallSpeedEdit), 10);
}

void TestHandlers::formCreateKeyboard_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("userDelay");
    QTest::addColumn<int>("userSpeed");
    QTest::addColumn<int>("savedDelay");
    QTest::addColumn<int>("savedSpeed");

    QTest::newRow("slow user settings") << true << 1 << 31 << 1 << 31;
    QTest::newRow("extremes") << true << 3 << 0 << 3 << 0;
    QTest::newRow("desktop cannot tell") << false << 1 << 31 << 2 << 16;
}

void TestHandlers::formCreateKeyboard()
{
    QFETCH(bool, known);
    QFETCH(int, userDelay);
    QFETCH(int, userSpeed);
    QFETCH(int, savedDelay);
    QFETCH(int, savedSpeed);

    TFixture f(false);
    f.Form.KeyboardKnown = known;
    f.Form.KeyboardDelay = userDelay;
    f.Form.KeyboardSpeed = static_cast<std::uint32_t>(userSpeed);
    f.Game.FormCreate();

    QCOMPARE(f.Game.SavedKeyboardDelay, savedDelay);
    QCOMPARE(int(f.Game.SavedKeyboardSpeed), savedSpeed);
    // The game's own repeat: speed first, then delay, each set once.
    QCOMPARE(f.Form.Log, QStringList({QStringLiteral("speed 10"), QStringLiteral("delay 0")}));
    QCOMPARE(f.Form.KeyboardSpeed, 10u);
    QCOMPARE(f.Form.KeyboardDelay, 0);
}

// --- Keys ---

void TestHandlers::keyWhilePausedOnlyResumes_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Escape") << int(VK_ESCAPE);
    QTest::newRow("Return") << int(VK_RETURN);
    QTest::newRow("Left") << int(VK_LEFT);
    QTest::newRow("Right") << int(VK_RIGHT);
    QTest::newRow("Up") << int(VK_UP);
    QTest::newRow("Down") << int(VK_DOWN);
    QTest::newRow("A") << int(KeyA);
    QTest::newRow("no code") << 0;
}

void TestHandlers::keyWhilePausedOnlyResumes()
{
    QFETCH(int, key);

    TFixture f;
    f.Game.Current = MiddleTee();
    f.Game.Board(20, 1) = clGreen;
    f.Game.GameVars.Score = 1;       // equals the record: a restart would only zero it
    f.Game.FallSpeedEditMouseDown(); // both spin boxes step by 1
    f.Game.FormMouseDown();
    QCOMPARE(f.Game.GameVars.Paused, 1);
    f.Game.IdleTicks = 5;
    f.Form.Log.clear();

    std::uint16_t k = static_cast<std::uint16_t>(key);
    f.Game.FormKeyDown(k);

    QCOMPARE(k, std::uint16_t(key));
    QCOMPARE(f.Game.GameVars.Paused, 0);
    QCOMPARE(f.Game.IdleTicks, 0);
    // Shown again in order, the board repainted, then the element on it;
    // no step change, no keyboard restore, no close.
    QCOMPARE(f.Form.Log, ShowAll + EmptyBoardRepaint + QStringList{QStringLiteral("cell")} + FourCells);
    QCOMPARE(f.Form.Control(TControl::RubbishSpinEdit).Increment, 1);
    QCOMPARE(f.Form.Control(TControl::FallSpeedEdit).Increment, 1);
    QCOMPARE(f.Form.CloseRequests, 0);
    QCOMPARE(f.Form.KeyboardSpeed, 10u);
    // Not restarted, not moved.
    QCOMPARE(f.Game.GameVars.Score, 1);
    QCOMPARE(f.Game.Board(20, 1), clGreen);
    QCOMPARE(f.Game.Current, MiddleTee());
    QVERIFY(ElementShown(f, MiddleTee()));
}

void TestHandlers::keyZeroesIncrementsBeforeActing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("gameOver");
    QTest::addColumn<bool>("acts");

    const struct {
        const char* name;
        int key;
        bool actsRunning;
        bool actsAtGameOver;
    } keys[] = {
        {"Escape", VK_ESCAPE, true, true}, {"Return", VK_RETURN, true, true}, {"Left", VK_LEFT, true, false},
        {"Right", VK_RIGHT, true, false},  {"Up", VK_UP, true, false},        {"Down", VK_DOWN, true, false},
        {"A", KeyA, false, false},
    };
    for (const auto& k : keys) {
        QTest::addRow("%s running", k.name) << k.key << false << k.actsRunning;
        QTest::addRow("%s at game over", k.name) << k.key << true << k.actsAtGameOver;
    }
}

void TestHandlers::keyZeroesIncrementsBeforeActing()
{
    QFETCH(int, key);
    QFETCH(bool, gameOver);
    QFETCH(bool, acts);

    TFixture f;
    f.Game.Current = MiddleTee();
    if (gameOver) {
        EndGameByTick(f);
        if (QTest::currentTestFailed())
            return;
        // The game-over screen lets the spin boxes step again.
        QCOMPARE(f.Form.Control(TControl::RubbishSpinEdit).Increment, 1);
    } else {
        f.Game.FallSpeedEditMouseDown();
        f.Form.Log.clear();
    }
    const TElement before = f.Game.Current;

    std::uint16_t k = static_cast<std::uint16_t>(key);
    f.Game.FormKeyDown(k);

    QVERIFY2(f.Form.Log.mid(0, 2) == StepsToZero, qPrintable(f.Form.Log.join(u", ")));
    QCOMPARE(f.Form.Control(TControl::RubbishSpinEdit).Increment, 0);
    QCOMPARE(f.Form.Control(TControl::FallSpeedEdit).Increment, 0);
    const QStringList rest = f.Form.Log.mid(2);
    QVERIFY2(rest.isEmpty() != acts, qPrintable(rest.join(u", ")));
    if (gameOver && !acts) {
        QCOMPARE(f.Game.Current, before);
        QVERIFY(f.Game.GameOver);
    }
}

void TestHandlers::arrowsMoveTheRunningElement_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<TElement>("after");

    QTest::newRow("Left") << int(VK_LEFT) << Shifted(MiddleTee(), 0, -1);
    QTest::newRow("Right") << int(VK_RIGHT) << Shifted(MiddleTee(), 0, 1);
    QTest::newRow("Down") << int(VK_DOWN) << Shifted(MiddleTee(), 1, 0);
    // A quarter turn counter-clockwise around the pivot: the left arm goes
    // below, the stem to the right, the right arm above.
    QTest::newRow("Up") << int(VK_UP) << MiddleTeeTurned();
}

void TestHandlers::arrowsMoveTheRunningElement()
{
    QFETCH(int, key);
    QFETCH(TElement, after);

    TFixture f;
    f.Game.Current = MiddleTee();
    f.Game.DrawElement();
    f.Form.Log.clear();

    std::uint16_t k = static_cast<std::uint16_t>(key);
    f.Game.FormKeyDown(k);

    QCOMPARE(f.Game.Current, after);
    QCOMPARE(f.Form.Log, StepsToZero + FourErased + FourCells);
    // The old cells left behind are white again, the new ones in colour.
    QVERIFY(ElementShown(f, after));
    for (const TSquare& s : MiddleTee().Squares) {
        const bool stillCovered = std::any_of(after.Squares.begin(), after.Squares.end(),
                                              [&s](const TSquare& n) { return n.Row == s.Row && n.Col == s.Col; });
        if (!stillCovered)
            QCOMPARE(ShownColour(f.Form.Canvas(), s.Row, s.Col), clWhite);
    }
}

void TestHandlers::returnRestartsLikeTheButton()
{
    TFixture byKey;
    TFixture byButton;
    for (TFixture* f : {&byKey, &byButton}) {
        f->Form.Control(TControl::RubbishSpinEdit).Value = 3;
        f->Game.Current = MiddleTee();
        f->Game.Board(20, 2) = clTeal;
        f->Game.GameVars.Score = 1; // no record, so no prompt
        f->Form.Interval = 870;
        f->Form.Clock += 1000; // a later restart than the start
    }

    std::uint16_t key = VK_RETURN;
    byKey.Game.FormKeyDown(key);
    byButton.Game.RestartButtonClick();

    // A new game: rubbish from the spin box, score and clock reset, the
    // first element spawned and not yet painted.
    QCOMPARE(byKey.Game.GameVars.InitialRubbish, 3);
    QCOMPARE(byKey.Game.GameVars.Score, 0);
    QCOMPARE(byKey.Form.Interval, 1000u);
    QVERIFY(byKey.Game.Current != MiddleTee());
    int rubbish = 0;
    for (int r = 1; r <= BoardRows; ++r)
        for (int c = 1; c <= BoardColumns; ++c)
            rubbish += byKey.Game.Board(r, c) != clWhite ? 1 : 0;
    QCOMPARE(rubbish, 12);

    // The same restart either way; the key only zeroes the steps first.
    QCOMPARE(byKey.Game.Board, byButton.Game.Board);
    QCOMPARE(byKey.Game.Current, byButton.Game.Current);
    QCOMPARE(byKey.Game.FinalBoard, byButton.Game.FinalBoard);
    QCOMPARE(byKey.Game.GameVars.Paused, byButton.Game.GameVars.Paused);
    QCOMPARE(byKey.Form.Log.mid(0, 2), StepsToZero);
    QCOMPARE(byKey.Form.Log.mid(2), byButton.Form.Log);
    // Painted: the window and the board with its rubbish, not the element.
    QCOMPARE(byButton.Form.Log, EmptyBoardRepaint + FourCells + FourCells + FourCells);
}

void TestHandlers::escapeRestoresKeyboardTwiceAndCloses()
{
    TFixture f(false);
    f.Form.KeyboardDelay = 1;
    f.Form.KeyboardSpeed = 31;
    f.Create();
    // Games and restarts in between change nothing of what is put back.
    std::uint16_t ret = VK_RETURN;
    f.Game.FormKeyDown(ret);
    EndGameByTick(f);
    QVERIFY(!QTest::currentTestFailed());
    f.Game.RestartButtonClick();
    QCOMPARE(f.Form.KeyboardDelay, 0);
    QCOMPARE(f.Form.KeyboardSpeed, 10u);
    f.Form.Log.clear();

    std::uint16_t esc = VK_ESCAPE;
    f.Game.FormKeyDown(esc);

    // Once directly, once in closing.
    QCOMPARE(f.Form.Log,
             StepsToZero + QStringList({QStringLiteral("speed 31"), QStringLiteral("delay 1"), QStringLiteral("close"),
                                        QStringLiteral("speed 31"), QStringLiteral("delay 1")}));
    QCOMPARE(f.Form.CloseRequests, 1);
    QCOMPARE(f.CloseQueries, 1);
    QCOMPARE(f.Form.KeyboardDelay, 1);
    QCOMPARE(f.Form.KeyboardSpeed, 31u);
}

void TestHandlers::exitButtonCloses()
{
    TFixture f(false);
    f.Form.KeyboardDelay = 2;
    f.Form.KeyboardSpeed = 5;
    f.Create();

    f.Game.ExitButtonClick();

    QCOMPARE(f.Form.Log, QStringList({QStringLiteral("close"), QStringLiteral("speed 5"), QStringLiteral("delay 2")}));
    QCOMPARE(f.Form.KeyboardDelay, 2);
    QCOMPARE(f.Form.KeyboardSpeed, 5u);
}

void TestHandlers::spinFieldClickLetsSpinBoxesStep()
{
    TFixture f;
    std::uint16_t key = KeyA;
    f.Game.FormKeyDown(key);
    f.Game.IdleTicks = 7;
    f.Form.Log.clear();

    f.Game.FallSpeedEditMouseDown();

    QCOMPARE(f.Form.Log,
             QStringList({QStringLiteral("step RubbishSpinEdit 1"), QStringLiteral("step FallSpeedEdit 1")}));
    // Not input that keeps the game awake, and no pause either way.
    QCOMPARE(f.Game.IdleTicks, 7);
    QCOMPARE(f.Game.GameVars.Paused, 0);

    f.Game.FormKeyDown(key);
    QCOMPARE(f.Form.Control(TControl::RubbishSpinEdit).Increment, 0);
    QCOMPARE(f.Form.Control(TControl::FallSpeedEdit).Increment, 0);
}

// A key that reaches a spin box while it steps by 1: one that resumes a pause
// after a click into a box, or after the game-over screen and a restart by
// the button, both of which leave the step at 1; or a Down whose landing ends
// the game, which sets it to 1 on the way. The focused box takes the key and
// keeps its value: an option changes only by the arrow buttons.
void TestHandlers::keysNeverChangeAnOption_data()
{
    QTest::addColumn<TStepByOne>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<TControl>("focus");

    QTest::newRow("Up resumes, field clicked") << TStepByOne::FieldClick << int(VK_UP) << TControl::RubbishSpinEdit;
    QTest::newRow("Down resumes, field clicked") << TStepByOne::FieldClick << int(VK_DOWN) << TControl::FallSpeedEdit;
    QTest::newRow("Up resumes, game over and restart")
        << TStepByOne::GameOverThenRestart << int(VK_UP) << TControl::RubbishSpinEdit;
    QTest::newRow("Down ends the game") << TStepByOne::DownEndsGame << int(VK_DOWN) << TControl::RubbishSpinEdit;
    QTest::newRow("Down ends the game, speed focused")
        << TStepByOne::DownEndsGame << int(VK_DOWN) << TControl::FallSpeedEdit;
}

void TestHandlers::keysNeverChangeAnOption()
{
    QFETCH(TStepByOne, before);
    QFETCH(int, key);
    QFETCH(TControl, focus);

    TFixture f;
    f.Form.Control(TControl::RubbishSpinEdit).Value = 3;
    f.Form.Focus = focus;
    switch (before) {
    case TStepByOne::FieldClick:
        f.Game.FallSpeedEditMouseDown();
        f.Game.FormMouseDown();
        break;
    case TStepByOne::GameOverThenRestart:
        EndGameByTick(f);
        if (QTest::currentTestFailed())
            return;
        f.Game.RestartButtonClick();
        f.Game.FormMouseDown();
        break;
    case TStepByOne::DownEndsGame: SetUpLastLanding(f); break;
    }

    f.KeyDown(static_cast<std::uint16_t>(key));

    if (before == TStepByOne::DownEndsGame)
        QVERIFY(f.Game.GameOverShown);
    else
        QCOMPARE(f.Game.GameVars.Paused, 0);
    // The box had the key, and both still step by 1, as the rules leave them.
    QCOMPARE(f.Form.Control(focus).KeysTaken, 1);
    QCOMPARE(f.Form.Control(TControl::RubbishSpinEdit).Increment, 1);
    QCOMPARE(f.Form.Control(TControl::FallSpeedEdit).Increment, 1);
    QCOMPARE(f.Form.SpinValue(TControl::RubbishSpinEdit), 3);
    QCOMPARE(f.Form.SpinValue(TControl::FallSpeedEdit), 10);

    // The next restart lays the rubbish chosen, and an arrow button still
    // steps the box by 1.
    f.Game.RestartButtonClick();
    QCOMPARE(f.Game.GameVars.InitialRubbish, 3);
    const std::int32_t value = f.Form.SpinValue(focus);
    f.Form.ClickSpinArrow(focus, true);
    QCOMPARE(f.Form.SpinValue(focus), value + 1);
}

// --- Clocks and pausing ---

void TestHandlers::idlePauseOnEleventhTick()
{
    TFixture f;
    for (int tick = 1; tick <= 10; ++tick)
        f.Game.NokeystrokesTimerTimer();
    QCOMPARE(f.Game.IdleTicks, 10);
    QCOMPARE(f.Game.GameVars.Paused, 0);
    QVERIFY(f.Form.Log.isEmpty());

    f.Game.NokeystrokesTimerTimer();
    QCOMPARE(f.Game.GameVars.Paused, 1);
    QCOMPARE(f.Form.Log, HideAll + PauseScreen);

    // Every further idle tick pauses again: hides and repaints.
    const TElement element = f.Game.Current;
    f.Form.Log.clear();
    f.Game.NokeystrokesTimerTimer();
    QCOMPARE(f.Game.IdleTicks, 12);
    QCOMPARE(f.Form.Log, HideAll + PauseScreen);
    QCOMPARE(f.Game.Current, element);
}

void TestHandlers::idleCountRestartsOnKeysAndClicksOnly()
{
    const auto idle = [](TFixture& f, int ticks) {
        for (int i = 0; i < ticks; ++i)
            f.Game.NokeystrokesTimerTimer();
    };
    {
        TFixture f;
        idle(f, 10);
        std::uint16_t key = KeyA;
        f.Game.FormKeyDown(key);
        idle(f, 10);
        QCOMPARE(f.Game.GameVars.Paused, 0);
        idle(f, 1);
        QCOMPARE(f.Game.GameVars.Paused, 1);
    }
    {
        TFixture f;
        idle(f, 10);
        f.Game.FormMouseDown();
        f.Game.FormMouseDown(); // pauses, then resumes
        QCOMPARE(f.Game.GameVars.Paused, 0);
        idle(f, 10);
        QCOMPARE(f.Game.GameVars.Paused, 0);
        idle(f, 1);
        QCOMPARE(f.Game.GameVars.Paused, 1);
    }
    {
        TFixture f;
        idle(f, 10);
        f.Game.FallSpeedEditMouseDown();
        idle(f, 1);
        QCOMPARE(f.Game.GameVars.Paused, 1);
    }
}

void TestHandlers::inactiveWindowPausesAtTheTick()
{
    TFixture f;
    const TElement element = f.Game.Current;
    f.Form.Active = false;

    f.Game.MainTimerTimer();

    // Paused by the deactivation inside the tick, whose nested tick paints
    // the pause screen; the tick itself then paints it once more.
    QCOMPARE(f.Game.GameVars.Paused, 1);
    QCOMPARE(f.Form.Log, HideAll + PauseScreen + PauseScreen);
    QCOMPARE(f.Game.Current, element);
    QCOMPARE(f.Form.Canvas().Pixel(5, 5), clWhite);

    // Coming back does not resume: the pause screen stays, tick after tick.
    f.Form.Active = true;
    f.Form.Log.clear();
    f.Game.MainTimerTimer();
    QCOMPARE(f.Game.GameVars.Paused, 1);
    QCOMPARE(f.Form.Log, PauseScreen);
    QCOMPARE(f.Game.Current, element);
}

void TestHandlers::gameOverWaitNeverPauses()
{
    TFixture f;
    EndGameByTick(f);
    if (QTest::currentTestFailed())
        return;
    const QImage screen = f.Form.Canvas().Image().copy();
    const TElement element = f.Game.Current;

    f.Game.FormDeactivate();
    f.Game.IdleTicks = 5;
    f.Game.FormMouseDown();
    QCOMPARE(f.Game.IdleTicks, 0);
    for (int i = 0; i < 12; ++i)
        f.Game.NokeystrokesTimerTimer();
    f.Form.Active = false;
    f.Game.MainTimerTimer();

    QCOMPARE(f.Game.GameVars.Paused, 0);
    QVERIFY2(f.Form.Log.isEmpty(), qPrintable(f.Form.Log.join(u", ")));
    QCOMPARE(f.Form.Canvas().Image(), screen);
    QCOMPARE(f.Game.Current, element);
    QVERIFY(f.Game.GameOverShown && f.Game.GameOver && f.Game.InputLocked);
}

void TestHandlers::clickPausesAndNextClickResumes()
{
    TFixture f;
    f.Game.IdleTicks = 4;
    f.Form.WindowFontSize = 12;

    f.Game.FormMouseDown();
    QCOMPARE(f.Game.GameVars.Paused, 1);
    QCOMPARE(f.Game.IdleTicks, 0);
    QCOMPARE(f.Form.Log, HideAll + PauseScreen);
    // The pause screen came from a run of the game tick, which also sets the
    // window's font back.
    QCOMPARE(f.Form.WindowFontSize, 10);
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(!f.Form.Control(c).Visible);
    // The restart button and the labels stay.
    QVERIFY(f.Form.Control(TControl::RestartButton).Visible);
    QVERIFY(f.Form.Control(TControl::ScoreLabel).Visible);

    f.Form.Log.clear();
    f.Game.IdleTicks = 3;
    f.Game.FormMouseDown();
    QCOMPARE(f.Game.GameVars.Paused, 0);
    QCOMPARE(f.Game.IdleTicks, 0);
    QCOMPARE(f.Form.Log, ShowAll + EmptyBoardRepaint + FourCells);
    QVERIFY(ElementShown(f, f.Game.Current));
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(f.Form.Control(c).Visible);
}

void TestHandlers::restartWhilePausedLeavesControlsHidden()
{
    TFixture f;
    f.Game.FormMouseDown();
    f.Form.Log.clear();

    f.Game.RestartButtonClick();

    QCOMPARE(f.Game.GameVars.Paused, 0);
    QVERIFY(!f.Form.Log.join(u' ').contains(QStringLiteral("show")));
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(!f.Form.Control(c).Visible);

    // The new game runs: the next tick moves the element down.
    const TElement spawned = f.Game.Current;
    f.Game.MainTimerTimer();
    QCOMPARE(f.Game.Current, Shifted(spawned, 1, 0));

    // The next pause and resume bring the controls back.
    f.Game.FormMouseDown();
    f.Game.FormMouseDown();
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(f.Form.Control(c).Visible);
}

void TestHandlers::activationWhilePausedRepaintsBoard()
{
    TFixture f;
    f.Game.Board(20, 1) = clGreen;
    f.Game.FormMouseDown();
    f.Form.Log.clear();

    f.Game.FormPaint();

    // The pause is entered again (hidden, the pause screen), then the board
    // and the element are painted over it.
    QCOMPARE(f.Game.GameVars.Paused, 1);
    QCOMPARE(f.Form.Log, HideAll + PauseScreen + EmptyBoardRepaint + QStringList{QStringLiteral("cell")} + FourCells);
    QCOMPARE(ShownColour(f.Form.Canvas(), 20, 1), clGreen);
    QVERIFY(ElementShown(f, f.Game.Current));

    // And the next tick brings the pause screen back.
    f.Form.Log.clear();
    f.Game.MainTimerTimer();
    QCOMPARE(f.Form.Log, PauseScreen);
}

void TestHandlers::activationAtGameOverShowsFinalBoard()
{
    TFixture f;
    f.Game.Board(20, 1) = clNavy;
    EndGameByTick(f);
    if (QTest::currentTestFailed())
        return;
    const QString sentence = f.Form.Control(TControl::ScoreLabel).Caption;
    // Something else covered the window meanwhile.
    f.Form.Canvas().Brush = clWhite;
    f.Form.Canvas().Rectangle(0, 0, 440, 420);
    f.Form.Log.clear();

    f.Game.FormPaint();

    // The finished board with its caption; no full repaint, no element, and
    // the label keeps the finished game's sentence.
    QCOMPARE(f.Form.Log, QStringList({QStringLiteral("field"), QStringLiteral("cell"), QStringLiteral("cell"),
                                      QStringLiteral("cell"), QStringLiteral("cell"), QStringLiteral("cell"),
                                      QStringLiteral("cell"), QStringLiteral("cell"), QStringLiteral("text@51,180")}));
    QCOMPARE(ShownColour(f.Form.Canvas(), 20, 1), clNavy);
    QCOMPARE(ShownColour(f.Form.Canvas(), 4, 4), clYellow);
    QCOMPARE(ShownColour(f.Form.Canvas(), 5, 5), clRed);
    QCOMPARE(f.Form.Canvas().Pixel(51, 180), clBlack);
    QCOMPARE(f.Form.Control(TControl::ScoreLabel).Caption, sentence);
    QCOMPARE(f.Game.GameVars.Paused, 0);
}

// A record set by the game that ends; while the name prompt is open the
// window loses the focus to it, its clocks go on ticking, and whatever
// pauses then decides how the next game starts.
void TestHandlers::recordPromptAndPausing_data()
{
    QTest::addColumn<bool>("atGameOver");
    QTest::addColumn<int>("whilePrompting"); // 0 deactivation, 1 inactive tick, 2 eleventh idle tick
    QTest::addColumn<bool>("startsPaused");

    QTest::newRow("restart, prompt takes the focus") << false << 0 << true;
    QTest::newRow("restart, clock ticks while inactive") << false << 1 << true;
    QTest::newRow("restart, idle time runs out") << false << 2 << true;
    QTest::newRow("game over, prompt takes the focus") << true << 0 << false;
    QTest::newRow("game over, clock ticks while inactive") << true << 1 << false;
}

void TestHandlers::recordPromptAndPausing()
{
    QFETCH(bool, atGameOver);
    QFETCH(int, whilePrompting);
    QFETCH(bool, startsPaused);

    TFixture f; // no file: the record to beat is 1
    f.Game.GameVars.Score = 50;
    f.Form.PromptAnswer = QStringLiteral("Zoe");
    QStringList duringPrompt;
    bool lockedDuringPrompt = false;
    f.Form.WhilePrompting = [&] {
        lockedDuringPrompt = f.Game.InputLocked && f.Game.GameOver;
        f.Form.Log.clear();
        switch (whilePrompting) {
        case 0: f.Game.FormDeactivate(); break;
        case 1:
            f.Form.Active = false;
            f.Game.MainTimerTimer();
            break;
        case 2:
            f.Game.IdleTicks = 10;
            f.Game.NokeystrokesTimerTimer();
            break;
        }
        duringPrompt = f.Form.Log;
        f.Form.Active = true;
    };

    if (atGameOver) {
        EndGameByTick(f);
        if (QTest::currentTestFailed())
            return;
    } else {
        std::uint16_t key = VK_RETURN;
        f.Game.FormKeyDown(key);
    }

    QCOMPARE(f.Form.Prompts, 1);
    QVERIFY(lockedDuringPrompt);
    QCOMPARE(f.Game.GameVars.HighScore, 50);
    QCOMPARE(f.Game.GameVars.HighScoreName, QStringLiteral("Zoe"));
    QVERIFY(QFile::exists(f.ProfilePath()));
    // Paused or not, nothing is painted while the prompt is open: the ticks
    // stop at the lock.
    QCOMPARE(duringPrompt, startsPaused ? HideAll : QStringList());
    QCOMPARE(f.Game.GameVars.Paused, startsPaused ? 1 : 0);

    if (!startsPaused) {
        QVERIFY(f.Game.GameOverShown && f.Game.GameOver && f.Game.InputLocked);
        return;
    }
    // The new game was set up behind the pause and waits for a key or click.
    QVERIFY(!f.Game.GameOver && !f.Game.InputLocked);
    QCOMPARE(f.Game.GameVars.Score, 0);
    QVERIFY(IsEmpty(f.Game.Board));
    const TElement spawned = f.Game.Current;
    f.Form.Log.clear();
    f.Game.MainTimerTimer();
    QCOMPARE(f.Form.Log, PauseScreen);
    QCOMPARE(f.Game.Current, spawned);
    std::uint16_t key = VK_DOWN;
    f.Game.FormKeyDown(key);
    QCOMPARE(f.Game.GameVars.Paused, 0);
    QCOMPARE(f.Game.Current, spawned);
    QVERIFY(ElementShown(f, spawned));
}

void TestHandlers::restartThroughRecordShowsNoElementUntilTick_data()
{
    QTest::addColumn<int>("rubbish");
    QTest::newRow("no rubbish") << 0;
    QTest::newRow("three rows of rubbish") << 3;
}

// A restart in mid-game that sets a record: the prompt takes the focus and
// the game pauses; as the prompt closes, still inside the record step, the
// window is activated again, and then the restart lays the new board. Its
// element waits for the next tick, which paints the pause screen.
void TestHandlers::restartThroughRecordShowsNoElementUntilTick()
{
    QFETCH(int, rubbish);

    TFixture f; // no file: the record to beat is 1
    f.Game.GameVars.Score = 50;
    f.Form.Control(TControl::RubbishSpinEdit).Value = rubbish;
    f.Form.PromptAnswer = QStringLiteral("Zoe");
    f.Form.WhilePrompting = [&f] {
        f.Game.FormDeactivate();
        f.Form.Log.clear();
    };

    std::uint16_t key = VK_RETURN;
    f.Game.FormKeyDown(key);

    QCOMPARE(f.Form.Prompts, 1);
    // The activation re-asserts the pause and, the record step still
    // holding the lock, paints nothing; the restart's repaint comes after.
    QCOMPARE(f.Form.Log.mid(0, 3), HideAll);
    QCOMPARE(f.Game.GameVars.Paused, 1);
    QCOMPARE(Picture(ShownBoard(f.Form.Canvas())), Picture(f.Game.Board));
    f.Form.Log.clear();
    f.Game.MainTimerTimer();
    QCOMPARE(f.Form.Log, PauseScreen);
}

QTEST_MAIN(TestHandlers)
#include "tst_handlers.moc"
