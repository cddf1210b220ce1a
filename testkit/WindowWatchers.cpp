#include "testkit/WindowWatchers.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <utility>

bool TKeyPressWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        ++Presses;
        Repeats += static_cast<QKeyEvent*>(event)->isAutoRepeat() ? 1 : 0;
    }
    return false;
}

namespace {

// A pixel of the window that no control covers.
const QRect Probe(0, 0, 1, 1);

} // namespace

TPaintWatcher::TPaintWatcher(QWidget& window) : m_window(window)
{
    m_window.installEventFilter(this);
}

std::optional<QList<QRegion>> TPaintWatcher::Taken()
{
    // The test asks for a repaint of one pixel of its own. Qt paints all that
    // a window has asked for at once, so the pixel comes with whatever was
    // still to paint; a repaint asked for during that paint, or by a call it
    // queued, comes with the next such pixel. Once the pixel comes alone,
    // nothing asked for before it is left.
    QList<QRegion> taken;
    for (;;) {
        const qsizetype before = m_paints.size();
        m_window.update(Probe);
        if (!QTest::qWaitFor([&] { return m_paints.size() > before && m_paints.last().contains(Probe.topLeft()); }))
            return std::nullopt;
        QList<QRegion> round = std::exchange(m_paints, {});
        round.last() -= Probe;
        if (round.last().isEmpty())
            round.removeLast();
        if (round.isEmpty())
            return taken;
        taken += round;
    }
}

bool TPaintWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        m_paints << static_cast<QPaintEvent*>(event)->region();
    return false;
}

bool TCloseWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Close)
        ++Closes;
    return false;
}
