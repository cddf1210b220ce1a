#include "port/Canvas.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

TCanvas::TCanvas()
{
    m_face.setFamily(QStringLiteral("Times New Roman"));
    m_face.setBold(true);
}

void TCanvas::Resize(int w, int h, qreal ratio)
{
    const qreal r = ratio > 0 ? ratio : 1.0;
    m_image = QImage(qRound(w * r), qRound(h * r), QImage::Format_RGB32);
    m_image.setDevicePixelRatio(r);
    m_image.fill(m_buttonFace);
    if (OnChanged)
        OnChanged(QRect(0, 0, w, h));
}

void TCanvas::SetFontSize(int points)
{
    m_fontSize = points;
}

void TCanvas::SetFontFace(const QFont& windowFont)
{
    m_face = windowFont;
}

QColor TCanvas::ToQColor(TColor c) const
{
    if (IsSystemColor(c))
        return m_buttonFace;
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

TColor TCanvas::Pixel(int x, int y) const
{
    const qreal r = m_image.devicePixelRatio();
    const QRgb p = m_image.pixel(qFloor(x * r), qFloor(y * r));
    return static_cast<TColor>(qRed(p)) | static_cast<TColor>(qGreen(p)) << 8 |
           static_cast<TColor>(qBlue(p)) << 16;
}

// Fills a logical rectangle straight into the buffer: cheaper than a painter
// for the small cell rectangles of every tick, and exact at any pixel ratio.
void TCanvas::Fill(const QRect& r, TColor c)
{
    const qreal ratio = m_image.devicePixelRatio();
    const int x1 = std::max(0, qRound(r.left() * ratio));
    const int y1 = std::max(0, qRound(r.top() * ratio));
    const int x2 = std::min(m_image.width(), qRound((r.left() + r.width()) * ratio));
    const int y2 = std::min(m_image.height(), qRound((r.top() + r.height()) * ratio));
    if (x1 >= x2 || y1 >= y2)
        return;
    const QRgb value = ToQColor(c).rgb();
    // bits() detaches once; scanLine() would check for sharing on every line
    uchar* const bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    for (int y = y1; y < y2; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        std::fill(line + x1, line + x2, value);
    }
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1 || m_image.isNull())
        return;
    const int w = x2 - x1;
    const int h = y2 - y1;
    Fill(QRect(x1, y1, w, h), Brush);
    Fill(QRect(x1, y1, w, 1), Pen);
    Fill(QRect(x1, y2 - 1, w, 1), Pen);
    Fill(QRect(x1, y1, 1, h), Pen);
    Fill(QRect(x2 - 1, y1, 1, h), Pen);
    if (OnChanged)
        OnChanged(QRect(x1, y1, w, h));
}

QFont TCanvas::PaintFont() const
{
    QFont f = m_face;
    f.setPixelSize(PointsToPixels(m_fontSize));
    return f;
}

QRect TCanvas::TextExtent(const QString& text) const
{
    const QFontMetrics fm(PaintFont());
    return QRect(0, 0, fm.horizontalAdvance(text), fm.height());
}

void TCanvas::TextOut(int x, int y, const QString& text)
{
    if (m_image.isNull())
        return;
    const QFont font = PaintFont();
    const QFontMetrics fm(font);
    const QRect box(x, y, fm.horizontalAdvance(text), fm.height());
    Fill(box, Brush);
    QPainter painter(&m_image);
    painter.setFont(font);
    painter.setPen(ToQColor(FontColor));
    // Glyphs may overhang their advance (italic, bold serifs); keep them to
    // the box as the opaque text of the original does.
    painter.setClipRect(box);
    painter.drawText(x, y + fm.ascent(), text);
    if (OnChanged)
        OnChanged(box);
}
