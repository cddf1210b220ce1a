#pragma once
// A launcher as a Wayland desktop has one: a window of its own that takes the
// keyboard focus as any new window does, and asks the compositor for an
// activation token (xdg-activation) to hand to the program it starts, bound
// to its seat, to the serial of the focus it was given and to its surface,
// as launchers do. A client of the compositor written against libwayland
// alone, with the few requests of xdg-shell and xdg-activation it makes.

#include <QString>

#include <cstdint>
#include <optional>

struct wl_display;
struct wl_proxy;

class TWaylandLauncher {
public:
    TWaylandLauncher() = default;
    ~TWaylandLauncher();
    TWaylandLauncher(const TWaylandLauncher&) = delete;
    TWaylandLauncher& operator=(const TWaylandLauncher&) = delete;

    // Connects to the compositor at socketPath and shows the window, until
    // it has the keyboard focus. Empty when it has, otherwise why not.
    QString Show(const QString& socketPath);

    // A token the compositor issued for starting the program of that
    // application id; nullopt if it gave none.
    std::optional<QString> Token(const QString& appId);

    // What the compositor sent, as the listeners see it.
    struct TEvents {
        bool configured{false};
        std::uint32_t configureSerial{0};
        std::optional<std::uint32_t> focusSerial;
        std::optional<QString> token;
    };

private:
    QString Map();
    bool Roundtrip();

    wl_display* m_display{nullptr};
    wl_proxy* m_registry{nullptr};
    wl_proxy* m_compositor{nullptr};
    wl_proxy* m_shm{nullptr};
    wl_proxy* m_seat{nullptr};
    wl_proxy* m_shell{nullptr};
    wl_proxy* m_activation{nullptr};
    wl_proxy* m_keyboard{nullptr};
    wl_proxy* m_surface{nullptr};
    wl_proxy* m_xdgSurface{nullptr};
    wl_proxy* m_toplevel{nullptr};
    wl_proxy* m_buffer{nullptr};
    TEvents m_events;
};
