/*
 * Gathers the areas where graphic controls need painting and draws them into the canvas together.
 * Invalidate adds a control's rectangle to m_invalid and asks the window for an update; Flush,
 * also reached through FlushForPaint, hands the gathered region to Paint, which draws the controls
 * it meets. ShowChanged sends changed pixels to the window, or holds them while FlushForPaint
 * runs.
 */
#include "app/ControlCompositor.h"

#include "port/Canvas.h"

#include <QWidget>

#include <optional>
#include <utility>

TControlCompositor::TControlCompositor(QWidget& window, TCanvas& canvas, const TControls& controls)
    : m_window(window)
    , m_canvas(canvas)
    , m_controls(controls)
{
}

void TControlCompositor::Invalidate(TControl c)
{
    if (!IsGraphic(c))
        return;
    const QRect r = m_controls.Widget(c)->geometry();
    m_invalid += r;
    m_window.update(r);
}

void TControlCompositor::InvalidateAll()
{
    for (std::size_t i = 0; i < ControlCount; ++i)
        Invalidate(static_cast<TControl>(i));
}

void TControlCompositor::GamePainted(const QRect& r)
{
    const QWidget* restart = m_controls.Widget(TControl::RestartButton);
    // Drawing reported while Paint runs does not count as the game covering the button.
    if (!m_painting && restart != nullptr && r.intersects(restart->geometry()))
        m_restartCovered = true;
}

void TControlCompositor::ButtonLookChanged()
{
    // After the button has taken its new state. Under the game's own painting
    // it stays hidden until the next full repaint, and a click on it still
    // counts.
    QMetaObject::invokeMethod(
        &m_window,
        [this] {
            // Tested when the queued call runs, so game painting in between still keeps the button
            // hidden.
            if (!m_restartCovered)
                Invalidate(TControl::RestartButton);
        },
        Qt::QueuedConnection);
}

void TControlCompositor::Move(TControl c, const QRect& g)
{
    QWidget* w = m_controls.Widget(c);
    if (g == w->geometry())
        return;
    // The place a graphic control leaves shows the face again, and whatever
    // it stood over there.
    if (IsGraphic(c)) {
        const QRect old = w->geometry();
        const TColor brush = std::exchange(m_canvas.Brush, clBtnFace);
        const TColor pen = std::exchange(m_canvas.Pen, clBtnFace);
        m_canvas.Rectangle(old.left(), old.top(), old.left() + old.width(), old.top() + old.height());
        m_canvas.Brush = brush;
        m_canvas.Pen = pen;
        // Must come before setGeometry: it marks the old place, so that controls beneath are
        // redrawn over the erased face.
        Invalidate(c);
    }
    w->setGeometry(g);
    Invalidate(c);
}

void TControlCompositor::Flush()
{
    // m_invalid is emptied before Paint starts, so an area invalidated during painting waits for
    // the next flush.
    if (!m_invalid.isEmpty())
        Paint(std::exchange(m_invalid, QRegion()));
}

void TControlCompositor::ShowChanged(const QRect& r)
{
    if (m_inWindowPaint)
        m_changedInPaint += r;
    else
        m_window.update(r);
}

void TControlCompositor::FlushForPaint(const QRegion& region)
{
    m_inWindowPaint = true;
    Flush();
    m_inWindowPaint = false;
    // With region at x 0 to 99 and changes at x 80 to 119, only x 100 to 119 needs another update.
    if (const QRegion later = std::exchange(m_changedInPaint, QRegion()).subtracted(region); !later.isEmpty())
        m_window.update(later);
}

void TControlCompositor::Paint(const QRegion& area)
{
    m_painting = true;
    for (const QObject* child : m_window.children()) // bottom of the stack first
        for (std::size_t i = 0; i < ControlCount; ++i)
            if (m_controls.widgets[i] == child && m_controls.graphic[i] != nullptr)
                PaintControl(static_cast<TControl>(i), area);
    m_painting = false;
}

void TControlCompositor::PaintControl(TControl c, const QRegion& area)
{
    QWidget* w = m_controls.Widget(c);
    const QRegion part = area & w->geometry();
    if (w->isHidden() || part.isEmpty())
        return;
    TGraphicControl* graphic = m_controls.Graphic(c);
    m_canvas.PaintOver(part, [graphic, &part](QPainter& painter) { graphic->PaintInto(painter, part); });
    // A partial repaint keeps the flag: if 40 of 60 columns are painted, the other 20 may still be
    // covered.
    if (c == TControl::RestartButton && (QRegion(w->geometry()) - part).isEmpty())
        m_restartCovered = false;
}
