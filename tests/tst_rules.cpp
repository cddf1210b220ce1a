// The rules from the fall of an element to the next game: landing, removal
// of full rows with points, speed-up and level, the spawning test, the game
// over with its label, and the restart with rubbish rows. Boards are drawn by
// hand; the clock is fixed, so every spawn and every rubbish row repeats.

#include "game/Elements.h"
#include "game/Variable.h"
#include "port/Canvas.h"
#include "profile/IniFile.h"
#include "testkit/BoardPicture.h"
#include "testkit/BoardText.h"
#include "testkit/CellGeometry.h"
#include "testkit/GameFixture.h"
#include "testkit/GameOverCaption.h"

#include <QFile>
#include <QTest>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t Noon = 43'200'000;

// Created as the window creates it, at noon unless a test needs another time.
struct TGame : TGameFixture<> {
    explicit TGame(std::uint32_t clock = Noon) { Create(clock); }
};

// The falling element on the given cells, one colour, all squares pivots.
void Place(TQuarrow& q, const std::vector<std::pair<int, int>>& cells, TColor colour)
{
    for (int i = 1; i <= 4; ++i) {
        TSquare& s = q.Current.Square(i);
        s = TSquare{};
        s.Color = colour;
        s.Row = cells[static_cast<std::size_t>(i - 1)].first;
        s.Col = cells[static_cast<std::size_t>(i - 1)].second;
    }
}

int Filled(const TBoard& b, int row)
{
    int n = 0;
    for (int c = 1; c <= 10; ++c)
        n += b(row, c) != clWhite;
    return n;
}

// The middle pixel of every cell shows the board: painted cells in their
// colour, empty ones white.
QString CheckCanvasShows(const TCanvas& canvas, const TBoard& b)
{
    for (int r = 1; r <= 20; ++r)
        for (int c = 1; c <= 10; ++c)
            if (ShownColour(canvas, r, c) != b(r, c))
                return QStringLiteral("cell (%1,%2) on the canvas differs from the board").arg(r).arg(c);
    return {};
}

// Level as a function of the clock interval: L while the interval lies in
// (1000 - 100 L, 1100 - 100 L].
int LevelOf(int interval)
{
    return 11 - (interval + 99) / 100;
}

const QString DefaultRecord =
    QStringLiteral("1 by Vrel with speed in the end set to 1 and initial rubbish of 0 lines and final level being 1.");

QString Sentence(int score, int level, const QString& record)
{
    return QStringLiteral("Your score is %1 and this level is %2. The highest score achieved so far was %3")
        .arg(score)
        .arg(level)
        .arg(record);
}

} // namespace

class TestRules : public QObject {
    Q_OBJECT

private slots:
    void moveDownFallsOrLands_data();
    void moveDownFallsOrLands();
    void removingFullRows_data();
    void removingFullRows();
    void intervalComesToRest_data();
    void intervalComesToRest();
    void spawningTestsTwoCells_data();
    void spawningTestsTwoCells();
    void gameOverState();
    void gameOverLabel_data();
    void gameOverLabel();
    void restartAfterGameOver();
    void rubbishRows_data();
    void rubbishRows();
    void rubbishCountsInPoints();
    void restartMidGameWithoutRecord();
    void restartMidGameWithRecord();
};

void TestRules::moveDownFallsOrLands_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<bool>("lands");

    QTest::newRow("free: one row down") << QStringList{"10:..####....", "12:..rrrr...."} << false;
    QTest::newRow("square 1 above a cell") << QStringList{"10:..####....", "11:..r......."} << true;
    QTest::newRow("square 2 above a cell") << QStringList{"10:..####....", "11:...r......"} << true;
    QTest::newRow("square 3 above a cell") << QStringList{"10:..####....", "11:....r....."} << true;
    QTest::newRow("only square 4 above a cell") << QStringList{"10:..####....", "11:.....r...."} << true;
    QTest::newRow("cells diagonally below and beside") << QStringList{"10:.r####r...", "11:.r....r..."} << false;
    QTest::newRow("square 4 on the bottom row")
        << QStringList{"17:......#...", "18:......#...", "19:......#...", "20:......#..."} << true;
    // Squares go in reading order: square 1 reaches row 20 only when the
    // whole element lies there, and it is then the first one tested.
    QTest::newRow("all squares on the bottom row") << QStringList{"20:...####..."} << true;
}

// The element moves as a whole or lands exactly where it stands; landing
// writes its cells into the board and paints them, and the next element comes.
void TestRules::moveDownFallsOrLands()
{
    QFETCH(QStringList, before);
    QFETCH(bool, lands);

    TGame g;
    TQuarrow& q = g.Game;
    const TElement spawned = q.Current;
    const TPicture start = ReadPicture(before);
    QVERIFY2(start.Error.isEmpty(), qPrintable(start.Error));
    q.Board = start.Board;
    q.RedrawAll();
    Place(q, start.Element, clLime);
    const TElement placed = q.Current;
    const QImage image = g.Form.Canvas().Image();
    const int raised = g.Form.Control(TControl::ScoreLabel).Raised;

    q.MoveDown();

    if (!lands) {
        TElement moved = placed;
        for (TSquare& s : moved.Squares)
            s.Row += 1;
        QCOMPARE(q.Current, moved);
        QCOMPARE(q.Board, start.Board);
        QCOMPARE(g.Form.Canvas().Image(), image); // moving paints nothing
        return;
    }
    TBoard landed = start.Board;
    for (const auto& [r, c] : start.Element)
        landed(r, c) = clLime;
    QCOMPARE(q.Board, landed);
    const QString m = CheckCanvasShows(g.Form.Canvas(), landed);
    QVERIFY2(m.isEmpty(), qPrintable(m));
    for (const auto& [r, c] : start.Element) // outlined: the cell's top-left pixel is black
        QCOMPARE(g.Form.Canvas().Pixel(CellArea(r, c).left(), CellArea(r, c).top()), clBlack);
    QCOMPARE(q.Current, spawned);
    QCOMPARE(g.Form.Beeps, 0);
    QCOMPARE(g.Form.Control(TControl::ScoreLabel).Raised, raised); // no full repaint without a removed row
    QVERIFY(!q.GameOver);
}

void TestRules::removingFullRows_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("rubbish");
    QTest::addColumn<int>("startInterval");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("beeps");

    const QStringList bottom{"17:.........#", "18:.........#", "19:.........#", "20:rrrrrrrrr#"};
    const QStringList bottomAfter{"18:.........b", "19:.........b", "20:.........b"};
    const QStringList twoLow{"17:.........#", "18:.........#", "19:ggggggggg#", "20:rrrrrrrrr#"};
    const QStringList gapped{"17:.........#", "18:ggggggggg#", "19:o........#", "20:rrrrrrrrr#"};
    const QStringList gappedAfter{"19:.........b", "20:o........b"};

    // Points of row r: (21 - r) x level before the row + speed + rubbish.
    QTest::newRow("bottom row at speed 10") << 10 << 0 << 1000 << bottom << bottomAfter << 11 << 990 << 1 << 1;
    QTest::newRow("bottom row at speed 1") << 1 << 0 << 1000 << bottom << bottomAfter << 2 << 999 << 1 << 1;
    QTest::newRow("rubbish adds to the points") << 3 << 5 << 1000 << bottom << bottomAfter << 9 << 997 << 1 << 1;
    QTest::newRow("rows 19 and 20 in one landing")
        << 10 << 0 << 1000 << twoLow << QStringList{"19:.........b", "20:.........b"} << 22 << 980 << 1 << 2;
    // Row 20 first (factor 1); the former row 18 is then row 19 (factor 2).
    QTest::newRow("rows 18 and 20, not 19") << 10 << 0 << 1000 << gapped << gappedAfter << 23 << 980 << 1 << 2;
    // Level 3 at 705 ms: 1 x 3 + 10, then 695 ms is level 4: 2 x 4 + 10.
    QTest::newRow("each row at the level before it") << 10 << 0 << 705 << gapped << gappedAfter << 31 << 685 << 4 << 2;
    QTest::newRow("row 1 stays and is copied into row 2")
        << 10 << 0 << 1000 << (QStringList{"1:y...y....."} + bottom)
        << (QStringList{"1:y...y.....", "2:y...y....."} + bottomAfter) << 11 << 990 << 1 << 1;
    // A full row 1 is scored once and emptied; the cells below it stay.
    QTest::newRow("lone full row 1") << 10 << 0 << 1000
                                     << QStringList{"1:rrrrrrrrr#", "2:.........#", "3:.........#", "4:.........#",
                                                    "5:.........g"}
                                     << QStringList{"2:.........b", "3:.........b", "4:.........b", "5:.........g"}
                                     << 30 << 990 << 1 << 1;
    // Row 20 (factor 1), then the former row 1 as row 2 (factor 19), once.
    QTest::newRow("rows 1 and 20 full, no landing")
        << 10 << 0 << 1000 << QStringList{"1:yyyyyyyyyy", "11:n.........", "20:rrrrrrrrrr"}
        << QStringList{"12:n........."} << 40 << 980 << 1 << 2;
    // Rows 3 and 4 both go (factor 17 each) and free the spawning cells.
    QTest::newRow("rows near the top free the spawning cells")
        << 10 << 0 << 1000 << QStringList{"3:rrr##rrrrr", "4:ggg##ggggg", "5:...nn....."} << QStringList{"5:...nn....."}
        << 54 << 980 << 1 << 2;
}

void TestRules::removingFullRows()
{
    QFETCH(int, speed);
    QFETCH(int, rubbish);
    QFETCH(int, startInterval);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, score);
    QFETCH(int, interval);
    QFETCH(int, level);
    QFETCH(int, beeps);

    TGame g;
    TQuarrow& q = g.Game;
    const TElement spawned = q.Current;
    const TPicture start = ReadPicture(before);
    QVERIFY2(start.Error.isEmpty(), qPrintable(start.Error));
    q.Board = start.Board;
    g.Form.Control(TControl::FallSpeedEdit).Value = speed;
    q.GameVars.InitialRubbish = rubbish;
    g.Form.SetMainTimerInterval(static_cast<std::uint32_t>(startInterval));
    q.GameVars.Level = LevelOf(startInterval);
    const int restarts = g.Form.TimerRestarts;
    QVERIFY(!q.Scored);

    if (start.Element.empty()) {
        q.NextElement();
    } else {
        Place(q, start.Element, clBlue);
        q.MoveDown();
    }

    const TBoard expected = Drawn(after);
    QCOMPARE(q.Board, expected);
    QCOMPARE(q.GameVars.Score, score);
    QCOMPARE(g.Form.Interval, std::uint32_t(interval));
    QCOMPARE(q.GameVars.Level, level);
    QCOMPARE(g.Form.Beeps, beeps);
    QCOMPARE(g.Form.TimerRestarts - restarts, beeps);
    QVERIFY(q.Scored);
    QVERIFY(!q.GameOver && !q.GameOverShown);
    QCOMPARE(q.Current, spawned);
    if (!start.Element.empty()) {
        // The landing repainted the whole window once the rows were gone.
        QVERIFY(!q.RedrawPending);
        QCOMPARE(g.Form.Control(TControl::ScoreLabel).Raised, 2);
        QCOMPARE(g.Form.Control(TControl::ScoreLabel).Caption, Sentence(score, level, DefaultRecord));
        const QString m = CheckCanvasShows(g.Form.Canvas(), expected);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }
}

void TestRules::intervalComesToRest_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("restarts");

    // 1000 - 7 x 128 = 104 (level 9); 104 is above 100, so the 129th row
    // still subtracts: 97, level 10; from then on nothing changes.
    QTest::newRow("speed 7, 128 rows") << 7 << 128 << 104 << 9 << 128;
    QTest::newRow("speed 7, 129 rows") << 7 << 129 << 97 << 10 << 129;
    QTest::newRow("speed 7, 140 rows") << 7 << 140 << 97 << 10 << 129;
    QTest::newRow("speed 30, 29 rows") << 30 << 29 << 130 << 9 << 29;
    QTest::newRow("speed 30, 30 rows") << 30 << 30 << 100 << 10 << 30;
    QTest::newRow("speed 30, 40 rows") << 30 << 40 << 100 << 10 << 30;
    QTest::newRow("speed 1, 900 rows") << 1 << 900 << 100 << 10 << 900;
}

// One bottom row at a time. Once the interval no longer shrinks it is not
// written at all, so the clock is not restarted either.
void TestRules::intervalComesToRest()
{
    QFETCH(int, speed);
    QFETCH(int, rows);
    QFETCH(int, interval);
    QFETCH(int, level);
    QFETCH(int, restarts);

    TGame g;
    TQuarrow& q = g.Game;
    g.Form.Control(TControl::FallSpeedEdit).Value = speed;
    int expectedScore = 0;
    int currentInterval = 1000;
    for (int i = 0; i < rows; ++i) {
        for (int c = 1; c <= 10; ++c)
            q.Board(20, c) = clSilver;
        q.RemoveFullRows();
        expectedScore += LevelOf(currentInterval) + speed;
        if (currentInterval > 100)
            currentInterval -= speed;
    }
    QCOMPARE(currentInterval, interval); // the table agrees with the rule
    QCOMPARE(g.Form.Interval, std::uint32_t(interval));
    QCOMPARE(q.GameVars.Level, level);
    QCOMPARE(g.Form.TimerRestarts, restarts);
    QCOMPARE(g.Form.Beeps, rows);
    QCOMPARE(q.GameVars.Score, expectedScore);
    QVERIFY(IsEmpty(q.Board));
}

void TestRules::spawningTestsTwoCells_data()
{
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<bool>("over");

    QTest::newRow("all around the spawning cells taken")
        << QStringList{"1:rrrrrrrrr.", "2:rrrrrrrrr.", "3:rrrrrrrrr.", "4:rrr..rrrrr"} << false;
    QTest::newRow("cells next to them taken") << QStringList{"3:....r.....", "4:.....r....", "5:...rr....."} << false;
    QTest::newRow("(4,4) taken") << QStringList{"4:...r......"} << true;
    QTest::newRow("(4,5) taken") << QStringList{"4:....r....."} << true;
    QTest::newRow("both taken") << QStringList{"4:...rr....."} << true;
}

// Only (4,4) and (4,5) decide between a new element and the end of the game;
// a new element may stand over taken cells.
void TestRules::spawningTestsTwoCells()
{
    QFETCH(QStringList, board);
    QFETCH(bool, over);

    TGame g;
    TQuarrow& q = g.Game;
    const TElement spawned = q.Current;
    q.Board = Drawn(board);
    Place(q, {{20, 1}, {20, 2}, {20, 3}, {20, 4}}, clRed); // anything but a fresh spawn

    q.NextElement();

    QCOMPARE(q.GameOver, over);
    QCOMPARE(q.GameOverShown, over);
    if (over) {
        QCOMPARE(q.FinalBoard, Drawn(board));
    } else {
        QCOMPARE(q.Current, spawned);
        QCOMPARE(q.Board, Drawn(board));
    }
}

// The finished game's board, score and level stay on screen; the game state
// is already that of a new game, locked until a restart.
void TestRules::gameOverState()
{
    TGame g;
    TQuarrow& q = g.Game;
    const TPicture start =
        ReadPicture({"1:...#......", "2:...#......", "3:...#......", "4:...#......", "5:...g......", "20:rr.rr.rr.."});
    QVERIFY2(start.Error.isEmpty(), qPrintable(start.Error));
    q.Board = start.Board;
    Place(q, start.Element, clBlue);
    q.GameVars.Score = 1; // ties the default record: no prompt
    q.GameVars.Level = 3;
    g.Form.SetSpinIncrement(TControl::FallSpeedEdit, 0); // as after a key
    g.Form.SetSpinIncrement(TControl::RubbishSpinEdit, 0);
    const int repaints = g.Form.Control(TControl::ScoreLabel).Repaints;

    q.MoveDown();

    const TBoard finished =
        Drawn({"1:...b......", "2:...b......", "3:...b......", "4:...b......", "5:...g......", "20:rr.rr.rr.."});
    QCOMPARE(q.FinalBoard, finished);
    QVERIFY(IsEmpty(q.Board));
    QCOMPARE(q.GameVars.Score, 0);
    QCOMPARE(q.GameVars.Level, 1);
    QCOMPARE(g.Form.Interval, 1000u);
    QVERIFY(q.GameOverShown);
    QVERIFY(q.GameOver);
    QVERIFY(q.InputLocked);
    QVERIFY(!q.Scored);
    QVERIFY(!q.RedrawPending);
    QCOMPARE(g.Form.Prompts, 0);
    QVERIFY(!QFile::exists(g.ProfilePath()));

    const auto& label = g.Form.Control(TControl::ScoreLabel);
    QCOMPARE(label.FontColor, clMaroon);
    QCOMPARE(label.Caption, Sentence(1, 3, DefaultRecord));
    QCOMPARE(label.Repaints, repaints + 1);
    QCOMPARE(g.Form.Control(TControl::FallSpeedEdit).Increment, 1);
    QCOMPARE(g.Form.Control(TControl::RubbishSpinEdit).Increment, 1);

    // The finished board, not the cleared one, is on the canvas, with the caption.
    const TCanvas& canvas = g.Form.Canvas();
    const QString caption = GameOverCaptionProblem(canvas.Image());
    QVERIFY2(caption.isEmpty(), qPrintable(caption));
    for (const auto& [r, c] : std::vector<std::pair<int, int>>{{1, 4}, {4, 4}, {5, 4}, {20, 1}, {20, 8}})
        QCOMPARE(ShownColour(canvas, r, c), finished(r, c));

    // Until a restart the clock tick and the arrow keys change nothing.
    const QImage image = canvas.Image();
    const TElement current = q.Current;
    q.MainTimerTimer();
    std::uint16_t key = VK_DOWN;
    q.FormKeyDown(key);
    key = VK_LEFT;
    q.FormKeyDown(key);
    QCOMPARE(canvas.Image(), image);
    QCOMPARE(q.Current, current);
    QVERIFY(IsEmpty(q.Board));
}

void TestRules::gameOverLabel_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("highScore");
    QTest::addColumn<QString>("answer"); // null: the prompt is cancelled
    QTest::addColumn<bool>("completesRow");
    QTest::addColumn<bool>("rowBeforeRestart");
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<uint>("colour");
    QTest::addColumn<QString>("caption");

    const QString vrel1000 = QStringLiteral(
        "1000 by Vrel with speed in the end set to 1 and initial rubbish of 0 lines and final level being 1.");

    QTest::newRow("no row, no record") << 1 << 3 << 1 << QString() << false << false << false << uint(clMaroon)
                                       << Sentence(1, 3, DefaultRecord);
    // The landing completes row 4 (factor 17) before the spawning cell is found taken.
    QTest::newRow("a row removed on the way")
        << 0 << 1 << 1000 << QString() << true << false << false << uint(clLime) << Sentence(27, 1, vrel1000);
    QTest::newRow("record entered")
        << 50 << 2 << 1 << QStringLiteral("Ann") << false << false << true << uint(clLime)
        << Sentence(50, 2,
                    QStringLiteral("50 by Ann with speed in the end set to 10 and initial rubbish of 0 lines and "
                                   "final level being 2."));
    QTest::newRow("record prompt cancelled")
        << 50 << 2 << 1 << QString() << false << false << true << uint(clMaroon) << Sentence(50, 2, DefaultRecord);
    // A restart does not forget a row removed before it.
    QTest::newRow("a row removed before a restart")
        << 0 << 1 << 1000 << QString() << false << true << false << uint(clLime) << Sentence(0, 1, vrel1000);
}

// Lime when a row was removed or a record entered since the last game over,
// maroon otherwise; the sentence shows the finished game and the record as
// the high-score step left it, which sees the finished game first.
void TestRules::gameOverLabel()
{
    QFETCH(int, score);
    QFETCH(int, level);
    QFETCH(int, highScore);
    QFETCH(QString, answer);
    QFETCH(bool, completesRow);
    QFETCH(bool, rowBeforeRestart);
    QFETCH(bool, prompted);
    QFETCH(uint, colour);
    QFETCH(QString, caption);

    TGame g;
    TQuarrow& q = g.Game;
    q.GameVars.HighScore = highScore;
    if (rowBeforeRestart) {
        q.Board = Drawn({"20:tttttttttt"});
        q.RemoveFullRows();
        q.RestartButtonClick();
        QVERIFY(!q.GameOverShown);
    }
    const TPicture start = ReadPicture({"1:...#......", "2:...#......", "3:...#......",
                                        completesRow ? "4:rrr#rrrrrr" : "4:...#......", "5:...g......"});
    QVERIFY2(start.Error.isEmpty(), qPrintable(start.Error));
    q.Board = start.Board;
    Place(q, start.Element, clBlue);
    q.GameVars.Score = score;
    q.GameVars.Level = level;
    if (!answer.isNull())
        g.Form.PromptAnswer = answer;
    const TBoard finished = Drawn({"1:...b......", "2:...b......", "3:...b......", "4:...b......", "5:...g......"});
    bool shownWhilePrompting = false, lockedWhilePrompting = false, savedBeforePrompt = false;
    int scoreWhilePrompting = -1;
    g.Form.WhilePrompting = [&] {
        shownWhilePrompting = q.GameOverShown;
        lockedWhilePrompting = q.GameOver && q.InputLocked;
        savedBeforePrompt = q.FinalBoard == finished;
        scoreWhilePrompting = q.GameVars.Score;
    };

    q.MoveDown();

    QVERIFY(q.GameOverShown);
    QCOMPARE(q.FinalBoard, finished);
    QCOMPARE(g.Form.Prompts, prompted ? 1 : 0);
    if (prompted) {
        QVERIFY(shownWhilePrompting);
        QVERIFY(lockedWhilePrompting);
        QVERIFY(savedBeforePrompt);
        QCOMPARE(scoreWhilePrompting, score);
    }
    QCOMPARE(g.Form.Control(TControl::ScoreLabel).FontColor, TColor(colour));
    QCOMPARE(g.Form.Control(TControl::ScoreLabel).Caption, caption);
    QVERIFY(!q.Scored);
}

// The usual restart: from the game-over screen to a new game with rubbish,
// painted, with its first element ready but not yet painted.
void TestRules::restartAfterGameOver()
{
    TGame g;
    TQuarrow& q = g.Game;
    const TElement spawned = q.Current;
    q.Board(4, 4) = clRed;
    q.NextElement();
    QVERIFY(q.GameOverShown && q.GameOver && q.InputLocked);
    const QString caption = GameOverCaptionProblem(g.Form.Canvas().Image());
    QVERIFY2(caption.isEmpty(), qPrintable(caption));
    g.Form.Control(TControl::RubbishSpinEdit).Value = 3;
    const int raised = g.Form.Control(TControl::ScoreLabel).Raised;

    q.RestartButtonClick();

    QVERIFY(!q.GameOverShown);
    QVERIFY(!q.GameOver);
    QVERIFY(!q.InputLocked);
    QCOMPARE(q.GameVars.InitialRubbish, 3);
    QCOMPARE(q.GameVars.Score, 0);
    QCOMPARE(q.GameVars.Level, 1);
    QCOMPARE(g.Form.Interval, 1000u);
    QCOMPARE(g.Form.Prompts, 0);
    QVERIFY(!QFile::exists(g.ProfilePath()));
    for (int r = 1; r <= 20; ++r)
        QCOMPARE(Filled(q.Board, r), r >= 18 ? 4 : 0);
    QCOMPARE(q.Current, spawned);

    QCOMPARE(g.Form.Control(TControl::ScoreLabel).Raised, raised + 1);
    QCOMPARE(g.Form.Control(TControl::ScoreLabel).FontColor, clBlack);
    QCOMPARE(g.Form.Control(TControl::ScoreLabel).Caption, Sentence(0, 1, DefaultRecord));
    // The board with its rubbish is painted; the new element is not.
    const QString m = CheckCanvasShows(g.Form.Canvas(), q.Board);
    QVERIFY2(m.isEmpty(), qPrintable(m));
    QVERIFY(!GameOverCaptionProblem(g.Form.Canvas().Image()).isEmpty());
}

void TestRules::rubbishRows_data()
{
    QTest::addColumn<uint>("clock");
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << Noon << 0;
    QTest::newRow("one row at midnight") << 0u << 1;
    QTest::newRow("one row at noon") << Noon << 1;
    QTest::newRow("five rows") << 12'345u << 5;
    QTest::newRow("twelve rows, first millisecond") << 1u << 12;
    QTest::newRow("twelve rows at noon") << Noon << 12;
    QTest::newRow("twelve rows, last millisecond") << 86'399'999u << 12;
}

// Rubbish row i is board row 21 - i with four cells in table colours. The
// first one reseeds to a = 0, so the seed is 0 and row 20 is always the same:
// aqua in column 1, olive in 3, grey in 4, fuchsia in 9.
void TestRules::rubbishRows()
{
    QFETCH(uint, clock);
    QFETCH(int, rows);

    TGame g(clock);
    TQuarrow& q = g.Game;
    const TElement spawned = q.Current;
    q.Board(12, 6) = clRed; // from the game before
    g.Form.Control(TControl::RubbishSpinEdit).Value = rows;

    q.RestartButtonClick();

    QCOMPARE(q.GameVars.InitialRubbish, rows);
    if (rows >= 1) {
        const TBoard pattern = Drawn({"20:a.og....f."});
        for (int c = 1; c <= 10; ++c)
            QCOMPARE(q.Board(20, c), pattern(20, c));
    }
    for (int r = 1; r <= 20; ++r) {
        const bool rubbish = r > 20 - rows;
        QCOMPARE(Filled(q.Board, r), rubbish ? 4 : 0);
        for (int c = 1; c <= 10; ++c)
            QVERIFY(q.Board(r, c) == clWhite || IsPieceColor(q.Board(r, c)));
    }
    QCOMPARE(q.Current, spawned);
    QVERIFY(!q.GameOver);
}

// The rubbish of the game is part of every removed row's points.
void TestRules::rubbishCountsInPoints()
{
    TGame g;
    TQuarrow& q = g.Game;
    g.Form.Control(TControl::RubbishSpinEdit).Value = 2;
    q.RestartButtonClick();
    QCOMPARE(Filled(q.Board, 20), 4);
    for (int c = 1; c <= 10; ++c)
        if (q.Board(20, c) == clWhite)
            q.Board(20, c) = clPurple;

    q.RemoveFullRows();

    QCOMPARE(q.GameVars.Score, 1 * 1 + 10 + 2);
    QCOMPARE(Filled(q.Board, 20), 4); // the second rubbish row came down
}

// A restart that abandons a game below the record: no prompt, no file, no
// game-over screen; the interval already at 1000 is not restarted.
void TestRules::restartMidGameWithoutRecord()
{
    TGame g;
    TQuarrow& q = g.Game;
    q.GameVars.HighScore = 100;
    q.GameVars.Score = 40;
    q.Board = Drawn({"19:..gg......", "20:rrrrr.rrrr"});
    const int restarts = g.Form.TimerRestarts;

    q.RestartButtonClick();

    QCOMPARE(g.Form.Prompts, 0);
    QVERIFY(!QFile::exists(g.ProfilePath()));
    QCOMPARE(q.GameVars.HighScore, 100);
    QVERIFY(!q.GameOverShown && !q.GameOver && !q.InputLocked);
    QCOMPARE(q.GameVars.Score, 0);
    QVERIFY(IsEmpty(q.Board));
    QCOMPARE(q.FinalBoard, Drawn({"19:..gg......", "20:rrrrr.rrrr"}));
    QCOMPARE(g.Form.TimerRestarts, restarts);
    QVERIFY(!GameOverCaptionProblem(g.Form.Canvas().Image()).isEmpty());
    QCOMPARE(g.Form.Control(TControl::ScoreLabel).FontColor, clBlack);
    QCOMPARE(CheckCanvasShows(g.Form.Canvas(), q.Board), QString());
}

// A restart that abandons a game above the record asks for the name before
// any rubbish is placed, and records the abandoned game's own rubbish.
void TestRules::restartMidGameWithRecord()
{
    TGame g;
    TQuarrow& q = g.Game;
    const TElement spawned = q.Current;
    const TBoard old = Drawn({"18:....y.....", "19:..gg..n...", "20:rrrrr.rrrr"});
    q.Board = old;
    q.GameVars.Score = 60;
    q.GameVars.Level = 3;
    q.GameVars.InitialRubbish = 4; // the game being abandoned began with 4 rows
    g.Form.Control(TControl::FallSpeedEdit).Value = 13;
    g.Form.Control(TControl::RubbishSpinEdit).Value = 7;
    g.Form.PromptAnswer = QStringLiteral("Zed");
    bool boardUntouched = false, rubbishUnchanged = false, shown = true;
    g.Form.WhilePrompting = [&] {
        boardUntouched = q.Board == old;
        rubbishUnchanged = q.GameVars.InitialRubbish == 4;
        shown = q.GameOverShown;
    };

    q.RestartButtonClick();

    QCOMPARE(g.Form.Prompts, 1);
    QVERIFY(boardUntouched);
    QVERIFY(rubbishUnchanged);
    QVERIFY(!shown);
    const TQuarrowvars& v = q.GameVars;
    QCOMPARE(v.HighScoreName, QStringLiteral("Zed"));
    QCOMPARE(v.HighScore, 60);
    QCOMPARE(v.HighScoreLevel, 3);
    QCOMPARE(v.HighScoreRubbish, 4);
    QCOMPARE(v.HighScoreSpeed, 13);
    TIniFile ini(g.ProfilePath());
    QCOMPARE(ini.ReadString(ProfileSection, QStringLiteral("Name"), {}), QStringLiteral("Zed"));
    QCOMPARE(ini.ReadInteger(ProfileSection, QStringLiteral("Score"), 0), 60);
    QCOMPARE(ini.ReadInteger(ProfileSection, QStringLiteral("Rubbish Level"), 0), 4);
    QCOMPARE(ini.ReadInteger(ProfileSection, QStringLiteral("Falling Speed"), 0), 13);
    QCOMPARE(ini.ReadInteger(ProfileSection, QStringLiteral("Reached Level"), 0), 3);

    QCOMPARE(v.InitialRubbish, 7);
    for (int r = 1; r <= 20; ++r)
        QCOMPARE(Filled(q.Board, r), r >= 14 ? 4 : 0);
    QVERIFY(q.Scored);
    QVERIFY(!q.GameOverShown && !q.GameOver && !q.InputLocked);
    QCOMPARE(v.Score, 0);
    QCOMPARE(q.Current, spawned);
    QVERIFY(!GameOverCaptionProblem(g.Form.Canvas().Image()).isEmpty());
}

QTEST_MAIN(TestRules)
#include "tst_rules.moc"
