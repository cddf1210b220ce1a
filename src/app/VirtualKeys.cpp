/*
 * Turns a Qt key into the game's key code by scanning a small fixed table from the top, in which
 * the main and keypad Enter keys share one code.
 */
#include "app/VirtualKeys.h"

#include "game/Variable.h"

#include <Qt>

#include <array>
#include <utility>

namespace {

// The keys the game acts on.
constexpr std::array<std::pair<int, std::uint16_t>, 7> Codes{{
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN}, // on the keypad
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
}};

} // namespace

std::uint16_t VirtualKey(int qtKey)
{
    for (const auto& [key, code] : Codes)
        if (key == qtKey)
            return code;
    return 0;
}
