/*
 * Keeps the state of a window in plain fields, so that a game can run against it without a
 * display. Calls from the game are stored or counted per control, and the caller reads them back
 * or changes them through the same public fields. Events that a real window would raise are run
 * synchronously through the callbacks, inside the call that causes them.
 */
#include "testkit/MemoryForm.h"

#include <algorithm>

TMemoryForm::TMemoryForm(QString profilePath) : m_profilePath(std::move(profilePath))
{
    m_canvas.Resize(m_clientWidth, m_clientHeight);
    // The bounds matter only to ClickSpinArrow, which clamps to them; a value written straight
    // through Control is not checked.
    TControlState& rubbish = Control(TControl::RubbishSpinEdit);
    rubbish.MinValue = 0;
    rubbish.MaxValue = 12;
    rubbish.Value = 0;
    TControlState& speed = Control(TControl::FallSpeedEdit);
    speed.MinValue = 1;
    speed.MaxValue = 30;
    speed.Value = 10;
    Control(TControl::ScoreLabel).Caption = QStringLiteral("ScoreLabel");
    Control(TControl::InfoLabel).Caption = QStringLiteral("InfoLabel");
    Control(TControl::CopyLabel).Caption = QStringLiteral("CopyLabel");
    Control(TControl::PauseLabel).Caption = QStringLiteral("PauseLabel");
    Control(TControl::SpeedLabel).Caption = QStringLiteral(" - SPEED");
    Control(TControl::RubbishLabel).Caption = QStringLiteral(" - RUBBISH");
    Control(TControl::RestartButton).Caption = QStringLiteral("Restart");
    Control(TControl::ExitButton).Caption = QStringLiteral("Exit");
}

void TMemoryForm::SetClientWidth(int w)
{
    m_clientWidth = w;
    // Each size setter resizes the canvas with the other dimension as it stands, so canvas and
    // client area agree after every call.
    m_canvas.Resize(m_clientWidth, m_clientHeight);
}

void TMemoryForm::SetClientHeight(int h)
{
    m_clientHeight = h;
    m_canvas.Resize(m_clientWidth, m_clientHeight);
}

int TMemoryForm::Bound(TControl c, TBound b) const
{
    const TControlState& s = Control(c);
    switch (b) {
    case TBound::Left: return s.Left;
    case TBound::Top: return s.Top;
    case TBound::Width: return s.Width;
    case TBound::Height: return s.Height;
    }
    return 0;
}

void TMemoryForm::SetBound(TControl c, TBound b, int value)
{
    TControlState& s = Control(c);
    switch (b) {
    case TBound::Left: s.Left = value; break;
    case TBound::Top: s.Top = value; break;
    case TBound::Width: s.Width = value; break;
    case TBound::Height: s.Height = value; break;
    }
}

void TMemoryForm::SetMainTimerInterval(std::uint32_t ms)
{
    // Writing the current interval is not a restart: from the initial 1000, writing 1000, 500, 500
    // counts one.
    if (ms == Interval)
        return;
    Interval = ms;
    ++TimerRestarts;
}

std::int32_t TMemoryForm::SpinValue(TControl spin) const
{
    return Control(spin).Value;
}

void TMemoryForm::SetSpinIncrement(TControl spin, std::int32_t step)
{
    Control(spin).Increment = step;
}

void TMemoryForm::SetCaption(TControl label, const QString& text)
{
    Control(label).Caption = text;
}

void TMemoryForm::SetFontColor(TControl label, TColor c)
{
    Control(label).FontColor = c;
}

void TMemoryForm::Repaint(TControl c)
{
    ++Control(c).Repaints;
}

void TMemoryForm::BringToFront(TControl c)
{
    ++Control(c).Raised;
}

void TMemoryForm::SetVisible(TControl c, bool visible)
{
    Control(c).Visible = visible;
}

void TMemoryForm::SetWindowFont(int points, TColor c)
{
    if (points == WindowFontSize && c == WindowFontColor)
        return;
    WindowFontSize = points;
    WindowFontColor = c;
}

void TMemoryForm::Close()
{
    // Counted before the callback, so OnClose already sees this request; nothing else changes, and
    // the form stays usable afterwards.
    ++CloseRequests;
    if (OnClose)
        OnClose();
}

void TMemoryForm::KeyToFocusedControl()
{
    ++Control(Focus).KeysTaken;
}

void TMemoryForm::ClickSpinArrow(TControl spin, bool up)
{
    TControlState& s = Control(spin);
    // With a value of 28, an increment of 5 and a maximum of 30, up gives 33, clamped to 30. A
    // control whose bounds were never set has both at 0 and so ends at 0.
    s.Value = std::clamp(s.Value + (up ? s.Increment : -s.Increment), s.MinValue, s.MaxValue);
}

bool TMemoryForm::InputQuery(const QString& caption, const QString& prompt, QString& text)
{
    // The prompt is recorded before any callback runs, so WhilePrompting can look at what was
    // asked, including the text offered.
    ++Prompts;
    LastPromptCaption = caption;
    LastPrompt = prompt;
    LastPromptText = text;
    if (WhilePrompting)
        WhilePrompting();
    // Runs for OK and Cancel alike, before the caller has the answer, so the handler works with
    // the state from before the prompt.
    if (OnActivate)
        OnActivate();
    // Read only after both callbacks, which may therefore still set or clear the answer. On Cancel
    // the caller's text is left as it was.
    if (!PromptAnswer)
        return false;
    // A longer name is cut: of 300 characters the first 255 are returned.
    text = PromptAnswer->left(255);
    return true;
}

bool TMemoryForm::GetKeyboardDelay(std::int32_t& delay)
{
    // When the setting is unknown, the caller's variable is left untouched and only the result
    // tells; the setters store their value regardless of this flag.
    if (!KeyboardKnown)
        return false;
    delay = KeyboardDelay;
    return true;
}

bool TMemoryForm::GetKeyboardSpeed(std::uint32_t& speed)
{
    if (!KeyboardKnown)
        return false;
    speed = KeyboardSpeed;
    return true;
}
