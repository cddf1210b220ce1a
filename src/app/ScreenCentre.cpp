#include "app/ScreenCentre.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint CentredFrameTopLeft(const QRect& screen, const QSize& frame)
{
    const int x = std::max(0, (screen.width() - frame.width()) / 2);
    const int y = std::max(0, (screen.height() - frame.height()) / 2);
    return screen.topLeft() + QPoint(x, y);
}

TScreenCentre::TScreenCentre(QWidget& window) : QObject(&window), m_window(window)
{
    Centre();
    m_window.installEventFilter(this);
}

void TScreenCentre::Centre()
{
    if (const QScreen* screen = m_window.screen())
        m_window.move(CentredFrameTopLeft(screen->geometry(), m_window.frameGeometry().size()));
}

// The manager frames the window before it maps it; the move that follows is
// the first to show the frame's size.
bool TScreenCentre::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && event->type() == QEvent::Move && m_window.frameGeometry().size() != m_window.size()) {
        m_window.removeEventFilter(this);
        Centre();
    }
    return QObject::eventFilter(watched, event);
}
