// Painting the playfield, the game-over board and the label texts.
#include "game/LabelTexts.h"

#include "game/Variable.h"
#include "port/Canvas.h"

// Sets only the brush: the outline takes the pen the canvas already has, black when DrawField
// calls.
void TQuarrow::PaintCell(int row, int col, TColor colour)
{
    const TQuarrowvars& v = GameVars;
    TCanvas& canvas = MainForm.Canvas();
    canvas.Brush = colour;
    // Rows and columns count from 1. With FieldLeft 10 and CellSize 20, column 3 runs from x 50 to
    // 70, and column 4 starts at 70.
    canvas.Rectangle(v.FieldLeft + (col - 1) * v.CellSize, v.FieldTop + (row - 1) * v.CellSize,
                     v.FieldLeft + col * v.CellSize, v.FieldTop + row * v.CellSize);
}

// The frame clears the whole playfield; empty cells are left as its white
// fill, without an outline.
void TQuarrow::DrawField(const TBoard& grid)
{
    const TQuarrowvars& v = GameVars;
    TCanvas& canvas = MainForm.Canvas();
    canvas.Brush = clWhite;
    canvas.Pen = clBlack;
    // One unit beyond the cells on each side: with FieldLeft 10, 10 columns and CellSize 20 it
    // runs from 9 to 211. Its fill would cover the cells, so it comes before them.
    canvas.Rectangle(v.FieldLeft - 1, v.FieldTop - 1, v.FieldLeft + v.Columns * v.CellSize + 1,
                     v.FieldTop + v.Rows * v.CellSize + 1);
    for (int r = 1; r <= v.Rows; ++r)
        for (int c = 1; c <= v.Columns; ++c)
            if (grid(r, c) != clWhite)
                PaintCell(r, c, grid(r, c));
}

void TQuarrow::RedrawAll()
{
    // After the game is over, the live board and captions must not replace the final picture.
    if (GameOver)
        return;
    TCanvas& canvas = MainForm.Canvas();
    canvas.Brush = clBtnFace;
    // Fills the whole client area, so the field has to be painted after it.
    canvas.Rectangle(0, 0, MainForm.ClientWidth(), MainForm.ClientHeight());
    for (TControl c : {TControl::ScoreLabel, TControl::RubbishSpinEdit, TControl::RestartButton,
                       TControl::FallSpeedEdit, TControl::ExitButton, TControl::SpeedLabel, TControl::RubbishLabel,
                       TControl::InfoLabel, TControl::CopyLabel, TControl::PauseLabel})
        MainForm.BringToFront(c);
    DrawField(Board);
    // Red only once the score has passed the high score; an equal score stays black.
    MainForm.SetFontColor(TControl::ScoreLabel, GameVars.Score > GameVars.HighScore ? clRed : clBlack);
    MainForm.SetCaption(TControl::ScoreLabel, ScoreSentence(GameVars.Score, GameVars.Level));
    MainForm.SetCaption(TControl::InfoLabel, InfoText);
    MainForm.SetCaption(TControl::PauseLabel, PauseText);
    MainForm.SetCaption(TControl::CopyLabel, CopyText);
}

void TQuarrow::DrawFinalBoard()
{
    // DrawField starts with a white fill, so the caption has to follow it.
    DrawField(FinalBoard);
    DrawGameOverCaption();
}

// The caption's place is fixed; it does not follow the board geometry.
void TQuarrow::DrawGameOverCaption()
{
    TCanvas& canvas = MainForm.Canvas();
    canvas.FontColor = clRed;
    canvas.SetFontSize(18);
    // The black brush stays set afterwards; RedrawAll, DrawField and PaintCell each set their own
    // before they paint.
    canvas.Brush = clBlack;
    canvas.TextOut(51, 180, QStringLiteral("Game Over"));
}

// The caller gives the current score and level, while the record's details come from GameVars.
// With 120 and 3 the text begins "Your score is 120 and this level is 3."
QString TQuarrow::ScoreSentence(std::int32_t score, std::int32_t level) const
{
    const TQuarrowvars& v = GameVars;
    return QStringLiteral("Your score is ") + QString::number(score) + QStringLiteral(" and this level is ") +
           QString::number(level) + QStringLiteral(".") + QStringLiteral(" The highest score") +
           QStringLiteral(" achieved so far was ") + QString::number(v.HighScore) + QStringLiteral(" by ") +
           v.HighScoreName + QStringLiteral(" with speed in the end set to ") + QString::number(v.HighScoreSpeed) +
           QStringLiteral(" and initial rubbish of ") + QString::number(v.HighScoreRubbish) +
           QStringLiteral(" lines and final level being ") + QString::number(v.HighScoreLevel) + QStringLiteral(".");
}
