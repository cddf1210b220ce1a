#pragma once
// An XCB connection of the test's own to a display, as the game has Qt's:
// closed with its owner, and null where the display refused it.

#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

struct TXcbDisconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using TXcb = std::unique_ptr<xcb_connection_t, TXcbDisconnect>;

inline TXcb ConnectXcb(const QString& display)
{
    TXcb connection(xcb_connect(display.toLocal8Bit().constData(), nullptr));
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
