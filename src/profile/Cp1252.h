#pragma once
// Windows-1252, the code page older versions of the game wrote names in. It
// differs from Latin-1 only in the 32 bytes from 0x80; the five of those it
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control of
// the same number, as Windows converts them.

#include <QString>

#include <array>
#include <string_view>

// The characters of the bytes 0x80 to 0x9F.
inline constexpr std::array<char16_t, 32> Cp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The character one byte stands for.
constexpr char16_t Cp1252Char(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? Cp1252High[byte - 0x80u] : char16_t{byte};
}

QString FromCp1252(std::string_view text);
