#pragma once
// The desktop's "dialog-information" event sound through libcanberra; where
// that cannot play, the X bell. Never waits for the sound to end. Nothing at
// all sounds while the desktop has event sounds turned off.

struct ca_context;
struct _XDisplay;

// GNOME's org.gnome.desktop.sound event-sounds switch; true where that
// schema is not installed, as there is no switch to honour then.
bool EventSoundsEnabled();

class TBeep final {
public:
    TBeep();
    ~TBeep();
    TBeep(const TBeep&) = delete;
    TBeep& operator=(const TBeep&) = delete;

    void Play();

private:
    void RingBell();

    ca_context* m_context{nullptr};
    // Our own X connection for the bell, opened on the first need.
    _XDisplay* m_display{nullptr};
    bool m_triedDisplay{false};
};
