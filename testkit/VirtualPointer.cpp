/*
 * Speaks the wlroots virtual-pointer protocol through libwayland's generic proxy calls, with
 * interface tables written by hand. Connect opens the display, lets the registry callback bind the
 * manager and asks that for one pointer; MoveTo and Click then send their requests on it. Each
 * step ends in a roundtrip, so when a call returns true the compositor has handled what was sent.
 */
#include "testkit/VirtualPointer.h"

#include <QFile>

#include <array>
#include <cstring>
#include <ctime>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

namespace {

// The protocol's two interfaces as wayland-scanner would describe them, with
// the requests used here (a request's number is its place in the list).
extern const wl_interface VirtualPointerInterface;

// Not const: the library takes the types without it.
std::array<const wl_interface*, 5> NoTypes{};
// One entry per argument of create_virtual_pointer: the seat, then the new pointer. In the
// signatures n is a new object, o an object, ? marks an argument that may be null, u and i are
// integers and f is a fixed-point number.
std::array<const wl_interface*, 2> CreateTypes{&wl_seat_interface, &VirtualPointerInterface};

const std::array<wl_message, 2> ManagerRequests{{
    {"create_virtual_pointer", "?on", CreateTypes.data()},
    {"destroy", "", NoTypes.data()},
}};
const wl_interface ManagerInterface{
    "zwlr_virtual_pointer_manager_v1", 1, ManagerRequests.size(), ManagerRequests.data(), 0, nullptr};

// These numbers go over the wire, so their order must match PointerRequests: Motion is 0, Button
// 2, Destroy 8.
enum TPointerRequest : std::uint32_t {
    Motion,
    MotionAbsolute,
    Button,
    Axis,
    Frame,
    AxisSource,
    AxisStop,
    AxisDiscrete,
    Destroy
};
const std::array<wl_message, 9> PointerRequests{{
    {"motion", "uff", NoTypes.data()},
    {"motion_absolute", "uuuuu", NoTypes.data()},
    {"button", "uuu", NoTypes.data()},
    {"axis", "uuf", NoTypes.data()},
    {"frame", "", NoTypes.data()},
    {"axis_source", "u", NoTypes.data()},
    {"axis_stop", "uu", NoTypes.data()},
    {"axis_discrete", "uufi", NoTypes.data()},
    {"destroy", "", NoTypes.data()},
}};
const wl_interface VirtualPointerInterface{"zwlr_virtual_pointer_v1", 1, PointerRequests.size(),
                                           PointerRequests.data(),    0, nullptr};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    // data is the address of m_manager, handed over in Connect, which takes a null there as a
    // compositor without the protocol.
    if (std::strcmp(interface, ManagerInterface.name) == 0)
        *static_cast<wl_proxy**>(data) = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &ManagerInterface, 1));
}

void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener{Global, GlobalRemoved};

std::uint32_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast keeps the low 32 bits, so the time wraps after about 49.7 days.
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

} // namespace

TVirtualPointer::~TVirtualPointer()
{
    // The request tells the compositor; wl_proxy_destroy frees only our side. Proxies go before
    // the display they belong to.
    if (m_pointer != nullptr) {
        wl_proxy_marshal(m_pointer, Destroy);
        wl_proxy_destroy(m_pointer);
    }
    if (m_manager != nullptr)
        wl_proxy_destroy(m_manager);
    if (m_registry != nullptr)
        wl_proxy_destroy(m_registry);
    if (m_display != nullptr)
        wl_display_disconnect(m_display);
}

QString TVirtualPointer::Connect(const QString& socketPath, QSize layout)
{
    m_layout = layout;
    m_display = wl_display_connect(QFile::encodeName(socketPath).constData());
    if (m_display == nullptr)
        return QStringLiteral("cannot connect to ") + socketPath;
    m_registry = reinterpret_cast<wl_proxy*>(wl_display_get_registry(m_display));
    wl_registry_add_listener(reinterpret_cast<wl_registry*>(m_registry), &RegistryListener, &m_manager);
    wl_display_roundtrip(m_display);
    if (m_manager == nullptr)
        return QStringLiteral("the compositor offers no virtual pointer");
    // No seat named: the compositor's default one.
    m_pointer = wl_proxy_marshal_constructor(m_manager, 0, &VirtualPointerInterface, nullptr, nullptr);
    // The proxy exists before the compositor has seen the request; the roundtrip brings out a
    // refusal.
    if (m_pointer == nullptr || !Flush())
        return QStringLiteral("no virtual pointer");
    return {};
}

bool TVirtualPointer::MoveTo(QPoint at)
{
    if (m_pointer == nullptr)
        return false;
    // The layout's size goes along as the extent of the coordinates: (100, 50) in a layout of 800
    // by 600 is an eighth of the way across and a twelfth down.
    wl_proxy_marshal(m_pointer, MotionAbsolute, NowMs(), static_cast<std::uint32_t>(at.x()),
                     static_cast<std::uint32_t>(at.y()), static_cast<std::uint32_t>(m_layout.width()),
                     static_cast<std::uint32_t>(m_layout.height()));
    wl_proxy_marshal(m_pointer, Frame);
    return Flush();
}

bool TVirtualPointer::Click(QPoint at)
{
    return MoveTo(at) && Button(true) && Button(false);
}

bool TVirtualPointer::Button(bool pressed)
{
    // The enum is named because Button alone means this method here. m_pointer goes unchecked:
    // Click comes here only after MoveTo has found it set.
    wl_proxy_marshal(
        m_pointer, TPointerRequest::Button, NowMs(), static_cast<std::uint32_t>(BTN_LEFT),
        static_cast<std::uint32_t>(pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED));
    wl_proxy_marshal(m_pointer, Frame);
    return Flush();
}

bool TVirtualPointer::Flush()
{
    return wl_display_roundtrip(m_display) >= 0;
}
