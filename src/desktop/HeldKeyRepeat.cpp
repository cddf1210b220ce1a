#include "desktop/HeldKeyRepeat.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// As in the standard keymaps, which X11's server repeat follows: modifiers and
// locks do not repeat.
constexpr std::array<int, 13> NonRepeatingKeys{
    Qt::Key_Shift,   Qt::Key_Control,    Qt::Key_Meta,        Qt::Key_Alt,     Qt::Key_AltGr,
    Qt::Key_Super_L, Qt::Key_Super_R,    Qt::Key_Hyper_L,     Qt::Key_Hyper_R, Qt::Key_CapsLock,
    Qt::Key_NumLock, Qt::Key_ScrollLock, Qt::Key_Mode_switch,
};

class TSystemRepeatClock final : public TRepeatClock {
public:
    TSystemRepeatClock()
    {
        m_elapsed.start();
        m_timer.setSingleShot(true);
        // A coarse timer may ring up to 5 % late, which a run of repeats adds up.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // The ring may set the next alarm.
            std::function<void()> ring = std::exchange(m_ring, {});
            if (ring)
                ring();
        });
    }

    std::int64_t NowMs() const override { return m_elapsed.elapsed(); }

    void SetAlarm(std::int64_t atMs, std::function<void()> ring) override
    {
        m_ring = std::move(ring);
        m_timer.start(static_cast<int>(std::clamp<std::int64_t>(atMs - NowMs(), 0, 1 << 30)));
    }

    void CancelAlarm() override
    {
        m_timer.stop();
        m_ring = {};
    }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    std::function<void()> m_ring;
};

} // namespace

std::unique_ptr<TRepeatClock> SystemRepeatClock()
{
    return std::make_unique<TSystemRepeatClock>();
}

THeldKeyRepeat::THeldKeyRepeat(TRepeatTiming timing, TDeliver deliver, std::unique_ptr<TRepeatClock> clock)
    : m_timing(timing)
    , m_deliver(std::move(deliver))
    , m_clock(std::move(clock))
{
}

THeldKeyRepeat::~THeldKeyRepeat()
{
    Stop();
}

void THeldKeyRepeat::SetActive(bool active)
{
    if (!active)
        Stop();
    m_active = active;
}

void THeldKeyRepeat::SetClock(std::unique_ptr<TRepeatClock> clock)
{
    Stop();
    m_clock = std::move(clock);
}

bool THeldKeyRepeat::Filter(const QKeyEvent& event)
{
    if (!m_active || &event == m_inFlight)
        return false;
    // The toolkit's repeats come as a release and a press, both marked.
    if (event.isAutoRepeat())
        return true;
    if (event.type() == QEvent::KeyPress && Repeats(event))
        Hold(event);
    else if (event.type() == QEvent::KeyRelease && IsHeld(event))
        Stop();
    return false;
}

void THeldKeyRepeat::Stop()
{
    if (!m_held)
        return;
    m_held.reset();
    if (m_clock)
        m_clock->CancelAlarm();
}

bool THeldKeyRepeat::Repeats(const QKeyEvent& event)
{
    return std::find(NonRepeatingKeys.begin(), NonRepeatingKeys.end(), event.key()) == NonRepeatingKeys.end();
}

// The same physical key; where the event has no scan code (a synthetic one),
// the same key code.
bool THeldKeyRepeat::IsHeld(const QKeyEvent& event) const
{
    if (!m_held)
        return false;
    if (event.nativeScanCode() != 0 || m_held->scanCode != 0)
        return event.nativeScanCode() == m_held->scanCode;
    return event.key() == m_held->key;
}

void THeldKeyRepeat::Hold(const QKeyEvent& event)
{
    m_held = THeldKey{
        event.key(), event.modifiers(), event.nativeScanCode(), event.nativeVirtualKey(), event.nativeModifiers(),
        event.text()};
    ++m_holdNumber;
    // Each repeat is due at a fixed time from the press, so that late rings
    // do not add up over a long hold.
    m_dueMs = m_clock->NowMs() + m_timing.delayMs;
    m_clock->SetAlarm(m_dueMs, [this] { Ring(); });
}

void THeldKeyRepeat::Ring()
{
    if (!m_held)
        return;
    const std::uint64_t hold = m_holdNumber;
    QKeyEvent repeat(QEvent::KeyPress, m_held->key, m_held->modifiers, m_held->scanCode, m_held->virtualKey,
                     m_held->nativeModifiers, m_held->text, true);
    const QKeyEvent* outer = std::exchange(m_inFlight, &repeat);
    m_deliver(repeat);
    m_inFlight = outer;
    // The key handler may have closed the window or opened a dialog.
    if (!m_held || m_holdNumber != hold)
        return;
    m_dueMs += m_timing.intervalMs;
    m_clock->SetAlarm(m_dueMs, [this] { Ring(); });
}
