#pragma once
// The whole state of a game and every operation of it, in one object that the
// window owns. The operations are defined by file: the state, the reset and
// the high-score step in Variable.cpp; templates, moves, falling and rows in
// Elements.cpp; the playfield and the texts in Drawings.cpp; the window's
// handlers, the restart and the pause screen in Handlers.cpp.
//
// The game uses three things of its surroundings: from port/, the window,
// through TFormPort (its controls, clock, prompt, beep and keyboard repeat),
// and the window's canvas, a TCanvas that painting draws into directly; from
// profile/, the profile file, a TIniFile that the high-score step opens
// itself at the path the window names. It includes nothing of the real window or the desktop, so
// a game runs the same on the real window and on an in-memory one.

#include "port/Color.h"
#include "port/FormPort.h"

#include <QString>

#include <array>
#include <cassert>
#include <cstdint>

inline constexpr int BoardRows = 20;
inline constexpr int BoardColumns = 10;

// A grid of cell colours addressed 1-based by (row, column), row 1 at the top.
class TBoard {
public:
    TColor& operator()(int row, int col)
    {
        assert(row >= 1 && row <= BoardRows && col >= 1 && col <= BoardColumns);
        return m_cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
    }
    TColor operator()(int row, int col) const
    {
        assert(row >= 1 && row <= BoardRows && col >= 1 && col <= BoardColumns);
        return m_cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
    }
    bool operator==(const TBoard&) const = default;

private:
    std::array<std::array<TColor, BoardColumns>, BoardRows> m_cells{};
};

// Score before the start-up reset: it makes that reset load the stored record
// (and preset the saved keyboard values) instead of running the high-score step.
inline constexpr std::int32_t StartupScore = -1;

struct TQuarrowvars {
    std::int32_t FieldTop{};
    std::int32_t FieldLeft{};
    std::int32_t Rows{};
    std::int32_t Columns{};
    std::int32_t CellSize{};
    std::int32_t Score{}; // StartupScore until the start-up reset
    std::int32_t HighScore{};
    QString HighScoreName;
    std::int32_t MinInterval{};
    std::int32_t Level{};
    std::uint8_t Paused{};
    std::int32_t HighScoreSpeed{};
    std::int32_t HighScoreRubbish{};
    std::int32_t InitialRubbish{};
    std::int32_t HighScoreLevel{};
};

struct TSquare {
    TColor Color{};
    std::int32_t Orbit{};
    std::int32_t Row{};
    std::int32_t Col{};
    std::int32_t Phase{};
    bool operator==(const TSquare&) const = default;
};

// Four squares, numbered 1 to 4 as the templates number them.
struct TElement {
    std::array<TSquare, 4> Squares{};

    TSquare& Square(int i)
    {
        assert(i >= 1 && i <= 4);
        return Squares[static_cast<std::size_t>(i - 1)];
    }
    const TSquare& Square(int i) const
    {
        assert(i >= 1 && i <= 4);
        return Squares[static_cast<std::size_t>(i - 1)];
    }
    bool operator==(const TElement&) const = default;
};

// Virtual-key codes of the keys the game knows.
enum TKey : std::uint16_t {
    VK_RETURN = 13,
    VK_ESCAPE = 27,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
};

inline const QString ProfileSection = QStringLiteral("High Scores");

// What the keyboard values hold from the start-up reset until the desktop's
// own are read; they stay when the desktop cannot tell.
inline constexpr std::int32_t PresetKeyboardDelay = 2;
inline constexpr std::uint16_t PresetKeyboardSpeed = 16;
// The game's own keyboard repeat while it runs: the shortest delay, about 250
// ms, then about 11 repeats a second.
inline constexpr std::int32_t GameKeyboardDelay = 0;
inline constexpr std::uint32_t GameKeyboardSpeed = 10;

class TQuarrow final {
public:
    explicit TQuarrow(TFormPort& form) : MainForm(form) {}
    TQuarrow(const TQuarrow&) = delete;
    TQuarrow& operator=(const TQuarrow&) = delete;

    // --- State. Everything zero until the first reset. ---
    TQuarrowvars GameVars;
    TBoard Board;
    TBoard FinalBoard;
    TElement Current;
    bool InputLocked{};
    bool GameOver{};
    bool RedrawPending{};
    // The desktop's keyboard repeat as found at start-up, put back on close.
    std::int32_t SavedKeyboardDelay{};
    std::uint16_t SavedKeyboardSpeed{};
    bool Scored{};
    bool GameOverShown{};
    std::int32_t IdleTicks{};

    std::array<TElement, 7> Shapes{};
    // The random generator's state.
    std::uint32_t Seed{};

    TFormPort& MainForm;

    // --- Variable: reset, high score, random numbers. ---
    void ResetGame();
    void CheckHighScore();
    void Reseed();
    std::int32_t RandomBelow(std::int32_t n);
    double RandomFraction();

    // --- Elements. ---
    void InitShapes();
    void SpawnElement();
    void MoveLeft();
    void MoveRight();
    void RotateElement();
    void MoveDown();
    void LandElement();
    void NextElement();
    void RemoveFullRows();
    void DrawElement();
    void EraseElement();

    // --- Drawings. ---
    void PaintCell(int row, int col, TColor colour);
    void DrawField(const TBoard& grid);
    void RedrawAll();
    void DrawFinalBoard();
    void DrawGameOverCaption();
    QString ScoreSentence(std::int32_t score, std::int32_t level) const;

    // --- Main: the window's handlers, the restart and the pause screen. ---
    void FormCreate();
    void MainTimerTimer();
    void FormKeyDown(std::uint16_t& Key);
    void FormPaint();
    void FormMouseDown();
    void RestartButtonClick();
    void PlaceRubbish(std::int32_t i);
    void ExitButtonClick();
    void FallSpeedEditMouseDown();
    void FormCloseQuery(bool& CanClose);
    void FormDeactivate();
    void NokeystrokesTimerTimer();
    void DrawPauseScreen();

private:
    bool IsFull(int row) const;
    void RemoveRow(int r);
    void ShowControls(bool visible);
    void Resume();
};
