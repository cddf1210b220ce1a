#pragma once
// Which display a game runs on, named so that two starts on the same display
// agree (":0", ":0.0" and "unix:0" are one display) and two displays differ,
// and the files a game keeps for its display while it runs: its lock, its
// socket and the record of the user's keyboard repeat. They live in a
// directory of the user's own that nobody else may enter.

#include <optional>
#include <string>
#include <string_view>

// What decides the display, read from the environment.
struct TSessionEnvironment {
    std::string qpaPlatform;    // QT_QPA_PLATFORM
    std::string display;        // DISPLAY
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string runtimeDir;     // XDG_RUNTIME_DIR

    static TSessionEnvironment OfProcess();
};

struct TDisplayName {
    std::string key; // "x11-0", "x11-somehost-10", "wayland-wayland-0"
    bool x11{};
};

// The display the window will open on: the platform that QT_QPA_PLATFORM
// names, else X11 where DISPLAY is set (also under XWayland, where both
// are), else Wayland. Nullopt for a platform without a shared display, such
// as offscreen, and when no display is set.
std::optional<TDisplayName> DisplayOf(const TSessionEnvironment& session);

struct TDisplayFiles {
    std::string lock;
    std::string socket;
    std::string record;
};

// The files of a display in `directory`; nullopt when the socket's path
// would be too long for a socket address.
std::optional<TDisplayFiles> FilesOf(std::string_view directory, const TDisplayName& display);

// $XDG_RUNTIME_DIR/quarrow, else /tmp/quarrow-UID, created where missing.
// Nullopt unless it is a directory (not a link) of this user's that nobody
// else may enter.
std::optional<std::string> PrivateRuntimeDirectory(std::string_view xdgRuntimeDir);
