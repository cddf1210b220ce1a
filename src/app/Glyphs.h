#pragma once
// The pictures of the window: the restart and exit glyphs of the two buttons
// and the window icon. They are drawn as SVG in data/ and built into the
// program at each size they are shown at, and twice that for HiDPI screens,
// as the pixels the icons take, each taken only once a size calls for it.

#include <QIcon>

QIcon RestartGlyph();
QIcon ExitGlyph();
QIcon WindowIcon();
