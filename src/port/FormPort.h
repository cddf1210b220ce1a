#pragma once
// What the game needs of its window, and nothing more: the properties of the
// controls it reads and writes, the canvas, the beep, the modal name prompt,
// the clock, the place of the profile file and the desktop's keyboard repeat.
// The real window implements it with widgets; TMemoryForm keeps it in memory
// for tests, benchmarks and the soak driver.

#include "port/Color.h"

#include <QString>

#include <cstddef>
#include <cstdint>

class TCanvas;

// The window's controls, in the order of the form description's fields.
enum class TControl {
    ScoreLabel,
    RubbishSpinEdit,
    RestartButton,
    FallSpeedEdit,
    ExitButton,
    SpeedLabel,
    RubbishLabel,
    InfoLabel,
    CopyLabel,
    PauseLabel,
};
inline constexpr std::size_t ControlCount = static_cast<std::size_t>(TControl::PauseLabel) + 1;

// The client size as the window's description stores it; FormCreate sizes the
// client area from the board before the window is first shown.
inline constexpr int DesignClientWidth = 433;
inline constexpr int DesignClientHeight = 278;

enum class TBound { Left, Top, Width, Height };

// The most characters (UTF-16 code units) the name prompt takes.
inline constexpr int PromptMaxLength = 255;

class TFormPort {
public:
    virtual ~TFormPort() = default;

    virtual TCanvas& Canvas() = 0;

    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    virtual void SetClientWidth(int w) = 0;
    virtual void SetClientHeight(int h) = 0;

    // Left, Top, Width or Height of a control, in client pixels.
    virtual int Bound(TControl c, TBound b) const = 0;
    virtual void SetBound(TControl c, TBound b, int value) = 0;

    // The game clock. Writing the interval it already has changes nothing;
    // any other value restarts it, so the next tick comes a full period later.
    virtual std::uint32_t MainTimerInterval() const = 0;
    virtual void SetMainTimerInterval(std::uint32_t ms) = 0;

    // Spin boxes: FallSpeedEdit or RubbishSpinEdit.
    virtual std::int32_t SpinValue(TControl spin) const = 0;
    virtual void SetSpinIncrement(TControl spin, std::int32_t step) = 0;

    // Labels. Setting a caption sizes a word-wrapped label to its lines.
    virtual void SetCaption(TControl label, const QString& text) = 0;
    virtual void SetFontColor(TControl label, TColor c) = 0;
    virtual void Repaint(TControl c) = 0;

    virtual void BringToFront(TControl c) = 0;
    virtual void SetVisible(TControl c, bool visible) = 0;

    // The window's own font: size in points and colour. Setting what it
    // already holds is no change.
    virtual void SetWindowFont(int points, TColor c) = 0;
    virtual bool IsActiveWindow() const = 0;
    // Asks the window to close; the close query runs on the way.
    virtual void Close() = 0;

    // The desktop's information sound; never waited for.
    virtual void Beep() = 0;
    // The modal text prompt: true on OK, and only then is text changed. It
    // shows text as it is, and takes at most PromptMaxLength characters. As
    // it closes, before it returns, the window is activated again: the
    // game's activation handler runs there, once, and not when the focus
    // comes back later.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& text) = 0;
    // Milliseconds since midnight, UTC.
    virtual std::uint32_t UtcTimeOfDayMs() const = 0;
    // Full path of the high-score file.
    virtual QString ProfilePath() const = 0;

    // The desktop's keyboard repeat, in the game's units: delay 0 (about
    // 250 ms) to 3 (about 1 s), speed 0 (about 2.5/s) to 31 (about 30/s).
    // The getters answer false when the desktop cannot tell.
    virtual bool GetKeyboardDelay(std::int32_t& delay) = 0;
    virtual bool GetKeyboardSpeed(std::uint32_t& speed) = 0;
    virtual void SetKeyboardDelay(std::int32_t delay) = 0;
    virtual void SetKeyboardSpeed(std::uint32_t speed) = 0;
};
