#pragma once
// What the program asks of an X server, on a connection it is given: Qt's
// own, or the keeper's. Replies come freed with their errors, the program's
// atoms are interned together in one round trip, and what belongs to the
// whole display is kept on the first screen's root window, whichever screen
// the game shows on.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

struct TFreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFreeReply>;

// The reply to a request; an error (a window gone meanwhile) is no reply and
// is dropped, so that it never reaches the toolkit's events.
template <typename TCookie, typename T>
TReply<T> Ask(xcb_connection_t* c, TCookie cookie, T* (*reply)(xcb_connection_t*, TCookie, xcb_generic_error_t**))
{
    xcb_generic_error_t* error = nullptr;
    TReply<T> answer(reply(c, cookie, &error));
    std::free(error);
    return answer;
}

struct TX11Atoms {
    xcb_atom_t game;         // the selection that the running game owns
    xcb_atom_t gameWindow;   // on the owner's window: the game's window
    xcb_atom_t userRepeat;   // on the first root: the user's repeat, while a game runs
    xcb_atom_t activeWindow; // the window manager's _NET_ACTIVE_WINDOW
    xcb_atom_t startupBegin; // a launcher's startup notification, first part
    xcb_atom_t startupMore;  // and the parts after it
};
TX11Atoms InternAtoms(xcb_connection_t* c);

xcb_window_t FirstRoot(xcb_connection_t* c);
