#pragma once
// Paints the graphic controls (labels and the restart button) into the
// window's canvas, as a window system paints the controls of a window: each
// time part of one has been invalidated, opaque, over the button face, from
// the bottom of the stack up, so that none paints over one above it. Between
// two such paints the game's own painting may cover them (the pause screen);
// the restart button, which changes its look under the pointer, then stays
// covered until it is invalidated for another reason.

#include "app/Controls.h"

#include <QRect>
#include <QRegion>

class QWidget;
class TCanvas;

class TControlCompositor final {
public:
    // window: the controls' parent, which shows the canvas.
    TControlCompositor(QWidget& window, TCanvas& canvas, const TControls& controls);

    bool IsGraphic(TControl c) const { return m_controls.Graphic(c) != nullptr; }

    // To be painted again, with everything above it there.
    void Invalidate(TControl c);
    void InvalidateAll();
    // The game has painted r; where that meets the restart button, it is covered.
    void GamePainted(const QRect& r);
    // The restart button may look different now.
    void ButtonLookChanged();
    // Moves a control; where a graphic one stood shows the face again.
    void Move(TControl c, const QRect& g);

    // Paints what is invalid, now.
    void Flush();
    // The window is to show pixels that changed: at once, or by the paint
    // under way.
    void ShowChanged(const QRect& r);
    // At the start of the window's paint of region: what is invalid is
    // painted first, and what that changes outside region later.
    void FlushForPaint(const QRegion& region);

private:
    void Paint(const QRegion& area);
    void PaintControl(TControl c, const QRegion& area);

    QWidget& m_window;
    TCanvas& m_canvas;
    const TControls& m_controls;
    // Where the graphic controls wait to be painted into the canvas.
    QRegion m_invalid;
    bool m_painting{false};
    // The game has painted over the restart button since it was last painted.
    bool m_restartCovered{false};
    // While a paint of the window draws the controls: what they changed.
    bool m_inWindowPaint{false};
    QRegion m_changedInPaint;
};
