#pragma once
// The desktop's "dialog-information" event sound through libcanberra; where
// that cannot play, the X bell. Never waits for the sound to end.

struct ca_context;
struct _XDisplay;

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
