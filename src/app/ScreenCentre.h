#pragma once
// Places a window in the middle of its screen with its frame, not only its
// client area. The frame is the window manager's, and on X11 its size is
// known only once the manager has framed the window: until then the client
// area stands for the frame, and the window moves once, when the frame is
// known. A window that gets no frame is centred from the start.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Top left of a frame of the given size centred on the screen: half the room
// left over on either side, rounded down, and never off the screen's top or
// left edge.
QPoint CentredFrameTopLeft(const QRect& screen, const QSize& frame);

class TScreenCentre final : public QObject {
public:
    // Places the window (not yet shown, at its final size) and watches it
    // until its frame is known.
    explicit TScreenCentre(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Centre();

    QWidget& m_window;
};
