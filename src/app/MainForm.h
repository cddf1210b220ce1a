#pragma once
// The game's one window: its controls, its two timers and its canvas, with
// Qt's events turned into the game's handlers. It owns the game.
//
// Painting follows the model the game was made for. The canvas is the window
// surface: the game paints into it at once and the window shows it. The
// labels and the restart button are drawn into that surface too, whenever they
// were invalidated and in the order they are stacked, so the game's own
// painting (the pause screen) can cover them until they are invalidated again.
// The spin boxes and the exit button are ordinary child widgets above it.

#include "game/Variable.h"
#include "desktop/Beep.h"
#include "port/Canvas.h"
#include "port/FormPort.h"
#include "desktop/HeldKeyRepeat.h"
#include "desktop/KeyboardRepeat.h"

#include <QRegion>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class QWindow;

class TMainForm final : public QWidget, public TFormPort {
    Q_OBJECT
public:
    // profilePath empty: the user's own high-score file (DefaultProfilePath).
    explicit TMainForm(QString profilePath = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    TQuarrow& Game() { return m_game; }
    QWidget* Widget(TControl c) const { return m_controls[static_cast<std::size_t>(c)]; }
    QTimer* MainTimer() const { return m_mainTimer; }
    QTimer* NokeystrokesTimer() const { return m_nokeystrokesTimer; }
    // The game's own repeat of held keys, active where the desktop's cannot
    // be set (Wayland).
    THeldKeyRepeat& HeldKeyRepeat() { return m_heldKeyRepeat; }

    // --- TFormPort ---
    TCanvas& Canvas() override { return m_canvas; }
    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }
    void SetClientWidth(int w) override;
    void SetClientHeight(int h) override;
    int Bound(TControl c, TBound b) const override;
    void SetBound(TControl c, TBound b, int value) override;
    std::uint32_t MainTimerInterval() const override;
    void SetMainTimerInterval(std::uint32_t ms) override;
    std::int32_t SpinValue(TControl spin) const override;
    void SetSpinIncrement(TControl spin, std::int32_t step) override;
    void SetCaption(TControl label, const QString& text) override;
    void SetFontColor(TControl label, TColor c) override;
    void Repaint(TControl c) override;
    void BringToFront(TControl c) override;
    void SetVisible(TControl c, bool visible) override;
    void SetWindowFont(int points, TColor c) override;
    bool IsActiveWindow() const override;
    void Close() override;
    void Beep() override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& text) override;
    std::uint32_t UtcTimeOfDayMs() const override;
    QString ProfilePath() const override { return m_profilePath; }
    bool GetKeyboardDelay(std::int32_t& delay) override;
    bool GetKeyboardSpeed(std::uint32_t& speed) override;
    void SetKeyboardDelay(std::int32_t delay) override;
    void SetKeyboardSpeed(std::uint32_t speed) override;

    // Window-system virtual-key code of a key event; 0 for keys the game
    // has no code for (they still count as input).
    static std::uint16_t VirtualKey(int qtKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // interfaceFont: the desktop's, for the one control that shows it
    void CreateControls(const QFont& interfaceFont);
    // Runs a handler; a failed write of the high-score file ends it and is
    // shown to the player, and the program goes on.
    void Guarded(const std::function<void()>& handler);
    void FocusWindowChanged(QWindow* now);
    void DeliverRepeat(QKeyEvent& repeat);
    bool IsGraphic(TControl c) const;
    std::optional<TControl> GraphicControlOf(const QObject* child) const;
    void Invalidate(TControl c);
    void InvalidateGraphicControls();
    void NoteCovered(const QRect& r);
    void PaintGraphicControls(const QRegion& area);
    void PaintGraphicControl(TControl c, const QRegion& area);
    void FlushGraphicControls();
    void ShowChanged(const QRect& r);
    void EraseToButtonFace(const QRect& r);
    void SetGeometry(TControl c, const QRect& g);
    void FitLabelToText(TControl c);
    bool IsSpinFieldPress(QObject* watched, QEvent* event) const;

    TCanvas m_canvas;
    TQuarrow m_game{*this};
    QString m_profilePath;
    TKeyboardRepeat m_keyboard;
    THeldKeyRepeat m_heldKeyRepeat;
    TBeep m_beep;

    QTimer* m_mainTimer{nullptr};
    QTimer* m_nokeystrokesTimer{nullptr};
    std::array<QWidget*, ControlCount> m_controls{};
    // Where the graphic controls wait to be painted into the canvas.
    QRegion m_invalid;
    bool m_paintingControls{false};
    // The game has painted over the restart button since it was last painted.
    bool m_restartCovered{false};
    // While a paint draws the controls: what they changed.
    bool m_flushing{false};
    QRegion m_flushed;

    QWindow* m_lastFocusWindow{nullptr};
    bool m_activated{false};
    bool m_closeQueried{false};
};
