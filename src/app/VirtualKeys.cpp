#include "app/VirtualKeys.h"

#include "game/Variable.h"

#include <Qt>

#include <array>
#include <utility>

namespace {

// Keys the game only counts as input, by their virtual-key codes.
constexpr std::uint16_t VK_SHIFT = 16;
constexpr std::uint16_t VK_CONTROL = 17;
constexpr std::uint16_t VK_MENU = 18; // Alt
constexpr std::uint16_t VK_SPACE = 32;

constexpr std::array<std::pair<int, std::uint16_t>, 11> Codes{{
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN}, // on the keypad
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
}};

} // namespace

std::uint16_t VirtualKey(int qtKey)
{
    for (const auto& [key, code] : Codes)
        if (key == qtKey)
            return code;
    // Digits and letters have their ASCII capitals for codes, as Qt's keys do.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<std::uint16_t>(qtKey);
    return 0;
}
