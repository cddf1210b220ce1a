#include "port/Canvas.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

TCanvas::TCanvas()
{
    m_face.setFamily(QStringLiteral("Times New Roman"));
    m_face.setBold(true);
}

void TCanvas::Resize(int w, int h, qreal ratio)
{
    // Allocated at its first use: a window sized in steps takes one surface,
    // at its final size.
    m_ratio = ratio > 0 ? ratio : 1.0;
    m_deviceSize = QSize(qRound(w * m_ratio), qRound(h * m_ratio));
    m_stale = true;
    if (OnChanged)
        OnChanged(QRect(0, 0, w, h));
    ReportPixels(QRect(QPoint(0, 0), m_deviceSize));
}

QImage& TCanvas::Surface() const
{
    if (m_stale) {
        m_image = QImage(m_deviceSize, QImage::Format_RGB32);
        m_image.setDevicePixelRatio(m_ratio);
        m_image.fill(m_buttonFace);
        m_stale = false;
    }
    return m_image;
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
    const qreal r = m_ratio;
    const QRgb p = Surface().pixel(qFloor(x * r), qFloor(y * r));
    return static_cast<TColor>(qRed(p)) | static_cast<TColor>(qGreen(p)) << 8 | static_cast<TColor>(qBlue(p)) << 16;
}

namespace {

// Pixels compared at a time while looking for a change.
constexpr int Stride = 16;

// The first of n pixels in which a and b differ; n if none.
int FirstDifference(const QRgb* a, const QRgb* b, int n)
{
    int i = 0;
    while (n - i >= Stride && std::memcmp(a + i, b + i, Stride * sizeof(QRgb)) == 0)
        i += Stride;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// One past the last of pixels [from, n) in which a and b differ; from if none.
int LastDifference(const QRgb* a, const QRgb* b, int from, int n)
{
    while (n - from >= Stride && std::memcmp(a + n - Stride, b + n - Stride, Stride * sizeof(QRgb)) == 0)
        n -= Stride;
    while (n > from && a[n - 1] == b[n - 1])
        --n;
    return n;
}

} // namespace

int TCanvas::ToDevice(int logical) const
{
    return qRound(logical * m_ratio);
}

QRect TCanvas::ToDevice(const QRect& logical) const
{
    if (logical.width() <= 0 || logical.height() <= 0)
        return {};
    const int x1 = std::max(0, ToDevice(logical.left()));
    const int y1 = std::max(0, ToDevice(logical.top()));
    const int x2 = std::min(Surface().width(), ToDevice(logical.left() + logical.width()));
    const int y2 = std::min(Surface().height(), ToDevice(logical.top() + logical.height()));
    return x1 < x2 && y1 < y2 ? QRect(x1, y1, x2 - x1, y2 - y1) : QRect();
}

void TCanvas::ReportPixels(const QRect& deviceArea) const
{
    if (deviceArea.isEmpty() || !OnPixelsChanged)
        return;
    // the logical pixels that hold the changed device pixels
    const qreal ratio = m_ratio;
    const int x1 = qFloor(deviceArea.left() / ratio);
    const int y1 = qFloor(deviceArea.top() / ratio);
    const int x2 = qCeil((deviceArea.left() + deviceArea.width()) / ratio);
    const int y2 = qCeil((deviceArea.top() + deviceArea.height()) / ratio);
    OnPixelsChanged(QRect(x1, y1, x2 - x1, y2 - y1));
}

// Writes the pixels straight into the buffer, line by line: cheaper than a
// painter for the small cell rectangles of every tick, and exact at any pixel
// ratio. Of each line only the span from the first to the last pixel that
// differs from what the line is to hold is written, so painting a picture
// over itself changes nothing.
template <typename LineFor>
QRect TCanvas::PaintLines(const QRect& area, LineFor lineFor)
{
    const int width = area.width();
    // bits() detaches once; scanLine() would check for sharing on every line
    uchar* const bits = Surface().bits();
    const qsizetype stride = Surface().bytesPerLine();
    int left = width;
    int right = 0;
    int top = -1;
    int bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* const want = lineFor(y);
        QRgb* const line = reinterpret_cast<QRgb*>(bits + y * stride) + area.left();
        int first = 0;
        int last = width;
        // A line that differs at both ends changes from end to end.
        if (line[0] == want[0] || line[width - 1] == want[width - 1]) {
            if (std::memcmp(line, want, static_cast<std::size_t>(width) * sizeof(QRgb)) == 0)
                continue;
            first = FirstDifference(line, want, width);
            last = LastDifference(line, want, first, width);
        }
        std::copy(want + first, want + last, line + first);
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(area.left() + left, top, right - left, bottom - top + 1);
}

QRect TCanvas::Fill(const QRect& r, TColor c)
{
    const QRect area = ToDevice(r);
    if (area.isEmpty())
        return {};
    m_line.assign(static_cast<std::size_t>(area.width()), ToQColor(c).rgb());
    return PaintLines(area, [this](int) { return m_line.data(); });
}

QRect TCanvas::ChangedSince(const QImage& before, const QRect& deviceArea) const
{
    QRect changed;
    const int w = deviceArea.width();
    for (int y = 0; y < deviceArea.height(); ++y) {
        const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* now =
            reinterpret_cast<const QRgb*>(Surface().constScanLine(deviceArea.top() + y)) + deviceArea.left();
        const int first = FirstDifference(was, now, w);
        if (first < w)
            changed |=
                QRect(deviceArea.left() + first, deviceArea.top() + y, LastDifference(was, now, first, w) - first, 1);
    }
    return changed;
}

QImage TCanvas::Copy(const QRect& logical) const
{
    return Surface().copy(ToDevice(logical));
}

void TCanvas::ReportPixelsChangedSince(const QImage& before, const QRect& logical) const
{
    const QRect area = ToDevice(logical);
    if (before.size() == area.size())
        ReportPixels(ChangedSince(before, area));
    else
        ReportPixels(area);
}

void TCanvas::PaintOver(const QRegion& area, const std::function<void(QPainter&)>& paint)
{
    if (Surface().isNull() || area.isEmpty())
        return;
    const QRect bounds = area.boundingRect();
    const QImage before = OnPixelsChanged ? Copy(bounds) : QImage();
    for (const QRect& r : area)
        Fill(r, clBtnFace);
    {
        QPainter painter(&Surface());
        paint(painter);
    }
    if (OnPixelsChanged)
        ReportPixelsChangedSince(before, bounds);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1 || Surface().isNull())
        return;
    const QRect area = ToDevice(QRect(x1, y1, x2 - x1, y2 - y1));
    QRect changed;
    if (!area.isEmpty()) {
        // The outline is the pen's where the logical pixels x1, x2 - 1, y1
        // and y2 - 1 fall, the rest the brush's; the two kinds of line once.
        const QRgb pen = ToQColor(Pen).rgb();
        const QRgb brush = ToQColor(Brush).rgb();
        const auto size = static_cast<std::size_t>(area.width());
        m_line.assign(size, pen);
        m_inner.assign(size, pen);
        const int insideFrom = std::max(ToDevice(x1 + 1), area.left()) - area.left();
        const int insideTo = std::min(ToDevice(x2 - 1), area.right() + 1) - area.left();
        if (insideFrom < insideTo)
            std::fill(m_inner.begin() + insideFrom, m_inner.begin() + insideTo, brush);
        const int topTo = ToDevice(y1 + 1);
        const int bottomFrom = ToDevice(y2 - 1);
        changed =
            PaintLines(area, [&](int y) { return y < topTo || y >= bottomFrom ? m_line.data() : m_inner.data(); });
    }
    if (OnChanged)
        OnChanged(QRect(x1, y1, x2 - x1, y2 - y1));
    ReportPixels(changed);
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
    if (Surface().isNull())
        return;
    const QFont font = PaintFont();
    const QFontMetrics fm(font);
    const QRect box = TextExtent(text).translated(x, y);
    const QImage before = OnPixelsChanged ? Copy(box) : QImage();
    Fill(box, Brush);
    {
        QPainter painter(&Surface());
        painter.setFont(font);
        painter.setPen(ToQColor(FontColor));
        // Glyphs may overhang their advance (italic, bold serifs); opaque text
        // keeps them to its box.
        painter.setClipRect(box);
        painter.drawText(x, y + fm.ascent(), text);
    }
    if (OnChanged)
        OnChanged(box);
    if (OnPixelsChanged)
        ReportPixelsChangedSince(before, box);
}
