#pragma once
// The window's spin box with its editor disabled: no typing, and its value
// changes only through its arrow buttons, by its increment. No key steps it
// and neither does the mouse wheel; its context menu is the read-only
// field's own (copy, select all). Every press on it is its own: none goes on
// to the window, where a press pauses the game.

#include <QSpinBox>

class TSpinEdit final : public QSpinBox {
public:
    explicit TSpinEdit(QWidget* parent);

    // Whether event is a press of a mouse button into the box: on its field
    // or its frame, not on one of its arrows. watched: the object the event
    // is for, the box itself or its field.
    bool IsFieldPress(const QObject* watched, const QEvent& event) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
