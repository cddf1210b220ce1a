#pragma once
// Colours as the game stores them: 32-bit 0x00BBGGRR values. clBtnFace is not
// a colour but a reference to the desktop's button face, resolved when painted.

#include <cstdint>

using TColor = std::uint32_t;

inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clRed = 0x000000FF;
inline constexpr TColor clLime = 0x0000FF00;
inline constexpr TColor clMaroon = 0x00000080;
inline constexpr TColor clAqua = 0x00FFFF00;
inline constexpr TColor clBlue = 0x00FF0000;
inline constexpr TColor clGray = 0x00808080;
inline constexpr TColor clFuchsia = 0x00FF00FF;
inline constexpr TColor clGreen = 0x00008000;
inline constexpr TColor clSilver = 0x00C0C0C0;
inline constexpr TColor clNavy = 0x00800000;
inline constexpr TColor clOlive = 0x00008080;
inline constexpr TColor clPurple = 0x00800080;
inline constexpr TColor clTeal = 0x00808000;
inline constexpr TColor clYellow = 0x0000FFFF;
inline constexpr TColor clBtnFace = 0x8000000F;

constexpr bool IsSystemColor(TColor c)
{
    return (c & 0xFF000000u) != 0;
}
constexpr int RedOf(TColor c)
{
    return static_cast<int>(c & 0xFFu);
}
constexpr int GreenOf(TColor c)
{
    return static_cast<int>((c >> 8) & 0xFFu);
}
constexpr int BlueOf(TColor c)
{
    return static_cast<int>((c >> 16) & 0xFFu);
}
