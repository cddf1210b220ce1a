#pragma once
// An XCB connection of the test's own to a display, as the game has Qt's:
// closed with its owner, and null where the display refused it; with the
// round trip and the atoms that the tests ask for on it.

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

struct TXcbDisconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using TXcb = std::unique_ptr<xcb_connection_t, TXcbDisconnect>;

// screen, where given, is set to the screen the display's name asks for.
inline TXcb ConnectXcb(const QString& display, int* screen = nullptr)
{
    TXcb connection(xcb_connect(display.toLocal8Bit().constData(), screen));
    if (xcb_connection_has_error(connection.get()) != 0)
        return nullptr;
    return connection;
}

// A round trip: whatever was sent before has been done by the server, and
// every event it sent back before it has arrived.
inline void SyncXcb(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The atom of that name, made if the display has none yet; XCB_ATOM_NONE
// where the display did not answer.
inline xcb_atom_t XcbAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
