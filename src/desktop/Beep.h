#pragma once
// The desktop's "dialog-information" event sound through libcanberra; where
// that cannot play, the X bell. The sound is the user's sound theme's, and
// nothing at all sounds while the desktop has event sounds turned off.
//
// The program starts without any of this: the sound library and GIO are
// opened at the first beep, on a thread of the beep's own, so that neither
// the start nor the first beep holds up the window. Play never waits.

#include <memory>
#include <string>

struct _XDisplay;

// What the beep goes by of GNOME's sound settings (org.gnome.desktop.sound),
// read where the desktop keeps them.
struct TSoundSettings {
    // The event-sounds switch; on where that schema (or GIO itself) is not
    // installed, as there is no switch to honour then.
    bool eventSounds{true};
    // theme-name: the sound theme whose files the beep plays; empty where
    // the schema is not installed, for the theme every other falls back on.
    std::string themeName;
};
TSoundSettings SoundSettings();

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
