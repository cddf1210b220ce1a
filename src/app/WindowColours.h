#pragma once
// The window's colours on whatever palette the desktop has: the form and its
// buttons in the desktop's button face, every text black. Where the desktop's
// face is too dark for black text to be read on it, a light neutral face
// takes its place, and a light field behind the spin boxes' numbers.

#include <QColor>
#include <QPalette>

// Contrast of black text that WCAG asks for ordinary text.
inline constexpr double ReadableContrast = 4.5;

// WCAG relative luminance: the sRGB channels linearised, then weighted.
double RelativeLuminance(const QColor& c);
// WCAG contrast ratio of two colours, 1 to 21, whichever is lighter.
double ContrastRatio(const QColor& a, const QColor& b);

// The face the game paints as its button face: the desktop's own where black
// text on it is readable, otherwise a light neutral grey.
QColor ReadableFace(const QColor& desktopFace);

// The desktop's palette as the window uses it: face, buttons and texts as
// above, the rest the desktop's.
QPalette WindowPalette(const QPalette& desktop);
