#pragma once
// The pictures of the window, drawn by the program itself: the restart and
// exit glyphs of the two buttons and the window icon.

#include <QIcon>

QIcon RestartGlyph();
QIcon ExitGlyph();
QIcon WindowIcon();
