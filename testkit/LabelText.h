#pragma once
// A label's text as the window should show it, measured and drawn apart from
// the label: how wide its lines break, and its picture as plain text.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

// How wide the widest line of a text is when the font breaks it into lines
// no wider than width, in whole pixels.
inline int WidestLine(const QFont& font, int width, const QString& text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return qCeil(widest);
}

// A label as wide as its lines may be up to two pixels wider, for the
// overhang of the glyphs at a line's end.
inline bool AsWideAsItsLines(const QLabel& label, int breakWidth)
{
    const int widest = WidestLine(label.font(), breakWidth, label.text());
    return label.width() >= widest && label.width() <= widest + 2;
}

// A label's text as plain text, wrapped and centred within the label's
// width, in its font and colour on the window's background.
inline QImage PlainTextPicture(const QLabel& label, QColor background)
{
    QImage picture(label.size(), QImage::Format_RGB32);
    picture.fill(background);
    QPainter painter(&picture);
    painter.setFont(label.font());
    painter.setPen(label.palette().color(QPalette::WindowText));
    painter.drawText(picture.rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label.text());
    return picture;
}
