#pragma once
// Whether the display the toolkit is about to open answers. When none of the
// window systems it tries can be reached, Qt aborts the program with advice
// to reinstall it; asked first, the program can name the display and end as
// any program does. The window systems are taken in the order Qt 6.4 takes
// them: a -platform argument, else QT_QPA_PLATFORM, else Wayland (where
// WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland") and then X11.

#include <optional>
#include <string>

// One line on what stands in the way ("cannot open display :77"), or
// nothing when the toolkit will start: a display it tries answers, or it
// picks a platform that needs none (offscreen, minimal) or one this does not
// know of (which then speaks for itself). Connects to the display and leaves
// at once.
std::optional<std::string> DisplayProblem(int argc, char** argv);
