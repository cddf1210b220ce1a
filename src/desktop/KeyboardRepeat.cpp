#include "desktop/KeyboardRepeat.h"

#include <algorithm>
#include <cmath>

// Xlib's macros (Bool, Status, None...) clash with Qt's names: include last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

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

TKeyboardRepeat::TKeyboardRepeat(_XDisplay* display)
{
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (display == nullptr || !XkbLibraryVersion(&major, &minor))
        return;
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor))
        m_display = display;
}

bool TKeyboardRepeat::GetDelay(std::int32_t& delay)
{
    const std::optional<TRepeatRate> rate = Current();
    if (!rate)
        return false;
    delay = MsToDelay(rate->delayMs);
    m_userDelay = {rate->delayMs, false};
    return true;
}

bool TKeyboardRepeat::GetSpeed(std::uint32_t& speed)
{
    const std::optional<TRepeatRate> rate = Current();
    if (!rate)
        return false;
    speed = IntervalMsToSpeed(rate->intervalMs);
    m_userInterval = {rate->intervalMs, false};
    return true;
}

void TKeyboardRepeat::SetDelay(std::int32_t delay)
{
    if (std::optional<TRepeatRate> rate = Current()) {
        const bool sameUnits = m_userDelay.ms && MsToDelay(*m_userDelay.ms) == delay;
        rate->delayMs = MsFor(m_userDelay, DelayToMs(delay), sameUnits);
        Apply(*rate);
    }
}

void TKeyboardRepeat::SetSpeed(std::uint32_t speed)
{
    if (std::optional<TRepeatRate> rate = Current()) {
        const bool sameUnits = m_userInterval.ms && IntervalMsToSpeed(*m_userInterval.ms) == speed;
        rate->intervalMs = MsFor(m_userInterval, SpeedToIntervalMs(speed), sameUnits);
        Apply(*rate);
    }
}

TRepeatRate TKeyboardRepeat::RateOf(std::int32_t delay, std::uint32_t speed)
{
    return {DelayToMs(delay), SpeedToIntervalMs(speed)};
}

unsigned TKeyboardRepeat::MsFor(TUserValue& user, unsigned gameMs, bool sameUnits)
{
    const bool restoring = user.setSinceRead && sameUnits;
    user.setSinceRead = true;
    return restoring ? *user.ms : gameMs;
}

unsigned TKeyboardRepeat::DelayToMs(std::int32_t delay)
{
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
    return static_cast<unsigned>(std::lround(1000.0 / SpeedToRate(std::min(speed, MaxSpeed))));
}

std::uint32_t TKeyboardRepeat::IntervalMsToSpeed(unsigned ms)
{
    if (ms == 0)
        return MaxSpeed;
    const double rate = 1000.0 / ms;
    const long speed = std::lround((rate - SlowestRate) * MaxSpeed / (FastestRate - SlowestRate));
    return static_cast<std::uint32_t>(std::clamp(speed, 0L, static_cast<long>(MaxSpeed)));
}

std::optional<TRepeatRate> TKeyboardRepeat::Current() const
{
    if (m_display == nullptr)
        return std::nullopt;
    unsigned int delay = 0;
    unsigned int interval = 0;
    if (!XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &delay, &interval))
        return std::nullopt;
    return TRepeatRate{delay, interval};
}

void TKeyboardRepeat::Apply(TRepeatRate rate)
{
    if (m_display == nullptr)
        return;
    XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, rate.delayMs, rate.intervalMs);
    // Wait for the server, so that the new rate is in force when we return.
    XSync(m_display, False);
}
