#pragma once
// The window's drawing surface: a back buffer that every operation paints into
// at once, with the brush, pen and font state the game's painting relies on.
// It reports each rectangle an operation painted, and apart from that the
// pixels it really changed, so the window can repaint just those.

#include "port/Color.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

class TCanvas final {
public:
    TCanvas();

    // A new surface (filled with the button face) for a client area of w x h
    // logical pixels; ratio > 1 gives a crisp back buffer on HiDPI.
    void Resize(int w, int h, qreal ratio = 1.0);

    TColor Brush{clWhite};
    TColor Pen{clBlack};
    TColor FontColor{clBlack};

    // Size in points at 96 pixels per inch.
    int FontSize() const { return m_fontSize; }
    void SetFontSize(int points);
    // Face and style come from the window's font; the size stays the canvas's own.
    void SetFontFace(const QFont& windowFont);

    // Fills x1 <= x < x2, y1 <= y < y2 with the brush and outlines the
    // outermost pixels of that area with the one-pixel pen.
    void Rectangle(int x1, int y1, int x2, int y2);
    // The text's top-left corner at (x, y), on an opaque box of the brush colour.
    void TextOut(int x, int y, const QString& text);
    QRect TextExtent(const QString& text) const;

    const QImage& Image() const { return Surface(); }
    // Fills an area with the button face, then lets paint draw into it with
    // a painter of its own (logical pixels); reports the pixels that end up
    // different, as one operation. Not the game's painting: OnChanged is
    // not called.
    void PaintOver(const QRegion& area, const std::function<void(QPainter&)>& paint);
    // Logical-pixel colour at (x, y), as 0x00BBGGRR.
    TColor Pixel(int x, int y) const;

    // Colour that clBtnFace stands for.
    void SetButtonFace(const QColor& c) { m_buttonFace = c; }
    QColor ToQColor(TColor c) const;

    // Called with every rectangle (logical pixels) that an operation painted.
    std::function<void(const QRect&)> OnChanged;
    // Called with the bounding box (logical pixels) of the pixels that an
    // operation gave a new value; not at all when every pixel kept its own.
    std::function<void(const QRect&)> OnPixelsChanged;

private:
    // These return the bounding box, in device pixels, of the pixels they changed.
    template <typename LineFor>
    QRect PaintLines(const QRect& deviceArea, LineFor lineFor);
    QRect Fill(const QRect& r, TColor c);
    QRect ChangedSince(const QImage& before, const QRect& deviceArea) const;
    QImage Copy(const QRect& logical) const;
    void ReportPixelsChangedSince(const QImage& before, const QRect& logical) const;

    int ToDevice(int logical) const;
    QRect ToDevice(const QRect& logical) const;
    void ReportPixels(const QRect& deviceArea) const;
    QFont PaintFont() const;

    // The surface as last sized, made when it is first used after Resize.
    QImage& Surface() const;

    mutable QImage m_image;
    QSize m_deviceSize;
    qreal m_ratio{1.0};
    mutable bool m_stale{false};
    // What a line of a rectangle is to hold: all pen (or one colour), and
    // pen, brush, pen.
    std::vector<QRgb> m_line;
    std::vector<QRgb> m_inner;
    int m_fontSize{10};
    QFont m_face;
    QColor m_buttonFace{0xC0, 0xC0, 0xC0};
};

// Pixel size of a font of the given points at 96 pixels per inch, rounded to
// the nearest pixel, halves up (10 pt = 13 px, 18 pt = 24 px).
constexpr int PointsToPixels(int points)
{
    return (points * 96 + 36) / 72;
}
