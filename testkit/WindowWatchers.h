#pragma once
// Event filters that record what a window or a control receives: key
// presses, paints, close events. Installed by the test on what it watches.

#include <QList>
#include <QObject>
#include <QRegion>

#include <optional>

class QWidget;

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
    // Watches the window's paints from now on.
    explicit TPaintWatcher(QWidget& window);

    // Lets every repaint asked for so far happen, and forgets them; false if
    // the window stopped painting.
    bool Settle() { return Taken().has_value(); }
    // The repaints asked for since, once they have all happened; nullopt if
    // the window stopped painting.
    std::optional<QList<QRegion>> Taken();

protected:
    bool eventFilter(QObject*, QEvent* event) override;

private:
    QWidget& m_window;
    QList<QRegion> m_paints;
};

// Counts the close events the window receives.
class TCloseWatcher final : public QObject {
public:
    int Closes{0};

protected:
    bool eventFilter(QObject*, QEvent* event) override;
};
