#include "desktop/DisplayProbe.h"

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Qt's options that take the next argument as their value where it picks its
// platform, so that a value is never taken for an option; -geometry, -title
// and -icon only while the platform it has so far is X11.
constexpr std::array<std::string_view, 6> kOptionsWithValue{
    "-platformpluginpath", "-platform", "-platformtheme", "-qwindowgeometry", "-qwindowtitle", "-qwindowicon",
};
constexpr std::array<std::string_view, 3> kX11OptionsWithValue{"-geometry", "-title", "-icon"};

bool IsOneOf(std::string_view option, const auto& options)
{
    return std::find(options.begin(), options.end(), option) != options.end();
}

std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Qt reads "--option" as "-option".
std::string_view OptionName(std::string_view argument)
{
    if (argument.starts_with("--"))
        argument.remove_prefix(1);
    return argument;
}

// What Qt makes of the arguments where it picks its platform: the platforms
// to try, and the arguments it leaves to the platform plugin.
struct TPlatforms {
    std::vector<std::string> Names; // lower case, without their arguments
    bool Chosen{false};             // by the argument or the variable
    std::vector<std::string_view> Rest;
};

TPlatforms PlatformsToTry(int argc, char** argv)
{
    TPlatforms platforms;
    std::string list;
    if (const std::optional<std::string> variable = Variable("QT_QPA_PLATFORM"); variable && !variable->empty()) {
        list = *variable;
        platforms.Chosen = true;
    } else {
        const bool wayland = Variable("WAYLAND_DISPLAY") || Variable("XDG_SESSION_TYPE") == "wayland";
        list = wayland ? "wayland;xcb" : "xcb";
    }
    // The last -platform argument wins.
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = OptionName(argv[i]);
        const bool takesValue =
            IsOneOf(option, kOptionsWithValue) || (list.starts_with("xcb") && IsOneOf(option, kX11OptionsWithValue));
        if (!takesValue || i + 1 == argc) {
            platforms.Rest.push_back(argv[i]);
            continue;
        }
        ++i;
        if (option == "-platform") {
            list = argv[i];
            platforms.Chosen = true;
        }
    }
    // "name:arguments;name:arguments"
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        std::string name(rest.substr(0, std::min(rest.find(':'), end)));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (!name.empty())
            platforms.Names.push_back(std::move(name));
    }
    return platforms;
}

// The options of Qt's xcb plugin that take a value, read from the arguments
// Qt leaves it.
constexpr std::array<std::string_view, 3> kXcbOptionsWithValue{"-display", "-name", "-visual"};

// The X display Qt's xcb plugin connects to: its -display argument, else
// DISPLAY.
std::optional<std::string> XDisplayName(const std::vector<std::string_view>& arguments)
{
    std::optional<std::string> name = Variable("DISPLAY");
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        const std::string_view option = OptionName(arguments[i]);
        if (!IsOneOf(option, kXcbOptionsWithValue))
            continue;
        ++i;
        if (option == "-display")
            name = std::string(arguments[i]);
    }
    return name;
}

std::optional<std::string> XProblem(const std::vector<std::string_view>& arguments)
{
    const std::optional<std::string> name = XDisplayName(arguments);
    if (!name || name->empty())
        return "no X display (DISPLAY is not set)";
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(name->c_str(), &screen);
    const bool opened =
        xcb_connection_has_error(connection) == 0 && screen < xcb_setup_roots_length(xcb_get_setup(connection));
    xcb_disconnect(connection);
    if (opened)
        return std::nullopt;
    return "cannot open display " + *name;
}

// The socket that libwayland connects to: WAYLAND_DISPLAY (wayland-0 when
// unset) in XDG_RUNTIME_DIR, or WAYLAND_DISPLAY itself if it is a full path.
std::optional<std::string> WaylandProblem()
{
    // A connection handed down already; libwayland takes it as it is.
    if (Variable("WAYLAND_SOCKET"))
        return std::nullopt;
    const std::string name = Variable("WAYLAND_DISPLAY").value_or("wayland-0");
    const std::string problem = "cannot open Wayland display " + name;
    if (name.empty())
        return problem + " (WAYLAND_DISPLAY is empty)";
    std::string path = name;
    if (!name.starts_with('/')) {
        const std::optional<std::string> runtime = Variable("XDG_RUNTIME_DIR");
        if (!runtime || !runtime->starts_with('/'))
            return problem + " (XDG_RUNTIME_DIR is not set)";
        path = *runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return problem + " (" + path + ": the name is too long)";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return problem + " (" + std::strerror(errno) + ")";
    const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(socket);
    if (connected)
        return std::nullopt;
    return problem + " (" + path + ": " + std::strerror(error) + ")";
}

} // namespace

std::optional<std::string> DisplayProblem(int argc, char** argv)
{
    const TPlatforms platforms = PlatformsToTry(argc, argv);
    std::string problems;
    for (const std::string& platform : platforms.Names) {
        std::optional<std::string> problem;
        if (platform == "xcb")
            problem = XProblem(platforms.Rest);
        else if (platform.starts_with("wayland"))
            problem = WaylandProblem();
        else
            return std::nullopt;
        if (!problem)
            return std::nullopt;
        problems += (problems.empty() ? "" : "; ") + *problem;
    }
    if (problems.empty())
        return std::nullopt;
    // Nothing pointed at any display.
    if (!platforms.Chosen && platforms.Names.size() == 1 && Variable("DISPLAY").value_or("").empty())
        return "no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return problems;
}
