#pragma once
// Where the game paints the cells of the board, with the geometry its reset
// sets: 20-pixel squares side by side from (10, 10), row 1 at the top.

#include "game/Variable.h"
#include "port/Canvas.h"

#include <QPoint>
#include <QRect>

inline QRect CellArea(int row, int col)
{
    return QRect(10 + (col - 1) * 20, 10 + (row - 1) * 20, 20, 20);
}

// Well inside the cell's outline: the pixel that shows the cell's colour.
inline QPoint CellMiddle(int row, int col)
{
    return CellArea(row, col).topLeft() + QPoint(10, 10);
}

inline TColor ShownColour(const TCanvas& canvas, int row, int col)
{
    const QPoint middle = CellMiddle(row, col);
    return canvas.Pixel(middle.x(), middle.y());
}

// The board as the canvas shows it, falling element and all.
inline TBoard ShownBoard(const TCanvas& canvas)
{
    TBoard shown;
    for (int r = 1; r <= BoardRows; ++r)
        for (int c = 1; c <= BoardColumns; ++c)
            shown(r, c) = ShownColour(canvas, r, c);
    return shown;
}
