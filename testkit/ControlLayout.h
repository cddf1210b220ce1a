#pragma once
// Where the game lays out the window's controls when it creates the window:
// the one table that the in-memory window and the real one are both held
// to.

#include "port/FormPort.h"

#include <QRect>

#include <array>

struct TControlPlace {
    const char* name;
    TControl control;
    // The height is the one the game sets; 0 where it sets none.
    QRect geometry;
    // A word-wrapped label, which the real window makes as tall as its text.
    bool wrapped;
};

inline constexpr std::array ControlLayout{
    TControlPlace{"ScoreLabel", TControl::ScoreLabel, QRect(230, 10, 200, 105), true},
    TControlPlace{"InfoLabel", TControl::InfoLabel, QRect(230, 97, 200, 0), true},
    TControlPlace{"PauseLabel", TControl::PauseLabel, QRect(230, 175, 200, 0), true},
    TControlPlace{"CopyLabel", TControl::CopyLabel, QRect(230, 220, 200, 0), true},
    TControlPlace{"RubbishSpinEdit", TControl::RubbishSpinEdit, QRect(230, 386, 73, 24), false},
    TControlPlace{"RestartButton", TControl::RestartButton, QRect(376, 361, 54, 49), false},
    TControlPlace{"SpeedLabel", TControl::SpeedLabel, QRect(303, 366, 73, 24), false},
    TControlPlace{"RubbishLabel", TControl::RubbishLabel, QRect(303, 390, 73, 24), false},
    TControlPlace{"FallSpeedEdit", TControl::FallSpeedEdit, QRect(230, 362, 73, 24), false},
    TControlPlace{"ExitButton", TControl::ExitButton, QRect(230, 337, 200, 24), false},
};
