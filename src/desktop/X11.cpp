/*
 * Looks up atoms and the first screen's root window on a connection that the caller opened and
 * keeps.
 */
#include "desktop/X11.h"

#include <array>
#include <string_view>

namespace {

// The order must match the fields of TX11Atoms, which InternAtoms fills by position.
constexpr std::array<std::string_view, 6> AtomNames{
    "_QUARROW_GAME",      "_QUARROW_GAME_WINDOW",    "_QUARROW_USER_REPEAT",
    "_NET_ACTIVE_WINDOW", "_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO",
};

} // namespace

TX11Atoms InternAtoms(xcb_connection_t* c)
{
    // Every request first, then the replies: one round trip for all.
    std::array<xcb_intern_atom_cookie_t, AtomNames.size()> asked{};
    for (std::size_t i = 0; i < AtomNames.size(); ++i)
        asked[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(AtomNames[i].size()), AtomNames[i].data());
    std::array<xcb_atom_t, AtomNames.size()> atoms{};
    for (std::size_t i = 0; i < AtomNames.size(); ++i) {
        const auto reply = Ask(c, asked[i], xcb_intern_atom_reply);
        // A failed request leaves XCB_ATOM_NONE in its slot, so the other atoms keep their places.
        atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]};
}

xcb_window_t FirstRoot(xcb_connection_t* c)
{
    // Comes from the setup data the connection already holds, so it costs no round trip.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}
