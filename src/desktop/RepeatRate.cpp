/*
 * Checks a repeat rate against fixed bounds and turns it into text and back. ParseRepeat splits at
 * the first space and hands both halves to ParseMs, so a second space or a sign fails there as a
 * non-digit. It applies only the 16-bit limit: "1 1" parses, though IsDesktopRepeat refuses it.
 */
#include "desktop/RepeatRate.h"

#include <charconv>

namespace {

constexpr unsigned LargestMs = 65535;
constexpr unsigned ShortestDelayMs = 100;
constexpr unsigned ShortestIntervalMs = 10;
constexpr unsigned LongestSettingMs = 5000;

// One decimal number of the text, digits only; nullopt on anything else.
std::optional<unsigned> ParseMs(std::string_view digits)
{
    // Five digits cannot overflow the conversion; 65536 to 99999 pass here and fail the LargestMs
    // test below.
    if (digits.empty() || digits.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > LargestMs)
        return std::nullopt;
    return value;
}

} // namespace

bool IsDesktopRepeat(TRepeatRate rate)
{
    return rate.delayMs >= ShortestDelayMs && rate.delayMs <= LongestSettingMs &&
           rate.intervalMs >= ShortestIntervalMs && rate.intervalMs <= LongestSettingMs;
}

std::string RepeatText(TRepeatRate rate)
{
    return std::to_string(rate.delayMs) + ' ' + std::to_string(rate.intervalMs) + '\n';
}

std::optional<TRepeatRate> ParseRepeat(std::string_view text)
{
    // Drops one newline only; a second stays in the interval's half and fails there.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::optional<unsigned> delay = ParseMs(text.substr(0, space));
    const std::optional<unsigned> interval = ParseMs(text.substr(space + 1));
    if (!delay || !interval)
        return std::nullopt;
    return TRepeatRate{*delay, *interval};
}
