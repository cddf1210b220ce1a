#pragma once
// The user's keyboard repeat, kept in a file of the display's while a game
// runs on it and removed when the game ends cleanly. A record found at start,
// while no game runs, was left by a game that died together with its keeper:
// the desktop may still have that game's repeat, and the record holds the
// user's.

#include "desktop/RepeatRate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class TRepeatRecord final {
public:
    explicit TRepeatRecord(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }

    // Nullopt when there is no record, or no sound one.
    std::optional<TRepeatRate> Read() const;
    // All at once: a reader sees the old record or the new one, never a part.
    bool Write(TRepeatRate user) const;
    void Remove() const;

private:
    std::string m_path;
};

// The user's repeat when a game starts: what the display shows, unless a
// record was left behind and the display still shows exactly the game's own
// repeat (its delay and speed in the game's units). If it shows anything else,
// the user has changed the repeat since, and that counts.
TRepeatRate UserRepeatAtStart(TRepeatRate shown, const std::optional<TRepeatRate>& leftBehind, std::int32_t gameDelay,
                              std::uint32_t gameSpeed);
