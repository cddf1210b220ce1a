#pragma once

// Whether the desktop services may talk to the X server themselves: only
// where the GUI runs on X11 (on any other session they would reach a display
// the user may not be at). Without a GUI application, as in tools and tests,
// DISPLAY alone decides.
bool MayUseX11();
