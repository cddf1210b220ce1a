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
#include "testkit/BoardPicture.h"
#include "testkit/BoardText.h"
#include "testkit/ElementText.h"
#include "port/Canvas.h"
#include "testkit/MemoryForm.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

Q_DECLARE_METATYPE(TElement)
Q_DECLARE_METATYPE(TControl)

namespace {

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

// A game on a recording window with a fixed clock and its own profile file.
// Closing the window runs the close query, as a real window's close does.
struct TFixture {
    explicit TFixture(bool create = true)
    {
        form.Clock = 45'296'789; // 12:34:56.789
        form.OnClose = [this] {
            bool canClose = true;
            game.FormCloseQuery(canClose);
            ++closeQueriesOnClose;
        };
        if (create)
            Create();
    }
    void Create()
    {
        game.FormCreate();
        form.WatchCanvas();
        form.Log.clear();
    }
    QString ProfilePath() const { return dir.filePath(QStringLiteral("quarrow.ini")); }

    QTemporaryDir dir;
    TRecordingForm form{ProfilePath()};
    TQuarrow game{form};
    int closeQueriesOnClose{0};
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

// A tee standing free in the middle of the board: left arm, pivot, right arm
// and the stem below the pivot, with the arms and the stem on orbit 1.
TElement MiddleTee()
{
    TElement e;
    e.Squares = {TSquare{clBlue, 1, 10, 4, 3}, TSquare{clBlue, 0, 10, 5, 0}, TSquare{clBlue, 1, 10, 6, 1},
                 TSquare{clBlue, 1, 11, 5, 2}};
    return e;
}

TElement Shifted(TElement e, int rows, int cols)
{
    for (TSquare& s : e.Squares) {
        s.Row += rows;
        s.Col += cols;
    }
    return e;
}

TColor CellPixel(TFixture& f, int row, int col)
{
    return f.form.Canvas().Pixel(10 + (col - 1) * 20 + 10, 10 + (row - 1) * 20 + 10);
}

bool ElementShown(TFixture& f, const TElement& e)
{
    return std::all_of(e.Squares.begin(), e.Squares.end(),
                       [&f](const TSquare& s) { return CellPixel(f, s.Row, s.Col) == s.Color; });
}

// A square block resting on two cells under the spawning cells: the next
// tick lands it on them and the game is over (score 0, so no record).
void EndGameByTick(TFixture& f)
{
    f.game.Board(5, 4) = clRed;
    f.game.Board(5, 5) = clRed;
    f.game.Current.Squares = {TSquare{clYellow, 0, 3, 4, 0}, TSquare{clYellow, 0, 3, 5, 0},
                              TSquare{clYellow, 0, 4, 4, 0}, TSquare{clYellow, 0, 4, 5, 0}};
    f.game.MainTimerTimer();
    QVERIFY(f.game.GameOverShown);
    QVERIFY(f.game.GameOver);
    QVERIFY(f.game.InputLocked);
    f.form.Log.clear();
}

} // namespace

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
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height"); // -1: not laid out

    QTest::newRow("ScoreLabel") << TControl::ScoreLabel << 230 << 10 << 200 << 105;
    QTest::newRow("InfoLabel") << TControl::InfoLabel << 230 << 97 << 200 << -1;
    QTest::newRow("PauseLabel") << TControl::PauseLabel << 230 << 175 << 200 << -1;
    QTest::newRow("CopyLabel") << TControl::CopyLabel << 230 << 220 << 200 << -1;
    QTest::newRow("RubbishSpinEdit") << TControl::RubbishSpinEdit << 230 << 386 << 73 << 24;
    QTest::newRow("RestartButton") << TControl::RestartButton << 376 << 361 << 54 << 49;
    QTest::newRow("SpeedLabel") << TControl::SpeedLabel << 303 << 366 << 73 << 24;
    QTest::newRow("RubbishLabel") << TControl::RubbishLabel << 303 << 390 << 73 << 24;
    QTest::newRow("FallSpeedEdit") << TControl::FallSpeedEdit << 230 << 362 << 73 << 24;
    QTest::newRow("ExitButton") << TControl::ExitButton << 230 << 337 << 200 << 24;
}

void TestHandlers::formCreateLayout()
{
    QFETCH(TControl, control);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);

    TFixture f;
    QCOMPARE(f.form.ClientWidth(), 440);
    QCOMPARE(f.form.ClientHeight(), 420);
    QCOMPARE(f.form.Bound(control, TBound::Left), left);
    QCOMPARE(f.form.Bound(control, TBound::Top), top);
    QCOMPARE(f.form.Bound(control, TBound::Width), width);
    if (height >= 0)
        QCOMPARE(f.form.Bound(control, TBound::Height), height);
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
    f.game.GameOverShown = true;
    f.game.GameVars.Score = 900;

    f.game.FormCreate();

    QVERIFY(!f.game.GameOverShown);
    // The start-up reset loads the record, asks nobody and writes nothing.
    QCOMPARE(f.game.GameVars.HighScore, 500);
    QCOMPARE(f.game.GameVars.HighScoreName, QStringLiteral("Ann"));
    QCOMPARE(f.form.Prompts, 0);
    {
        QFile file(f.ProfilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), stored);
    }
    QCOMPARE(f.game.GameVars.Score, 0);
    QCOMPARE(f.game.GameVars.Level, 1);
    QCOMPARE(f.form.Interval, 1000u);

    // The first element of one of the seven templates, in one piece colour.
    const TElement& e = f.game.Current;
    const bool isTemplate = std::any_of(f.game.Shapes.begin(), f.game.Shapes.end(), [&e](const TElement& t) {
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
    const QString score = f.form.Control(TControl::ScoreLabel).Caption;
    QVERIFY2(score.startsWith(QStringLiteral("Your score is 0 and this level is 1.")), qPrintable(score));
    QVERIFY2(score.contains(QStringLiteral("was 500 by Ann with speed in the end set to 7 and initial rubbish of 3 "
                                           "lines and final level being 4.")),
             qPrintable(score));
    QCOMPARE(f.form.Control(TControl::ScoreLabel).FontColor, clBlack);
    QVERIFY(f.form.Control(TControl::InfoLabel).Caption.startsWith(QStringLiteral(" To restart press the RETURN key")));
    QCOMPARE(f.form.Control(TControl::PauseLabel).Caption,
             QStringLiteral("To pause the game click on any part of this window or forget about the game."));
    const QString copy = f.form.Control(TControl::CopyLabel).Caption;
    QVERIFY2(copy.startsWith(QStringLiteral("Thank you for using this program. ")), qPrintable(copy));
    QVERIFY(copy.contains(QStringLiteral("Quarrow")) && copy.contains(QStringLiteral("1.0")));
    // The captions of the other controls stay as designed.
    QCOMPARE(f.form.Control(TControl::SpeedLabel).Caption, QStringLiteral(" - SPEED"));
    QCOMPARE(f.form.Control(TControl::RubbishLabel).Caption, QStringLiteral(" - RUBBISH"));

    // Running, with every control in sight and the spin boxes at their design.
    QCOMPARE(f.game.GameVars.Paused, 0);
    QVERIFY(!f.game.GameOver && !f.game.InputLocked);
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(f.form.Control(c).Visible);
    QCOMPARE(f.form.SpinValue(TControl::RubbishSpinEdit), 0);
    QCOMPARE(f.form.SpinValue(TControl::FallSpeedEdit), 10);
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
    f.form.KeyboardKnown = known;
    f.form.KeyboardDelay = userDelay;
    f.form.KeyboardSpeed = static_cast<std::uint32_t>(userSpeed);
    f.game.FormCreate();

    QCOMPARE(f.game.SavedKeyboardDelay, savedDelay);
    QCOMPARE(int(f.game.SavedKeyboardSpeed), savedSpeed);
    // The game's own repeat: speed first, then delay, each set once.
    QCOMPARE(f.form.Log, QStringList({QStringLiteral("speed 10"), QStringLiteral("delay 0")}));
    QCOMPARE(f.form.KeyboardSpeed, 10u);
    QCOMPARE(f.form.KeyboardDelay, 0);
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
    f.game.Current = MiddleTee();
    f.game.Board(20, 1) = clGreen;
    f.game.GameVars.Score = 1; // equals the record: a restart would only zero it
    f.game.FallSpeedEditMouseDown(); // both spin boxes step by 1
    f.game.FormMouseDown();
    QCOMPARE(f.game.GameVars.Paused, 1);
    f.game.IdleTicks = 5;
    f.form.Log.clear();

    std::uint16_t k = static_cast<std::uint16_t>(key);
    f.game.FormKeyDown(k);

    QCOMPARE(k, std::uint16_t(key));
    QCOMPARE(f.game.GameVars.Paused, 0);
    QCOMPARE(f.game.IdleTicks, 0);
    // Shown again in order, the board repainted, then the element on it;
    // no step change, no keyboard restore, no close.
    QCOMPARE(f.form.Log, ShowAll + EmptyBoardRepaint + QStringList{QStringLiteral("cell")} + FourCells);
    QCOMPARE(f.form.Control(TControl::RubbishSpinEdit).Increment, 1);
    QCOMPARE(f.form.Control(TControl::FallSpeedEdit).Increment, 1);
    QCOMPARE(f.form.CloseRequests, 0);
    QCOMPARE(f.form.KeyboardSpeed, 10u);
    // Not restarted, not moved.
    QCOMPARE(f.game.GameVars.Score, 1);
    QCOMPARE(f.game.Board(20, 1), clGreen);
    QCOMPARE(f.game.Current, MiddleTee());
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
        {"Right", VK_RIGHT, true, false},  {"Up", VK_UP, true, false},         {"Down", VK_DOWN, true, false},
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
    f.game.Current = MiddleTee();
    if (gameOver) {
        EndGameByTick(f);
        if (QTest::currentTestFailed())
            return;
        // The game-over screen lets the spin boxes step again.
        QCOMPARE(f.form.Control(TControl::RubbishSpinEdit).Increment, 1);
    } else {
        f.game.FallSpeedEditMouseDown();
        f.form.Log.clear();
    }
    const TElement before = f.game.Current;

    std::uint16_t k = static_cast<std::uint16_t>(key);
    f.game.FormKeyDown(k);

    QVERIFY2(f.form.Log.mid(0, 2) == StepsToZero, qPrintable(f.form.Log.join(u", ")));
    QCOMPARE(f.form.Control(TControl::RubbishSpinEdit).Increment, 0);
    QCOMPARE(f.form.Control(TControl::FallSpeedEdit).Increment, 0);
    const QStringList rest = f.form.Log.mid(2);
    QVERIFY2(rest.isEmpty() != acts, qPrintable(rest.join(u", ")));
    if (gameOver && !acts) {
        QCOMPARE(f.game.Current, before);
        QVERIFY(f.game.GameOver);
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
    TElement turned;
    turned.Squares = {TSquare{clBlue, 1, 11, 5, 2}, TSquare{clBlue, 0, 10, 5, 0}, TSquare{clBlue, 1, 9, 5, 4},
                      TSquare{clBlue, 1, 10, 6, 1}};
    QTest::newRow("Up") << int(VK_UP) << turned;
}

void TestHandlers::arrowsMoveTheRunningElement()
{
    QFETCH(int, key);
    QFETCH(TElement, after);

    TFixture f;
    f.game.Current = MiddleTee();
    f.game.DrawElement();
    f.form.Log.clear();

    std::uint16_t k = static_cast<std::uint16_t>(key);
    f.game.FormKeyDown(k);

    QCOMPARE(f.game.Current, after);
    QCOMPARE(f.form.Log, StepsToZero + FourErased + FourCells);
    // The old cells left behind are white again, the new ones in colour.
    QVERIFY(ElementShown(f, after));
    for (const TSquare& s : MiddleTee().Squares) {
        const bool stillCovered = std::any_of(after.Squares.begin(), after.Squares.end(), [&s](const TSquare& n) {
            return n.Row == s.Row && n.Col == s.Col;
        });
        if (!stillCovered)
            QCOMPARE(CellPixel(f, s.Row, s.Col), clWhite);
    }
}

void TestHandlers::returnRestartsLikeTheButton()
{
    TFixture byKey;
    TFixture byButton;
    for (TFixture* f : {&byKey, &byButton}) {
        f->form.Control(TControl::RubbishSpinEdit).Value = 3;
        f->game.Current = MiddleTee();
        f->game.Board(20, 2) = clTeal;
        f->game.GameVars.Score = 1; // no record, so no prompt
        f->form.Interval = 870;
        f->form.Clock += 1000; // a later restart than the start
    }

    std::uint16_t key = VK_RETURN;
    byKey.game.FormKeyDown(key);
    byButton.game.RestartButtonClick();

    // A new game: rubbish from the spin box, score and clock reset, the
    // first element spawned and not yet painted.
    QCOMPARE(byKey.game.GameVars.InitialRubbish, 3);
    QCOMPARE(byKey.game.GameVars.Score, 0);
    QCOMPARE(byKey.form.Interval, 1000u);
    QVERIFY(byKey.game.Current != MiddleTee());
    int rubbish = 0;
    for (int r = 1; r <= BoardRows; ++r)
        for (int c = 1; c <= BoardColumns; ++c)
            rubbish += byKey.game.Board(r, c) != clWhite ? 1 : 0;
    QCOMPARE(rubbish, 12);

    // The same restart either way; the key only zeroes the steps first.
    QCOMPARE(byKey.game.Board, byButton.game.Board);
    QCOMPARE(byKey.game.Current, byButton.game.Current);
    QCOMPARE(byKey.game.FinalBoard, byButton.game.FinalBoard);
    QCOMPARE(byKey.game.GameVars.Paused, byButton.game.GameVars.Paused);
    QCOMPARE(byKey.form.Log.mid(0, 2), StepsToZero);
    QCOMPARE(byKey.form.Log.mid(2), byButton.form.Log);
    // Painted: the window and the board with its rubbish, not the element.
    QCOMPARE(byButton.form.Log, EmptyBoardRepaint + FourCells + FourCells + FourCells);
}

void TestHandlers::escapeRestoresKeyboardTwiceAndCloses()
{
    TFixture f(false);
    f.form.KeyboardDelay = 1;
    f.form.KeyboardSpeed = 31;
    f.Create();
    // Games and restarts in between change nothing of what is put back.
    std::uint16_t ret = VK_RETURN;
    f.game.FormKeyDown(ret);
    EndGameByTick(f);
    QVERIFY(!QTest::currentTestFailed());
    f.game.RestartButtonClick();
    QCOMPARE(f.form.KeyboardDelay, 0);
    QCOMPARE(f.form.KeyboardSpeed, 10u);
    f.form.Log.clear();

    std::uint16_t esc = VK_ESCAPE;
    f.game.FormKeyDown(esc);

    // Once directly, once in closing.
    QCOMPARE(f.form.Log, StepsToZero + QStringList({QStringLiteral("speed 31"), QStringLiteral("delay 1"),
                                                    QStringLiteral("close"), QStringLiteral("speed 31"),
                                                    QStringLiteral("delay 1")}));
    QCOMPARE(f.form.CloseRequests, 1);
    QCOMPARE(f.closeQueriesOnClose, 1);
    QCOMPARE(f.form.KeyboardDelay, 1);
    QCOMPARE(f.form.KeyboardSpeed, 31u);
}

void TestHandlers::exitButtonCloses()
{
    TFixture f(false);
    f.form.KeyboardDelay = 2;
    f.form.KeyboardSpeed = 5;
    f.Create();

    f.game.ExitButtonClick();

    QCOMPARE(f.form.Log, QStringList({QStringLiteral("close"), QStringLiteral("speed 5"), QStringLiteral("delay 2")}));
    QCOMPARE(f.form.KeyboardDelay, 2);
    QCOMPARE(f.form.KeyboardSpeed, 5u);
}

void TestHandlers::spinFieldClickLetsSpinBoxesStep()
{
    TFixture f;
    std::uint16_t key = KeyA;
    f.game.FormKeyDown(key);
    f.game.IdleTicks = 7;
    f.form.Log.clear();

    f.game.FallSpeedEditMouseDown();

    QCOMPARE(f.form.Log, QStringList({QStringLiteral("step RubbishSpinEdit 1"), QStringLiteral("step FallSpeedEdit 1")}));
    // Not input that keeps the game awake, and no pause either way.
    QCOMPARE(f.game.IdleTicks, 7);
    QCOMPARE(f.game.GameVars.Paused, 0);

    f.game.FormKeyDown(key);
    QCOMPARE(f.form.Control(TControl::RubbishSpinEdit).Increment, 0);
    QCOMPARE(f.form.Control(TControl::FallSpeedEdit).Increment, 0);
}

// --- Clocks and pausing ---

void TestHandlers::idlePauseOnEleventhTick()
{
    TFixture f;
    for (int tick = 1; tick <= 10; ++tick)
        f.game.NokeystrokesTimerTimer();
    QCOMPARE(f.game.IdleTicks, 10);
    QCOMPARE(f.game.GameVars.Paused, 0);
    QVERIFY(f.form.Log.isEmpty());

    f.game.NokeystrokesTimerTimer();
    QCOMPARE(f.game.GameVars.Paused, 1);
    QCOMPARE(f.form.Log, HideAll + PauseScreen);

    // Every further idle tick pauses again: hides and repaints.
    const TElement element = f.game.Current;
    f.form.Log.clear();
    f.game.NokeystrokesTimerTimer();
    QCOMPARE(f.game.IdleTicks, 12);
    QCOMPARE(f.form.Log, HideAll + PauseScreen);
    QCOMPARE(f.game.Current, element);
}

void TestHandlers::idleCountRestartsOnKeysAndClicksOnly()
{
    const auto idle = [](TFixture& f, int ticks) {
        for (int i = 0; i < ticks; ++i)
            f.game.NokeystrokesTimerTimer();
    };
    {
        TFixture f;
        idle(f, 10);
        std::uint16_t key = KeyA;
        f.game.FormKeyDown(key);
        idle(f, 10);
        QCOMPARE(f.game.GameVars.Paused, 0);
        idle(f, 1);
        QCOMPARE(f.game.GameVars.Paused, 1);
    }
    {
        TFixture f;
        idle(f, 10);
        f.game.FormMouseDown();
        f.game.FormMouseDown(); // pauses, then resumes
        QCOMPARE(f.game.GameVars.Paused, 0);
        idle(f, 10);
        QCOMPARE(f.game.GameVars.Paused, 0);
        idle(f, 1);
        QCOMPARE(f.game.GameVars.Paused, 1);
    }
    {
        TFixture f;
        idle(f, 10);
        f.game.FallSpeedEditMouseDown();
        idle(f, 1);
        QCOMPARE(f.game.GameVars.Paused, 1);
    }
}

void TestHandlers::inactiveWindowPausesAtTheTick()
{
    TFixture f;
    const TElement element = f.game.Current;
    f.form.Active = false;

    f.game.MainTimerTimer();

    // Paused by the deactivation inside the tick, whose nested tick paints
    // the pause screen; the tick itself then paints it once more.
    QCOMPARE(f.game.GameVars.Paused, 1);
    QCOMPARE(f.form.Log, HideAll + PauseScreen + PauseScreen);
    QCOMPARE(f.game.Current, element);
    QCOMPARE(f.form.Canvas().Pixel(5, 5), clWhite);

    // Coming back does not resume: the pause screen stays, tick after tick.
    f.form.Active = true;
    f.form.Log.clear();
    f.game.MainTimerTimer();
    QCOMPARE(f.game.GameVars.Paused, 1);
    QCOMPARE(f.form.Log, PauseScreen);
    QCOMPARE(f.game.Current, element);
}

void TestHandlers::gameOverWaitNeverPauses()
{
    TFixture f;
    EndGameByTick(f);
    if (QTest::currentTestFailed())
        return;
    const QImage screen = f.form.Canvas().Image().copy();
    const TElement element = f.game.Current;

    f.game.FormDeactivate();
    f.game.IdleTicks = 5;
    f.game.FormMouseDown();
    QCOMPARE(f.game.IdleTicks, 0);
    for (int i = 0; i < 12; ++i)
        f.game.NokeystrokesTimerTimer();
    f.form.Active = false;
    f.game.MainTimerTimer();

    QCOMPARE(f.game.GameVars.Paused, 0);
    QVERIFY2(f.form.Log.isEmpty(), qPrintable(f.form.Log.join(u", ")));
    QCOMPARE(f.form.Canvas().Image(), screen);
    QCOMPARE(f.game.Current, element);
    QVERIFY(f.game.GameOverShown && f.game.GameOver && f.game.InputLocked);
}

void TestHandlers::clickPausesAndNextClickResumes()
{
    TFixture f;
    f.game.IdleTicks = 4;
    f.form.WindowFontSize = 12;

    f.game.FormMouseDown();
    QCOMPARE(f.game.GameVars.Paused, 1);
    QCOMPARE(f.game.IdleTicks, 0);
    QCOMPARE(f.form.Log, HideAll + PauseScreen);
    // The pause screen came from a run of the game tick, which also sets the
    // window's font back.
    QCOMPARE(f.form.WindowFontSize, 10);
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(!f.form.Control(c).Visible);
    // The restart button and the labels stay.
    QVERIFY(f.form.Control(TControl::RestartButton).Visible);
    QVERIFY(f.form.Control(TControl::ScoreLabel).Visible);

    f.form.Log.clear();
    f.game.IdleTicks = 3;
    f.game.FormMouseDown();
    QCOMPARE(f.game.GameVars.Paused, 0);
    QCOMPARE(f.game.IdleTicks, 0);
    QCOMPARE(f.form.Log, ShowAll + EmptyBoardRepaint + FourCells);
    QVERIFY(ElementShown(f, f.game.Current));
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(f.form.Control(c).Visible);
}

void TestHandlers::restartWhilePausedLeavesControlsHidden()
{
    TFixture f;
    f.game.FormMouseDown();
    f.form.Log.clear();

    f.game.RestartButtonClick();

    QCOMPARE(f.game.GameVars.Paused, 0);
    QVERIFY(!f.form.Log.join(u' ').contains(QStringLiteral("show")));
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(!f.form.Control(c).Visible);

    // The new game runs: the next tick moves the element down.
    const TElement spawned = f.game.Current;
    f.game.MainTimerTimer();
    QCOMPARE(f.game.Current, Shifted(spawned, 1, 0));

    // The next pause and resume bring the controls back.
    f.game.FormMouseDown();
    f.game.FormMouseDown();
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit, TControl::ExitButton})
        QVERIFY(f.form.Control(c).Visible);
}

void TestHandlers::activationWhilePausedRepaintsBoard()
{
    TFixture f;
    f.game.Board(20, 1) = clGreen;
    f.game.FormMouseDown();
    f.form.Log.clear();

    f.game.FormPaint();

    // The pause is entered again (hidden, the pause screen), then the board
    // and the element are painted over it.
    QCOMPARE(f.game.GameVars.Paused, 1);
    QCOMPARE(f.form.Log, HideAll + PauseScreen + EmptyBoardRepaint + QStringList{QStringLiteral("cell")} + FourCells);
    QCOMPARE(CellPixel(f, 20, 1), clGreen);
    QVERIFY(ElementShown(f, f.game.Current));

    // And the next tick brings the pause screen back.
    f.form.Log.clear();
    f.game.MainTimerTimer();
    QCOMPARE(f.form.Log, PauseScreen);
}

void TestHandlers::activationAtGameOverShowsFinalBoard()
{
    TFixture f;
    f.game.Board(20, 1) = clNavy;
    EndGameByTick(f);
    if (QTest::currentTestFailed())
        return;
    const QString sentence = f.form.Control(TControl::ScoreLabel).Caption;
    // Something else covered the window meanwhile.
    f.form.Canvas().Brush = clWhite;
    f.form.Canvas().Rectangle(0, 0, 440, 420);
    f.form.Log.clear();

    f.game.FormPaint();

    // The finished board with its caption; no full repaint, no element, and
    // the label keeps the finished game's sentence.
    QCOMPARE(f.form.Log, QStringList({QStringLiteral("field"), QStringLiteral("cell"), QStringLiteral("cell"),
                                      QStringLiteral("cell"), QStringLiteral("cell"), QStringLiteral("cell"),
                                      QStringLiteral("cell"), QStringLiteral("cell"), QStringLiteral("text@51,180")}));
    QCOMPARE(CellPixel(f, 20, 1), clNavy);
    QCOMPARE(CellPixel(f, 4, 4), clYellow);
    QCOMPARE(CellPixel(f, 5, 5), clRed);
    QCOMPARE(f.form.Canvas().Pixel(51, 180), clBlack);
    QCOMPARE(f.form.Control(TControl::ScoreLabel).Caption, sentence);
    QCOMPARE(f.game.GameVars.Paused, 0);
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
    f.game.GameVars.Score = 50;
    f.form.PromptAnswer = QStringLiteral("Zoe");
    QStringList duringPrompt;
    bool lockedDuringPrompt = false;
    f.form.WhilePrompting = [&] {
        lockedDuringPrompt = f.game.InputLocked && f.game.GameOver;
        f.form.Log.clear();
        switch (whilePrompting) {
        case 0:
            f.game.FormDeactivate();
            break;
        case 1:
            f.form.Active = false;
            f.game.MainTimerTimer();
            break;
        case 2:
            f.game.IdleTicks = 10;
            f.game.NokeystrokesTimerTimer();
            break;
        }
        duringPrompt = f.form.Log;
        f.form.Active = true;
    };

    if (atGameOver) {
        EndGameByTick(f);
        if (QTest::currentTestFailed())
            return;
    } else {
        std::uint16_t key = VK_RETURN;
        f.game.FormKeyDown(key);
    }

    QCOMPARE(f.form.Prompts, 1);
    QVERIFY(lockedDuringPrompt);
    QCOMPARE(f.game.GameVars.HighScore, 50);
    QCOMPARE(f.game.GameVars.HighScoreName, QStringLiteral("Zoe"));
    QVERIFY(QFile::exists(f.ProfilePath()));
    // Paused or not, nothing is painted while the prompt is open: the ticks
    // stop at the lock.
    QCOMPARE(duringPrompt, startsPaused ? HideAll : QStringList());
    QCOMPARE(f.game.GameVars.Paused, startsPaused ? 1 : 0);

    if (!startsPaused) {
        QVERIFY(f.game.GameOverShown && f.game.GameOver && f.game.InputLocked);
        return;
    }
    // The new game was set up behind the pause and waits for a key or click.
    QVERIFY(!f.game.GameOver && !f.game.InputLocked);
    QCOMPARE(f.game.GameVars.Score, 0);
    QVERIFY(IsEmpty(f.game.Board));
    const TElement spawned = f.game.Current;
    f.form.Log.clear();
    f.game.MainTimerTimer();
    QCOMPARE(f.form.Log, PauseScreen);
    QCOMPARE(f.game.Current, spawned);
    std::uint16_t key = VK_DOWN;
    f.game.FormKeyDown(key);
    QCOMPARE(f.game.GameVars.Paused, 0);
    QCOMPARE(f.game.Current, spawned);
    QVERIFY(ElementShown(f, spawned));
}

QTEST_MAIN(TestHandlers)
#include "tst_handlers.moc"
