// The window's handlers: start-up, the two clocks, keys, clicks, pause and
// resume, the restart with rubbish, the pause screen and the close.
#include "game/Elements.h"
#include "game/Variable.h"
#include "port/Canvas.h"

// ResetGame comes before the sizing because it sets the cell size, rows, columns and margins used
// there: 20 * 20 + 2 * 10 = 420 high and 2 * (20 * 10 + 2 * 10) = 440 wide. InitShapes must
// precede NextElement, which copies a template into Current.
void TQuarrow::FormCreate()
{
    GameOverShown = false;
    GameVars.Score = StartupScore;
    ResetGame();
    InitShapes();
    const TQuarrowvars& v = GameVars;
    MainForm.SetClientHeight(v.CellSize * v.Rows + 2 * v.FieldTop);
    MainForm.SetClientWidth(2 * (v.CellSize * v.Columns + 2 * v.FieldLeft));
    NextElement();

    // The layout, in the order its formulas read back earlier results.
    using enum TControl;
    using enum TBound;
    TFormPort& f = MainForm;
    // Bounds are read back from the port, so a formula may use only controls already placed. In a
    // client area of 440 by 420 the right-hand column starts at 220 + 10 = 230, and the restart
    // button is 220 - 20 - 2 * 73 = 54 wide.
    auto get = [&f](TControl c, TBound b) { return f.Bound(c, b); };
    const int W = f.ClientWidth();
    const int H = f.ClientHeight();
    f.SetBound(ScoreLabel, Left, W / 2 + v.FieldLeft);
    f.SetBound(ScoreLabel, Top, v.FieldTop);
    f.SetBound(ScoreLabel, Width, W / 2 - 2 * v.FieldLeft);
    f.SetBound(ScoreLabel, Height, H / 4);
    f.SetBound(InfoLabel, Left, get(ScoreLabel, Left));
    f.SetBound(InfoLabel, Top, get(ScoreLabel, Top) + get(ScoreLabel, Height) - 18);
    f.SetBound(InfoLabel, Width, get(ScoreLabel, Width));
    f.SetBound(PauseLabel, Left, get(InfoLabel, Left));
    f.SetBound(PauseLabel, Width, get(InfoLabel, Width));
    f.SetBound(CopyLabel, Left, get(InfoLabel, Left));
    f.SetBound(CopyLabel, Top, get(InfoLabel, Top) + 18 + get(ScoreLabel, Height));
    f.SetBound(PauseLabel, Top, get(CopyLabel, Top) - 45);
    f.SetBound(CopyLabel, Width, get(InfoLabel, Width));
    f.SetBound(RubbishSpinEdit, Height, 24);
    f.SetBound(RubbishSpinEdit, Width, W / 6);
    f.SetBound(RubbishSpinEdit, Top, H - get(RubbishSpinEdit, Height) - v.FieldTop);
    f.SetBound(RubbishSpinEdit, Left, get(ScoreLabel, Left));
    f.SetBound(RestartButton, Height, 49);
    f.SetBound(RestartButton, Width, W / 2 - 2 * v.FieldLeft - 2 * get(RubbishSpinEdit, Width));
    f.SetBound(RestartButton, Top, H - 49 - v.FieldTop);
    f.SetBound(RestartButton, Left, get(RubbishSpinEdit, Left) + 2 * get(RubbishSpinEdit, Width));
    f.SetBound(SpeedLabel, Left, get(RubbishSpinEdit, Left) + get(RubbishSpinEdit, Width));
    f.SetBound(SpeedLabel, Height, get(RubbishSpinEdit, Height));
    f.SetBound(SpeedLabel, Width, get(RubbishSpinEdit, Width));
    f.SetBound(SpeedLabel, Top, get(RestartButton, Top) + 5);
    f.SetBound(RubbishLabel, Top, get(SpeedLabel, Top) + get(SpeedLabel, Height));
    f.SetBound(RubbishLabel, Width, get(SpeedLabel, Width));
    f.SetBound(RubbishLabel, Height, get(SpeedLabel, Height));
    f.SetBound(RubbishLabel, Left, get(SpeedLabel, Left));
    f.SetBound(FallSpeedEdit, Height, get(RubbishSpinEdit, Height));
    f.SetBound(FallSpeedEdit, Width, get(RubbishSpinEdit, Width));
    f.SetBound(FallSpeedEdit, Left, get(RubbishSpinEdit, Left));
    f.SetBound(FallSpeedEdit, Top, get(RubbishSpinEdit, Top) - get(RubbishSpinEdit, Height));
    f.SetBound(ExitButton, Height, get(RestartButton, Height) / 2);
    f.SetBound(ExitButton, Width, get(RestartButton, Width) + 2 * get(RubbishSpinEdit, Width));
    f.SetBound(ExitButton, Left, get(RubbishSpinEdit, Left));
    f.SetBound(ExitButton, Top, get(RestartButton, Top) - get(ExitButton, Height));

    // A failed query leaves the preset of the start-up reset.
    std::int32_t delay = SavedKeyboardDelay;
    // The desktop's values must be read before the game sets its own below, or FormCloseQuery
    // would put back the game's.
    if (f.GetKeyboardDelay(delay))
        SavedKeyboardDelay = delay;
    std::uint32_t speed = SavedKeyboardSpeed;
    if (f.GetKeyboardSpeed(speed))
        SavedKeyboardSpeed = static_cast<std::uint16_t>(speed);
    f.SetKeyboardSpeed(GameKeyboardSpeed);
    f.SetKeyboardDelay(GameKeyboardDelay);

    FormPaint();
}

void TQuarrow::MainTimerTimer()
{
    // FormDeactivate calls back into this method but sets Paused first, so the nested call skips
    // this branch and the recursion ends.
    if (GameVars.Paused == 0 && !MainForm.IsActiveWindow())
        FormDeactivate();
    // Set while the high-score prompt is open and after a lost game, so ticks then move nothing.
    if (InputLocked)
        return;
    MainForm.SetWindowFont(10, clBlack);
    // read again: the first step may have paused the game
    if (GameVars.Paused == 0) {
        // Erasing needs the old position, so it precedes the move. If the piece lands, Current is
        // already the next one when DrawElement runs.
        EraseElement();
        MoveDown();
        DrawElement();
        return;
    }
    DrawPauseScreen();
}

void TQuarrow::NokeystrokesTimerTimer()
{
    IdleTicks += 1;
    // The eleventh tick without a key, click or reset pauses the game.
    if (IdleTicks > 10)
        FormDeactivate();
}

void TQuarrow::ShowControls(bool visible)
{
    MainForm.SetVisible(TControl::RubbishSpinEdit, visible);
    MainForm.SetVisible(TControl::FallSpeedEdit, visible);
    MainForm.SetVisible(TControl::ExitButton, visible);
}

void TQuarrow::FormDeactivate()
{
    // A finished game is not paused here, so its final board is not replaced by the pause screen.
    if (GameOverShown)
        return;
    GameVars.Paused = 1;
    ShowControls(false);
    MainTimerTimer();
}

void TQuarrow::Resume()
{
    ShowControls(true);
    GameVars.Paused = 0;
    // Board holds landed cells alone, so the falling piece has to be drawn after the redraw.
    RedrawAll();
    DrawElement();
}

void TQuarrow::FormKeyDown(std::uint16_t& Key)
{
    IdleTicks = 0;
    // While paused, any key just resumes and is used up: Escape does not close and an arrow does
    // not move the piece.
    if (GameVars.Paused == 1) {
        Resume();
        return;
    }
    // A step of 0 keeps the arrow keys that steer the piece from changing the spin values;
    // FallSpeedEditMouseDown and the end of a game set it back to 1.
    MainForm.SetSpinIncrement(TControl::RubbishSpinEdit, 0);
    MainForm.SetSpinIncrement(TControl::FallSpeedEdit, 0);
    if (Key == VK_ESCAPE) {
        bool canClose = true;
        FormCloseQuery(canClose);
        MainForm.Close();
    }
    if (Key == VK_RETURN)
        RestartButtonClick();
    // Return and Escape are handled above this test, so they still work after game over.
    if (GameVars.Paused == 1 || GameOver)
        return;
    if (Key == VK_DOWN) {
        EraseElement();
        MoveDown();
        DrawElement();
    }
    if (Key == VK_LEFT) {
        EraseElement();
        MoveLeft();
        DrawElement();
    }
    if (Key == VK_RIGHT) {
        EraseElement();
        MoveRight();
        DrawElement();
    }
    if (Key == VK_UP) {
        EraseElement();
        RotateElement();
        DrawElement();
    }
}

void TQuarrow::FormMouseDown()
{
    IdleTicks = 0;
    if (GameOver)
        return;
    if (GameVars.Paused == 1) {
        Resume();
        return;
    }
    GameVars.Paused = 1;
    ShowControls(false);
    MainTimerTimer();
}

void TQuarrow::FallSpeedEditMouseDown()
{
    MainForm.SetSpinIncrement(TControl::RubbishSpinEdit, 1);
    MainForm.SetSpinIncrement(TControl::FallSpeedEdit, 1);
}

void TQuarrow::FormPaint()
{
    if (GameOverShown)
        DrawFinalBoard();
    if (GameVars.Paused != 0)
        FormDeactivate();
    RedrawAll();
    DrawElement();
}

void TQuarrow::RestartButtonClick()
{
    GameOverShown = false;
    ResetGame();
    // Read only after ResetGame, whose high-score step may still record the rubbish level of the
    // game being abandoned.
    GameVars.InitialRubbish = MainForm.SpinValue(TControl::RubbishSpinEdit);
    const std::int32_t n = GameVars.InitialRubbish;
    for (std::int32_t i = 1; i <= n; ++i)
        PlaceRubbish(i);
    RedrawAll();
    // Rubbish row 17 is board row 20 + 1 - 17 = 4, where NextElement needs columns 4 and 5 empty,
    // so from 17 rows on the new game may end at once.
    NextElement();
}

// Four cells in the rubbish row i from the bottom. The generator is reseeded
// once per row and then set from its own draws, which makes the bottom row
// the same in every game.
void TQuarrow::PlaceRubbish(std::int32_t i)
{
    Reseed();
    // For i = 1 the range is 1, so a is 0 and the seed becomes 0 whatever the clock says; the
    // first cell is then column 1 in clAqua. For i = 2, a runs from 0 to 7, so the row can vary.
    const std::int32_t a = RandomBelow(i * i * i);
    const auto b = static_cast<std::int32_t>(RandomFraction() * 1000.0);
    Seed = static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b);
    const int row = GameVars.Rows + 1 - i;
    for (int cell = 1; cell <= 4; ++cell) {
        int column = 0;
        // Repeats until the cell is empty, which gives four different columns. It ends because at
        // most three of the ten are taken.
        do
            column = RandomBelow(GameVars.Columns) + 1;
        while (Board(row, column) != clWhite);
        Board(row, column) = PieceColors(RandomBelow(16) + 1);
    }
}

void TQuarrow::ExitButtonClick()
{
    MainForm.Close();
}

// Puts back what FormCreate saved, or the presets where a query failed. Running it twice writes
// the same values again.
void TQuarrow::FormCloseQuery(bool& CanClose)
{
    MainForm.SetKeyboardSpeed(SavedKeyboardSpeed);
    MainForm.SetKeyboardDelay(SavedKeyboardDelay);
    (void)CanClose; // the close is never refused
}

void TQuarrow::DrawPauseScreen()
{
    TCanvas& canvas = MainForm.Canvas();
    canvas.Brush = clWhite;
    // The clock picks the colour, so it can change from tick to tick. No table colour is white, so
    // the text stays visible on the background.
    Reseed();
    const std::int32_t k = RandomBelow(16) + 1;
    canvas.FontColor = PieceColors(k);
    canvas.SetFontSize(42);
    const int w = MainForm.ClientWidth();
    const int h = MainForm.ClientHeight();
    canvas.Rectangle(0, 0, w, h);
    canvas.TextOut(w / 2 - 90, h / 2 - 30, QStringLiteral("Paused."));
}
