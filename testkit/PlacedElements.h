#pragma once
// Elements placed by hand, for tests that move, turn and paint them away from
// the board's edges and from the spawning place.

#include "game/Variable.h"

// A tee standing free in the middle of the board: left arm, pivot, right arm
// and the stem below the pivot, with the arms and the stem on orbit 1.
inline TElement MiddleTee()
{
    TElement e;
    e.Squares = {TSquare{clBlue, 1, 10, 4, 3}, TSquare{clBlue, 0, 10, 5, 0}, TSquare{clBlue, 1, 10, 6, 1},
                 TSquare{clBlue, 1, 11, 5, 2}};
    return e;
}

// The tee after a quarter turn counter-clockwise: the left arm below the
// pivot, the stem to its right, the right arm above.
inline TElement MiddleTeeTurned()
{
    TElement e;
    e.Squares = {TSquare{clBlue, 1, 11, 5, 2}, TSquare{clBlue, 0, 10, 5, 0}, TSquare{clBlue, 1, 9, 5, 4},
                 TSquare{clBlue, 1, 10, 6, 1}};
    return e;
}

// The same element `rows` further down and `cols` further right.
inline TElement Shifted(TElement e, int rows, int cols)
{
    for (TSquare& s : e.Squares) {
        s.Row += rows;
        s.Col += cols;
    }
    return e;
}
