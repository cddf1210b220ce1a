// The back buffer's drawing primitives: rectangle coverage and outline, the
// opaque text box, font sizes in pixels, the changed-area reports the window
// repaints from, and logical pixels at a device pixel ratio of 2.

#include "port/Canvas.h"

#include <QList>
#include <QTest>

namespace {

// A background that no primitive below paints, so every changed pixel shows.
const QColor Background(0x3c, 0x5a, 0x78);
constexpr TColor BackgroundColor = 0x00785A3C;

constexpr int SurfaceW = 40;
constexpr int SurfaceH = 30;

// Bounding box, in device pixels, of the pixels that differ between two images.
QRect ChangedArea(const QImage& before, const QImage& after)
{
    QRect area;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

TColor ToTColor(QRgb p)
{
    return static_cast<TColor>(qRed(p)) | static_cast<TColor>(qGreen(p)) << 8 | static_cast<TColor>(qBlue(p)) << 16;
}

} // namespace

Q_DECLARE_METATYPE(void (*)(TCanvas&))

class TestCanvas : public QObject {
    Q_OBJECT

private slots:
    void rectangleCoversHalfOpenArea_data();
    void rectangleCoversHalfOpenArea();
    void degenerateRectangleDrawsNothing_data();
    void degenerateRectangleDrawsNothing();
    void textOutDrawsOpaqueBox_data();
    void textOutDrawsOpaqueBox();
    void fontSizeInPixels_data();
    void fontSizeInPixels();
    void doublePixelRatioScalesLogicalPixels();
    void pixelReportsNameWhatChanged_data();
    void pixelReportsNameWhatChanged();
    void coverReportsTheInkItHides();
    void pixelReportsAtDoubleRatio();
};

void TestCanvas::rectangleCoversHalfOpenArea_data()
{
    QTest::addColumn<QRect>("corners"); // x1, y1 as the top-left, x2, y2 as right()/bottom()

    auto add = [](const char* name, int x1, int y1, int x2, int y2) {
        QTest::newRow(name) << QRect(QPoint(x1, y1), QPoint(x2, y2));
    };
    add("general", 5, 6, 15, 12);
    add("one pixel: outline only", 3, 3, 4, 4);
    add("two by two: outline only", 3, 3, 5, 5);
    add("three by three: one fill pixel", 3, 3, 6, 6);
    add("one pixel wide", 8, 2, 9, 20);
    add("whole surface", 0, 0, SurfaceW, SurfaceH);
    add("reaching past the top-left", -5, -5, 5, 5);
    add("reaching past the bottom-right", 35, 25, 50, 50);
}

// Fills x1 <= x < x2, y1 <= y < y2 with the brush, outlines its outermost
// pixels with the pen, leaves every other pixel alone, and reports exactly the
// changed area.
void TestCanvas::rectangleCoversHalfOpenArea()
{
    QFETCH(QRect, corners);
    const int x1 = corners.left(), y1 = corners.top();
    const int x2 = corners.right(), y2 = corners.bottom();

    TCanvas canvas;
    canvas.SetButtonFace(Background);
    canvas.Resize(SurfaceW, SurfaceH);
    canvas.Brush = clRed;
    canvas.Pen = clBlue;
    QList<QRect> reports;
    canvas.OnChanged = [&reports](const QRect& r) { reports.append(r); };
    const QImage before = canvas.Image();

    canvas.Rectangle(x1, y1, x2, y2);

    for (int y = 0; y < SurfaceH; ++y) {
        for (int x = 0; x < SurfaceW; ++x) {
            TColor want = BackgroundColor;
            if (x >= x1 && x < x2 && y >= y1 && y < y2)
                want = (x == x1 || x == x2 - 1 || y == y1 || y == y2 - 1) ? clBlue : clRed;
            QVERIFY2(canvas.Pixel(x, y) == want, qPrintable(QStringLiteral("pixel (%1,%2) is %3, expected %4")
                                                                .arg(x)
                                                                .arg(y)
                                                                .arg(canvas.Pixel(x, y), 6, 16, QLatin1Char('0'))
                                                                .arg(want, 6, 16, QLatin1Char('0'))));
        }
    }

    const QRect surface(0, 0, SurfaceW, SurfaceH);
    const QRect area(x1, y1, x2 - x1, y2 - y1);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().intersected(surface), area.intersected(surface));
    QCOMPARE(ChangedArea(before, canvas.Image()), area.intersected(surface));
}

void TestCanvas::degenerateRectangleDrawsNothing_data()
{
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("x2");
    QTest::addColumn<int>("y2");
    QTest::newRow("zero width") << 5 << 5 << 5 << 10;
    QTest::newRow("zero height") << 5 << 5 << 10 << 5;
    QTest::newRow("x corners swapped") << 10 << 5 << 5 << 10;
    QTest::newRow("y corners swapped") << 5 << 10 << 10 << 5;
    QTest::newRow("both swapped") << 10 << 10 << 5 << 5;
}

// The half-open area of such corners holds no pixel.
void TestCanvas::degenerateRectangleDrawsNothing()
{
    QFETCH(int, x1);
    QFETCH(int, y1);
    QFETCH(int, x2);
    QFETCH(int, y2);

    TCanvas canvas;
    canvas.SetButtonFace(Background);
    canvas.Resize(SurfaceW, SurfaceH);
    canvas.Brush = clRed;
    canvas.Pen = clBlue;
    int reports = 0;
    canvas.OnChanged = [&reports](const QRect&) { ++reports; };
    const QImage before = canvas.Image();

    canvas.Rectangle(x1, y1, x2, y2);

    QCOMPARE(canvas.Image(), before);
    QCOMPARE(reports, 0);
}

void TestCanvas::textOutDrawsOpaqueBox_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<uint>("brush");
    QTest::addColumn<uint>("font");
    QTest::addColumn<QString>("text");
    QTest::newRow("red on black, 18 pt") << 18 << uint(clBlack) << uint(clRed) << QStringLiteral("Game Over");
    QTest::newRow("red on black, 10 pt") << 10 << uint(clBlack) << uint(clRed) << QStringLiteral("Game Over");
    QTest::newRow("blue on white, 42 pt") << 42 << uint(clWhite) << uint(clBlue) << QStringLiteral("Paused.");
}

// The text's box has its top-left corner at the given point, is filled
// opaquely with the brush (no background shows through anywhere inside it),
// holds glyph pixels of the font colour, and nothing outside it changes.
void TestCanvas::textOutDrawsOpaqueBox()
{
    QFETCH(int, points);
    QFETCH(uint, brush);
    QFETCH(uint, font);
    QFETCH(QString, text);

    TCanvas canvas;
    canvas.SetButtonFace(Background);
    canvas.Resize(300, 120);
    canvas.Brush = brush;
    canvas.FontColor = font;
    canvas.SetFontSize(points);
    QList<QRect> reports;
    canvas.OnChanged = [&reports](const QRect& r) { reports.append(r); };

    const int x = 20, y = 10;
    canvas.TextOut(x, y, text);

    const QRect box = canvas.TextExtent(text).translated(x, y);
    QCOMPARE(box.topLeft(), QPoint(x, y));
    QVERIFY(box.height() >= PointsToPixels(points));
    QVERIFY(box.right() < 300 && box.bottom() < 120);
    QCOMPARE(reports, QList<QRect>{box});

    // The top-left corner lies above the glyphs' ink: plain brush.
    QCOMPARE(canvas.Pixel(x, y), TColor(brush));

    int fontPixels = 0;
    for (int py = 0; py < 120; ++py) {
        for (int px = 0; px < 300; ++px) {
            const TColor c = canvas.Pixel(px, py);
            if (!box.contains(px, py)) {
                QVERIFY2(c == BackgroundColor, qPrintable(QStringLiteral("(%1,%2) outside the box").arg(px).arg(py)));
                continue;
            }
            if (c == font)
                ++fontPixels;
            // Between brush and font colour only: each channel that the two
            // share stays as it is, whatever the glyphs' edge smoothing.
            for (int shift : {0, 8, 16}) {
                const TColor channel = (c >> shift) & 0xFF;
                if (((brush >> shift) & 0xFF) == ((font >> shift) & 0xFF))
                    QVERIFY2(channel == ((brush >> shift) & 0xFF),
                             qPrintable(QStringLiteral("(%1,%2) is %3").arg(px).arg(py).arg(c, 6, 16)));
            }
        }
    }
    QVERIFY(fontPixels > 0);
}

void TestCanvas::fontSizeInPixels_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("pixels");
    // 96 pixels per inch, 72 points per inch, rounded half up:
    // 13.33 -> 13, 24 -> 24, 56 -> 56.
    QTest::newRow("labels and ticks") << 10 << 13;
    QTest::newRow("game-over caption") << 18 << 24;
    QTest::newRow("pause text") << 42 << 56;
}

// The size in points stays the canvas's own; the text is laid out at the
// pixel size that those points make at 96 pixels per inch, never at the
// number of points taken as pixels.
void TestCanvas::fontSizeInPixels()
{
    QFETCH(int, points);
    QFETCH(int, pixels);

    QCOMPARE(PointsToPixels(points), pixels);

    TCanvas canvas;
    canvas.Resize(10, 10);
    canvas.SetFontSize(points);
    QCOMPARE(canvas.FontSize(), points);
    const int height = canvas.TextExtent(QStringLiteral("Hg")).height();
    // A line is at least as tall as the font's pixel size and well below twice it.
    QVERIFY2(height >= pixels && height < 2 * pixels, qPrintable(QString::number(height)));
}

// At ratio 2 the surface has twice the pixels in each direction, and every
// logical pixel that a primitive paints is a 2 x 2 block of device pixels.
void TestCanvas::doublePixelRatioScalesLogicalPixels()
{
    TCanvas canvas;
    canvas.SetButtonFace(Background);
    QList<QRect> reports;
    canvas.OnChanged = [&reports](const QRect& r) { reports.append(r); };
    canvas.Resize(SurfaceW, SurfaceH, 2.0);
    QCOMPARE(reports, QList<QRect>{QRect(0, 0, SurfaceW, SurfaceH)});
    QCOMPARE(canvas.Image().size(), QSize(2 * SurfaceW, 2 * SurfaceH));

    canvas.Brush = clRed;
    canvas.Pen = clBlue;
    QImage before = canvas.Image();
    canvas.Rectangle(5, 6, 15, 12);
    QCOMPARE(ChangedArea(before, canvas.Image()), QRect(10, 12, 20, 12));
    QCOMPARE(reports.last(), QRect(5, 6, 10, 6));

    const QImage& image = canvas.Image();
    for (int y = 12; y < 24; ++y) {
        for (int x = 10; x < 30; ++x) {
            // Logical outline pixels x 5 and 14, y 6 and 11 are device pixels
            // 10-11, 28-29 and 12-13, 22-23.
            const bool outline = x < 12 || x >= 28 || y < 14 || y >= 22;
            QCOMPARE(ToTColor(image.pixel(x, y)), outline ? clBlue : clRed);
        }
    }
    QCOMPARE(canvas.Pixel(5, 6), clBlue);
    QCOMPARE(canvas.Pixel(6, 7), clRed);
    QCOMPARE(canvas.Pixel(15, 6), BackgroundColor);

    // The text box doubles just the same.
    canvas.Brush = clBlack;
    canvas.FontColor = clRed;
    canvas.SetFontSize(10);
    before = canvas.Image();
    canvas.TextOut(2, 12, QStringLiteral("Go"));
    const QRect box = canvas.TextExtent(QStringLiteral("Go")).translated(2, 12);
    QCOMPARE(reports.last(), box);
    QCOMPARE(ChangedArea(before, canvas.Image()), QRect(2 * box.x(), 2 * box.y(), 2 * box.width(), 2 * box.height()));
}

// One step painted after a first picture: what the step paints, and the
// area of the first picture that it really changes.
using TPaintStep = void (*)(TCanvas&);

void RedOutlinedInBlue(TCanvas& c)
{
    c.Brush = clRed;
    c.Pen = clBlue;
    c.Rectangle(5, 6, 15, 12);
}

void PausedInBlue(TCanvas& c)
{
    c.Brush = clWhite;
    c.FontColor = clBlue;
    c.SetFontSize(42);
    c.TextOut(20, 10, QStringLiteral("Paused."));
}

void TestCanvas::pixelReportsNameWhatChanged_data()
{
    QTest::addColumn<TPaintStep>("first");
    QTest::addColumn<TPaintStep>("second");
    QTest::addColumn<QRect>("changed"); // empty: no pixel

    QTest::newRow("the same rectangle again") << &RedOutlinedInBlue << &RedOutlinedInBlue << QRect();
    QTest::newRow("the same text again") << &PausedInBlue << &PausedInBlue << QRect();
    QTest::newRow("another pen: the outline") << &RedOutlinedInBlue << +[](TCanvas& c) {
        c.Brush = clRed;
        c.Pen = clBlack;
        c.Rectangle(5, 6, 15, 12);
    } << QRect(5, 6, 10, 6);
    QTest::newRow("another brush: the inside") << &RedOutlinedInBlue << +[](TCanvas& c) {
        c.Brush = clLime;
        c.Pen = clBlue;
        c.Rectangle(5, 6, 15, 12);
    } << QRect(6, 7, 8, 4);
    QTest::newRow("one corner pixel of the outline") << &RedOutlinedInBlue << +[](TCanvas& c) {
        c.Brush = clBlack;
        c.Pen = clBlack;
        c.Rectangle(14, 11, 15, 12);
    } << QRect(14, 11, 1, 1);
}

// Pixels that keep their value are not reported, so the window does not show
// them anew: the report is exactly the changed pixels' bounding box. The
// painting itself is reported as before.
void TestCanvas::pixelReportsNameWhatChanged()
{
    QFETCH(TPaintStep, first);
    QFETCH(TPaintStep, second);
    QFETCH(QRect, changed);

    TCanvas canvas;
    canvas.SetButtonFace(Background);
    canvas.Resize(300, 120);
    first(canvas);
    const QImage before = canvas.Image();
    QList<QRect> pixelReports;
    int paintReports = 0;
    canvas.OnPixelsChanged = [&pixelReports](const QRect& r) { pixelReports.append(r); };
    canvas.OnChanged = [&paintReports](const QRect&) { ++paintReports; };

    second(canvas);

    QCOMPARE(paintReports, 1);
    QCOMPARE(ChangedArea(before, canvas.Image()), changed);
    QCOMPARE(pixelReports, changed.isNull() ? QList<QRect>() : QList<QRect>{changed});
}

// A white cover over white with a text on it reports the text's ink alone:
// the window shows that anew, not the whole cover.
void TestCanvas::coverReportsTheInkItHides()
{
    TCanvas canvas;
    canvas.Resize(300, 120);
    canvas.Brush = clWhite;
    canvas.Pen = clWhite;
    canvas.Rectangle(0, 0, 300, 120);
    PausedInBlue(canvas);
    QRect ink;
    for (int y = 0; y < canvas.Image().height(); ++y)
        for (int x = 0; x < canvas.Image().width(); ++x)
            if (canvas.Pixel(x, y) != clWhite)
                ink |= QRect(x, y, 1, 1);
    QList<QRect> reports;
    canvas.OnPixelsChanged = [&reports](const QRect& r) { reports.append(r); };

    canvas.Brush = clWhite;
    canvas.Pen = clWhite;
    canvas.Rectangle(0, 0, 300, 120);

    QVERIFY(!ink.isEmpty());
    QVERIFY(canvas.TextExtent(QStringLiteral("Paused.")).translated(20, 10).contains(ink));
    QCOMPARE(reports, QList<QRect>{ink});
}

// At ratio 2 a report names the logical pixels that hold the changed device
// pixels.
void TestCanvas::pixelReportsAtDoubleRatio()
{
    TCanvas canvas;
    canvas.SetButtonFace(Background);
    canvas.Resize(SurfaceW, SurfaceH, 2.0);
    RedOutlinedInBlue(canvas);
    QList<QRect> reports;
    canvas.OnPixelsChanged = [&reports](const QRect& r) { reports.append(r); };

    RedOutlinedInBlue(canvas);
    QVERIFY(reports.isEmpty());

    canvas.Brush = clLime;
    canvas.Rectangle(5, 6, 15, 12);
    QCOMPARE(reports, QList<QRect>{QRect(6, 7, 8, 4)});
}

QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
