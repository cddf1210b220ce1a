/*
 * Opens a short-lived X connection of its own, sends one client message to the default root window
 * and closes the connection again.
 */
#include "desktop/WindowActivation.h"

#include "desktop/X11Session.h"

#include <X11/Xlib.h>

namespace {

// _NET_ACTIVE_WINDOW's source indication of a pager or task bar.
constexpr long SourcePager = 2;

} // namespace

bool ActivateLikeTaskBar(unsigned long window)
{
    if (!MayUseX11())
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = SourcePager;
    request.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
    // XSendEvent only queues the request; this round trip brings it to the server before the
    // connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    // Nonzero means that the event could be sent, not that the window manager raised the window.
    return sent != 0;
}
