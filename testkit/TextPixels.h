#pragma once
// Whether the window's black texts can be read, judged by their pixels: on
// the face, on a button, in a spin box's field.

#include "app/WindowColours.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>

// Black text on a background it can be read on: the commonest colour of the
// area gives black at least the contrast WCAG asks of ordinary text, and the
// area holds black. Empty if so, else what is wrong.
inline QString ReadableBlackTextProblem(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    if (counts.isEmpty())
        return QStringLiteral("nothing to see");
    const QColor background = QColor::fromRgb(std::max_element(counts.cbegin(), counts.cend()).key());
    if (ContrastRatio(background, Qt::black) < ReadableContrast)
        return QStringLiteral("background %1 too dark for black").arg(background.name());
    if (!counts.contains(0))
        return QStringLiteral("no black text on %1").arg(background.name());
    return {};
}

// Black text straight on the face, as the labels are drawn: black is there,
// and nothing lighter than the face. Empty if so, else what is wrong.
inline QString BlackOnFaceProblem(const QImage& image, const QRect& area, const QColor& face)
{
    bool black = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            black |= c == QColor(Qt::black);
            if (c.red() > face.red() || c.green() > face.green() || c.blue() > face.blue())
                return QStringLiteral("%1 at (%2,%3) on the face %4").arg(c.name()).arg(x).arg(y).arg(face.name());
        }
    }
    return black ? QString() : QStringLiteral("no black text");
}
