#pragma once
// Pixels counted by kind, for pictures whose exact pixels depend on the fonts
// a machine has.

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>

// Pixels of a colour rather than a shade of grey: black text on the window's
// grey shows none, a red font, a link or a picture does.
inline int ColouredPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
        }
    return count;
}

// Every pixel of the area is the one colour.
inline bool AllOneColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}
