// The element templates, spawning, and the sideways moves and turns of the
// falling element against the board's edges and its landed cells.

#include "game/Elements.h"
#include "game/Variable.h"
#include "testkit/BoardPicture.h"
#include "testkit/GameFixture.h"
#include "testkit/PlacedElements.h"

#include <QColor>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A square's orbit, phase and place, and where a turn takes it.
void AddTurnColumns()
{
    QTest::addColumn<int>("orbit");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("toCol");
    QTest::addColumn<int>("toPhase");
}

// The templates as the game defines them; Phase 0 where the orbit has none.
struct TCell {
    int Orbit, Row, Col, Phase;
};

constexpr std::array<std::array<TCell, 4>, 7> Templates{{
    {{{0, 2, 4, 0}, {0, 2, 5, 0}, {0, 3, 4, 0}, {0, 3, 5, 0}}},
    {{{2, 1, 5, 4}, {1, 2, 5, 4}, {0, 3, 5, 0}, {1, 4, 5, 2}}},
    {{{1, 2, 4, 3}, {0, 2, 5, 0}, {1, 2, 6, 1}, {1, 3, 5, 2}}},
    {{{-2, 1, 4, 3}, {1, 1, 5, 4}, {0, 2, 5, 0}, {1, 3, 5, 2}}},
    {{{-2, 1, 5, 4}, {1, 1, 4, 4}, {0, 2, 4, 0}, {1, 3, 4, 2}}},
    {{{1, 1, 4, 4}, {0, 2, 4, 0}, {1, 2, 5, 1}, {-2, 3, 5, 1}}},
    {{{-2, 1, 5, 4}, {1, 2, 5, 1}, {0, 2, 4, 0}, {1, 3, 4, 2}}},
}};

// The sixteen piece colours by their common names, which Qt knows by value:
// a value with its bytes the wrong way round, or a colour out of its place,
// shows against these whatever the program's own table says.
constexpr std::array<const char*, 16> PieceColourNames{
    "aqua",   "blue", "gray",  "fuchsia", "gray", "green",  "lime", "silver",
    "maroon", "navy", "olive", "purple",  "red",  "silver", "teal", "yellow",
};

// A colour as the game stores it: 0x00BBGGRR.
TColor Stored(const QColor& c)
{
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 | static_cast<TColor>(c.blue()) << 16;
}

// Both draws of a spawn start from the same clock value, so each template
// comes only in this range of colour indices.
constexpr std::array<std::pair<int, int>, 7> ColourRange{{
    {1, 3},
    {3, 5},
    {5, 7},
    {7, 10},
    {10, 12},
    {12, 14},
    {14, 16},
}};

// A game after its start-up reset at midnight, with the templates in place.
struct TFixture : TGameFixture<> {
    TFixture()
    {
        Form.Clock = 0;
        StartUp();
        Game.InitShapes();
    }
};

// The position of a square on its orbit, relative to the pivot.
std::pair<int, int> Offset(int orbit, int phase)
{
    static constexpr std::array<std::pair<int, int>, 4> ring{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};
    static constexpr std::array<std::pair<int, int>, 4> diagonal{{{1, 1}, {1, -1}, {-1, -1}, {-1, 1}}};
    const auto i = static_cast<std::size_t>(phase - 1);
    switch (orbit) {
    case 1: return ring[i];
    case 2: return {2 * ring[i].first, 2 * ring[i].second};
    case -2: return diagonal[i];
    default: return {0, 0};
    }
}

TSquare Square(int orbit, int row, int col, int phase, TColor colour = clRed)
{
    return TSquare{colour, orbit, row, col, phase};
}

// The square under test with three pivot squares.
TElement WithPivots(const TSquare& s, int pivotRow, int pivotCol)
{
    TElement e;
    e.Square(1) = Square(0, pivotRow, pivotCol, 0);
    e.Square(2) = s;
    e.Square(3) = Square(0, pivotRow, pivotCol, 0);
    e.Square(4) = Square(0, pivotRow, pivotCol, 0);
    return e;
}

// Template 2 after `turns` quarter turns, its pivot at (pivotRow, pivotCol):
// each turn moves a square one phase back (1 to 4, 2 to 1, ...).
TElement Bar(int turns, int pivotRow, int pivotCol)
{
    TElement e;
    for (int i = 1; i <= 4; ++i) {
        const TCell& t = Templates[1][static_cast<std::size_t>(i - 1)];
        const int phase = t.Orbit == 0 ? 0 : (t.Phase - 1 - turns + 16) % 4 + 1;
        const auto [dr, dc] = Offset(t.Orbit, phase);
        e.Square(i) = Square(t.Orbit, pivotRow + dr, pivotCol + dc, phase);
    }
    return e;
}

// Cells, sorted, as text that reads well in a failure.
QString Cells(std::vector<std::pair<int, int>> cells)
{
    std::sort(cells.begin(), cells.end());
    QStringList pieces;
    for (const auto& [r, c] : cells)
        pieces << QStringLiteral("(%1,%2)").arg(r).arg(c);
    return pieces.join(QLatin1Char(' '));
}

// The cells an element occupies.
QString Cells(const TElement& e)
{
    std::vector<std::pair<int, int>> cells;
    for (const TSquare& s : e.Squares)
        cells.emplace_back(s.Row, s.Col);
    return Cells(cells);
}

// An element drawn by hand: its four squares as '#', except the pivot, drawn
// 'P'. The square block has no pivot: all four of its squares stay put.
struct TDrawnElement {
    QString Cells;
    std::optional<std::pair<int, int>> Pivot;
    QString Error;
};

TDrawnElement ReadElement(QStringList lines)
{
    TDrawnElement drawn;
    for (QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const qsizetype pivot = line.indexOf(QLatin1Char('P'), colon + 1);
        if (pivot < 0)
            continue;
        drawn.Pivot = std::pair{line.left(colon).toInt(), static_cast<int>(pivot - colon)};
        line[pivot] = QLatin1Char('#');
    }
    const TPicture picture = ReadPicture(lines);
    drawn.Error = picture.Error;
    if (drawn.Error.isEmpty() && picture.Element.empty())
        drawn.Error = QStringLiteral("no element drawn");
    drawn.Cells = Cells(picture.Element);
    return drawn;
}

// Where a square stands, by its orbit and phase alone, against the pivot
// that the picture shows: empty when it stands there.
QString StandsOnItsOrbit(const TElement& e, std::optional<std::pair<int, int>> pivot)
{
    const auto pivots =
        std::count_if(e.Squares.begin(), e.Squares.end(), [](const TSquare& s) { return s.Orbit == 0; });
    if (!pivot)
        return pivots == 4 ? QString() : QStringLiteral("drawn without a pivot, but not all four squares stay put");
    if (pivots != 1)
        return QStringLiteral("%1 squares on orbit 0, one expected").arg(pivots);
    for (const TSquare& s : e.Squares) {
        const bool onOrbit = (s.Orbit == 1 || s.Orbit == 2 || s.Orbit == -2) && s.Phase >= 1 && s.Phase <= 4;
        const auto [dr, dc] = onOrbit ? Offset(s.Orbit, s.Phase) : std::pair{0, 0};
        if ((s.Orbit != 0 && !onOrbit) || s.Row != pivot->first + dr || s.Col != pivot->second + dc)
            return QStringLiteral("square at (%1,%2), orbit %3 phase %4, does not stand at its place around (%5,%6)")
                .arg(s.Row)
                .arg(s.Col)
                .arg(s.Orbit)
                .arg(s.Phase)
                .arg(pivot->first)
                .arg(pivot->second);
    }
    return {};
}

} // namespace

class TestElements : public QObject {
    Q_OBJECT

private slots:
    void initShapesFillsTemplates_data();
    void initShapesFillsTemplates();
    void templatesTurnAboutTheirPivot_data();
    void templatesTurnAboutTheirPivot();
    void spawnLinksTemplateAndColour_data();
    void spawnLinksTemplateAndColour();

    void moveRefused_data();
    void moveRefused();
    void moveByOneColumn_data();
    void moveByOneColumn();

    void turnFollowsTable_data();
    void turnFollowsTable();
    void turnRefusedAtBound_data();
    void turnRefusedAtBound();
    void barTurnsFullCircle();
    void barRefusedNearEdges_data();
    void barRefusedNearEdges();
    void squareBlockNeverChanges_data();
    void squareBlockNeverChanges();
    void teeTurnedOnce();
};

void TestElements::initShapesFillsTemplates_data()
{
    QTest::addColumn<int>("t");
    for (int t = 1; t <= 7; ++t)
        QTest::addRow("template %d", t) << t;
}

void TestElements::initShapesFillsTemplates()
{
    QFETCH(int, t);
    TFixture f;
    const TElement& shape = f.Game.Shapes[static_cast<std::size_t>(t - 1)];
    for (int i = 1; i <= 4; ++i) {
        const TCell& want = Templates[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(i - 1)];
        const TSquare& got = shape.Square(i);
        QCOMPARE(got.Orbit, want.Orbit);
        QCOMPARE(got.Row, want.Row);
        QCOMPARE(got.Col, want.Col);
        if (want.Orbit != 0)
            QCOMPARE(got.Phase, want.Phase);
    }
}

void TestElements::templatesTurnAboutTheirPivot_data()
{
    // Each template drawn by hand where it spawns and after each quarter
    // turn counter-clockwise (right to above, above to left, ...), with no
    // use of the template table: a square with the wrong orbit or phase turns
    // to the wrong cell, or stands away from its place around the pivot.
    QTest::addColumn<int>("t");
    QTest::addColumn<QList<QStringList>>("turns");
    QTest::newRow("1, square block") << 1
                                     << QList<QStringList>{
                                            {"2:...##.....", "3:...##....."},
                                            {"2:...##.....", "3:...##....."},
                                            {"2:...##.....", "3:...##....."},
                                            {"2:...##.....", "3:...##....."},
                                        };
    QTest::newRow("2, bar") << 2
                            << QList<QStringList>{
                                   {"1:....#.....", "2:....#.....", "3:....P.....", "4:....#....."},
                                   {"3:..##P#...."},
                                   {"2:....#.....", "3:....P.....", "4:....#.....", "5:....#....."},
                                   {"3:...#P##..."},
                               };
    QTest::newRow("3, tee") << 3
                            << QList<QStringList>{
                                   {"2:...#P#....", "3:....#....."},
                                   {"1:....#.....", "2:....P#....", "3:....#....."},
                                   {"1:....#.....", "2:...#P#...."},
                                   {"1:....#.....", "2:...#P.....", "3:....#....."},
                               };
    QTest::newRow("4") << 4
                       << QList<QStringList>{
                              {"1:...##.....", "2:....P.....", "3:....#....."},
                              {"2:...#P#....", "3:...#......"},
                              {"1:....#.....", "2:....P.....", "3:....##...."},
                              {"1:.....#....", "2:...#P#...."},
                          };
    QTest::newRow("5") << 5
                       << QList<QStringList>{
                              {"1:...##.....", "2:...P......", "3:...#......"},
                              {"1:..#.......", "2:..#P#....."},
                              {"1:...#......", "2:...P......", "3:..##......"},
                              {"2:..#P#.....", "3:....#....."},
                          };
    QTest::newRow("6") << 6
                       << QList<QStringList>{
                              {"1:...#......", "2:...P#.....", "3:....#....."},
                              {"1:...##.....", "2:..#P......"},
                              {"1:..#.......", "2:..#P......", "3:...#......"},
                              {"2:...P#.....", "3:..##......"},
                          };
    QTest::newRow("7") << 7
                       << QList<QStringList>{
                              {"1:....#.....", "2:...P#.....", "3:...#......"},
                              {"1:..##......", "2:...P#....."},
                              {"1:...#......", "2:..#P......", "3:..#......."},
                              {"2:..#P......", "3:...##....."},
                          };
}

void TestElements::templatesTurnAboutTheirPivot()
{
    QFETCH(int, t);
    QFETCH(QList<QStringList>, turns);
    TFixture f;
    f.Game.Current = f.Game.Shapes[static_cast<std::size_t>(t - 1)];
    // The fourth turn brings it back to where it spawned.
    for (int turn = 0; turn <= 4; ++turn) {
        const TDrawnElement want = ReadElement(turns[turn % 4]);
        QVERIFY2(want.Error.isEmpty(), qPrintable(want.Error));
        const QString where = QStringLiteral("after %1 turns: ").arg(turn);
        QVERIFY2(Cells(f.Game.Current) == want.Cells,
                 qPrintable(where + Cells(f.Game.Current) + QStringLiteral(", drawn ") + want.Cells));
        const QString misplaced = StandsOnItsOrbit(f.Game.Current, want.Pivot);
        QVERIFY2(misplaced.isEmpty(), qPrintable(where + misplaced));
        f.Game.RotateElement();
    }
}

void TestElements::spawnLinksTemplateAndColour_data()
{
    // u is the fraction of the first draw from the clock value c:
    // (c * 134775813 + 1) mod 2^32 / 2^32; template floor(7u) + 1 and colour
    // floor(16u) + 1. Together the rows reach every template in every colour
    // its range allows.
    QTest::addColumn<quint32>("clock");
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("colour");
    const struct {
        quint32 clock;
        int t, colour;
    } rows[] = {
        {0, 1, 1},         {2, 1, 2},    {4, 1, 3},   {5, 2, 3},   {6, 2, 4},        {8, 2, 5},
        {41, 3, 5},        {10, 3, 6},   {12, 3, 7},  {173, 4, 7}, {14, 4, 8},       {16, 4, 9},
        {18, 4, 10},       {19, 5, 10},  {20, 5, 11}, {22, 5, 12}, {23, 6, 12},      {24, 6, 13},
        {26, 6, 14},       {123, 7, 14}, {28, 7, 15}, {30, 7, 16}, {43200000, 3, 7}, // noon
        {86399999, 6, 12},                                                           // the last millisecond of the day
    };
    for (const auto& r : rows)
        QTest::addRow("clock %u", r.clock) << r.clock << r.t << r.colour;
}

void TestElements::spawnLinksTemplateAndColour()
{
    QFETCH(quint32, clock);
    QFETCH(int, t);
    QFETCH(int, colour);
    const auto [low, high] = ColourRange[static_cast<std::size_t>(t - 1)];
    QVERIFY(colour >= low && colour <= high);

    TFixture f;
    f.Game.Current = WithPivots(Square(-1, 20, 10, 3, clWhite), 20, 1);
    f.Form.Clock = clock;
    f.Game.SpawnElement();

    const QColor named = QColor::fromString(QLatin1String(PieceColourNames[static_cast<std::size_t>(colour - 1)]));
    QVERIFY(named.isValid());
    const TColor want = Stored(named);
    QVERIFY(want != clWhite);
    for (int i = 1; i <= 4; ++i) {
        const TCell& cell = Templates[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(i - 1)];
        const TSquare& got = f.Game.Current.Square(i);
        QCOMPARE(got.Color, want);
        QCOMPARE(got.Orbit, cell.Orbit);
        QCOMPARE(got.Row, cell.Row);
        QCOMPARE(got.Col, cell.Col);
        if (cell.Orbit != 0)
            QCOMPARE(got.Phase, cell.Phase);
    }
}

void TestElements::moveRefused_data()
{
    // A column of four squares (row 4 + k for square k) in which one square
    // alone meets the edge or a landed cell.
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("square");
    QTest::addColumn<bool>("byEdge");
    for (int k = 1; k <= 4; ++k) {
        QTest::addRow("left, square %d at the edge", k) << false << k << true;
        QTest::addRow("right, square %d at the edge", k) << true << k << true;
        QTest::addRow("left, landed cell beside square %d", k) << false << k << false;
        QTest::addRow("right, landed cell beside square %d", k) << true << k << false;
    }
}

void TestElements::moveRefused()
{
    QFETCH(bool, right);
    QFETCH(int, square);
    QFETCH(bool, byEdge);
    TFixture f;
    TElement e;
    const int column = byEdge ? (right ? 9 : 2) : 5;
    for (int i = 1; i <= 4; ++i)
        e.Square(i) = Square(i == 1 ? 0 : 1, 4 + i, column, i);
    const int step = right ? 1 : -1;
    if (byEdge)
        e.Square(square).Col += step;
    else
        f.Game.Board(4 + square, column + step) = clNavy;
    f.Game.Current = e;

    right ? f.Game.MoveRight() : f.Game.MoveLeft();
    QCOMPARE(f.Game.Current, e);
}

void TestElements::moveByOneColumn_data()
{
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("standing");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("cellsNearby");
    // Lying, the squares stand beside one another: the element's own squares
    // never block it.
    QTest::newRow("left, lying") << false << false << 4 << false;
    QTest::newRow("right, lying") << true << false << 4 << false;
    QTest::newRow("left, into column 1") << false << true << 2 << false;
    QTest::newRow("right, into the last column") << true << true << 9 << false;
    QTest::newRow("left, landed cells diagonal and below") << false << true << 5 << true;
    QTest::newRow("right, landed cells diagonal and below") << true << true << 5 << true;
}

void TestElements::moveByOneColumn()
{
    QFETCH(bool, right);
    QFETCH(bool, standing);
    QFETCH(int, column);
    QFETCH(bool, cellsNearby);
    TFixture f;
    // Standing: column `column`, rows 5 to 8. Lying: row 5 from `column` on.
    TElement e;
    for (int i = 1; i <= 4; ++i)
        e.Square(i) =
            standing ? Square(i == 2 ? 0 : 1, 4 + i, column, i) : Square(i == 2 ? 0 : 1, 5, column + i - 1, i);
    const int step = right ? 1 : -1;
    if (cellsNearby) {
        // Corners of the way, not beside any square.
        f.Game.Board(4, column + step) = clOlive;
        f.Game.Board(9, column + step) = clOlive;
        f.Game.Board(9, column) = clOlive;
    }
    f.Game.Current = e;

    right ? f.Game.MoveRight() : f.Game.MoveLeft();
    QCOMPARE(f.Game.Current, Shifted(e, 0, step));
}

void TestElements::turnFollowsTable_data()
{
    // One square on its orbit around a pivot at (10, 5); the orbit -1 square
    // in the block of rows 9-10 and columns 5-6. It goes a quarter turn
    // counter-clockwise: right to above, below to right, left to below,
    // above to left.
    AddTurnColumns();
    QTest::newRow("1/right") << 1 << 1 << 10 << 6 << 9 << 5 << 4;
    QTest::newRow("1/below") << 1 << 2 << 11 << 5 << 10 << 6 << 1;
    QTest::newRow("1/left") << 1 << 3 << 10 << 4 << 11 << 5 << 2;
    QTest::newRow("1/above") << 1 << 4 << 9 << 5 << 10 << 4 << 3;
    QTest::newRow("2/right") << 2 << 1 << 10 << 7 << 8 << 5 << 4;
    QTest::newRow("2/below") << 2 << 2 << 12 << 5 << 10 << 7 << 1;
    QTest::newRow("2/left") << 2 << 3 << 10 << 3 << 12 << 5 << 2;
    QTest::newRow("2/above") << 2 << 4 << 8 << 5 << 10 << 3 << 3;
    QTest::newRow("-2/below right") << -2 << 1 << 11 << 6 << 9 << 6 << 4;
    QTest::newRow("-2/below left") << -2 << 2 << 11 << 4 << 11 << 6 << 1;
    QTest::newRow("-2/above left") << -2 << 3 << 9 << 4 << 11 << 4 << 2;
    QTest::newRow("-2/above right") << -2 << 4 << 9 << 6 << 9 << 4 << 3;
    QTest::newRow("-1/lower right") << -1 << 1 << 10 << 6 << 9 << 6 << 4;
    QTest::newRow("-1/lower left") << -1 << 2 << 10 << 5 << 10 << 6 << 1;
    QTest::newRow("-1/upper left") << -1 << 3 << 9 << 5 << 10 << 5 << 2;
    QTest::newRow("-1/upper right") << -1 << 4 << 9 << 6 << 9 << 5 << 3;
}

void TestElements::turnFollowsTable()
{
    QFETCH(int, orbit);
    QFETCH(int, phase);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, toRow);
    QFETCH(int, toCol);
    QFETCH(int, toPhase);
    const TElement start = WithPivots(Square(orbit, row, col, phase), 10, 5);
    TElement turned = start;
    turned.Square(2) = Square(orbit, toRow, toCol, toPhase);

    {
        TFixture f;
        f.Game.Current = start;
        f.Game.RotateElement();
        QCOMPARE(f.Game.Current, turned);
    }
    {
        // Only the destination is tested: every other cell may be taken,
        // the ones it passes on its way included.
        TFixture f;
        Fill(f.Game.Board, clPurple);
        f.Game.Board(toRow, toCol) = clWhite;
        f.Game.Current = start;
        f.Game.RotateElement();
        QCOMPARE(f.Game.Current, turned);
    }
    {
        TFixture f;
        f.Game.Board(toRow, toCol) = clTeal;
        f.Game.Current = start;
        f.Game.RotateElement();
        QCOMPARE(f.Game.Current, start);
    }
}

void TestElements::turnRefusedAtBound_data()
{
    // A square at each limit of its row of the rotation table is refused on
    // an empty board; one step inside, towards the corner it turns to, it
    // goes. Refused rows give the square's own place as destination.
    AddTurnColumns();
    QTest::newRow("1/right, column 1") << 1 << 1 << 10 << 1 << 10 << 1 << 1;
    QTest::newRow("1/right, row 1") << 1 << 1 << 1 << 5 << 1 << 5 << 1;
    QTest::newRow("1/right, inside") << 1 << 1 << 2 << 2 << 1 << 1 << 4;
    QTest::newRow("1/below, last column") << 1 << 2 << 10 << 10 << 10 << 10 << 2;
    QTest::newRow("1/below, row 1") << 1 << 2 << 1 << 5 << 1 << 5 << 2;
    QTest::newRow("1/below, inside") << 1 << 2 << 2 << 9 << 1 << 10 << 1;
    QTest::newRow("1/left, last column") << 1 << 3 << 10 << 10 << 10 << 10 << 3;
    QTest::newRow("1/left, last row") << 1 << 3 << 20 << 5 << 20 << 5 << 3;
    QTest::newRow("1/left, inside") << 1 << 3 << 19 << 9 << 20 << 10 << 2;
    QTest::newRow("1/above, column 1") << 1 << 4 << 10 << 1 << 10 << 1 << 4;
    QTest::newRow("1/above, last row") << 1 << 4 << 20 << 5 << 20 << 5 << 4;
    QTest::newRow("1/above, inside") << 1 << 4 << 19 << 2 << 20 << 1 << 3;

    QTest::newRow("2/right, column 2") << 2 << 1 << 10 << 2 << 10 << 2 << 1;
    QTest::newRow("2/right, column 1") << 2 << 1 << 10 << 1 << 10 << 1 << 1;
    QTest::newRow("2/right, row 2") << 2 << 1 << 2 << 5 << 2 << 5 << 1;
    QTest::newRow("2/right, inside") << 2 << 1 << 3 << 3 << 1 << 1 << 4;
    QTest::newRow("2/below, column 9") << 2 << 2 << 10 << 9 << 10 << 9 << 2;
    QTest::newRow("2/below, row 2") << 2 << 2 << 2 << 5 << 2 << 5 << 2;
    QTest::newRow("2/below, row 1") << 2 << 2 << 1 << 5 << 1 << 5 << 2;
    QTest::newRow("2/below, inside") << 2 << 2 << 3 << 8 << 1 << 10 << 1;
    QTest::newRow("2/left, column 9") << 2 << 3 << 10 << 9 << 10 << 9 << 3;
    QTest::newRow("2/left, last column") << 2 << 3 << 10 << 10 << 10 << 10 << 3;
    QTest::newRow("2/left, row 19") << 2 << 3 << 19 << 5 << 19 << 5 << 3;
    QTest::newRow("2/left, inside") << 2 << 3 << 18 << 8 << 20 << 10 << 2;
    QTest::newRow("2/above, column 2") << 2 << 4 << 10 << 2 << 10 << 2 << 4;
    QTest::newRow("2/above, row 19") << 2 << 4 << 19 << 5 << 19 << 5 << 4;
    QTest::newRow("2/above, last row") << 2 << 4 << 20 << 5 << 20 << 5 << 4;
    QTest::newRow("2/above, inside") << 2 << 4 << 18 << 3 << 20 << 1 << 3;

    QTest::newRow("-2/below right, row 2") << -2 << 1 << 2 << 5 << 2 << 5 << 1;
    QTest::newRow("-2/below right, inside") << -2 << 1 << 3 << 1 << 1 << 1 << 4;
    QTest::newRow("-2/below left, column 9") << -2 << 2 << 10 << 9 << 10 << 9 << 2;
    QTest::newRow("-2/below left, inside") << -2 << 2 << 1 << 8 << 1 << 10 << 1;
    QTest::newRow("-2/above left, row 19") << -2 << 3 << 19 << 5 << 19 << 5 << 3;
    QTest::newRow("-2/above left, inside") << -2 << 3 << 18 << 10 << 20 << 10 << 2;
    QTest::newRow("-2/above right, column 2") << -2 << 4 << 10 << 2 << 10 << 2 << 4;
    QTest::newRow("-2/above right, inside") << -2 << 4 << 20 << 3 << 20 << 1 << 3;

    QTest::newRow("-1/lower right, row 1") << -1 << 1 << 1 << 5 << 1 << 5 << 1;
    QTest::newRow("-1/lower right, inside") << -1 << 1 << 2 << 1 << 1 << 1 << 4;
    QTest::newRow("-1/lower left, last column") << -1 << 2 << 10 << 10 << 10 << 10 << 2;
    QTest::newRow("-1/lower left, inside") << -1 << 2 << 20 << 9 << 20 << 10 << 1;
    QTest::newRow("-1/upper left, last row") << -1 << 3 << 20 << 5 << 20 << 5 << 3;
    QTest::newRow("-1/upper left, inside") << -1 << 3 << 19 << 10 << 20 << 10 << 2;
    QTest::newRow("-1/upper right, column 1") << -1 << 4 << 10 << 1 << 10 << 1 << 4;
    QTest::newRow("-1/upper right, inside") << -1 << 4 << 1 << 2 << 1 << 1 << 3;
}

void TestElements::turnRefusedAtBound()
{
    QFETCH(int, orbit);
    QFETCH(int, phase);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, toRow);
    QFETCH(int, toCol);
    QFETCH(int, toPhase);
    TFixture f;
    // The pivots share the square's cell: only the square under test moves.
    const TElement start = WithPivots(Square(orbit, row, col, phase), row, col);
    TElement want = start;
    want.Square(2) = Square(orbit, toRow, toCol, toPhase);
    f.Game.Current = start;
    f.Game.RotateElement();
    QCOMPARE(f.Game.Current, want);
}

void TestElements::barTurnsFullCircle()
{
    TFixture f;
    const TElement spawned = f.Game.Shapes[1];
    f.Game.Current = spawned;
    const QStringList cells{
        QStringLiteral("(3,3) (3,4) (3,5) (3,6)"),
        QStringLiteral("(2,5) (3,5) (4,5) (5,5)"),
        QStringLiteral("(3,4) (3,5) (3,6) (3,7)"),
        QStringLiteral("(1,5) (2,5) (3,5) (4,5)"),
    };
    for (int turn = 1; turn <= 4; ++turn) {
        f.Game.RotateElement();
        QCOMPARE(Cells(f.Game.Current), cells[turn - 1]);
        QCOMPARE(f.Game.Current.Square(3).Row, 3);
        QCOMPARE(f.Game.Current.Square(3).Col, 5);
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(f.Game.Current.Square(i).Orbit, spawned.Square(i).Orbit);
            QCOMPARE(f.Game.Current.Square(i).Color, spawned.Square(i).Color);
        }
    }
    QCOMPARE(f.Game.Current, spawned);
}

void TestElements::barRefusedNearEdges_data()
{
    // turns from spawn: 0 standing with its far square above the pivot,
    // 1 lying with it to the left, 2 standing with it below, 3 lying with it
    // to the right.
    QTest::addColumn<int>("turns");
    QTest::addColumn<int>("pivotRow");
    QTest::addColumn<int>("pivotCol");
    QTest::addColumn<bool>("refused");
    QTest::newRow("far above, column 1") << 0 << 10 << 1 << true;
    QTest::newRow("far above, column 2") << 0 << 10 << 2 << true;
    QTest::newRow("far above, column 3") << 0 << 10 << 3 << false;
    QTest::newRow("far above, column 9") << 0 << 10 << 9 << false;
    QTest::newRow("far above, column 10") << 0 << 10 << 10 << true;
    QTest::newRow("far below, column 1") << 2 << 10 << 1 << true;
    QTest::newRow("far below, column 2") << 2 << 10 << 2 << false;
    QTest::newRow("far below, column 8") << 2 << 10 << 8 << false;
    QTest::newRow("far below, column 9") << 2 << 10 << 9 << true;
    QTest::newRow("far below, column 10") << 2 << 10 << 10 << true;
    QTest::newRow("far left, row 1") << 1 << 1 << 5 << true;
    QTest::newRow("far left, row 2") << 1 << 2 << 5 << false;
    QTest::newRow("far left, row 18") << 1 << 18 << 5 << false;
    QTest::newRow("far left, row 19") << 1 << 19 << 5 << true;
    QTest::newRow("far left, row 20") << 1 << 20 << 5 << true;
    QTest::newRow("far right, row 1") << 3 << 1 << 5 << true;
    QTest::newRow("far right, row 2") << 3 << 2 << 5 << true;
    QTest::newRow("far right, row 3") << 3 << 3 << 5 << false;
    QTest::newRow("far right, row 19") << 3 << 19 << 5 << false;
    QTest::newRow("far right, row 20") << 3 << 20 << 5 << true;
}

void TestElements::barRefusedNearEdges()
{
    QFETCH(int, turns);
    QFETCH(int, pivotRow);
    QFETCH(int, pivotCol);
    QFETCH(bool, refused);
    TFixture f;
    const TElement start = Bar(turns, pivotRow, pivotCol);
    for (const TSquare& s : start.Squares) {
        QVERIFY(s.Row >= 1 && s.Row <= BoardRows);
        QVERIFY(s.Col >= 1 && s.Col <= BoardColumns);
    }
    f.Game.Current = start;
    f.Game.RotateElement();
    QCOMPARE(f.Game.Current, refused ? start : Bar(turns + 1, pivotRow, pivotCol));
}

void TestElements::squareBlockNeverChanges_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<bool>("fullBoard");
    QTest::newRow("spawn place") << 0 << 0 << false;
    QTest::newRow("top left corner, full board") << -1 << -3 << true;
    QTest::newRow("bottom right corner") << 17 << 5 << false;
}

void TestElements::squareBlockNeverChanges()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(bool, fullBoard);
    TFixture f;
    if (fullBoard)
        Fill(f.Game.Board, clGreen);
    const TElement start = Shifted(f.Game.Shapes[0], rows, cols);
    f.Game.Current = start;
    for (int turn = 1; turn <= 4; ++turn) {
        f.Game.RotateElement();
        QCOMPARE(f.Game.Current, start);
    }
}

void TestElements::teeTurnedOnce()
{
    TFixture f;
    f.Game.Current = f.Game.Shapes[2];
    f.Game.RotateElement();
    QCOMPARE(Cells(f.Game.Current), QStringLiteral("(1,5) (2,5) (2,6) (3,5)"));
    QCOMPARE(f.Game.Current.Square(2).Row, 2);
    QCOMPARE(f.Game.Current.Square(2).Col, 5);
}

QTEST_GUILESS_MAIN(TestElements)
#include "tst_elements.moc"
