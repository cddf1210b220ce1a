#pragma once
// Boards drawn by hand, for fixtures and for failure messages, and the few
// questions tests ask of a whole board. A picture is a list of "row:cells"
// lines, one letter a cell from column 1: '.' for an empty cell, a colour
// letter of BoardLetters for a taken one. Rows not listed are empty. A '#'
// marks a square of the falling element, which is not part of the board.

#include "game/Elements.h"
#include "game/Variable.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

inline constexpr std::array<std::pair<char, TColor>, 15> BoardLetters{{
    {'.', clWhite},
    {'a', clAqua},
    {'b', clBlue},
    {'g', clGray},
    {'f', clFuchsia},
    {'G', clGreen},
    {'l', clLime},
    {'s', clSilver},
    {'m', clMaroon},
    {'n', clNavy},
    {'o', clOlive},
    {'p', clPurple},
    {'r', clRed},
    {'t', clTeal},
    {'y', clYellow},
}};

struct TPicture {
    TBoard Board;
    // The '#' cells in reading order: the falling element's squares 1 to 4.
    std::vector<std::pair<int, int>> Element;
    // Empty when the picture could be read.
    QString Error;
};

TPicture ReadPicture(const QStringList& lines);

// The board of a picture without an element. A picture that cannot be read
// is a broken test, not a failing one, and ends the program.
TBoard Drawn(const QStringList& lines);

// The board as "row:cells" lines, '?' for a colour with no letter.
QString Picture(const TBoard& board);

void Fill(TBoard& board, TColor colour);
TBoard EmptyBoard();
bool IsEmpty(const TBoard& board);

// Pieces and rubbish take their colours from the table only, so a taken cell
// of any other colour shows a fault.
constexpr bool IsPieceColor(TColor c)
{
    return std::find(PieceColorTable.begin(), PieceColorTable.end(), c) != PieceColorTable.end();
}
