/*
 * Opens a small window as a Wayland client and, while that window has the keyboard focus, obtains
 * xdg-activation tokens for a given application id. Show connects, binds the compositor's globals,
 * has Map put the window up and waits for the focus; Token can follow once that has succeeded. The
 * listeners record what the compositor says in m_events, which the methods read after a roundtrip,
 * since the callbacks run only while Roundtrip dispatches. The protocols are described by tables
 * whose order is the wire numbering, so tables, enums and listeners must change together.
 */
#include "testkit/WaylandLauncher.h"

#include "testkit/XServer.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// The interfaces of xdg-shell and xdg-activation as wayland-scanner would
// describe them, at version 1; a request's or event's number is its place in
// its list. Requests never made here keep untyped arguments.
extern const wl_interface XdgSurfaceInterface;
extern const wl_interface XdgToplevelInterface;
extern const wl_interface TokenInterface;

// Not const: the library takes the types without it.
std::array<const wl_interface*, 5> NoTypes{};
// One entry per argument, naming the interface where the argument is an object: get_xdg_surface,
// "no", makes an xdg_surface from a wl_surface. The interfaces are defined further down and lead
// back to these arrays through their request tables, hence the declarations ahead.
std::array<const wl_interface*, 2> GetXdgSurfaceTypes{&XdgSurfaceInterface, &wl_surface_interface};
std::array<const wl_interface*, 1> GetToplevelTypes{&XdgToplevelInterface};
std::array<const wl_interface*, 1> GetTokenTypes{&TokenInterface};
// The first argument is the token, a string, and so has no interface.
std::array<const wl_interface*, 2> ActivateTypes{nullptr, &wl_surface_interface};
std::array<const wl_interface*, 2> SetSerialTypes{nullptr, &wl_seat_interface};
std::array<const wl_interface*, 1> SetSurfaceTypes{&wl_surface_interface};

// Counting starts at 1 because destroy holds place 0: GetXdgSurface is 2 and Pong 3, as in
// ShellRequests.
enum TShellRequest : std::uint32_t { CreatePositioner = 1, GetXdgSurface, Pong };
// In a signature n is a new object, o an object, u and i are unsigned and signed integers, s a
// string, a an array, and ? lets the next argument be null.
const std::array<wl_message, 4> ShellRequests{{
    {"destroy", "", NoTypes.data()},
    {"create_positioner", "n", NoTypes.data()},
    {"get_xdg_surface", "no", GetXdgSurfaceTypes.data()},
    {"pong", "u", NoTypes.data()},
}};
const std::array<wl_message, 1> ShellEvents{{{"ping", "u", NoTypes.data()}}};
const wl_interface ShellInterface{"xdg_wm_base",     1, ShellRequests.size(), ShellRequests.data(), ShellEvents.size(),
                                  ShellEvents.data()};

// AckConfigure comes out as 4, the last place in XdgSurfaceRequests.
enum TXdgSurfaceRequest : std::uint32_t { GetToplevel = 1, GetPopup, SetWindowGeometry, AckConfigure };
const std::array<wl_message, 5> XdgSurfaceRequests{{
    {"destroy", "", NoTypes.data()},
    {"get_toplevel", "n", GetToplevelTypes.data()},
    {"get_popup", "n?oo", NoTypes.data()},
    {"set_window_geometry", "iiii", NoTypes.data()},
    {"ack_configure", "u", NoTypes.data()},
}};
const std::array<wl_message, 1> XdgSurfaceEvents{{{"configure", "u", NoTypes.data()}}};
const wl_interface XdgSurfaceInterface{
    "xdg_surface",          1, XdgSurfaceRequests.size(), XdgSurfaceRequests.data(), XdgSurfaceEvents.size(),
    XdgSurfaceEvents.data()};

// Only the first places after destroy have names; an entry put in before set_app_id would shift
// the numbers sent.
enum TToplevelRequest : std::uint32_t { SetParent = 1, SetTitle, SetAppId };
const std::array<wl_message, 14> ToplevelRequests{{
    {"destroy", "", NoTypes.data()},
    {"set_parent", "?o", NoTypes.data()},
    {"set_title", "s", NoTypes.data()},
    {"set_app_id", "s", NoTypes.data()},
    {"show_window_menu", "ouii", NoTypes.data()},
    {"move", "ou", NoTypes.data()},
    {"resize", "ouu", NoTypes.data()},
    {"set_max_size", "ii", NoTypes.data()},
    {"set_min_size", "ii", NoTypes.data()},
    {"set_maximized", "", NoTypes.data()},
    {"unset_maximized", "", NoTypes.data()},
    {"set_fullscreen", "?o", NoTypes.data()},
    {"unset_fullscreen", "", NoTypes.data()},
    {"set_minimized", "", NoTypes.data()},
}};
const std::array<wl_message, 2> ToplevelEvents{{
    {"configure", "iia", NoTypes.data()},
    {"close", "", NoTypes.data()},
}};
const wl_interface XdgToplevelInterface{
    "xdg_toplevel", 1, ToplevelRequests.size(), ToplevelRequests.data(), ToplevelEvents.size(), ToplevelEvents.data()};

enum TActivationRequest : std::uint32_t { GetActivationToken = 1, Activate };
const std::array<wl_message, 3> ActivationRequests{{
    {"destroy", "", NoTypes.data()},
    {"get_activation_token", "n", GetTokenTypes.data()},
    {"activate", "so", ActivateTypes.data()},
}};
const wl_interface ActivationInterface{"xdg_activation_v1",       1, ActivationRequests.size(),
                                       ActivationRequests.data(), 0, nullptr};

// Unscoped enumerators share the namespace, and SetAppId is already the toplevel's request 3, so
// the token's request 1 needs a name of its own.
enum TTokenRequest : std::uint32_t { SetSerial, SetTokenAppId, SetSurface, Commit, DestroyToken };
const std::array<wl_message, 5> TokenRequests{{
    {"set_serial", "uo", SetSerialTypes.data()},
    {"set_app_id", "s", NoTypes.data()},
    {"set_surface", "o", SetSurfaceTypes.data()},
    {"commit", "", NoTypes.data()},
    {"destroy", "", NoTypes.data()},
}};
const std::array<wl_message, 1> TokenEvents{{{"done", "s", NoTypes.data()}}};
const wl_interface TokenInterface{
    "xdg_activation_token_v1", 1, TokenRequests.size(), TokenRequests.data(), TokenEvents.size(), TokenEvents.data()};

// The launcher's window: small, of one colour.
constexpr int Width = 200;
constexpr int Height = 100;
// In XRGB8888 the top byte is ignored; the rest is red 0x80, green 0x60 and blue 0x40.
constexpr std::uint32_t Colour = 0xFF806040;

// Filled by Global during Show's first roundtrip. A member left null means that the compositor did
// not announce that interface.
struct TGlobals {
    wl_proxy* compositor{nullptr};
    wl_proxy* shm{nullptr};
    wl_proxy* seat{nullptr};
    wl_proxy* shell{nullptr};
    wl_proxy* activation{nullptr};
};

wl_proxy* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
               std::uint32_t wanted)
{
    // Binding a higher version than offered is a protocol error, so the lower one is taken:
    // offered 6 and wanted 4 gives 4, offered 3 gives 3.
    return static_cast<wl_proxy*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* globals = static_cast<TGlobals*>(data);
    const auto is = [interface](const wl_interface& wanted) { return std::strcmp(interface, wanted.name) == 0; };
    // The first seat announced is kept; a further one fails this chain's other comparisons as well
    // and is passed over. The last argument is the highest version this code is written for.
    if (is(wl_compositor_interface))
        globals->compositor = Bind(registry, name, wl_compositor_interface, version, 4);
    else if (is(wl_shm_interface))
        globals->shm = Bind(registry, name, wl_shm_interface, version, 1);
    else if (is(wl_seat_interface) && globals->seat == nullptr)
        globals->seat = Bind(registry, name, wl_seat_interface, version, 5);
    else if (is(ShellInterface))
        globals->shell = Bind(registry, name, ShellInterface, version, 1);
    else if (is(ActivationInterface))
        globals->activation = Bind(registry, name, ActivationInterface, version, 1);
}

void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener{Global, GlobalRemoved};

using TEvents = TWaylandLauncher::TEvents;

// The compositor asks whether the client still answers.
void Ping(void*, wl_proxy* shell, std::uint32_t serial)
{
    // The serial must be the one from the ping, as the compositor matches the answer by it. A ping
    // waits until the next roundtrip dispatches it.
    wl_proxy_marshal(shell, Pong, serial);
}
// libwayland calls a listener by the event's number, so the array has one function for each entry
// of ShellEvents, with arguments that fit its signature.
const std::array<void (*)(void*, wl_proxy*, std::uint32_t), 1> ShellListener{Ping};

void SurfaceConfigure(void* data, wl_proxy*, std::uint32_t serial)
{
    auto* events = static_cast<TEvents*>(data);
    // If several configures come before Map answers, the latest serial replaces the others, and
    // acknowledging that one is enough.
    events->configured = true;
    events->configureSerial = serial;
}
const std::array<void (*)(void*, wl_proxy*, std::uint32_t), 1> XdgSurfaceListener{SurfaceConfigure};

// Whatever size the compositor offers, the window keeps its own.
struct TToplevelListener {
    // The members stand in the order of ToplevelEvents: configure is event 0, close event 1.
    void (*configure)(void*, wl_proxy*, std::int32_t, std::int32_t, wl_array*);
    void (*close)(void*, wl_proxy*);
};
const TToplevelListener ToplevelListener{[](void*, wl_proxy*, std::int32_t, std::int32_t, wl_array*) {},
                                         [](void*, wl_proxy*) {}};

void Keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t)
{
    // The descriptor of the keymap belongs to the client once received and would leak if left
    // open.
    close(fd);
}
// The serial serves twice: its presence tells Show that the window has the focus, and its value
// goes into the token request.
void Enter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*)
{
    static_cast<TEvents*>(data)->focusSerial = serial;
}
// Without the focus the old serial is no longer worth sending, and Token returns nullopt until the
// next Enter.
void Leave(void* data, wl_keyboard*, std::uint32_t, wl_surface*)
{
    static_cast<TEvents*>(data)->focusSerial.reset();
}
void Key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void Modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
// Each event needs a function even where nothing is done, since libwayland would call a null one.
// Repeat info belongs here because the seat is bound at up to version 5 and a keyboard sends it
// from version 4.
const wl_keyboard_listener KeyboardListener{Keymap, Enter, Leave, Key, Modifiers, RepeatInfo};

void TokenDone(void* data, wl_proxy*, const char* token)
{
    // The text is libwayland's and lasts only for the callback, so it is copied into a QString.
    static_cast<TEvents*>(data)->token = QString::fromUtf8(token);
}
const std::array<void (*)(void*, wl_proxy*, const char*), 1> TokenListener{TokenDone};

// libwayland keeps the pointer to the functions instead of copying them, which is why the
// listeners are constants of the namespace.
void AddListener(wl_proxy* proxy, const void* listener, void* data)
{
    // libwayland's own cast: a listener is an array of functions.
    wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<void*>(listener)), data);
}

// A buffer of the window's size in one colour; nullptr on failure.
wl_proxy* OneColourBuffer(wl_proxy* shm)
{
    // Four bytes a pixel: a row takes 800 bytes and the whole buffer 80000.
    constexpr int Stride = Width * 4;
    constexpr int Size = Stride * Height;
    // Memory without a name in the file system, shared with the compositor by descriptor; the flag
    // closes it in programs that this process executes.
    const int fd = memfd_create("launcher", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A new memfd is empty, so it must get its size before it is mapped and written; touching
    // pages past its end would raise SIGBUS.
    void* pixels = ftruncate(fd, Size) == 0 ? mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : nullptr;
    // Null stands for a failed ftruncate, MAP_FAILED for a failed mmap; both leave the descriptor
    // to be closed here.
    if (pixels == nullptr || pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::fill_n(static_cast<std::uint32_t*>(pixels), Width * Height, Colour);
    munmap(pixels, Size);
    // The pool and the descriptor can go once the buffer is made: the compositor keeps the memory
    // while a buffer uses it, and libwayland duplicates the descriptor when it queues the request.
    wl_shm_pool* pool = wl_shm_create_pool(reinterpret_cast<wl_shm*>(shm), fd, Size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, Width, Height, Stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return reinterpret_cast<wl_proxy*>(buffer);
}

} // namespace

// Proxies are freed before the display they belong to, the window's objects ahead of the globals
// they came from. A null is passed over, as m_activation is where the compositor offers no
// xdg-activation.
TWaylandLauncher::~TWaylandLauncher()
{
    // Disconnecting ends every object on the compositor's side.
    for (wl_proxy* proxy : {m_toplevel, m_xdgSurface, m_buffer, m_surface, m_keyboard, m_activation, m_shell, m_seat,
                            m_shm, m_compositor, m_registry})
        if (proxy != nullptr)
            wl_proxy_destroy(proxy);
    if (m_display != nullptr)
        wl_display_disconnect(m_display);
}

QString TWaylandLauncher::Show(const QString& socketPath)
{
    m_display = wl_display_connect(QFile::encodeName(socketPath).constData());
    if (m_display == nullptr)
        return QStringLiteral("cannot connect to ") + socketPath;
    m_registry = reinterpret_cast<wl_proxy*>(wl_display_get_registry(m_display));
    TGlobals globals;
    AddListener(m_registry, &RegistryListener, &globals);
    // The registry was asked for first, so its globals have been announced by the time the
    // roundtrip's own request is answered; one roundtrip is enough.
    if (!Roundtrip())
        return QStringLiteral("the compositor does not answer");
    m_compositor = globals.compositor;
    m_shm = globals.shm;
    m_seat = globals.seat;
    m_shell = globals.shell;
    m_activation = globals.activation;
    if (m_compositor == nullptr || m_shm == nullptr || m_seat == nullptr || m_shell == nullptr)
        return QStringLiteral("the compositor lacks a compositor, shared memory, a seat or xdg-shell");
    if (m_activation == nullptr)
        return QStringLiteral("the compositor offers no xdg-activation");
    AddListener(m_shell, ShellListener.data(), nullptr);
    m_keyboard = reinterpret_cast<wl_proxy*>(wl_seat_get_keyboard(reinterpret_cast<wl_seat*>(m_seat)));
    // Listening starts before the window is mapped, so the Enter that the mapping brings is not
    // missed.
    wl_keyboard_add_listener(reinterpret_cast<wl_keyboard*>(m_keyboard), &KeyboardListener, &m_events);
    if (const QString problem = Map(); !problem.isEmpty())
        return problem;
    // A new window takes the focus.
    const bool focused = Poll<bool>(ToolTimeoutMs, [this]() -> std::optional<bool> {
                             // The focus may come some time after the mapping, so each try makes a
                             // roundtrip to dispatch what has arrived.
                             if (!Roundtrip() || !m_events.focusSerial)
                                 return std::nullopt;
                             return true;
                         }).has_value();
    return focused ? QString() : QStringLiteral("the launcher's window got no keyboard focus");
}

// Keeps the order that xdg-shell demands: give the surface its toplevel role, commit it without a
// buffer, wait for the configure, acknowledge it, and only then attach a buffer. A buffer
// committed before the first configure is acknowledged is a protocol error that ends the
// connection. Expects Show to have bound the globals.
QString TWaylandLauncher::Map()
{
    m_surface =
        reinterpret_cast<wl_proxy*>(wl_compositor_create_surface(reinterpret_cast<wl_compositor*>(m_compositor)));
    // The nullptr holds the place of the new object's id, which libwayland fills in; m_surface is
    // the second argument of "no".
    m_xdgSurface = wl_proxy_marshal_constructor(m_shell, GetXdgSurface, &XdgSurfaceInterface, nullptr, m_surface);
    AddListener(m_xdgSurface, XdgSurfaceListener.data(), &m_events);
    m_toplevel = wl_proxy_marshal_constructor(m_xdgSurface, GetToplevel, &XdgToplevelInterface, nullptr);
    AddListener(m_toplevel, &ToplevelListener, nullptr);
    wl_proxy_marshal(m_toplevel, SetTitle, "Launcher");
    wl_proxy_marshal(m_toplevel, SetAppId, "launcher");
    // The first commit, without a buffer, asks for the first configure.
    wl_surface_commit(reinterpret_cast<wl_surface*>(m_surface));
    const bool configured = Poll<bool>(ToolTimeoutMs, [this]() -> std::optional<bool> {
                                if (!Roundtrip() || !m_events.configured)
                                    return std::nullopt;
                                return true;
                            }).has_value();
    if (!configured)
        return QStringLiteral("the launcher's window was never configured");
    wl_proxy_marshal(m_xdgSurface, AckConfigure, m_events.configureSerial);
    m_buffer = OneColourBuffer(m_shm);
    if (m_buffer == nullptr)
        return QStringLiteral("no buffer for the launcher's window");
    // Attach and damage are only pending state; the commit applies both at once and makes the
    // window appear.
    wl_surface_attach(reinterpret_cast<wl_surface*>(m_surface), reinterpret_cast<wl_buffer*>(m_buffer), 0, 0);
    wl_surface_damage(reinterpret_cast<wl_surface*>(m_surface), 0, 0, Width, Height);
    wl_surface_commit(reinterpret_cast<wl_surface*>(m_surface));
    // Requests give no result of their own, so an error in one of those above shows up here as a
    // failed roundtrip.
    return Roundtrip() ? QString() : QStringLiteral("the compositor closed the launcher's connection");
}

std::optional<QString> TWaylandLauncher::Token(const QString& appId)
{
    // Covers a launcher that was not shown as well as one whose window has lost the focus since.
    if (m_activation == nullptr || !m_events.focusSerial)
        return std::nullopt;
    // Cleared first, so that a token from an earlier call cannot pass for the answer to this one.
    m_events.token.reset();
    wl_proxy* token = wl_proxy_marshal_constructor(m_activation, GetActivationToken, &TokenInterface, nullptr);
    AddListener(token, TokenListener.data(), &m_events);
    // The serial, the seat and the surface let the compositor judge whether the request comes from
    // the focused window. They must be set before the commit, which closes the request.
    wl_proxy_marshal(token, SetSerial, *m_events.focusSerial, m_seat);
    wl_proxy_marshal(token, SetSurface, m_surface);
    // The temporary bytes last until the end of the statement, which is enough: marshalling copies
    // the string into the connection's buffer.
    wl_proxy_marshal(token, SetTokenAppId, appId.toUtf8().constData());
    wl_proxy_marshal(token, Commit);
    // The done event has to arrive within this one roundtrip. If none does, m_events.token is
    // still empty and the caller gets nullopt, the same as for a broken connection.
    const bool answered = Roundtrip();
    wl_proxy_marshal(token, DestroyToken);
    // The token object is made anew for each call, so it is freed here before either return.
    wl_proxy_destroy(token);
    if (!answered)
        return std::nullopt;
    return m_events.token;
}

bool TWaylandLauncher::Roundtrip()
{
    // The result is the number of events dispatched, which may be 0 on a good connection; only -1
    // means failure.
    return wl_display_roundtrip(m_display) >= 0;
}
