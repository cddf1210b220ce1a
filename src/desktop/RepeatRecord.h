#pragma once
// The user's keyboard repeat, kept on the display while a game runs there,
// with a number the game drew: a property of the first screen's root window,
// for the repeat is the display's whichever screen the game shows on. The
// display server keeps it under every spelling of the display's name; like
// the repeat itself, it is within reach of every client the display lets in.
//
// A record found at start, while no game holds the display, was left by a
// game that died: the desktop may still have that game's repeat, and the
// record holds the user's. A keeper gives the repeat back only while the
// record holds its own game's number, so that it never undoes what a later
// game has done meanwhile.

#include "desktop/KeyboardRepeat.h"
#include "desktop/X11.h"

#include <cstdint>
#include <optional>

struct TRepeatRecord {
    TRepeatRate user;
    std::uint64_t game{};
    bool operator==(const TRepeatRecord&) const = default;
};

// Whether a desktop's own keyboard settings can give this repeat. The widest
// are KDE's: a delay of 100 ms to 5 s, and 0.2 to 100 repeats a second (an
// interval of 10 ms to 5 s); GNOME's and Xfce's lie within them. Values
// outside, such as 1 ms, or 0 which the X server refuses, were never a user's.
bool IsDesktopRepeat(TRepeatRate rate);

// Read in two halves, so that the request goes out with others. Nullopt when
// there is no record, or none that a game could have written.
xcb_get_property_cookie_t AskRecord(xcb_connection_t* c, const TX11Atoms& atoms);
std::optional<TRepeatRecord> TakeRecord(xcb_connection_t* c, xcb_get_property_cookie_t asked);
// All at once: a reader sees the old record or the new one, never a part.
void WriteRecord(xcb_connection_t* c, const TX11Atoms& atoms, const TRepeatRecord& record);
void RemoveRecord(xcb_connection_t* c, const TX11Atoms& atoms);

// The user's repeat when a game starts: what the display shows, unless a
// record was left behind and the display still shows exactly the game's own
// repeat (its delay and speed in the game's units). If it shows anything else,
// the user has changed the repeat since, and that counts. The record must be
// read before what the display shows, so that a keeper giving the repeat
// back in between is seen in the later reading.
TRepeatRate UserRepeatAtStart(TRepeatRate shown, const std::optional<TRepeatRecord>& leftBehind, std::int32_t gameDelay,
                              std::uint32_t gameSpeed);
