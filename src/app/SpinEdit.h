#pragma once
// The window's spin box with its editor disabled: no typing, and its value
// changes only through its arrow buttons, by its increment. No key steps it
// and neither does the mouse wheel; its context menu is the read-only
// field's own (copy, select all). Every press on it is its own: none goes on
// to the window, where a press pauses the game.

#include <QSpinBox>
#include <QStyle>

class QLineEdit;

class TSpinEdit final : public QSpinBox {
public:
    explicit TSpinEdit(QWidget* parent);

    QLineEdit* Field() const { return lineEdit(); }
    // Which part of the box a point (its own coordinates) is over.
    QStyle::SubControl HitTest(const QPoint& pos) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
