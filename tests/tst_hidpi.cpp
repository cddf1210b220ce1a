// The window at a device pixel ratio of 2: the canvas holds twice the pixels
// in each direction, every logical pixel of a cell or frame outline is two
// device pixels wide, and what the window shows is that canvas unscaled. The
// glyphs and the window icon come from pictures drawn at twice their size.

#include "app/Glyphs.h"
#include "app/MainForm.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qreal Ratio = 2.0;

// Board row 1 column 1 is at logical 10..29 in both directions; the frame
// around the board is at logical 9 and 210 across, 9 and 410 down.
struct TProbe {
    const char* what;
    int x;
    int y;
    QRgb colour;
};

const QRgb Black = qRgb(0, 0, 0);
const QRgb Red = qRgb(255, 0, 0);
const QRgb White = qRgb(255, 255, 255);

// Device pixels, along device row 40 and device column 40, both through
// the middle of cell (1, 1).
const TProbe Probes[] = {
    {"frame left, first", 18, 40, Black},
    {"frame left, second", 19, 40, Black},
    {"cell left outline, first", 20, 40, Black},
    {"cell left outline, second", 21, 40, Black},
    {"cell inside, left", 22, 40, Red},
    {"cell inside, right", 57, 40, Red},
    {"cell right outline, first", 58, 40, Black},
    {"cell right outline, second", 59, 40, Black},
    {"empty cell beside", 60, 40, White},
    {"board's last device column", 419, 40, White},
    {"frame right, first", 420, 40, Black},
    {"frame right, second", 421, 40, Black},
    {"frame top, first", 40, 18, Black},
    {"frame top, second", 40, 19, Black},
    {"cell top outline, first", 40, 20, Black},
    {"cell top outline, second", 40, 21, Black},
    {"cell inside, top", 40, 22, Red},
    {"cell inside, bottom", 40, 57, Red},
    {"cell bottom outline, first", 40, 58, Black},
    {"cell bottom outline, second", 40, 59, Black},
    {"empty cell below", 40, 60, White},
    {"frame bottom, first", 40, 820, Black},
    {"frame bottom, second", 40, 821, Black},
};

} // namespace

class TestHidpi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pixels_data();
    void pixels();
    void glyphs_data();
    void glyphs();

private:
    QTemporaryDir m_profile;
    std::unique_ptr<TMainForm> m_form;
    QImage m_shown;
};

void TestHidpi::initTestCase()
{
    QVERIFY(m_profile.isValid());
    m_form = std::make_unique<TMainForm>(m_profile.filePath(QStringLiteral("quarrow.ini")));
    TMainForm& form = *m_form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.devicePixelRatioF(), Ratio);
    QCOMPARE(form.size(), QSize(440, 420));

    const QImage& canvas = form.Canvas().Image();
    QCOMPARE(canvas.size(), QSize(880, 840));
    QCOMPARE(canvas.devicePixelRatio(), Ratio);

    // An empty board in its frame, then one red cell drawn with a black pen.
    TBoard empty;
    for (int r = 1; r <= BoardRows; ++r)
        for (int c = 1; c <= BoardColumns; ++c)
            empty(r, c) = clWhite;
    TQuarrow& game = form.Game();
    game.DrawField(empty);
    form.Canvas().Pen = clBlack;
    game.PaintCell(1, 1, clRed);

    m_shown = form.grab().toImage();
    QCOMPARE(m_shown.devicePixelRatio(), Ratio);
    QCOMPARE(m_shown.size(), QSize(880, 840));
}

void TestHidpi::pixels_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QRgb>("colour");
    for (const TProbe& p : Probes)
        QTest::newRow(p.what) << p.x << p.y << p.colour;
}

// The canvas and what the window shows of it agree with the probe.
void TestHidpi::pixels()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QRgb, colour);
    const QImage& canvas = m_form->Canvas().Image();
    QCOMPARE(QColor(canvas.pixel(x, y)), QColor(colour));
    QCOMPARE(QColor(m_shown.pixel(x, y)), QColor(colour));
}

void TestHidpi::glyphs_data()
{
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("size");
    QTest::newRow("restart") << RestartGlyph() << QStringLiteral("restart") << 16;
    QTest::newRow("exit") << ExitGlyph() << QStringLiteral("exit") << 16;
    QTest::newRow("window icon 16") << WindowIcon() << QStringLiteral("icon") << 16;
    QTest::newRow("window icon 32") << WindowIcon() << QStringLiteral("icon") << 32;
    QTest::newRow("window icon 64") << WindowIcon() << QStringLiteral("icon") << 64;
}

// At ratio 2 an icon shows the picture drawn at twice its size, pixel for
// pixel, rather than its own size scaled up.
void TestHidpi::glyphs()
{
    QFETCH(QIcon, icon);
    QFETCH(QString, picture);
    QFETCH(int, size);
    const QImage drawn = QImage(QStringLiteral(QUARROW_PICTURES "/%1-%2.png").arg(picture).arg(2 * size))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(drawn.size(), QSize(2 * size, 2 * size));
    const QPixmap shown = icon.pixmap(QSize(size, size), Ratio);
    QCOMPARE(shown.devicePixelRatio(), Ratio);
    // compared as premultiplied, the form the pixmap keeps them in
    QVERIFY(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) == drawn);
}

int main(int argc, char* argv[])
{
    // Before the application exists: Qt reads them when it starts.
    qputenv("QT_SCALE_FACTOR", "2");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHidpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
