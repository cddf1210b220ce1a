#include "desktop/KeyboardRepeat.h"

#include "desktop/X11Session.h"

#include <QCoreApplication>
#include <QString>
#include <QVariant>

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

TKeyboardRepeat::TKeyboardRepeat()
{
    if (!MayUseX11())
        return;

    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbLibraryVersion(&major, &minor))
        return;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;

    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    m_display = display;
}

TKeyboardRepeat::~TKeyboardRepeat()
{
    if (m_display != nullptr)
        XCloseDisplay(m_display);
}

bool TKeyboardRepeat::GetDelay(std::int32_t& delay)
{
    unsigned delayMs = 0;
    unsigned intervalMs = 0;
    if (!Read(delayMs, intervalMs))
        return false;
    delay = MsToDelay(delayMs);
    m_haveUserDelay = true;
    m_delaySetSinceRead = false;
    m_userDelayMs = delayMs;
    m_userDelay = delay;
    return true;
}

bool TKeyboardRepeat::GetSpeed(std::uint32_t& speed)
{
    unsigned delayMs = 0;
    unsigned intervalMs = 0;
    if (!Read(delayMs, intervalMs))
        return false;
    speed = IntervalMsToSpeed(intervalMs);
    m_haveUserSpeed = true;
    m_speedSetSinceRead = false;
    m_userIntervalMs = intervalMs;
    m_userSpeed = speed;
    return true;
}

void TKeyboardRepeat::SetDelay(std::int32_t delay)
{
    unsigned currentDelayMs = 0;
    unsigned intervalMs = 0;
    if (!Read(currentDelayMs, intervalMs))
        return;
    const bool restoring = m_haveUserDelay && m_delaySetSinceRead && delay == m_userDelay;
    Write(restoring ? m_userDelayMs : DelayToMs(delay), intervalMs);
    m_delaySetSinceRead = true;
}

void TKeyboardRepeat::SetSpeed(std::uint32_t speed)
{
    unsigned delayMs = 0;
    unsigned currentIntervalMs = 0;
    if (!Read(delayMs, currentIntervalMs))
        return;
    const bool restoring = m_haveUserSpeed && m_speedSetSinceRead && speed == m_userSpeed;
    Write(delayMs, restoring ? m_userIntervalMs : SpeedToIntervalMs(speed));
    m_speedSetSinceRead = true;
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

bool TKeyboardRepeat::Read(unsigned& delayMs, unsigned& intervalMs) const
{
    if (m_display == nullptr)
        return false;
    unsigned int delay = 0;
    unsigned int interval = 0;
    if (!XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &delay, &interval))
        return false;
    delayMs = delay;
    intervalMs = interval;
    return true;
}

void TKeyboardRepeat::Write(unsigned delayMs, unsigned intervalMs)
{
    if (m_display == nullptr)
        return;
    XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, delayMs, intervalMs);
    // Wait for the server, so that the new rate is in force when we return.
    XSync(m_display, False);
}
