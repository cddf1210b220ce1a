#pragma once
// The desktop's keyboard auto-repeat, read and set for the whole X11 display
// through XKB, on a connection it is given (the game's is Qt's own). Without
// one, or without XKB, every call does nothing and the getters answer false.
//
// Values are in the game's units: delay 0..3 (250 ms .. 1 s) and speed 0..31
// (2.5 .. 30 repeats a second). What was read is remembered exactly, so that
// setting back the units that a getter answered restores the user's own
// milliseconds, not their rounded equivalent. The first set after a read is
// the game's own and always takes the units exactly, even where the user's
// values fall in the same units.

#include "desktop/RepeatRate.h"

#include <cstdint>
#include <optional>

struct _XDisplay;

class TKeyboardRepeat final {
public:
    // `display` may be null; it is borrowed, not closed.
    explicit TKeyboardRepeat(_XDisplay* display);
    TKeyboardRepeat(const TKeyboardRepeat&) = delete;
    TKeyboardRepeat& operator=(const TKeyboardRepeat&) = delete;

    bool Available() const { return m_display != nullptr; }

    bool GetDelay(std::int32_t& delay);
    bool GetSpeed(std::uint32_t& speed);
    void SetDelay(std::int32_t delay);
    void SetSpeed(std::uint32_t speed);

    // The display's repeat in milliseconds, read and set as it is.
    std::optional<TRepeatRate> Current() const;
    void Apply(TRepeatRate rate);

    // Conversions between the game's units and XKB's milliseconds.
    static unsigned DelayToMs(std::int32_t delay);
    static std::int32_t MsToDelay(unsigned ms);
    static unsigned SpeedToIntervalMs(std::uint32_t speed);
    static std::uint32_t IntervalMsToSpeed(unsigned ms);

    // What the first SetDelay(delay) and SetSpeed(speed) after a read leave
    // on the display, whatever was read.
    static TRepeatRate RateOf(std::int32_t delay, std::uint32_t speed);

private:
    // The user's values as read, to restore them to the millisecond once the
    // game has set its own.
    struct TUserValue {
        std::optional<unsigned> ms;
        bool setSinceRead{false};
    };
    // Milliseconds for a value in the game's units: the user's own when the
    // game sets back the units that were read, after its own.
    static unsigned MsFor(TUserValue& user, unsigned gameMs, bool sameUnits);

    _XDisplay* m_display{nullptr};
    TUserValue m_userDelay;
    TUserValue m_userInterval;
};
