#pragma once
// One game on an in-memory window, set up the same way for every measurement:
// a fresh profile, a fixed clock (so every spawn draws the same element and
// every pause screen the same colour) and the window created as at start-up.
// The operations below are exactly the sequences the window's handlers run;
// the timing programs, the instruction counter and the repaint counter all
// call these, so their figures describe the same work.

#include "game/Elements.h"
#include "game/Variable.h"
#include "port/Canvas.h"
#include "testkit/BoardPicture.h"
#include "testkit/GameFixture.h"

#include <algorithm>

class TBenchGame final : public TGameFixture<> {
public:
    // Any value will do; fixed so that runs repeat exactly.
    static constexpr std::uint32_t FixedClock = 45'296'789;

    TBenchGame()
    {
        Create(FixedClock);
        m_top = Game.Current;
    }

    // A tick of the running game. An element that would land on this tick is
    // first put back where it spawned, so every tick is a plain fall.
    void Tick()
    {
        if (WouldLand())
            Game.Current = m_top;
        Game.EraseElement();
        Game.MoveDown();
        Game.DrawElement();
    }

    // Left and Right in turn, so the element never reaches a wall.
    void MoveKey()
    {
        Game.EraseElement();
        if (m_left)
            Game.MoveLeft();
        else
            Game.MoveRight();
        m_left = !m_left;
        Game.DrawElement();
    }

    // Rows 17 to 20 full but column 5, a loose pattern in rows 11 to 16 above
    // them, and the bar of template 2 standing upright in the gap. The next
    // tick lands it: four rows go, the pattern drops, a new element spawns
    // and the whole window is repainted.
    void PrepareFourRowLanding()
    {
        ClearBoard();
        for (int r = 11; r <= 16; ++r)
            for (int c = 1; c <= BoardColumns; ++c)
                if ((r + c) % 2 == 0)
                    Game.Board(r, c) = CellColour(r, c);
        for (int r = 17; r <= 20; ++r)
            for (int c = 1; c <= BoardColumns; ++c)
                if (c != 5)
                    Game.Board(r, c) = CellColour(r, c);
        TElement bar = Game.Shapes[1];
        for (TSquare& s : bar.Squares) {
            s.Row += 16;
            s.Color = PieceColors(2);
        }
        Game.Current = bar;
        // Every landing starts from the same score, level and clock.
        Form.Interval = 1000;
        Game.GameVars.Score = 0;
        Game.GameVars.Level = 1;
    }

    // The tick that lands the prepared bar.
    void LandingTick()
    {
        Game.EraseElement();
        Game.MoveDown();
        Game.DrawElement();
    }

    void FillBoard()
    {
        for (int r = 1; r <= BoardRows; ++r)
            for (int c = 1; c <= BoardColumns; ++c)
                Game.Board(r, c) = CellColour(r, c);
    }

    void ClearBoard() { Fill(Game.Board, clWhite); }

private:
    bool WouldLand() const
    {
        return std::any_of(Game.Current.Squares.begin(), Game.Current.Squares.end(), [this](const TSquare& s) {
            return s.Row == Game.GameVars.Rows || Game.Board(s.Row + 1, s.Col) != clWhite;
        });
    }

    static TColor CellColour(int r, int c) { return PieceColors(1 + (3 * r + c) % 16); }

    TElement m_top;
    bool m_left{true};
};
