// The falling element: templates, spawning, moves, the turn, falling, landing
// and the removal of full rows.
#include "game/Elements.h"

#include "port/Canvas.h"

#include <algorithm>
#include <cassert>

void TQuarrow::InitShapes()
{
    for (std::size_t t = 0; t < ShapeTable.size(); ++t) {
        for (std::size_t s = 0; s < 4; ++s) {
            const TTemplateSquare& from = ShapeTable[t][s];
            TSquare& to = Shapes[t].Squares[s];
            to.Color = clBlack; // overwritten by every spawn
            to.Orbit = from.Orbit;
            to.Row = from.Row;
            to.Col = from.Col;
            to.Phase = from.Phase;
        }
    }
}

// Both draws reseed from the clock, so within one millisecond the template
// and the colour come from the same fraction: that linkage is part of the game.
void TQuarrow::SpawnElement()
{
    Reseed();
    const std::int32_t t = RandomBelow(7) + 1;
    Current = Shapes[static_cast<std::size_t>(t - 1)];
    Reseed();
    const std::int32_t c = RandomBelow(16) + 1;
    Current.Square(1).Color = PieceColors(c);
    for (int i = 2; i <= 4; ++i)
        Current.Square(i).Color = Current.Square(1).Color;
}

void TQuarrow::MoveRight()
{
    for (const TSquare& s : Current.Squares) {
        if (s.Col == GameVars.Columns)
            return;
        if (Board(s.Row, s.Col + 1) != clWhite)
            return;
    }
    for (TSquare& s : Current.Squares)
        s.Col += 1;
}

void TQuarrow::MoveLeft()
{
    for (const TSquare& s : Current.Squares) {
        if (s.Col == 1)
            return;
        if (Board(s.Row, s.Col - 1) != clWhite)
            return;
    }
    for (TSquare& s : Current.Squares)
        s.Col -= 1;
}

namespace {

// Every square away from the centre has a turn: the table covers each orbit
// in each of its four phases.
const TTurn& FindTurn(const TSquare& s)
{
    const auto* turn =
        std::ranges::find_if(TurnTable, [&s](const TTurn& t) { return t.Orbit == s.Orbit && t.Phase == s.Phase; });
    assert(turn != TurnTable.end());
    return *turn;
}

bool Refused(const TTurn& t, const TSquare& s, std::int32_t rows, std::int32_t columns)
{
    return (t.MinCol > 0 && s.Col <= t.MinCol) || (t.MaxColFromRight > 0 && s.Col >= columns - t.MaxColFromRight + 1) ||
           (t.MinRow > 0 && s.Row <= t.MinRow) || (t.MaxRowFromBottom > 0 && s.Row >= rows - t.MaxRowFromBottom + 1);
}

} // namespace

// A quarter turn counter-clockwise on screen; only the destination cells are
// tested, not the cells a square passes on its way.
void TQuarrow::RotateElement()
{
    // Each square's test reads only its own place, so the squares can turn
    // in a copy one after the other.
    TElement turned = Current;
    for (TSquare& s : turned.Squares) {
        if (s.Orbit == 0)
            continue;
        const TTurn& t = FindTurn(s);
        if (Refused(t, s, GameVars.Rows, GameVars.Columns) || Board(s.Row + t.DRow, s.Col + t.DCol) != clWhite)
            return;
        s.Row += t.DRow;
        s.Col += t.DCol;
        s.Phase = t.NewPhase;
    }
    Current = turned;
}

void TQuarrow::MoveDown()
{
    for (const TSquare& s : Current.Squares) {
        if (s.Row == GameVars.Rows || Board(s.Row + 1, s.Col) != clWhite) {
            LandElement();
            return;
        }
    }
    for (TSquare& s : Current.Squares)
        s.Row += 1;
}

void TQuarrow::LandElement()
{
    for (const TSquare& s : Current.Squares) {
        Board(s.Row, s.Col) = s.Color;
        PaintCell(s.Row, s.Col, Board(s.Row, s.Col));
    }
    NextElement();
    if (RedrawPending) {
        RedrawAll();
        RedrawPending = false;
    }
}

void TQuarrow::NextElement()
{
    RemoveFullRows();
    if (Board(4, 4) == clWhite && Board(4, 5) == clWhite) {
        SpawnElement();
        return;
    }
    const std::int32_t score = GameVars.Score;
    const std::int32_t level = GameVars.Level;
    GameOverShown = true;
    ResetGame();
    DrawFinalBoard();
    MainForm.SetFontColor(TControl::ScoreLabel, Scored ? clLime : clMaroon);
    MainForm.SetCaption(TControl::ScoreLabel, ScoreSentence(score, level));
    MainForm.SetSpinIncrement(TControl::FallSpeedEdit, 1);
    MainForm.SetSpinIncrement(TControl::RubbishSpinEdit, 1);
    MainForm.Repaint(TControl::ScoreLabel);
    GameOver = true;
    InputLocked = true;
    DrawGameOverCaption();
    Scored = false;
}

bool TQuarrow::IsFull(int row) const
{
    for (int c = 1; c <= GameVars.Columns; ++c)
        if (Board(row, c) == clWhite)
            return false;
    return true;
}

// Scores and removes full row r. The rows above shift down; row 1 keeps its
// cells, which then stand in row 2 as well. A full row 1 would thus be found
// full again for ever, so once it has been copied down (or scored itself, when
// it is the row removed) it is emptied: each full row scores exactly once.
void TQuarrow::RemoveRow(int r)
{
    RedrawPending = true;
    Scored = true;
    MainForm.Beep();
    const std::int32_t rows = GameVars.Rows;
    GameVars.Score +=
        (rows - r + 1) * GameVars.Level + MainForm.SpinValue(TControl::FallSpeedEdit) + GameVars.InitialRubbish;
    const std::uint32_t interval = MainForm.MainTimerInterval();
    if (interval > static_cast<std::uint32_t>(GameVars.MinInterval)) {
        const auto speed = static_cast<std::uint32_t>(MainForm.SpinValue(TControl::FallSpeedEdit));
        MainForm.SetMainTimerInterval(interval - speed);
    }
    GameVars.Level = static_cast<std::int32_t>(11.0 - static_cast<double>(MainForm.MainTimerInterval()) / 100.0);
    for (int k = r; k >= 2; --k)
        for (int c = 1; c <= GameVars.Columns; ++c)
            Board(k, c) = Board(k - 1, c);
    if (IsFull(1))
        for (int c = 1; c <= GameVars.Columns; ++c)
            Board(1, c) = clWhite;
}

// Always removes the lowest full row, then scans again from the bottom.
void TQuarrow::RemoveFullRows()
{
    int r = GameVars.Rows;
    while (r >= 1) {
        if (IsFull(r)) {
            RemoveRow(r);
            r = GameVars.Rows;
        } else {
            --r;
        }
    }
}

void TQuarrow::DrawElement()
{
    if (GameOver)
        return;
    TCanvas& canvas = MainForm.Canvas();
    for (const TSquare& s : Current.Squares) {
        canvas.Pen = clBlack;
        PaintCell(s.Row, s.Col, s.Color);
    }
    canvas.Brush = clBlack;
    canvas.Pen = clBlack;
}

void TQuarrow::EraseElement()
{
    TCanvas& canvas = MainForm.Canvas();
    canvas.Brush = clWhite;
    canvas.Pen = clWhite;
    const TQuarrowvars& v = GameVars;
    for (const TSquare& s : Current.Squares)
        canvas.Rectangle(v.FieldLeft + (s.Col - 1) * v.CellSize, v.FieldTop + (s.Row - 1) * v.CellSize,
                         v.FieldLeft + s.Col * v.CellSize, v.FieldTop + s.Row * v.CellSize);
    canvas.Brush = clBlack;
    canvas.Pen = clBlack;
}
