#pragma once
// A window kept in memory: every property the game sets is recorded, the
// canvas is real, and the clock, the name prompt, the beep, the active state,
// the focus and the keyboard repeat are in the caller's hands. Tests,
// benchmarks and the soak driver play whole games on it, deterministically.

#include "port/Canvas.h"
#include "port/FormPort.h"

#include <array>
#include <functional>
#include <optional>

class TMemoryForm : public TFormPort {
public:
    explicit TMemoryForm(QString profilePath = {});

    TCanvas& Canvas() override { return m_canvas; }

    int ClientWidth() const override { return m_clientWidth; }
    int ClientHeight() const override { return m_clientHeight; }
    void SetClientWidth(int w) override;
    void SetClientHeight(int h) override;
    int Bound(TControl c, TBound b) const override;
    void SetBound(TControl c, TBound b, int value) override;

    std::uint32_t MainTimerInterval() const override { return Interval; }
    void SetMainTimerInterval(std::uint32_t ms) override;
    std::int32_t SpinValue(TControl spin) const override;
    void SetSpinIncrement(TControl spin, std::int32_t step) override;

    void SetCaption(TControl label, const QString& text) override;
    void SetFontColor(TControl label, TColor c) override;
    void Repaint(TControl c) override;
    void BringToFront(TControl c) override;
    void SetVisible(TControl c, bool visible) override;

    void SetWindowFont(int points, TColor c) override;
    bool IsActiveWindow() const override { return Active; }
    void Close() override;

    // The window hands each key on to the focused control once the game has
    // seen it; the control counts it. A spin box keeps its value: no key
    // steps it.
    void KeyToFocusedControl();
    // A press on an arrow button of a spin box: one increment up or down,
    // within its bounds.
    void ClickSpinArrow(TControl spin, bool up);

    void Beep() override { ++Beeps; }
    bool InputQuery(const QString& caption, const QString& prompt, QString& text) override;
    std::uint32_t UtcTimeOfDayMs() const override { return Clock; }
    QString ProfilePath() const override { return m_profilePath; }

    bool GetKeyboardDelay(std::int32_t& delay) override;
    bool GetKeyboardSpeed(std::uint32_t& speed) override;
    void SetKeyboardDelay(std::int32_t delay) override { KeyboardDelay = delay; }
    void SetKeyboardSpeed(std::uint32_t speed) override { KeyboardSpeed = speed; }

    // --- What the game set, and what the test controls. ---
    struct TControlState {
        int Left{}, Top{}, Width{}, Height{};
        bool Visible{true};
        QString Caption;
        TColor FontColor{clBlack};
        std::int32_t Value{};
        std::int32_t Increment{1};
        std::int32_t MinValue{}, MaxValue{};
        int Repaints{};
        int Raised{};
        int KeysTaken{};
    };
    TControlState& Control(TControl c) { return m_controls[static_cast<std::size_t>(c)]; }
    const TControlState& Control(TControl c) const { return m_controls[static_cast<std::size_t>(c)]; }

    // The control with the keyboard focus: the window starts with this one.
    TControl Focus{TControl::RubbishSpinEdit};

    std::uint32_t Interval{1000};
    // Times the clock was restarted by a write of a new interval.
    int TimerRestarts{};
    std::uint32_t Clock{};
    bool Active{true};
    int Beeps{};
    int WindowFontSize{10};
    TColor WindowFontColor{clBlack};
    int CloseRequests{};
    // Runs the window's close query, as closing a real window does.
    std::function<void()> OnClose;

    // The scripted answer of the name prompt: a name for OK, nothing for Cancel.
    std::optional<QString> PromptAnswer;
    int Prompts{};
    QString LastPromptCaption, LastPromptText, LastPrompt;
    // Runs while the prompt is "open", like the nested loop of a modal dialog.
    std::function<void()> WhilePrompting;
    // Runs the window's activation handler, as the prompt's closing does.
    std::function<void()> OnActivate;

    bool KeyboardKnown{true};
    std::int32_t KeyboardDelay{1};
    std::uint32_t KeyboardSpeed{31};

private:
    TCanvas m_canvas;
    QString m_profilePath;
    int m_clientWidth{DesignClientWidth};
    int m_clientHeight{DesignClientHeight};
    std::array<TControlState, ControlCount> m_controls{};
};
