/*
 * Stores the user's repeat and a game's number as one property on the first root window, reads it
 * back, and chooses the user's repeat at start. AskRecord only sends the request and TakeRecord
 * collects its reply, so each cookie belongs to one TakeRecord call. WriteRecord and TakeRecord
 * must agree on the order and width of the values; only the reader checks them.
 */
#include "desktop/RepeatRecord.h"

#include <array>

namespace {

// Four CARDINALs: the delay and the interval in milliseconds, and the game's
// number, high half first.
constexpr std::uint32_t RecordLength = 4;

constexpr unsigned ShortestDelayMs = 100;
constexpr unsigned ShortestIntervalMs = 10;
constexpr unsigned LongestSettingMs = 5000;

} // namespace

bool IsDesktopRepeat(TRepeatRate rate)
{
    return rate.delayMs >= ShortestDelayMs && rate.delayMs <= LongestSettingMs &&
           rate.intervalMs >= ShortestIntervalMs && rate.intervalMs <= LongestSettingMs;
}

xcb_get_property_cookie_t AskRecord(xcb_connection_t* c, const TX11Atoms& atoms)
{
    // The first 0 leaves the property in place after reading. The length counts 32-bit units, so
    // anything beyond four values shows up in bytes_after.
    return xcb_get_property(c, 0, FirstRoot(c), atoms.userRepeat, XCB_ATOM_CARDINAL, 0, RecordLength);
}

std::optional<TRepeatRecord> TakeRecord(xcb_connection_t* c, xcb_get_property_cookie_t asked)
{
    const auto found = Ask(c, asked, xcb_get_property_reply);
    // A missing property comes back with type None and fails the type test.
    if (!found || found->type != XCB_ATOM_CARDINAL || found->format != 32 || found->bytes_after != 0 ||
        xcb_get_property_value_length(found.get()) != static_cast<int>(RecordLength * sizeof(std::uint32_t)))
        return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(found.get()));
    // Widened before the shift, which 32 bits could not hold: halves 1 and 2 give 4294967298.
    const TRepeatRecord record{{values[0], values[1]}, (std::uint64_t{values[2]} << 32) | values[3]};
    if (!IsDesktopRepeat(record.user))
        return std::nullopt;
    return record;
}

void WriteRecord(xcb_connection_t* c, const TX11Atoms& atoms, const TRepeatRecord& record)
{
    const std::array<std::uint32_t, RecordLength> values{record.user.delayMs, record.user.intervalMs,
                                                         static_cast<std::uint32_t>(record.game >> 32),
                                                         static_cast<std::uint32_t>(record.game)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, FirstRoot(c), atoms.userRepeat, XCB_ATOM_CARDINAL, 32, RecordLength,
                        values.data());
    xcb_flush(c);
}

void RemoveRecord(xcb_connection_t* c, const TX11Atoms& atoms)
{
    xcb_delete_property(c, FirstRoot(c), atoms.userRepeat);
    xcb_flush(c);
}

TRepeatRate UserRepeatAtStart(TRepeatRate shown, const std::optional<TRepeatRecord>& leftBehind, std::int32_t gameDelay,
                              std::uint32_t gameSpeed)
{
    // With 500 32 recorded, a display still at the game's rate yields 500 32; one showing 300 40
    // yields 300 40.
    if (leftBehind && shown == TKeyboardRepeat::RateOf(gameDelay, gameSpeed))
        return leftBehind->user;
    return shown;
}
