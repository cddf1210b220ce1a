#pragma once
// The desktop's "dialog-information" event sound through libcanberra; where
// that cannot play, the X bell. Nothing at all sounds while the desktop has
// event sounds turned off.
//
// The program starts without any of this: the sound library and GIO are
// opened at the first beep, on a thread of the beep's own, so that neither
// the start nor the first beep holds up the window. Play never waits.

#include <memory>

struct _XDisplay;

// GNOME's org.gnome.desktop.sound event-sounds switch; true where that
// schema (or GIO itself) is not installed, as there is no switch to honour then.
bool EventSoundsEnabled();

class TBeep final {
public:
    // bell: the X connection to ring the bell on where the sound cannot play
    // (the game's is Qt's own; Xlib calls there are safe from any thread);
    // null for none. Borrowed: it must outlive this object.
    explicit TBeep(_XDisplay* bell);
    // Lets every beep asked for so far start, then ends the thread.
    ~TBeep();
    TBeep(const TBeep&) = delete;
    TBeep& operator=(const TBeep&) = delete;

    // One beep, made on the beep's thread; returns at once.
    void Play();

private:
    struct TQueue;
    std::unique_ptr<TQueue> m_queue;
};
