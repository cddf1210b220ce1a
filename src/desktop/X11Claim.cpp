#include "desktop/DisplayClaim.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// Between two looks at a game that has not shown its window yet.
constexpr auto RetryPause = std::chrono::milliseconds(50);
// _NET_ACTIVE_WINDOW's source indication of a pager or task bar: the user
// asks, so a window manager that guards against focus stealing complies.
constexpr std::uint32_t SourcePager = 2;
// The bytes of a startup notification message in one client message.
constexpr std::size_t StartupChunk = 20;

// The time of the click that launched this start, which the launcher puts at
// the end of the startup id ("..._TIME1234"); the current time without one.
std::uint32_t LaunchTime(std::string_view startupId)
{
    const std::size_t at = startupId.rfind("_TIME");
    std::uint32_t time = XCB_CURRENT_TIME;
    if (at != std::string_view::npos) {
        const std::string_view digits = startupId.substr(at + 5);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
        if (error != std::errc() || end != digits.data() + digits.size())
            time = XCB_CURRENT_TIME;
    }
    return time;
}

// The message that ends a launch, its value quoted as startup notification
// quotes values.
std::string RemoveMessage(std::string_view startupId)
{
    std::string message = "remove: ID=\"";
    for (const char c : startupId) {
        if (c == '"' || c == '\\')
            message += '\\';
        message += c;
    }
    return message + '"';
}

} // namespace

TX11Claim::TX11Claim(xcb_connection_t* c, const TX11Atoms& atoms, const std::string& startupId, int answerTimeoutMs)
    : m_connection(c)
    , m_atoms(atoms)
{
    // A window that is never shown, to own the selection with.
    m_window = xcb_generate_id(c);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, FirstRoot(c), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(answerTimeoutMs);
    for (;;) {
        const xcb_window_t owner = OwnerOrTake();
        if (xcb_connection_has_error(c) != 0)
            return; // the display went away: Qt will say so
        if (owner == m_window) {
            m_claim = TClaim::First;
            return;
        }
        if (BringForward(owner, startupId)) {
            m_claim = TClaim::Running;
            return;
        }
        // A game that is still starting shows its window within moments,
        // and one that has died lets go of the display with its connection.
        if (TClock::now() >= deadline) {
            m_claim = TClaim::Silent;
            return;
        }
        std::this_thread::sleep_for(RetryPause);
    }
}

xcb_window_t TX11Claim::OwnerOrTake() const
{
    xcb_connection_t* c = m_connection;
    // With the server grabbed, nobody can take the selection between the
    // look and the taking.
    xcb_grab_server(c);
    const auto found = Ask(c, xcb_get_selection_owner(c, m_atoms.game), xcb_get_selection_owner_reply);
    xcb_window_t owner = found ? found->owner : static_cast<xcb_window_t>(XCB_NONE);
    if (owner == XCB_NONE) {
        xcb_set_selection_owner(c, m_window, m_atoms.game, XCB_CURRENT_TIME);
        owner = m_window;
    }
    xcb_ungrab_server(c);
    xcb_flush(c);
    return owner;
}

bool TX11Claim::BringForward(xcb_window_t owner, const std::string& startupId) const
{
    xcb_connection_t* c = m_connection;
    const auto named =
        Ask(c, xcb_get_property(c, 0, owner, m_atoms.gameWindow, XCB_ATOM_WINDOW, 0, 1), xcb_get_property_reply);
    if (!named || named->format != 32 || xcb_get_property_value_length(named.get()) != sizeof(xcb_window_t))
        return false; // no window yet
    const xcb_window_t game = *static_cast<const xcb_window_t*>(xcb_get_property_value(named.get()));
    // The server may already have handed a dead game's window numbers to
    // this start's own connection: a window of those is not the game's.
    const std::uint32_t clientBits = ~xcb_get_setup(c)->resource_id_mask;
    if ((game & clientBits) == (m_window & clientBits))
        return false;
    // Gone with a game that died, it has no geometry.
    const auto geometry = Ask(c, xcb_get_geometry(c, game), xcb_get_geometry_reply);
    if (!geometry)
        return false;

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = game;
    request.type = m_atoms.activeWindow;
    request.data.data32[0] = SourcePager;
    // The launch's own time, so that the window manager sees the user's
    // click come after whatever has the focus now.
    request.data.data32[1] = LaunchTime(startupId);
    xcb_send_event(c, 0, geometry->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    CompleteStartup(startupId);
    // A round trip: all of it has reached the server before this start ends.
    Ask(c, xcb_get_input_focus(c), xcb_get_input_focus_reply);
    return true;
}

// The launcher shows that the program is starting until the launch is
// removed: the game would do it as its window showed, and this start shows
// none.
void TX11Claim::CompleteStartup(const std::string& startupId) const
{
    if (startupId.empty())
        return;
    const std::string message = RemoveMessage(startupId);
    // The message and its closing zero byte, in parts of 20 bytes.
    const std::size_t length = message.size() + 1;
    for (std::size_t at = 0; at < length; at += StartupChunk) {
        xcb_client_message_event_t part{};
        part.response_type = XCB_CLIENT_MESSAGE;
        part.format = 8;
        part.window = m_window;
        part.type = at == 0 ? m_atoms.startupBegin : m_atoms.startupMore;
        std::memcpy(part.data.data8, message.c_str() + at, std::min(StartupChunk, length - at));
        for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); screen.rem;
             xcb_screen_next(&screen))
            xcb_send_event(m_connection, 0, screen.data->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                           reinterpret_cast<const char*>(&part));
    }
}

void TX11Claim::ShowWindow(xcb_window_t window) const
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, m_atoms.gameWindow, XCB_ATOM_WINDOW, 32, 1,
                        &window);
    xcb_flush(m_connection);
}
