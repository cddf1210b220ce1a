#pragma once
// The game's own repeat of a held key, for sessions where the desktop's repeat
// is out of reach. On Wayland every client repeats keys itself at the figures
// the compositor hands out, and no client may change them; so there the game
// drops the repeats the toolkit makes and repeats a held key at its own delay
// and interval instead, as the desktop does for it on X11.
//
// It knows nothing of windows: the window feeds it the key events arriving at
// it, tells it when it loses the keyboard, and sends on each repeat it makes.

#include <QString>
#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

// Time as the repeat sees it: a steady clock in milliseconds and one alarm.
class TRepeatClock {
public:
    virtual ~TRepeatClock() = default;
    virtual std::int64_t NowMs() const = 0;
    // Runs ring once, at atMs or as soon after as the clock can (at once if
    // the time has passed). A new alarm replaces the one set before.
    virtual void SetAlarm(std::int64_t atMs, std::function<void()> ring) = 0;
    virtual void CancelAlarm() = 0;
};

// The monotonic clock, with a precise timer that rings from the event loop.
std::unique_ptr<TRepeatClock> SystemRepeatClock();

struct TRepeatTiming {
    unsigned delayMs;    // from the press to the first repeat
    unsigned intervalMs; // from one repeat to the next
};

class THeldKeyRepeat final {
public:
    // Sends one repeat to the window, before it returns: a key press marked
    // as auto-repeated, as the window system delivers a repeat.
    using TDeliver = std::function<void(QKeyEvent& repeat)>;

    THeldKeyRepeat(TRepeatTiming timing, TDeliver deliver, std::unique_ptr<TRepeatClock> clock);
    ~THeldKeyRepeat();
    THeldKeyRepeat(const THeldKeyRepeat&) = delete;
    THeldKeyRepeat& operator=(const THeldKeyRepeat&) = delete;

    // Inactive (as made), it lets every key event pass and repeats nothing.
    void SetActive(bool active);
    bool Active() const { return m_active; }
    TRepeatTiming Timing() const { return m_timing; }
    // Forgets the held key; the new clock runs from its own now.
    void SetClock(std::unique_ptr<TRepeatClock> clock);

    // Sees a key press or release on its way to the window: true when the
    // window must not have it, which is the case for a repeat that is not
    // our own. A press of a key that repeats holds it; its release ends the
    // repeat. Modifiers and locks never repeat, and pressing one leaves the
    // held key repeating.
    bool Filter(const QKeyEvent& event);
    // The window lost the keyboard or closes: no release will come.
    void Stop();
    bool Holding() const { return m_held.has_value(); }

private:
    struct THeldKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t scanCode;
        std::uint32_t virtualKey;
        std::uint32_t nativeModifiers;
        QString text;
    };

    static bool Repeats(const QKeyEvent& event);
    bool IsHeld(const QKeyEvent& event) const;
    void Hold(const QKeyEvent& event);
    void Ring();

    TRepeatTiming m_timing;
    TDeliver m_deliver;
    std::unique_ptr<TRepeatClock> m_clock;
    bool m_active{false};
    std::optional<THeldKey> m_held;
    // Counts holds, so that a repeat whose delivery saw the key released (or
    // the focus lost and a new key held, in a nested event loop) sets no
    // alarm after it returns.
    std::uint64_t m_holdNumber{0};
    std::int64_t m_dueMs{0};
    // The repeat being delivered: it passes Filter on its way.
    const QKeyEvent* m_inFlight{nullptr};
};
