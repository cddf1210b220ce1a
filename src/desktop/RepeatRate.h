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

// "500 32\n"
std::string RepeatText(TRepeatRate rate);
// Two numbers of at most 65535 (the protocol keeps 16 bits) separated by one
// space, a newline allowed at the end; nullopt for anything else.
std::optional<TRepeatRate> ParseRepeat(std::string_view text);
