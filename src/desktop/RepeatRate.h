#pragma once
// The keyboard repeat as the X server holds it: the delay before a held key
// starts to repeat and the interval between repeats, in milliseconds. Written
// as two decimal numbers, "500 32", wherever it is kept or passed on.

#include <optional>
#include <string>
#include <string_view>

struct TRepeatRate {
    unsigned delayMs{};
    unsigned intervalMs{};
    bool operator==(const TRepeatRate&) const = default;
};

// Whether a desktop's own keyboard settings can give this repeat. The widest
// are KDE's: a delay of 100 ms to 5 s, and 0.2 to 100 repeats a second (an
// interval of 10 ms to 5 s); GNOME's and Xfce's lie within them. Values
// outside, such as 1 ms, or 0 which the X server refuses, were never a user's.
bool IsDesktopRepeat(TRepeatRate rate);

// "500 32\n"
std::string RepeatText(TRepeatRate rate);
// Two numbers of at most 65535 (the protocol keeps 16 bits) separated by one
// space, a newline allowed at the end; nullopt for anything else.
std::optional<TRepeatRate> ParseRepeat(std::string_view text);
