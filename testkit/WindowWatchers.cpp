#include "testkit/WindowWatchers.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QTest>

#include <utility>

bool TKeyPressWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        ++Presses;
        Repeats += static_cast<QKeyEvent*>(event)->isAutoRepeat() ? 1 : 0;
    }
    return false;
}

void TPaintWatcher::Settle()
{
    QTest::qWait(50);
    Paints.clear();
}

QList<QRegion> TPaintWatcher::Taken()
{
    QTest::qWait(50);
    return std::exchange(Paints, {});
}

bool TPaintWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        Paints << static_cast<QPaintEvent*>(event)->region();
    return false;
}

bool TCloseWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Close)
        ++Closes;
    return false;
}
