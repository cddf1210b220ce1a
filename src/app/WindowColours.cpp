#include "app/WindowColours.h"

#include <algorithm>
#include <cmath>

namespace {

// A light neutral grey, on which black text reads at a contrast of 18:1.
const QColor LightNeutralFace(0xF0, 0xF0, 0xF0);
const QColor Black(0, 0, 0);
const QColor White(0xFF, 0xFF, 0xFF);

double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool BlackIsReadableOn(const QColor& background)
{
    return ContrastRatio(Black, background) >= ReadableContrast;
}

} // namespace

double RelativeLuminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableFace(const QColor& desktopFace)
{
    return BlackIsReadableOn(desktopFace) ? desktopFace : LightNeutralFace;
}

QPalette WindowPalette(const QPalette& desktop)
{
    const QColor desktopFace = desktop.color(QPalette::Button);
    const QColor face = ReadableFace(desktopFace);
    // A face of our own gets the bevels and shades that go with it; the
    // desktop's light face keeps the desktop's.
    QPalette palette = face == desktopFace ? desktop : QPalette(face, face);
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::Button, face);
    if (!BlackIsReadableOn(desktop.color(QPalette::Base)))
        palette.setColor(QPalette::Base, White);
    // Disabled texts keep their dimmer colours: an arrow at its end shows it.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, Black);
    return palette;
}
