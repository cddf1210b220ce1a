#pragma once
// The desktop's keyboard auto-repeat, read and set for the whole X11 display
// through XKB, on a connection it is given (the game's is Qt's own, which has
// XKB in use already).
//
// Values are in the game's units: delay 0..3 (250 ms .. 1 s) and speed 0..31
// (2.5 .. 30 repeats a second). The display is read once, with the other
// requests of the start; the getters answer from that reading, and what they
// answered is remembered exactly, so that setting back the units a getter
// answered restores the user's own milliseconds, not their rounded
// equivalent. The first set after a read is the game's own and always takes
// the units exactly, even where the user's values fall in the same units.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

// The keyboard repeat as the X server holds it: the delay before a held key
// starts to repeat and the interval between repeats, in milliseconds.
struct TRepeatRate {
    unsigned delayMs{};
    unsigned intervalMs{};
    bool operator==(const TRepeatRate&) const = default;
};

class TKeyboardRepeat final {
public:
    // `connection` is borrowed; `read` is the repeat the caller read from it
    // (ReadRate) or holds for the user.
    TKeyboardRepeat(xcb_connection_t* connection, TRepeatRate read);
    TKeyboardRepeat(const TKeyboardRepeat&) = delete;
    TKeyboardRepeat& operator=(const TKeyboardRepeat&) = delete;

    bool GetDelay(std::int32_t& delay);
    bool GetSpeed(std::uint32_t& speed);
    void SetDelay(std::int32_t delay);
    void SetSpeed(std::uint32_t speed);

    // The display's repeat in two halves, so that the request goes out with
    // others: nullopt where the connection has no XKB.
    struct TAsked {
        unsigned sequence;
    };
    static std::optional<TAsked> AskRate(xcb_connection_t* c);
    static std::optional<TRepeatRate> TakeRate(xcb_connection_t* c, TAsked asked);
    // On a connection of its own: whether XKB can be used there.
    static bool UseXkb(xcb_connection_t* c);
    // Sets the display's repeat; the request is sent, not waited for.
    static void Apply(xcb_connection_t* c, TRepeatRate rate);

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

    xcb_connection_t* m_connection;
    // What the display has now: as read, and then as this object set it.
    TRepeatRate m_rate;
    TUserValue m_userDelay;
    TUserValue m_userInterval;
};
