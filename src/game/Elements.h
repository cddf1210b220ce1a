#pragma once
// The colours and templates of the falling elements.

#include "game/Variable.h"

#include <array>

// Pieces, rubbish and the pause text all draw from this table, 1-based;
// grey and silver stand in it twice.
inline constexpr std::array<TColor, 16> PieceColorTable{
    clAqua,   clBlue, clGray,  clFuchsia, clGray, clGreen,  clLime, clSilver,
    clMaroon, clNavy, clOlive, clPurple,  clRed,  clSilver, clTeal, clYellow,
};

constexpr TColor PieceColors(int index)
{
    return PieceColorTable[static_cast<std::size_t>(index - 1)];
}

// One square of a template: orbit, row, column and phase (0 where the orbit
// has none). Squares with orbit 0 never move when the element turns.
struct TTemplateSquare {
    std::int32_t Orbit, Row, Col, Phase;
};

inline constexpr std::array<std::array<TTemplateSquare, 4>, 7> ShapeTable{{
    //  orbit row col phase
    {{{0, 2, 4, 0}, {0, 2, 5, 0}, {0, 3, 4, 0}, {0, 3, 5, 0}}},  // 1: square block
    {{{2, 1, 5, 4}, {1, 2, 5, 4}, {0, 3, 5, 0}, {1, 4, 5, 2}}},  // 2: bar
    {{{1, 2, 4, 3}, {0, 2, 5, 0}, {1, 2, 6, 1}, {1, 3, 5, 2}}},  // 3: tee
    {{{-2, 1, 4, 3}, {1, 1, 5, 4}, {0, 2, 5, 0}, {1, 3, 5, 2}}}, // 4
    {{{-2, 1, 5, 4}, {1, 1, 4, 4}, {0, 2, 4, 0}, {1, 3, 4, 2}}}, // 5
    {{{1, 1, 4, 4}, {0, 2, 4, 0}, {1, 2, 5, 1}, {-2, 3, 5, 1}}}, // 6
    {{{-2, 1, 5, 4}, {1, 2, 5, 1}, {0, 2, 4, 0}, {1, 3, 4, 2}}}, // 7
}};

// One row of the rotation table: where a square at (orbit, phase) goes on a
// quarter turn, and when the board's edges refuse it.
struct TTurn {
    std::int32_t Orbit, Phase;
    // Refused when any of these holds (0 = no limit on that side).
    std::int32_t MinCol, MaxColFromRight, MinRow, MaxRowFromBottom;
    std::int32_t DRow, DCol, NewPhase;
};

// MinCol k: refused when Col <= k. MaxColFromRight k: refused when
// Col >= Columns - k + 1. Likewise for rows.
inline constexpr std::array<TTurn, 16> TurnTable{{
    // orbit phase  minC maxC minR maxR  dRow dCol new
    {1, 1, 1, 0, 1, 0, -1, -1, 4}, // right -> above
    {1, 2, 0, 1, 1, 0, -1, +1, 1}, // below -> right
    {1, 3, 0, 1, 0, 1, +1, +1, 2}, // left  -> below
    {1, 4, 1, 0, 0, 1, +1, -1, 3}, // above -> left
    {2, 1, 2, 0, 2, 0, -2, -2, 4},
    {2, 2, 0, 2, 2, 0, -2, +2, 1},
    {2, 3, 0, 2, 0, 2, +2, +2, 2},
    {2, 4, 2, 0, 0, 2, +2, -2, 3},
    {-2, 1, 0, 0, 2, 0, -2, 0, 4}, // below right -> above right
    {-2, 2, 0, 2, 0, 0, 0, +2, 1}, // below left  -> below right
    {-2, 3, 0, 0, 0, 2, +2, 0, 2}, // above left  -> below left
    {-2, 4, 2, 0, 0, 0, 0, -2, 3}, // above right -> above left
    {-1, 1, 0, 0, 1, 0, -1, 0, 4}, // lower right -> upper right
    {-1, 2, 0, 1, 0, 0, 0, +1, 1}, // lower left  -> lower right
    {-1, 3, 0, 0, 0, 1, +1, 0, 2}, // upper left  -> lower left
    {-1, 4, 1, 0, 0, 0, 0, -1, 3}, // upper right -> upper left
}};
