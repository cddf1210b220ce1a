#include "app/SpinEdit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>

#include <memory>

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    lineEdit()->setReadOnly(true);
}

bool TSpinEdit::IsFieldPress(const QObject* watched, const QEvent& event) const
{
    if (event.type() != QEvent::MouseButtonPress && event.type() != QEvent::MouseButtonDblClick)
        return false;
    if (watched == lineEdit())
        return true;
    if (watched != this)
        return false;
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QPoint at = static_cast<const QMouseEvent&>(event).position().toPoint();
    const QStyle::SubControl hit = style()->hitTestComplexControl(QStyle::CC_SpinBox, &opt, at, this);
    return hit != QStyle::SC_SpinBoxUp && hit != QStyle::SC_SpinBoxDown;
}

// Qt's spin box steps on these four keys. They are the game's: the window
// has handed each to the game already, and the step the game leaves in the
// box is not always 0 then (a key that only resumes a pause; a Down whose
// landing ends the game, which lets the boxes step by 1).
void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: event->accept(); return;
    default: QSpinBox::keyPressEvent(event);
    }
}

// Qt passes on a press that steps nothing, such as one on an arrow at its end.
void TSpinEdit::mousePressEvent(QMouseEvent* event)
{
    QSpinBox::mousePressEvent(event);
    event->accept();
}

// Left to the window, which does nothing with it.
void TSpinEdit::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

// The spin box's own menu would add Step up and Step down.
void TSpinEdit::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu(lineEdit()->createStandardContextMenu());
    menu->exec(event->globalPos());
    event->accept();
}
