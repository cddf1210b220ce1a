#include "desktop/WhichDisplay.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Qt's options that take the next argument as their value where it picks its
// platform, so that a value is never taken for an option; -geometry, -title
// and -icon only while the platform it has so far is X11.
constexpr std::array<std::string_view, 6> OptionsWithValue{
    "-platformpluginpath", "-platform", "-platformtheme", "-qwindowgeometry", "-qwindowtitle", "-qwindowicon",
};
constexpr std::array<std::string_view, 3> X11OptionsWithValue{"-geometry", "-title", "-icon"};
// The options of Qt's X11 platform that take a value, read from the
// arguments Qt leaves it.
constexpr std::array<std::string_view, 3> XcbOptionsWithValue{"-display", "-name", "-visual"};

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

std::string LowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// What Qt makes of the arguments where it picks its platform: the platforms
// to try, and the arguments it leaves to the platform plugin.
struct TPlatforms {
    std::vector<std::string> names; // lower case, as Qt matches them, without their options
    bool chosen{false};             // by the argument or the variable
    std::vector<std::string_view> rest;
};

TPlatforms PlatformsToTry(int argc, char** argv)
{
    TPlatforms platforms;
    std::string list;
    if (const std::optional<std::string> variable = Variable("QT_QPA_PLATFORM"); variable && !variable->empty()) {
        list = *variable;
        platforms.chosen = true;
    } else {
        const bool wayland = Variable("WAYLAND_DISPLAY") || Variable("XDG_SESSION_TYPE") == "wayland";
        list = wayland ? "wayland;xcb" : "xcb";
    }
    // The last -platform argument wins.
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = OptionName(argv[i]);
        const bool takesValue =
            IsOneOf(option, OptionsWithValue) || (list.starts_with("xcb") && IsOneOf(option, X11OptionsWithValue));
        if (!takesValue || i + 1 == argc) {
            platforms.rest.push_back(argv[i]);
            continue;
        }
        ++i;
        if (option == "-platform") {
            list = argv[i];
            platforms.chosen = true;
        }
    }
    // "name:options;name:options"
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        std::string name = LowerCase(std::string(rest.substr(0, std::min(rest.find(':'), end))));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!name.empty())
            platforms.names.push_back(std::move(name));
    }
    return platforms;
}

// The X display Qt's X11 platform connects to: its -display argument, else
// DISPLAY.
std::optional<std::string> XDisplayName(const std::vector<std::string_view>& arguments)
{
    std::optional<std::string> name = Variable("DISPLAY");
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        const std::string_view option = OptionName(arguments[i]);
        if (!IsOneOf(option, XcbOptionsWithValue))
            continue;
        ++i;
        if (option == "-display")
            name = std::string(arguments[i]);
    }
    return name;
}

// xcb_connect, given up after ConnectTimeoutMs: a server that takes the
// connection and never answers would hold it for ever. The connecting thread
// is then left behind, stuck, to end with the program.
TXcbConnection ConnectWithin(const std::string& name)
{
    auto answer = std::make_shared<std::promise<xcb_connection_t*>>();
    std::future<xcb_connection_t*> connected = answer->get_future();
    std::thread connecting([answer, name] {
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(name.c_str(), &screen);
        if (xcb_connection_has_error(connection) == 0 && screen >= xcb_setup_roots_length(xcb_get_setup(connection))) {
            xcb_disconnect(connection);
            connection = nullptr;
        }
        answer->set_value(connection);
    });
    if (connected.wait_for(std::chrono::milliseconds(ConnectTimeoutMs)) != std::future_status::ready) {
        connecting.detach();
        return nullptr;
    }
    // Joined, so that the program is one thread again, as a fork needs it.
    connecting.join();
    TXcbConnection connection(connected.get());
    if (connection && xcb_connection_has_error(connection.get()) != 0)
        connection.reset();
    return connection;
}

void ChooseX11(const std::vector<std::string_view>& arguments, TDisplayChoice& choice)
{
    const std::optional<std::string> name = XDisplayName(arguments);
    if (!name || name->empty()) {
        choice.problem = "no X display (DISPLAY is not set)";
        return;
    }
    choice.connection = ConnectWithin(*name);
    if (!choice.connection) {
        choice.problem = "cannot open display " + *name;
        return;
    }
    choice.system = TWindowSystem::X11;
    choice.name = *name;
}

// The socket that libwayland connects to: WAYLAND_DISPLAY (wayland-0 when
// unset) in XDG_RUNTIME_DIR, or WAYLAND_DISPLAY itself if it is a full path.
void ChooseWayland(TDisplayChoice& choice)
{
    // A connection handed down already; libwayland takes it as it is.
    if (Variable("WAYLAND_SOCKET")) {
        choice.system = TWindowSystem::Wayland;
        return;
    }
    const std::string name = Variable("WAYLAND_DISPLAY").value_or("wayland-0");
    const std::string problem = "cannot open Wayland display " + name;
    if (name.empty()) {
        choice.problem = problem + " (WAYLAND_DISPLAY is empty)";
        return;
    }
    std::string path = name;
    if (!name.starts_with('/')) {
        const std::optional<std::string> runtime = Variable("XDG_RUNTIME_DIR");
        if (!runtime || !runtime->starts_with('/')) {
            choice.problem = problem + " (XDG_RUNTIME_DIR is not set)";
            return;
        }
        path = *runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        choice.problem = problem + " (" + path + ": the name is too long)";
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking: a compositor whose queue is full is not waited for.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) {
        choice.problem = problem + " (" + std::strerror(errno) + ")";
        return;
    }
    const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(socket);
    if (!connected) {
        choice.problem = problem + " (" + path + ": " + std::strerror(error) + ")";
        return;
    }
    choice.system = TWindowSystem::Wayland;
    choice.name = path;
}

} // namespace

void TXcbDisconnect::operator()(xcb_connection_t* connection) const
{
    xcb_disconnect(connection);
}

TDisplayChoice ChooseDisplay(int argc, char** argv)
{
    const TPlatforms platforms = PlatformsToTry(argc, argv);
    std::string problems;
    for (const std::string& platform : platforms.names) {
        TDisplayChoice choice;
        if (platform == "xcb")
            ChooseX11(platforms.rest, choice);
        else if (platform.starts_with("wayland"))
            ChooseWayland(choice);
        if (choice.problem.empty())
            return choice;
        problems += (problems.empty() ? "" : "; ") + choice.problem;
    }
    TDisplayChoice none;
    if (problems.empty())
        return none;
    // Nothing pointed at any display.
    if (!platforms.chosen && platforms.names.size() == 1 && Variable("DISPLAY").value_or("").empty())
        none.problem = "no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    else
        none.problem = problems;
    return none;
}

std::optional<TQtX11> QtX11()
{
    const auto* application = qGuiApp;
    if (application == nullptr)
        return std::nullopt;
    const auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return std::nullopt;
    return TQtX11{x11->display(), x11->connection()};
}

bool QtOnWayland()
{
    // "wayland", "wayland-egl", "wayland-brcm"..., spelled as the user spelled it.
    return qGuiApp != nullptr &&
           QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}
