/*
 * Paints three icons in code onto transparent pixmaps, so no image files are needed for them. Each
 * public function takes blank squares from Canvas, draws with QPainter and returns a QIcon by
 * value. QPixmap needs a QGuiApplication, so one must exist before any of them is called.
 */
#include "platform/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap Canvas(int size)
{
    QPixmap pm(size, size);
    // A new QPixmap holds undefined pixels, so it has to be filled before drawing.
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

// A green arrow turning back on itself.
QIcon RestartGlyph()
{
    QPixmap pm = Canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 128, 0), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: from 100
    // through 280 to 380 degrees, leaving an 80-degree gap that the head points into.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(6.5, 0.5);
    head.lineTo(10.5, 3.2);
    head.lineTo(6.5, 6.0);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 128, 0));
    p.drawPath(head);
    return QIcon(pm);
}

// An open door with an arrow leaving through it.
QIcon ExitGlyph()
{
    QPixmap pm = Canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(96, 64, 32), 1.4));
    p.setBrush(QColor(200, 160, 110));
    p.drawRect(QRectF(1.5, 1.5, 7, 13));
    p.setPen(QPen(QColor(160, 0, 0), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(6, 8), QPointF(14, 8));
    p.drawLine(QPointF(11, 5), QPointF(14, 8));
    p.drawLine(QPointF(11, 11), QPointF(14, 8));
    return QIcon(pm);
}

// Four coloured cells, the way the game's elements look.
QIcon WindowIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pm = Canvas(size);
        QPainter p(&pm);
        const int cell = size / 4;
        const QColor colours[] = {QColor(0, 255, 255), QColor(255, 0, 255), QColor(255, 255, 0), QColor(0, 0, 255)};
        const QPoint cells[] = {{1, 0}, {1, 1}, {1, 2}, {2, 2}};
        for (int i = 0; i < 4; ++i) {
            // The half-cell shift centres three rows in a height of four: at size 16 they span 2
            // to 14.
            const QRect r(cells[i].x() * cell, cells[i].y() * cell + cell / 2, cell, cell);
            p.fillRect(r, colours[i]);
            p.setPen(Qt::black);
            // A one-pixel outline extends one pixel past the rectangle's size, so it is shrunk to
            // stay inside the cell.
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        icon.addPixmap(pm);
    }
    return icon;
}
