#pragma once
// The user's keyboard repeat, kept on the display's root window while a game
// runs on it, and removed when the game ends cleanly or its keeper has given
// the repeat back. The display server keeps it, so it belongs to the display
// under whatever name that is spelled, and no other user of the machine can
// reach it. A record found at start, while no game holds the display, was
// left by a game that died together with its keeper: the desktop may still
// have that game's repeat, and the record holds the user's.

#include "desktop/RepeatRate.h"

#include <cstdint>
#include <optional>

struct _XDisplay;

class TRepeatRecord final {
public:
    // On the display of `display`, which the record does not own.
    explicit TRepeatRecord(_XDisplay* display);

    // Nullopt when there is no record, or none that a desktop's keyboard
    // settings could have made (see IsDesktopRepeat).
    std::optional<TRepeatRate> Read() const;
    // All at once: a reader sees the old record or the new one, never a part.
    void Write(TRepeatRate user) const;
    void Remove() const;

private:
    _XDisplay* m_display;
    unsigned long m_name;
};

// The user's repeat when a game starts: what the display shows, unless a
// record was left behind and the display still shows exactly the game's own
// repeat (its delay and speed in the game's units). If it shows anything else,
// the user has changed the repeat since, and that counts.
TRepeatRate UserRepeatAtStart(TRepeatRate shown, const std::optional<TRepeatRate>& leftBehind, std::int32_t gameDelay,
                              std::uint32_t gameSpeed);
