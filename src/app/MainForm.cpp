#include "app/MainForm.h"

#include "app/ScreenCentre.h"
#include "app/SpinEdit.h"
#include "app/VirtualKeys.h"
#include "app/WindowColours.h"
#include "desktop/QtPlatform.h"
#include "profile/IniFile.h"
#include "profile/ProfilePath.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>

#include <optional>
#include <utility>

namespace {

// The events after which a button may look different.
constexpr bool ChangesButtonLook(QEvent::Type type)
{
    switch (type) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::EnabledChange: return true;
    default: return false;
    }
}

// Where the window is on X11, the desktop's bell rings through Qt's own
// connection.
_XDisplay* QtX11Display()
{
    const std::optional<TQtX11> x11 = QtX11();
    return x11 ? x11->display : nullptr;
}

QTimer* GameClock(QObject* parent, int ms, Qt::TimerType type, const std::function<void()>& tick)
{
    auto* timer = new QTimer(parent);
    timer->setTimerType(type);
    timer->setInterval(ms);
    QObject::connect(timer, &QTimer::timeout, parent, tick);
    return timer;
}

} // namespace

void TMainForm::PrepareToolkit()
{
    // Read by Qt's X11 platform as it connects; by no other.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
}

TMainForm::TMainForm(QString profilePath, TDesktopKeyboard keyboard, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_profilePath(profilePath.isEmpty() ? DefaultProfilePath() : std::move(profilePath))
    , m_keyboard(keyboard.repeat)
    , m_heldKeyRepeat(
          {TKeyboardRepeat::DelayToMs(GameKeyboardDelay), TKeyboardRepeat::SpeedToIntervalMs(GameKeyboardSpeed)},
          [this](QKeyEvent& repeat) { DeliverRepeat(repeat); }, SystemRepeatClock())
    , m_beep(QtX11Display())
{
    setWindowTitle(QStringLiteral("Quarrow"));
    setFont(WindowFont());
    // Black texts on the button face from the first frame on, whatever the
    // desktop's palette.
    setPalette(WindowPalette(palette()));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas.SetButtonFace(palette().color(QPalette::Button));
    m_canvas.SetFontFace(font());
    // The game's painting tells whether it covered the restart button; only
    // pixels that took a new value are sent to the display again.
    m_canvas.OnChanged = [this](const QRect& r) { m_compositor.GamePainted(r); };
    m_canvas.OnPixelsChanged = [this](const QRect& r) { m_compositor.ShowChanged(r); };
    // A spin box's field lays its text out once in the application's font
    // before it takes the window's. For that moment the application's font is
    // the window's, so the start loads no font that the window never shows.
    const QFont applicationFont = QApplication::font();
    QApplication::setFont(font());
    m_controls = CreateControls(*this, applicationFont,
                                {[this] { Guarded([this] { m_game.RestartButtonClick(); }); },
                                 [this] { Guarded([this] { m_game.ExitButtonClick(); }); }});
    QApplication::setFont(applicationFont);
    m_compositor.InvalidateAll();
    // The game's clock, precise: its interval is the pace of the game.
    m_mainTimer = GameClock(this, 1000, Qt::PreciseTimer, [this] { Guarded([this] { m_game.MainTimerTimer(); }); });
    m_nokeystrokesTimer =
        GameClock(this, 1000, Qt::CoarseTimer, [this] { Guarded([this] { m_game.NokeystrokesTimerTimer(); }); });
    m_mainTimer->start();
    m_nokeystrokesTimer->start();
    resize(DesignClientWidth, DesignClientHeight);
    m_canvas.Resize(DesignClientWidth, DesignClientHeight, devicePixelRatioF());

    // One application-wide filter sees the keys arriving at the window's
    // surface and the presses on the controls; a filter installed on a
    // control as well would run a second time for its events.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TMainForm::FocusWindowChanged);
    // Where the desktop's repeat is out of reach, held keys repeat at the
    // game's figures all the same.
    m_heldKeyRepeat.SetActive(keyboard.repeatsHeldKeys);

    // Sizes the client area (fixed from then on) and lays out the controls.
    Guarded([this] { m_game.FormCreate(); });
    const TQuarrowvars& v = m_game.GameVars;
    NamePlayfield(*this, QRect(v.FieldLeft, v.FieldTop, v.Columns * v.CellSize, v.Rows * v.CellSize));
    new TScreenCentre(*this); // the window's child: centres it, now and once framed
    Widget(TControl::RubbishSpinEdit)->setFocus();
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    // A window destroyed without being closed still gives the desktop back.
    if (!m_closeQueried) {
        bool canClose = true;
        m_game.FormCloseQuery(canClose);
    }
}

void TMainForm::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const EIniFileException& e) {
        ShowErrorBox(*this, e.Message());
    }
}

// The game's activation means focus passing between windows of this program:
// the first activation, and the return from the name prompt or a message box.
// Switching to or from another application only changes the active state.
void TMainForm::FocusWindowChanged(QWindow* now)
{
    QWindow* mine = windowHandle();
    // No release reaches a window without the keyboard.
    if (now != mine)
        m_heldKeyRepeat.Stop();
    if (now == nullptr)
        return;
    QWindow* before = m_lastFocusWindow;
    m_lastFocusWindow = now;
    if (now == mine) {
        if (!m_activated || before != mine) {
            m_activated = true;
            Guarded([this] { m_game.FormPaint(); });
        }
    } else if (before == mine && m_activated) {
        Guarded([this] { m_game.FormDeactivate(); });
    }
}

// The window takes the focus back from the prompt as the prompt closes, while
// the record step still holds the game: the activation paints nothing then,
// and the restart that follows leaves the new element for the next tick. Qt
// tells of the focus only once the whole handler has returned; by then the
// window has it already, and that word is no second activation.
void TMainForm::ActivatedAsPromptCloses()
{
    m_lastFocusWindow = windowHandle();
    m_activated = true;
    m_game.FormPaint();
}

bool TMainForm::IsSpinFieldPress(const QObject* watched, const QEvent& event) const
{
    for (const TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit})
        if (static_cast<const TSpinEdit*>(Widget(c))->IsFieldPress(watched, event))
            return true;
    return false;
}

// Sees every key before the control that has the focus, which still gets it.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A key from the window system reaches the window's surface once, before
    // Qt hands it to the focused control and, if that ignores it, to the
    // control's parents; taking it there sees each key exactly once, even
    // when handling it moved the focus.
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        if (watched != windowHandle() || windowHandle() == nullptr)
            return false;
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        // Repeats at the compositor's figures reach neither the game nor the
        // focused control where the game repeats held keys itself.
        if (m_heldKeyRepeat.Filter(*keyEvent))
            return true;
        if (type == QEvent::KeyPress) {
            std::uint16_t key = VirtualKey(keyEvent->key());
            Guarded([this, &key] { m_game.FormKeyDown(key); });
        }
        return false;
    }
    if (IsSpinFieldPress(watched, *event)) {
        Guarded([this] { m_game.FallSpeedEditMouseDown(); });
        return false;
    }
    if (watched == Widget(TControl::RestartButton) && ChangesButtonLook(type))
        m_compositor.ButtonLookChanged();
    return QWidget::eventFilter(watched, event);
}

// A repeat takes the road of a key from the window system: through this
// window's filter to the game, then to the focused control.
void TMainForm::DeliverRepeat(QKeyEvent& repeat)
{
    if (QWindow* window = windowHandle())
        QCoreApplication::sendEvent(window, &repeat);
}

void TMainForm::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    Guarded([this] { m_game.FormMouseDown(); });
}

void TMainForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    Guarded([this] { m_game.FormMouseDown(); });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    m_heldKeyRepeat.Stop();
    bool canClose = true;
    m_game.FormCloseQuery(canClose);
    m_closeQueried = true;
    event->setAccepted(canClose);
}

// The window is never maximised: Qt's own decoration on Wayland has a
// maximise button whatever the window's flags, and a window manager may ask.
void TMainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        // once the platform has taken the state it asked for
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); }, Qt::QueuedConnection);
}

void TMainForm::paintEvent(QPaintEvent* event)
{
    m_compositor.FlushForPaint(event->region());
    QPainter painter(this);
    const QImage& image = m_canvas.Image();
    const qreal ratio = image.devicePixelRatio();
    // Rectangle by rectangle, each its own clip: Qt then copies the pixels
    // as they are, where a clip of several rectangles makes it blend them
    // through its thread pool.
    for (const QRect& r : event->region()) {
        painter.setClipRect(r);
        painter.drawImage(QRectF(r), image,
                          QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
}

// --- TFormPort ---

// Fixed from then on; the canvas takes the new size, filled with the face.
void TMainForm::SetClientSize(int w, int h)
{
    setFixedSize(w, h);
    m_canvas.Resize(w, h, devicePixelRatioF());
    m_compositor.InvalidateAll();
}

int TMainForm::Bound(TControl c, TBound b) const
{
    const QRect g = Widget(c)->geometry();
    switch (b) {
    case TBound::Left: return g.x();
    case TBound::Top: return g.y();
    case TBound::Width: return g.width();
    case TBound::Height: return g.height();
    }
    return 0;
}

void TMainForm::SetBound(TControl c, TBound b, int value)
{
    QRect g = Widget(c)->geometry();
    switch (b) {
    case TBound::Left: g.moveLeft(value); break;
    case TBound::Top: g.moveTop(value); break;
    case TBound::Width: g.setWidth(value); break;
    case TBound::Height: g.setHeight(value); break;
    }
    m_compositor.Move(c, g);
}

std::uint32_t TMainForm::MainTimerInterval() const
{
    return static_cast<std::uint32_t>(m_mainTimer->interval());
}

void TMainForm::SetMainTimerInterval(std::uint32_t ms)
{
    // QTimer restarts even for the interval it has; the game's clock does not.
    if (ms == MainTimerInterval())
        return;
    m_mainTimer->setInterval(static_cast<int>(ms));
}

std::int32_t TMainForm::SpinValue(TControl spin) const
{
    return static_cast<QSpinBox*>(Widget(spin))->value();
}

void TMainForm::SetSpinIncrement(TControl spin, std::int32_t step)
{
    static_cast<QSpinBox*>(Widget(spin))->setSingleStep(step);
}

// The text is broken into lines no wider than the label is now, and the
// label takes the extent of those lines, keeping its left and top. A later
// text wraps at the width an earlier one left; only a word wider than that
// makes the label wider again.
void TMainForm::FitLabelToText(TControl c)
{
    const auto* l = static_cast<QLabel*>(Widget(c));
    m_compositor.Move(c, QRect(l->pos(), WrappedTextExtent(l->font(), l->width(), l->text())));
}

void TMainForm::SetCaption(TControl label, const QString& text)
{
    auto* l = static_cast<QLabel*>(Widget(label));
    if (l->text() == text)
        return;
    l->setText(text);
    if (IsWordWrapped(label))
        FitLabelToText(label);
    m_compositor.Invalidate(label);
}

void TMainForm::SetFontColor(TControl label, TColor c)
{
    QWidget* w = Widget(label);
    QPalette p = w->palette();
    const QColor colour = m_canvas.ToQColor(c);
    if (p.color(QPalette::WindowText) == colour)
        return;
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
    m_compositor.Invalidate(label);
}

// At once, with everything else that waits to be repainted.
void TMainForm::Repaint(TControl c)
{
    if (!m_compositor.IsGraphic(c)) {
        Widget(c)->repaint();
        return;
    }
    m_compositor.Invalidate(c);
    m_compositor.Flush();
}

void TMainForm::BringToFront(TControl c)
{
    Widget(c)->raise();
    m_compositor.Invalidate(c);
}

void TMainForm::SetWindowFont(int points, TColor c)
{
    QFont f = font();
    const int pixels = PointsToPixels(points);
    const QColor colour = m_canvas.ToQColor(c);
    if (f.pixelSize() == pixels && palette().color(QPalette::WindowText) == colour)
        return;
    f.setPixelSize(pixels);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
    m_canvas.SetFontFace(f);
}

bool TMainForm::InputQuery(const QString& caption, const QString& prompt, QString& text)
{
    const bool confirmed = AskForText(*this, caption, prompt, text);
    ActivatedAsPromptCloses();
    return confirmed;
}

std::uint32_t TMainForm::UtcTimeOfDayMs() const
{
    return static_cast<std::uint32_t>(QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay());
}
