#pragma once
// A clock for THeldKeyRepeat that stands still until the test moves it on:
// Advance rings the alarm at each time it was set for on the way, in order,
// with the clock showing that time, as a prompt event loop would.

#include "desktop/HeldKeyRepeat.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TSteppedRepeatClock final : public TRepeatClock {
public:
    std::int64_t NowMs() const override { return m_now; }

    void SetAlarm(std::int64_t atMs, std::function<void()> ring) override
    {
        m_alarm = atMs;
        m_ring = std::move(ring);
    }

    void CancelAlarm() override
    {
        m_alarm.reset();
        m_ring = {};
    }

    void Advance(std::int64_t ms)
    {
        const std::int64_t until = m_now + ms;
        while (m_alarm && *m_alarm + LatenessMs <= until) {
            m_now = std::max(m_now, *m_alarm + LatenessMs);
            Rings.push_back(m_now);
            m_alarm.reset();
            std::function<void()> ring = std::exchange(m_ring, {});
            ring();
        }
        m_now = until;
    }

    std::optional<std::int64_t> Alarm() const { return m_alarm; }
    // How much later than asked the alarm rings, as on a busy machine.
    std::int64_t LatenessMs{0};
    // When the alarm rang, in the clock's time.
    std::vector<std::int64_t> Rings;

private:
    std::int64_t m_now{0};
    std::optional<std::int64_t> m_alarm;
    std::function<void()> m_ring;
};
