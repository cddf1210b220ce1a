#pragma once
// Brings a window to the front the way a task bar does: a _NET_ACTIVE_WINDOW
// request to the window manager that says it comes from a pager, that is,
// from the user. A window manager that guards against focus stealing refuses
// an application's own request to activate itself (Qt's activateWindow), but
// honours the user's.

// False where the window system is not X11 and nothing was asked.
bool ActivateLikeTaskBar(unsigned long window);
