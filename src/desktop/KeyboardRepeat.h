#pragma once
// The desktop's keyboard auto-repeat, read and set for the whole X11 display
// through XKB. On any other session every call does nothing and the getters
// answer false.
//
// Values are in the game's units: delay 0..3 (250 ms .. 1 s) and speed 0..31
// (2.5 .. 30 repeats a second). What was read is remembered exactly, so that
// setting back the units that a getter answered restores the user's own
// milliseconds, not their rounded equivalent. The first set after a read is
// the game's own and always takes the units exactly, even where the user's
// values fall in the same units.

#include <cstdint>

struct _XDisplay;

class TKeyboardRepeat final {
public:
    TKeyboardRepeat();
    ~TKeyboardRepeat();
    TKeyboardRepeat(const TKeyboardRepeat&) = delete;
    TKeyboardRepeat& operator=(const TKeyboardRepeat&) = delete;

    bool Available() const { return m_display != nullptr; }

    bool GetDelay(std::int32_t& delay);
    bool GetSpeed(std::uint32_t& speed);
    void SetDelay(std::int32_t delay);
    void SetSpeed(std::uint32_t speed);

    // Conversions between the game's units and XKB's milliseconds.
    static unsigned DelayToMs(std::int32_t delay);
    static std::int32_t MsToDelay(unsigned ms);
    static unsigned SpeedToIntervalMs(std::uint32_t speed);
    static std::uint32_t IntervalMsToSpeed(unsigned ms);

private:
    bool Read(unsigned& delayMs, unsigned& intervalMs) const;
    void Write(unsigned delayMs, unsigned intervalMs);

    _XDisplay* m_display{nullptr};
    // The user's values as read, to restore them to the millisecond once the
    // game has set its own.
    bool m_haveUserDelay{false};
    bool m_delaySetSinceRead{false};
    unsigned m_userDelayMs{0};
    std::int32_t m_userDelay{0};
    bool m_haveUserSpeed{false};
    bool m_speedSetSinceRead{false};
    unsigned m_userIntervalMs{0};
    std::uint32_t m_userSpeed{0};
};
