// The picture the game paints on its window: cell and frame geometry, the
// full repaint with its label texts, the game-over board and caption, the
// pause screen, the falling element, the canvas state every operation leaves
// behind, and the score sentence.

#include "game/Elements.h"
#include "game/LabelTexts.h"
#include "game/Variable.h"
#include "port/Canvas.h"
#include "testkit/CellGeometry.h"
#include "testkit/GameFixture.h"
#include "testkit/GameOverCaption.h"

#include <QTest>

#include <array>
#include <cstdint>

namespace {

// A button face that no cell, frame or text uses.
const QColor ButtonFace(0x3c, 0x5a, 0x78);
constexpr TColor ButtonFaceColor = 0x00785A3C;

const QString DefaultSentence = QStringLiteral(
    "Your score is 0 and this level is 1. The highest score achieved so far was 1 by Vrel with speed in the end "
    "set to 1 and initial rubbish of 0 lines and final level being 1.");

// A game set up as the window creates it, on a profile that does not exist
// and on the button face above.
struct TGame : TGameFixture<> {
    explicit TGame(std::uint32_t clock = 0)
    {
        Form.Canvas().SetButtonFace(ButtonFace);
        Create(clock);
    }
};

QString Hex(TColor c)
{
    return QStringLiteral("%1").arg(c, 6, 16, QLatin1Char('0'));
}

// Empty when x1 <= x < x2, y1 <= y < y2 shows a one-pixel `pen` outline round
// a `fill` inside; otherwise the first pixel that differs.
QString CheckBox(const TCanvas& c, int x1, int y1, int x2, int y2, TColor pen, TColor fill)
{
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            const bool edge = x == x1 || x == x2 - 1 || y == y1 || y == y2 - 1;
            const TColor want = edge ? pen : fill;
            if (c.Pixel(x, y) != want)
                return QStringLiteral("(%1,%2) is %3, expected %4").arg(x).arg(y).arg(Hex(c.Pixel(x, y)), Hex(want));
        }
    }
    return {};
}

// Only the outermost pixels of the area.
QString CheckOutline(const TCanvas& c, int x1, int y1, int x2, int y2, TColor pen)
{
    for (int x = x1; x < x2; ++x)
        for (int y : {y1, y2 - 1})
            if (c.Pixel(x, y) != pen)
                return QStringLiteral("(%1,%2) is %3").arg(x).arg(y).arg(Hex(c.Pixel(x, y)));
    for (int y = y1; y < y2; ++y)
        for (int x : {x1, x2 - 1})
            if (c.Pixel(x, y) != pen)
                return QStringLiteral("(%1,%2) is %3").arg(x).arg(y).arg(Hex(c.Pixel(x, y)));
    return {};
}

QString CheckCell(const TCanvas& canvas, int row, int col, TColor colour)
{
    const QRect r = CellArea(row, col);
    // An empty cell is the frame's white fill, with no outline of its own.
    const TColor pen = colour == clWhite ? clWhite : clBlack;
    const QString m = CheckBox(canvas, r.x(), r.y(), r.x() + 20, r.y() + 20, pen, colour);
    return m.isEmpty() ? m : QStringLiteral("cell (%1,%2): %3").arg(row).arg(col).arg(m);
}

// The "Game Over" box as the canvas lays it out at 18 points.
QRect CaptionBox(TCanvas& canvas)
{
    const int size = canvas.FontSize();
    canvas.SetFontSize(18);
    const QRect box = canvas.TextExtent(QStringLiteral("Game Over")).translated(51, 180);
    canvas.SetFontSize(size);
    return box;
}

struct TLabels {
    std::array<QString, ControlCount> captions;
    std::array<TColor, ControlCount> colours;
    std::array<int, ControlCount> raised;
    std::array<int, ControlCount> repaints;
    bool operator==(const TLabels&) const = default;
};

TLabels Labels(const TMemoryForm& form)
{
    TLabels l;
    for (std::size_t i = 0; i < ControlCount; ++i) {
        const auto& s = form.Control(static_cast<TControl>(i));
        l.captions[i] = s.Caption;
        l.colours[i] = s.FontColor;
        l.raised[i] = s.Raised;
        l.repaints[i] = s.Repaints;
    }
    return l;
}

} // namespace

class TestDrawings : public QObject {
    Q_OBJECT

private slots:
    void cellsAndFrameGeometry_data();
    void cellsAndFrameGeometry();
    void emptyCellsAreNeverPainted_data();
    void emptyCellsAreNeverPainted();
    void redrawAllPaintsWindowAndTexts();
    void scoreColourFollowsRecord_data();
    void scoreColourFollowsRecord();
    void gameOverCaption();
    void gameOverFreezesBoardAndLabels();
    void eraseThenDrawRestoresPixels();
    void pauseScreen_data();
    void pauseScreen();
    void pauseTextIgnoresOddHalfPixel();
    void canvasStateAfterEachOperation_data();
    void canvasStateAfterEachOperation();
    void scoreSentence_data();
    void scoreSentence();
};

void TestDrawings::cellsAndFrameGeometry_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("top left") << 1 << 1 << QRect(QPoint(10, 10), QPoint(29, 29));
    QTest::newRow("bottom right") << 20 << 10 << QRect(QPoint(190, 390), QPoint(209, 409));
    QTest::newRow("inside") << 7 << 3 << QRect(QPoint(50, 130), QPoint(69, 149));
    QTest::newRow("top right") << 1 << 10 << QRect(QPoint(190, 10), QPoint(209, 29));
}

// Every painted cell is exactly 20 x 20 pixels with its own black outline;
// its empty neighbours stay plain white, and the frame's outline runs one
// pixel outside the cells with the button face beyond.
void TestDrawings::cellsAndFrameGeometry()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QRect, pixels);

    TGame g;
    g.Game.Board(row, col) = clPurple;
    g.Game.RedrawAll();
    const TCanvas& c = g.Form.Canvas();

    QString m = CheckBox(c, pixels.left(), pixels.top(), pixels.right() + 1, pixels.bottom() + 1, clBlack, clPurple);
    QVERIFY2(m.isEmpty(), qPrintable(m));
    for (auto [dr, dc] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        const int r = row + dr, k = col + dc;
        if (r < 1 || r > 20 || k < 1 || k > 10)
            continue;
        m = CheckCell(c, r, k, clWhite);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    m = CheckOutline(c, 9, 9, 211, 411, clBlack);
    QVERIFY2(m.isEmpty(), qPrintable(m));
    for (QPoint p : {QPoint(8, 200), QPoint(211, 200), QPoint(100, 8), QPoint(100, 411)})
        QCOMPARE(c.Pixel(p.x(), p.y()), ButtonFaceColor);
}

void TestDrawings::emptyCellsAreNeverPainted_data()
{
    QTest::addColumn<bool>("finalBoard");
    QTest::newRow("Board, full repaint") << false;
    QTest::newRow("FinalBoard, game-over board") << true;
}

// A board with every third cell coloured: each coloured cell is outlined, each
// white cell is left as the frame's fill with no outline, in both grids.
void TestDrawings::emptyCellsAreNeverPainted()
{
    QFETCH(bool, finalBoard);

    TGame g;
    TBoard grid;
    for (int r = 1; r <= 20; ++r)
        for (int c = 1; c <= 10; ++c)
            grid(r, c) = (r + c) % 3 == 0 ? PieceColors((r * c) % 16 + 1) : clWhite;
    if (finalBoard) {
        g.Game.FinalBoard = grid;
        g.Game.DrawFinalBoard();
    } else {
        g.Game.Board = grid;
        g.Game.RedrawAll();
    }

    const QRect caption = finalBoard ? CaptionBox(g.Form.Canvas()) : QRect();
    for (int r = 1; r <= 20; ++r) {
        for (int c = 1; c <= 10; ++c) {
            if (CellArea(r, c).intersects(caption))
                continue;
            const QString m = CheckCell(g.Form.Canvas(), r, c, grid(r, c));
            QVERIFY2(m.isEmpty(), qPrintable(m));
        }
    }
}

// On an empty board the first repaint (the one of the creation handler) and
// every later one: button face with a black outline on the client edges, the
// frame with its white inside, the ten controls raised, and the four texts.
void TestDrawings::redrawAllPaintsWindowAndTexts()
{
    TGame g;
    const TMemoryForm& f = g.Form;
    const TCanvas& c = g.Form.Canvas();
    QCOMPARE(f.ClientWidth(), 440);
    QCOMPARE(f.ClientHeight(), 420);

    auto verifyWindow = [&](int raisedCount) {
        QString m = CheckOutline(c, 0, 0, 440, 420, clBlack);
        QVERIFY2(m.isEmpty(), qPrintable(m));
        for (QPoint p : {QPoint(1, 1), QPoint(300, 300), QPoint(438, 418), QPoint(215, 200), QPoint(5, 415)})
            QCOMPARE(c.Pixel(p.x(), p.y()), ButtonFaceColor);
        m = CheckOutline(c, 9, 9, 211, 411, clBlack);
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QCOMPARE(c.Pixel(100, 300), clWhite);

        for (std::size_t i = 0; i < ControlCount; ++i)
            QCOMPARE(f.Control(static_cast<TControl>(i)).Raised, raisedCount);

        QCOMPARE(f.Control(TControl::ScoreLabel).Caption, DefaultSentence);
        QCOMPARE(f.Control(TControl::ScoreLabel).FontColor, clBlack);
        QCOMPARE(f.Control(TControl::InfoLabel).Caption,
                 QStringLiteral(" To restart press the RETURN key; to exit press the ESC key; to change speed "
                                "(acceleration) value or initial rubbish value click on white edit box with a value "
                                "first to select it."));
        QCOMPARE(f.Control(TControl::PauseLabel).Caption,
                 QStringLiteral("To pause the game click on any part of this window or forget about the game."));
        const QString copy = f.Control(TControl::CopyLabel).Caption;
        QVERIFY2(copy.startsWith(QStringLiteral("Thank you for using this program. ")), qPrintable(copy));
        for (const char* part : {"Quarrow", "1.0", "the Quarrow developers"})
            QVERIFY2(copy.contains(QLatin1String(part)), qPrintable(copy));
    };

    verifyWindow(1);
    if (QTest::currentTestFailed())
        return;

    // Every call assigns all four captions, whatever they hold.
    for (TControl l : {TControl::ScoreLabel, TControl::InfoLabel, TControl::PauseLabel, TControl::CopyLabel})
        g.Form.Control(l).Caption = QStringLiteral("stale");
    g.Form.Control(TControl::ScoreLabel).FontColor = clLime;
    g.Form.Canvas().Brush = clRed;
    g.Form.Canvas().Rectangle(0, 0, 440, 420);
    g.Game.RedrawAll();
    verifyWindow(2);
}

void TestDrawings::scoreColourFollowsRecord_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("highScore");
    QTest::addColumn<uint>("colour");
    QTest::newRow("equal to the record") << 5 << 5 << uint(clBlack);
    QTest::newRow("one above") << 6 << 5 << uint(clRed);
    QTest::newRow("below") << 4 << 5 << uint(clBlack);
    QTest::newRow("zero above a negative record") << 0 << -1 << uint(clRed);
}

// Red exactly while the running game beats the stored record.
void TestDrawings::scoreColourFollowsRecord()
{
    QFETCH(int, score);
    QFETCH(int, highScore);
    QFETCH(uint, colour);

    TGame g;
    g.Game.GameVars.Score = score;
    g.Game.GameVars.HighScore = highScore;
    g.Game.RedrawAll();
    QCOMPARE(g.Form.Control(TControl::ScoreLabel).FontColor, TColor(colour));
    QVERIFY(g.Form.Control(TControl::ScoreLabel).Caption.startsWith(QStringLiteral("Your score is %1 ").arg(score)));
}

// Red letters on a black box whose top-left corner is (51, 180), over the
// finished board.
void TestDrawings::gameOverCaption()
{
    TGame g;
    g.Game.Board(4, 4) = clTeal; // the spawning cell taken: the game ends
    g.Game.NextElement();
    QVERIFY(g.Game.GameOverShown);
    const TCanvas& c = g.Form.Canvas();

    QCOMPARE(c.Pixel(51, 180), clBlack);
    for (QPoint p : {QPoint(50, 179), QPoint(50, 180), QPoint(51, 179)})
        QCOMPARE(c.Pixel(p.x(), p.y()), clWhite);

    const QRect box = CaptionBox(g.Form.Canvas());
    QVERIFY(box.right() < 209 && box.bottom() < 409);
    QVERIFY(box.contains(GameOverCaptionArea));
    QCOMPARE(c.Pixel(box.right() + 1, 180), clWhite);
    QCOMPARE(c.Pixel(51, box.bottom() + 1), clWhite);
    const QString caption = GameOverCaptionProblem(c.Image(), box);
    QVERIFY2(caption.isEmpty(), qPrintable(caption));

    const QString m = CheckCell(c, 4, 4, clTeal);
    QVERIFY2(m.isEmpty(), qPrintable(m));
}

// Once the game is over, the full repaint and the element's painting change
// nothing at all; erasing and the game-over board still paint.
void TestDrawings::gameOverFreezesBoardAndLabels()
{
    TGame g;
    g.Game.Board(4, 5) = clNavy;
    g.Game.NextElement();
    QVERIFY(g.Game.GameOver);

    TCanvas& c = g.Form.Canvas();
    const QImage image = c.Image();
    const TLabels labels = Labels(g.Form);
    const TColor brush = c.Brush, pen = c.Pen, font = c.FontColor;
    const int size = c.FontSize();

    g.Game.RedrawAll();
    g.Game.DrawElement();

    QCOMPARE(c.Image(), image);
    QVERIFY(Labels(g.Form) == labels);
    QCOMPARE(c.Brush, brush);
    QCOMPARE(c.Pen, pen);
    QCOMPARE(c.FontColor, font);
    QCOMPARE(c.FontSize(), size);

    // Erasing an element that stands on the finished board's cell wipes it;
    // the game-over board brings it back exactly.
    g.Game.Current.Square(1).Row = 4;
    g.Game.Current.Square(1).Col = 5;
    g.Game.EraseElement();
    QString m = CheckCell(c, 4, 5, clWhite);
    QVERIFY2(m.isEmpty(), qPrintable(m));
    g.Game.DrawFinalBoard();
    QCOMPARE(c.Image(), image);
}

// The element is painted as four outlined cells and erased to plain white;
// erasing and painting it again in place gives the very same picture.
void TestDrawings::eraseThenDrawRestoresPixels()
{
    TGame g(43'200'000);
    TQuarrow& q = g.Game;
    // Next to landed cells, so a wrong erase would show on its neighbours.
    const TSquare& first = q.Current.Square(1);
    q.Board(first.Row, 1) = clGreen;
    q.Board(20, 10) = clYellow;
    q.RedrawAll();
    q.DrawElement();
    const QImage before = g.Form.Canvas().Image();
    for (const TSquare& s : q.Current.Squares) {
        const QString m = CheckCell(g.Form.Canvas(), s.Row, s.Col, s.Color);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    q.EraseElement();
    for (const TSquare& s : q.Current.Squares) {
        const QString m = CheckCell(g.Form.Canvas(), s.Row, s.Col, clWhite);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }
    QString m = CheckCell(g.Form.Canvas(), first.Row, 1, clGreen);
    QVERIFY2(m.isEmpty(), qPrintable(m));

    q.DrawElement();
    QCOMPARE(g.Form.Canvas().Image(), before);
}

void TestDrawings::pauseScreen_data()
{
    QTest::addColumn<uint>("clock");
    QTest::addColumn<uint>("colour");
    // The colour draw right after reseeding from the clock: the seed becomes
    // clock x 134775813 + 1 (mod 2^32) and the colour is entry
    // floor(16 x seed / 2^32) + 1, the seed's top hex digit plus one.
    QTest::newRow("midnight") << 0u << uint(clAqua);         // seed 0x00000001
    QTest::newRow("one millisecond") << 1u << uint(clAqua);  // seed 0x08088406
    QTest::newRow("31 ms") << 31u << uint(clYellow);         // seed 0xF907FC9C
    QTest::newRow("two milliseconds") << 2u << uint(clBlue); // seed 0x1011080B
}

// A white client area with a black outline on its edges and "Paused." in a
// table colour chosen by the clock, its box's top-left corner at (130, 180).
void TestDrawings::pauseScreen()
{
    QFETCH(uint, clock);
    QFETCH(uint, colour);

    TGame g;
    g.Form.Clock = clock;
    g.Game.DrawPauseScreen();
    const TCanvas& c = g.Form.Canvas();
    QCOMPARE(c.FontColor, TColor(colour));
    QCOMPARE(c.FontSize(), 42);

    QString m = CheckOutline(c, 0, 0, 440, 420, clBlack);
    QVERIFY2(m.isEmpty(), qPrintable(m));
    int ink = 0;
    for (int y = 1; y < 419; ++y) {
        for (int x = 1; x < 439; ++x) {
            const TColor p = c.Pixel(x, y);
            if (p == clWhite)
                continue;
            // Letters, and their smoothed edges, only from (130, 180) on.
            QVERIFY2(x >= 130 && y >= 180, qPrintable(QStringLiteral("(%1,%2) is %3").arg(x).arg(y).arg(Hex(p))));
            ink += p == colour;
        }
    }
    QVERIFY(ink > 0);

    // White on white hides the text's box, so pin its corner against the
    // same text put at (130, 180) on a plain white canvas.
    TCanvas reference;
    reference.Resize(440, 420);
    reference.Brush = clWhite;
    reference.Pen = clBlack;
    reference.Rectangle(0, 0, 440, 420);
    reference.FontColor = colour;
    reference.SetFontSize(42);
    reference.TextOut(130, 180, QStringLiteral("Paused."));
    QCOMPARE(c.Image(), reference.Image());
}

// The text's x is the whole part of half the width less 90, so a width of
// 441 puts it where 440 does, and 442 one pixel further right.
void TestDrawings::pauseTextIgnoresOddHalfPixel()
{
    auto text = [](int width) {
        TGame g;
        g.Form.SetClientWidth(width);
        g.Game.DrawPauseScreen();
        return g.Form.Canvas().Image().copy(100, 150, 300, 120);
    };
    const QImage at440 = text(440);
    QCOMPARE(text(441), at440);
    const QImage at442 = text(442);
    QVERIFY(at442 != at440);
    QCOMPARE(at442.copy(1, 0, 299, 120), at440.copy(0, 0, 299, 120));
}

namespace {
enum class TOp {
    PaintCell,
    DrawField,
    RedrawAll,
    DrawGameOverCaption,
    DrawFinalBoard,
    DrawElement,
    EraseElement,
    DrawPauseScreen,
};
} // namespace

void TestDrawings::canvasStateAfterEachOperation_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("cells");
    QTest::addColumn<uint>("penBefore");
    QTest::addColumn<uint>("brush");
    QTest::addColumn<uint>("pen");
    QTest::addColumn<uint>("font");
    QTest::addColumn<int>("size");

    // Before each operation: brush teal, font navy at 7 pt. Operations that
    // leave the pen alone start from blue to show it; the others start from
    // white, as if an erase had been cut short, to show they make it black.
    const uint kept = clBlue;
    auto add = [](const char* name, TOp op, bool cells, uint penBefore, uint brush, uint pen, uint font, int size) {
        QTest::newRow(name) << int(op) << cells << penBefore << brush << pen << font << size;
    };
    add("PaintCell", TOp::PaintCell, true, kept, clPurple, kept, clNavy, 7);
    add("DrawField, last cell yellow", TOp::DrawField, true, clWhite, clYellow, clBlack, clNavy, 7);
    add("DrawField, empty", TOp::DrawField, false, clWhite, clWhite, clBlack, clNavy, 7);
    add("RedrawAll, last cell yellow", TOp::RedrawAll, true, clWhite, clYellow, clBlack, clNavy, 7);
    add("RedrawAll, empty", TOp::RedrawAll, false, clWhite, clWhite, clBlack, clNavy, 7);
    add("DrawGameOverCaption", TOp::DrawGameOverCaption, true, kept, clBlack, kept, clRed, 18);
    add("DrawFinalBoard", TOp::DrawFinalBoard, true, clWhite, clBlack, clBlack, clRed, 18);
    add("DrawElement", TOp::DrawElement, true, clWhite, clBlack, clBlack, clNavy, 7);
    add("EraseElement", TOp::EraseElement, true, clWhite, clBlack, clBlack, clNavy, 7);
    // Clock 0 draws the first colour of the table.
    add("DrawPauseScreen", TOp::DrawPauseScreen, true, kept, clWhite, kept, clAqua, 42);
}

void TestDrawings::canvasStateAfterEachOperation()
{
    QFETCH(int, op);
    QFETCH(bool, cells);
    QFETCH(uint, penBefore);
    QFETCH(uint, brush);
    QFETCH(uint, pen);
    QFETCH(uint, font);
    QFETCH(int, size);

    TGame g;
    TQuarrow& q = g.Game;
    if (cells) {
        // Painted in reading order: green first, yellow last.
        q.Board(3, 2) = q.FinalBoard(3, 2) = clGreen;
        q.Board(17, 8) = q.FinalBoard(17, 8) = clYellow;
    }
    TCanvas& c = g.Form.Canvas();
    c.Brush = clTeal;
    c.Pen = penBefore;
    c.FontColor = clNavy;
    c.SetFontSize(7);

    switch (static_cast<TOp>(op)) {
    case TOp::PaintCell: q.PaintCell(5, 5, clPurple); break;
    case TOp::DrawField: q.DrawField(q.Board); break;
    case TOp::RedrawAll: q.RedrawAll(); break;
    case TOp::DrawGameOverCaption: q.DrawGameOverCaption(); break;
    case TOp::DrawFinalBoard: q.DrawFinalBoard(); break;
    case TOp::DrawElement: q.DrawElement(); break;
    case TOp::EraseElement: q.EraseElement(); break;
    case TOp::DrawPauseScreen: q.DrawPauseScreen(); break;
    }

    QCOMPARE(c.Brush, TColor(brush));
    QCOMPARE(c.Pen, TColor(pen));
    QCOMPARE(c.FontColor, TColor(font));
    QCOMPARE(c.FontSize(), size);

    if (static_cast<TOp>(op) == TOp::PaintCell) {
        // The cell takes the pen it finds.
        const QRect r = CellArea(5, 5);
        const QString m = CheckBox(c, r.x(), r.y(), r.x() + 20, r.y() + 20, TColor(penBefore), clPurple);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }
}

void TestDrawings::scoreSentence_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("highScore");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("rubbish");
    QTest::addColumn<int>("highLevel");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("defaults") << 0 << 1 << 1 << QStringLiteral("Vrel") << 1 << 0 << 1 << DefaultSentence;
    QTest::newRow("empty name") << 0 << 1 << 1 << QString() << 1 << 0 << 1
                                << QStringLiteral(
                                       "Your score is 0 and this level is 1. The highest score achieved so "
                                       "far was 1 by  with speed in the end set to 1 and initial rubbish "
                                       "of 0 lines and final level being 1.");
    QTest::newRow("negative values")
        << -7 << -2 << -5 << QStringLiteral("Bo") << -1 << -12 << -3
        << QStringLiteral(
               "Your score is -7 and this level is -2. The highest score achieved so far was -5 by Bo "
               "with speed in the end set to -1 and initial rubbish of -12 lines and final level being -3.");
    QTest::newRow("large, no grouping")
        << 2147483647 << 10 << 1234567 << QStringLiteral("Ann Lee") << 30 << 12 << 10
        << QStringLiteral(
               "Your score is 2147483647 and this level is 10. The highest score achieved so far was "
               "1234567 by Ann Lee with speed in the end set to 30 and initial rubbish of 12 lines and "
               "final level being 10.");
}

void TestDrawings::scoreSentence()
{
    QFETCH(int, score);
    QFETCH(int, level);
    QFETCH(int, highScore);
    QFETCH(QString, name);
    QFETCH(int, speed);
    QFETCH(int, rubbish);
    QFETCH(int, highLevel);
    QFETCH(QString, sentence);

    TGame g;
    TQuarrowvars& v = g.Game.GameVars;
    v.HighScore = highScore;
    v.HighScoreName = name;
    v.HighScoreSpeed = speed;
    v.HighScoreRubbish = rubbish;
    v.HighScoreLevel = highLevel;
    QCOMPARE(g.Game.ScoreSentence(score, level), sentence);
}

QTEST_MAIN(TestDrawings)
#include "tst_drawings.moc"
