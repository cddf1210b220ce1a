#pragma once
// The finished board's caption as the game paints it: "Game Over" in red
// letters on an opaque black box whose top-left corner is (51, 180), over
// whatever the board shows there.

#include <QImage>
#include <QRect>
#include <QString>

// Where the caption lies in any font the game is shown in: its box at 18
// points is at least this wide and this tall.
inline constexpr QRect GameOverCaptionArea(51, 180, 100, 20);

// Empty when `area` of the picture (logical pixels) shows the caption:
// nothing but black and shades of red (the letters' smoothed edges), black
// for the most part and red letters on it. A red cell there has a black
// outline round a red fill, so it is no caption. Otherwise what the area
// shows instead.
inline QString GameOverCaptionProblem(const QImage& picture, const QRect& area = GameOverCaptionArea)
{
    if (!picture.rect().contains(area))
        return QStringLiteral("a picture of %1 x %2 pixels holds no caption")
            .arg(picture.width())
            .arg(picture.height());
    int black = 0;
    int red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb colour = picture.pixel(x, y) & 0xFFFFFF;
            if ((colour & 0x00FFFF) != 0)
                return QStringLiteral("(%1,%2) is #%3, neither black nor red")
                    .arg(x)
                    .arg(y)
                    .arg(colour, 6, 16, QLatin1Char('0'));
            black += colour == 0 ? 1 : 0;
            red += colour == 0xFF0000 ? 1 : 0;
        }
    }
    const int pixels = area.width() * area.height();
    if (black <= pixels / 3)
        return QStringLiteral("%1 of the caption's %2 pixels black, not the box").arg(black).arg(pixels);
    if (red <= pixels / 20)
        return QStringLiteral("%1 of the caption's %2 pixels red, no letters").arg(red).arg(pixels);
    return {};
}
