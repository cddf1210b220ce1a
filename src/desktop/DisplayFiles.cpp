/*
 * Derives, from the session's environment, a name for the display and the paths of the lock,
 * socket and repeat files that belong to it. DisplayOf picks X11 or Wayland and reduces the
 * display's name to a key fit for a file name; FilesOf joins that key to a directory, which
 * PrivateRuntimeDirectory can supply. An empty optional means no usable display, path or
 * directory, so callers must check each step.
 */
#include "desktop/DisplayFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Longer names are hashed, so that a path stays well within a socket address.
constexpr std::size_t LongestName = 48;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// 64-bit FNV-1a: stable from one start to the next, unlike std::hash.
std::string Hashed(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // Without the cast, a byte above 127 would sign-extend where char is signed and change the
        // hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // 16 hex digits and the terminating null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("h") + hex;
}

// A file name of letters, digits, dots, dashes and underlines.
std::string SafeName(std::string_view text)
{
    if (text.size() > LongestName)
        return Hashed(text);
    std::string name(text);
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        // A slash becomes an underline too, so a display given as a path adds no directory level.
        if (!plain)
            c = '_';
    }
    return name;
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// [host]:number[.screen]; the screen does not make another display, nor does
// naming the local host's socket as "unix".
TDisplayName X11Display(std::string_view display)
{
    // The last colon counts, as a host may contain colons itself: "::1:0" is host "::1", number
    // "0".
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos)
        return {"x11-" + SafeName(display), true};
    const std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (!AllDigits(number))
        return {"x11-" + SafeName(display), true};
    const bool local = host.empty() || host == "unix";
    // "unix:0.0" and ":0" both give "x11-0", while "box:1.0" gives "x11-box-1".
    return {"x11-" + (local ? std::string() : SafeName(host) + "-") + std::string(number), true};
}

TDisplayName WaylandDisplay(std::string_view socket)
{
    return {"wayland-" + SafeName(socket.empty() ? "wayland-0" : socket), false};
}

// The first platform of QT_QPA_PLATFORM, without its options.
std::string_view PlatformName(std::string_view platforms)
{
    platforms = platforms.substr(0, platforms.find(';'));
    return platforms.substr(0, platforms.find(':'));
}

bool IsPrivateDirectory(const std::string& path)
{
    struct stat info {};
    // lstat does not follow a symbolic link, so a link is refused even when it points to a private
    // directory.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<std::string> MadePrivate(const std::string& path)
{
    // A directory that already exists is accepted here, but must pass the same check below; its
    // owner and mode are not repaired.
    if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!IsPrivateDirectory(path))
        return std::nullopt;
    return path;
}

} // namespace

TSessionEnvironment TSessionEnvironment::OfProcess()
{
    return {Environment("QT_QPA_PLATFORM"), Environment("DISPLAY"), Environment("WAYLAND_DISPLAY"),
            Environment("XDG_RUNTIME_DIR")};
}

std::optional<TDisplayName> DisplayOf(const TSessionEnvironment& session)
{
    const std::string_view platform = PlatformName(session.qpaPlatform);
    if (platform == "xcb") {
        // A platform named outright gets no fallback: xcb without DISPLAY yields nothing, even if
        // WAYLAND_DISPLAY is set.
        if (session.display.empty())
            return std::nullopt;
        return X11Display(session.display);
    }
    if (platform.starts_with("wayland"))
        return WaylandDisplay(session.waylandDisplay);
    if (!platform.empty())
        return std::nullopt;
    // With no platform named, X11 wins when both displays are set.
    if (!session.display.empty())
        return X11Display(session.display);
    if (!session.waylandDisplay.empty())
        return WaylandDisplay(session.waylandDisplay);
    return std::nullopt;
}

std::optional<TDisplayFiles> FilesOf(std::string_view directory, const TDisplayName& display)
{
    const std::string base = std::string(directory) + '/' + display.key;
    TDisplayFiles files{base + ".lock", base + ".socket", base + ".repeat"};
    // sun_path must also hold the terminating null, so a path of exactly its size is already too
    // long.
    if (files.socket.size() >= sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    return files;
}

std::optional<std::string> PrivateRuntimeDirectory(std::string_view xdgRuntimeDir)
{
    // The runtime directory must be absolute; a relative one is ignored.
    if (xdgRuntimeDir.starts_with('/'))
        if (std::optional<std::string> directory = MadePrivate(std::string(xdgRuntimeDir) + "/quarrow"))
            return directory;
    // Also reached when the directory above could not be made private; the user id keeps users
    // apart in the shared /tmp.
    return MadePrivate("/tmp/quarrow-" + std::to_string(geteuid()));
}
