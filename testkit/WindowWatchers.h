#pragma once
// Event filters that record what a window or a control receives: key
// presses, paints, close events. Installed by the test on what it watches.

#include <QList>
#include <QObject>
#include <QRegion>

// Counts the key presses a control receives, and which of them are repeats.
class TKeyPressWatcher final : public QObject {
public:
    int Presses{0};
    int Repeats{0};

protected:
    bool eventFilter(QObject*, QEvent* event) override;
};

// Records the areas the window paints anew: what it sends to the display.
class TPaintWatcher final : public QObject {
public:
    QList<QRegion> Paints;

    // Lets every repaint asked for so far happen, and forgets them.
    void Settle();
    // The repaints asked for since, once they have happened.
    QList<QRegion> Taken();

protected:
    bool eventFilter(QObject*, QEvent* event) override;
};

// Counts the close events the window receives.
class TCloseWatcher final : public QObject {
public:
    int Closes{0};

protected:
    bool eventFilter(QObject*, QEvent* event) override;
};
