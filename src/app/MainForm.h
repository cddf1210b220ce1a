#pragma once
// The game's one window: it owns the game, its controls, its two timers, its
// canvas and the desktop services it uses, implements the game's port, and
// turns Qt's events into the game's handlers.
//
// The canvas is the window's surface: the game paints into it at once and the
// window shows it. The labels and the restart button are painted into that
// surface too, by the compositor; the spin boxes and the exit button are
// ordinary child widgets above it.

#include "app/ControlCompositor.h"
#include "app/Controls.h"
#include "app/DesktopGuard.h"
#include "desktop/Beep.h"
#include "desktop/HeldKeyRepeat.h"
#include "game/Variable.h"
#include "port/Canvas.h"
#include "port/FormPort.h"

#include <QWidget>

#include <functional>

class QKeyEvent;
class QTimer;
class QWindow;

class TMainForm final : public QWidget, public TFormPort {
    Q_OBJECT
public:
    // Before the application exists: on X11 the window's pictures travel
    // through the X connection itself rather than through shared memory. The
    // window is small, and with shared memory Qt waits for the server (a round
    // trip, and two threads woken) before it paints again where it painted
    // last, as every tick of the paused game does. A choice the user made in
    // the environment stands.
    static void PrepareToolkit();

    // profilePath empty: the user's own high-score file (DefaultProfilePath).
    // keyboard: what the desktop guard lets the window do with the keyboard;
    // by default neither the desktop's repeat nor one of its own.
    explicit TMainForm(QString profilePath = {}, TDesktopKeyboard keyboard = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    TQuarrow& Game() { return m_game; }
    QWidget* Widget(TControl c) const { return m_controls.Widget(c); }
    QTimer* MainTimer() const { return m_mainTimer; }
    QTimer* NokeystrokesTimer() const { return m_nokeystrokesTimer; }
    // The game's own repeat of held keys, active where the desktop's cannot
    // be set (Wayland, or an X11 display without a keeper).
    THeldKeyRepeat& HeldKeyRepeat() { return m_heldKeyRepeat; }

    // --- TFormPort ---
    TCanvas& Canvas() override { return m_canvas; }
    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }
    void SetClientWidth(int w) override { SetClientSize(w, height()); }
    void SetClientHeight(int h) override { SetClientSize(width(), h); }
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
    void SetVisible(TControl c, bool visible) override { Widget(c)->setVisible(visible); }
    void SetWindowFont(int points, TColor c) override;
    bool IsActiveWindow() const override { return isActiveWindow(); }
    void Close() override { close(); }
    void Beep() override { m_beep.Play(); }
    bool InputQuery(const QString& caption, const QString& prompt, QString& text) override;
    std::uint32_t UtcTimeOfDayMs() const override;
    QString ProfilePath() const override { return m_profilePath; }
    bool GetKeyboardDelay(std::int32_t& delay) override { return m_keyboard && m_keyboard->GetDelay(delay); }
    bool GetKeyboardSpeed(std::uint32_t& speed) override { return m_keyboard && m_keyboard->GetSpeed(speed); }
    void SetKeyboardDelay(std::int32_t delay) override
    {
        if (m_keyboard)
            m_keyboard->SetDelay(delay);
    }
    void SetKeyboardSpeed(std::uint32_t speed) override
    {
        if (m_keyboard)
            m_keyboard->SetSpeed(speed);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Runs a handler; a failed write of the high-score file ends it and is
    // shown to the player, and the program goes on.
    void Guarded(const std::function<void()>& handler);
    void FocusWindowChanged(QWindow* now);
    void ActivatedAsPromptCloses();
    void DeliverRepeat(QKeyEvent& repeat);
    void SetClientSize(int w, int h);
    void FitLabelToText(TControl c);
    bool IsSpinFieldPress(const QObject* watched, const QEvent& event) const;

    TCanvas m_canvas;
    TQuarrow m_game{*this};
    QString m_profilePath;
    TKeyboardRepeat* m_keyboard;
    THeldKeyRepeat m_heldKeyRepeat;
    TBeep m_beep;

    TControls m_controls;
    TControlCompositor m_compositor{*this, m_canvas, m_controls};
    QTimer* m_mainTimer{nullptr};
    QTimer* m_nokeystrokesTimer{nullptr};

    QWindow* m_lastFocusWindow{nullptr};
    bool m_activated{false};
    bool m_closeQueried{false};
};
