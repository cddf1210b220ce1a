#pragma once
// Qt's keys as the game knows them: the window system's virtual-key codes,
// which the game's handlers take.

#include <cstdint>

// The code of a Qt key; 0 for keys the game does not act on (they still
// count as input).
std::uint16_t VirtualKey(int qtKey);
