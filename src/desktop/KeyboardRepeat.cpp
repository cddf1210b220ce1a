/*
 * Converts between the game's delay and speed units and XKB's milliseconds, and reads and sets the
 * display's repeat through XKB requests. The getters answer from the rate held in memory and
 * remember its milliseconds; the setters pick the game's or the remembered milliseconds, store
 * them in that rate and send the whole of it. A getter has to run before the first set, since a
 * later one would remember what the game set.
 */
#include "desktop/KeyboardRepeat.h"

#include "desktop/X11.h"

#include <algorithm>
#include <array>
#include <cmath>

// XCB's XKB header names a member `explicit`, which C++ reserves: spelled
// otherwise for this one include, as Qt's own XCB code does.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {

constexpr std::int32_t MaxDelay = 3;
constexpr unsigned DelayStepMs = 250;
constexpr std::uint32_t MaxSpeed = 31;
constexpr double SlowestRate = 2.5;  // repeats a second at speed 0
constexpr double FastestRate = 30.0; // and at MaxSpeed

double SpeedToRate(std::uint32_t speed)
{
    return SlowestRate + speed * (FastestRate - SlowestRate) / MaxSpeed;
}

} // namespace

TKeyboardRepeat::TKeyboardRepeat(xcb_connection_t* connection, TRepeatRate read)
    : m_connection(connection)
    , m_rate(read)
{
}

// Also starts a new read: clearing the flag makes the next SetDelay count as the game's own.
bool TKeyboardRepeat::GetDelay(std::int32_t& delay)
{
    delay = MsToDelay(m_rate.delayMs);
    m_userDelay = {m_rate.delayMs, false};
    return true;
}

bool TKeyboardRepeat::GetSpeed(std::uint32_t& speed)
{
    speed = IntervalMsToSpeed(m_rate.intervalMs);
    m_userInterval = {m_rate.intervalMs, false};
    return true;
}

void TKeyboardRepeat::SetDelay(std::int32_t delay)
{
    // With no earlier GetDelay there is nothing to compare with, and the game's step is used. A
    // delay read as 660 ms is unit 2: the first SetDelay(2) sends 750 ms, a later one 660 ms
    // again.
    const bool sameUnits = m_userDelay.ms && MsToDelay(*m_userDelay.ms) == delay;
    m_rate.delayMs = MsFor(m_userDelay, DelayToMs(delay), sameUnits);
    Apply(m_connection, m_rate);
}

void TKeyboardRepeat::SetSpeed(std::uint32_t speed)
{
    const bool sameUnits = m_userInterval.ms && IntervalMsToSpeed(*m_userInterval.ms) == speed;
    m_rate.intervalMs = MsFor(m_userInterval, SpeedToIntervalMs(speed), sameUnits);
    Apply(m_connection, m_rate);
}

TRepeatRate TKeyboardRepeat::RateOf(std::int32_t delay, std::uint32_t speed)
{
    return {DelayToMs(delay), SpeedToIntervalMs(speed)};
}

// `sameUnits` may be true only when `user.ms` holds a value, as it is dereferenced then.
unsigned TKeyboardRepeat::MsFor(TUserValue& user, unsigned gameMs, bool sameUnits)
{
    const bool restoring = user.setSinceRead && sameUnits;
    user.setSinceRead = true;
    return restoring ? *user.ms : gameMs;
}

unsigned TKeyboardRepeat::DelayToMs(std::int32_t delay)
{
    // Clamped before the addition, so that no input can overflow: -5 gives 250 ms, 9 gives 1000
    // ms.
    return DelayStepMs * static_cast<unsigned>(std::clamp(delay, 0, MaxDelay) + 1);
}

std::int32_t TKeyboardRepeat::MsToDelay(unsigned ms)
{
    // Nearest step, counted without overflow; out of range is the nearest end.
    const unsigned steps = ms / DelayStepMs + (ms % DelayStepMs >= DelayStepMs / 2 ? 1 : 0);
    const unsigned lastStep = static_cast<unsigned>(MaxDelay) + 1;
    return static_cast<std::int32_t>(std::clamp(steps, 1u, lastStep)) - 1;
}

unsigned TKeyboardRepeat::SpeedToIntervalMs(std::uint32_t speed)
{
    // Speed 0 gives 400 ms, 10 gives 88 ms and 31 gives 33 ms.
    return static_cast<unsigned>(std::lround(1000.0 / SpeedToRate(std::min(speed, MaxSpeed))));
}

std::uint32_t TKeyboardRepeat::IntervalMsToSpeed(unsigned ms)
{
    // Zero would divide by zero below; it counts as the fastest.
    if (ms == 0)
        return MaxSpeed;
    const double rate = 1000.0 / ms;
    const long speed = std::lround((rate - SlowestRate) * MaxSpeed / (FastestRate - SlowestRate));
    // Clamped while still signed: 1000 ms comes to -2, which would wrap to a huge speed if cast
    // first.
    return static_cast<std::uint32_t>(std::clamp(speed, 0L, static_cast<long>(MaxSpeed)));
}

std::optional<TKeyboardRepeat::TAsked> TKeyboardRepeat::AskRate(xcb_connection_t* c)
{
    // Known without a round trip where the toolkit has asked already.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (xkb == nullptr || xkb->present == 0)
        return std::nullopt;
    return TAsked{xcb_xkb_get_controls(c, XCB_XKB_ID_USE_CORE_KBD).sequence};
}

std::optional<TRepeatRate> TKeyboardRepeat::TakeRate(xcb_connection_t* c, TAsked asked)
{
    // The cookie is only the sequence number, so it is rebuilt here; it must come from AskRate on
    // the same connection.
    const auto controls = Ask(c, xcb_xkb_get_controls_cookie_t{asked.sequence}, xcb_xkb_get_controls_reply);
    if (!controls)
        return std::nullopt;
    return TRepeatRate{controls->repeatDelay, controls->repeatInterval};
}

void TKeyboardRepeat::Apply(xcb_connection_t* c, TRepeatRate rate)
{
    // Only the repeat changes: every other control is left as it is.
    const std::array<std::uint8_t, 32> noKeys{};
    xcb_xkb_set_controls(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         XCB_XKB_BOOL_CTRL_REPEAT_KEYS, static_cast<std::uint16_t>(rate.delayMs),
                         static_cast<std::uint16_t>(rate.intervalMs), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         noKeys.data());
    // XCB queues requests, so without the flush the change could wait for later traffic.
    xcb_flush(c);
}

bool TKeyboardRepeat::UseXkb(xcb_connection_t* c)
{
    const auto used =
        Ask(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), xcb_xkb_use_extension_reply);
    return used && used->supported != 0;
}
