#include "desktop/DisplayClaim.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <random>
#include <string_view>

namespace {

using TClock = std::chrono::steady_clock;

// The selection whose owner is the game on the display; on its owner's
// window, the property that names the game's window.
constexpr std::string_view SelectionName = "_QUARROW_GAME";
constexpr std::string_view WindowPropertyName = "_QUARROW_GAME_WINDOW";
// On the owner's window too: a number drawn by the claim, which tells this
// display from another whose server gave out the same window numbers.
constexpr std::string_view TokenPropertyName = "_QUARROW_CLAIM";
// _NET_ACTIVE_WINDOW's source indication of a pager or task bar: the user
// asks, so a window manager that guards against focus stealing complies.
constexpr std::uint32_t SourcePager = 2;

struct TFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree>;

// The reply to a request; an error (a window gone meanwhile) is no reply and
// is dropped, so that it never reaches the events as a change.
template <typename TCookie, typename T>
TReply<T> Ask(xcb_connection_t* c, TCookie cookie, T* (*reply)(xcb_connection_t*, TCookie, xcb_generic_error_t**))
{
    xcb_generic_error_t* error = nullptr;
    TReply<T> answer(reply(c, cookie, &error));
    std::free(error);
    return answer;
}

std::uint32_t Atom(xcb_connection_t* c, std::string_view name)
{
    const auto atom =
        Ask(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), xcb_intern_atom_reply);
    return atom ? atom->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

int MillisecondsUntil(TClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

TX11Claim::TX11Claim(TXcbConnection connection, int answerTimeoutMs) : m_connection(std::move(connection))
{
    xcb_connection_t* c = m_connection.get();
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    m_selection = Atom(c, SelectionName);
    m_windowProperty = Atom(c, WindowPropertyName);
    m_activeWindow = Atom(c, "_NET_ACTIVE_WINDOW");
    // A window that is never shown, to own the selection with.
    m_window = xcb_generate_id(c);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    std::random_device entropy;
    m_token = {entropy(), entropy()};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, Atom(c, TokenPropertyName), XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(m_token.size()), m_token.data());

    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(answerTimeoutMs);
    for (;;) {
        const std::uint32_t owner = OwnerOrTake();
        if (xcb_connection_has_error(c) != 0)
            return; // the display went away: Qt will say so
        if (owner == m_window) {
            m_claim = TClaim::First;
            return;
        }
        if (BringForward(owner)) {
            m_claim = TClaim::Running;
            return;
        }
        // A game that is still starting shows its window within moments,
        // and one that has ended lets go of the display as soon as what
        // watches over the desktop is done.
        if (!WaitForChange(MillisecondsUntil(deadline))) {
            m_claim = TClaim::Silent;
            return;
        }
    }
}

int TX11Claim::Descriptor() const
{
    return xcb_get_file_descriptor(m_connection.get());
}

std::uint32_t TX11Claim::OwnerOrTake() const
{
    xcb_connection_t* c = m_connection.get();
    // With the server grabbed, nobody can take the selection between the
    // look and the taking.
    xcb_grab_server(c);
    const auto found = Ask(c, xcb_get_selection_owner(c, m_selection), xcb_get_selection_owner_reply);
    std::uint32_t owner = found ? found->owner : static_cast<std::uint32_t>(XCB_NONE);
    if (owner == XCB_NONE) {
        xcb_set_selection_owner(c, m_window, m_selection, XCB_CURRENT_TIME);
        owner = m_window;
    } else {
        // Woken when the game names its window, or the owner goes.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, owner, XCB_CW_EVENT_MASK, &events);
    }
    xcb_ungrab_server(c);
    xcb_flush(c);
    return owner;
}

bool TX11Claim::BringForward(std::uint32_t owner) const
{
    xcb_connection_t* c = m_connection.get();
    const auto named =
        Ask(c, xcb_get_property(c, 0, owner, m_windowProperty, XCB_ATOM_WINDOW, 0, 1), xcb_get_property_reply);
    if (!named || named->format != 32 || xcb_get_property_value_length(named.get()) != sizeof(std::uint32_t))
        return false; // no window yet
    const std::uint32_t game = *static_cast<const std::uint32_t*>(xcb_get_property_value(named.get()));
    // Gone with a game that died, while its keeper gives the desktop back.
    // The server may already have handed the dead game's window numbers to
    // this start's own connection: a window of those is not the game's.
    const std::uint32_t clientBits = ~xcb_get_setup(c)->resource_id_mask;
    if ((game & clientBits) == (m_window & clientBits) ||
        !Ask(c, xcb_get_window_attributes(c, game), xcb_get_window_attributes_reply))
        return false;

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = game;
    request.type = m_activeWindow;
    request.data.data32[0] = SourcePager;
    request.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    // A round trip: the request has reached the server before this start ends.
    Ask(c, xcb_get_input_focus(c), xcb_get_input_focus_reply);
    return true;
}

bool TX11Claim::WaitForChange(int timeoutMs) const
{
    xcb_connection_t* c = m_connection.get();
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            std::free(event);
            while ((event = xcb_poll_for_event(c)) != nullptr)
                std::free(event);
            return true;
        }
        if (xcb_connection_has_error(c) != 0)
            return false;
        pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
        const int left = MillisecondsUntil(deadline);
        if (left == 0 || (poll(&readable, 1, left) < 0 && errno != EINTR))
            return false;
    }
}

bool TX11Claim::HeldOn(xcb_connection_t* other) const
{
    if (m_claim != TClaim::First)
        return false;
    const auto owner =
        Ask(other, xcb_get_selection_owner(other, Atom(other, SelectionName)), xcb_get_selection_owner_reply);
    if (!owner || owner->owner != m_window)
        return false;
    const auto token = Ask(other,
                           xcb_get_property(other, 0, m_window, Atom(other, TokenPropertyName), XCB_ATOM_CARDINAL, 0,
                                            static_cast<std::uint32_t>(m_token.size())),
                           xcb_get_property_reply);
    return token && token->format == 32 &&
           xcb_get_property_value_length(token.get()) == static_cast<int>(sizeof m_token) &&
           std::memcmp(xcb_get_property_value(token.get()), m_token.data(), sizeof m_token) == 0;
}

void TX11Claim::ShowWindow(xcb_connection_t* qt, std::uint32_t window) const
{
    xcb_change_property(qt, XCB_PROP_MODE_REPLACE, m_window, m_windowProperty, XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_flush(qt);
}
