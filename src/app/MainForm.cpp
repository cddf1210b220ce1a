#include "app/MainForm.h"

#include "app/Glyphs.h"
#include "app/ScreenCentre.h"
#include "app/SpinEdit.h"
#include "app/WindowColours.h"
#include "profile/IniFile.h"
#include "profile/ProfilePath.h"
#include "desktop/SystemClock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <optional>
#include <utility>

namespace {

// Labels and the restart button paint only into the window's canvas, when the
// window asks them to; on screen they show what the canvas holds.
class TPaintsIntoCanvas {
public:
    bool Rendering{false};
};

template <typename Base>
class TGraphic : public Base, public TPaintsIntoCanvas {
public:
    using Base::Base;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (Rendering)
            Base::paintEvent(e);
    }
};

using TGraphicLabel = TGraphic<QLabel>;
using TGraphicButton = TGraphic<QToolButton>;

QFont WindowFont()
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setBold(true);
    f.setPixelSize(PointsToPixels(10));
    return f;
}

QFont LabelFont()
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setBold(true);
    f.setPixelSize(12);
    return f;
}

// "System" on the original platform: the desktop's interface font. Its
// family is set, not inherited, so the window's serif font never reaches it.
QFont ExitButtonFont(const QFont& interfaceFont)
{
    QFont f = interfaceFont;
    f.setFamilies(f.families());
    f.setBold(true);
    f.setPixelSize(13);
    return f;
}

// What the original platform's default error handler shows: the message,
// with a full stop unless it ends in one.
QString ErrorBoxText(const QString& message)
{
    if (message.isEmpty() || message.endsWith(QLatin1Char('.')))
        return message;
    return message + QLatin1Char('.');
}

// The extent of a text broken into lines no wider than width: the height of
// those lines, and the least width at which they come out the same. That
// can be a pixel or two more than the widest line, since a glyph's overhang
// counts where Qt breaks lines but not in the extent it reports.
QSize WrappedTextExtent(const QFont& font, int width, const QString& text)
{
    const QFontMetrics fm(font);
    const auto extent = [&fm, &text](int w) {
        return fm.boundingRect(QRect(0, 0, w, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text).size();
    };
    const QSize lines = extent(width);
    int fitting = lines.width();
    while (fitting < width && extent(fitting) != lines)
        ++fitting;
    return {fitting, lines.height()};
}

constexpr bool IsWordWrapped(TControl c)
{
    return c == TControl::ScoreLabel || c == TControl::InfoLabel || c == TControl::CopyLabel ||
           c == TControl::PauseLabel;
}

// The events after which a button may look different.
constexpr bool ChangesButtonLook(QEvent::Type type)
{
    switch (type) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::EnabledChange:
        return true;
    default:
        return false;
    }
}

constexpr std::size_t Index(TControl c)
{
    return static_cast<std::size_t>(c);
}

} // namespace

TMainForm::TMainForm(QString profilePath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_profilePath(profilePath.isEmpty() ? DefaultProfilePath() : std::move(profilePath)),
      m_heldKeyRepeat({TKeyboardRepeat::DelayToMs(GameKeyboardDelay), TKeyboardRepeat::SpeedToIntervalMs(GameKeyboardSpeed)},
                      [this](QKeyEvent& repeat) { DeliverRepeat(repeat); }, SystemRepeatClock())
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
    m_canvas.OnChanged = [this](const QRect& r) { NoteCovered(r); };
    m_canvas.OnPixelsChanged = [this](const QRect& r) { ShowChanged(r); };
    // A spin box's field lays its text out once in the application's font
    // before it takes the window's. For that moment the application's font is
    // the window's, so the start loads no font that the window never shows.
    const QFont applicationFont = QApplication::font();
    QApplication::setFont(font());
    CreateControls(applicationFont);
    QApplication::setFont(applicationFont);
    resize(DesignClientWidth, DesignClientHeight);
    m_canvas.Resize(DesignClientWidth, DesignClientHeight, devicePixelRatioF());

    // One application-wide filter sees the keys arriving at the window's
    // surface and the presses on the controls; a filter installed on a
    // control as well would run a second time for its events.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TMainForm::FocusWindowChanged);
    // Where the desktop's repeat is out of reach, held keys repeat at the
    // game's figures all the same.
    m_heldKeyRepeat.SetActive(ClientRepeatsKeys());

    // Sizes the client area (fixed from then on) and lays out the controls.
    Guarded([this] { m_game.FormCreate(); });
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

void TMainForm::CreateControls(const QFont& interfaceFont)
{
    const auto label = [this](TControl c, const QString& text, bool ownFont) {
        auto* l = new TGraphicLabel(text, this);
        // Captions hold the record holder's name from the file: never markup.
        l->setTextFormat(Qt::PlainText);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (ownFont)
            l->setFont(LabelFont());
        if (IsWordWrapped(c)) {
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        } else {
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        m_controls[Index(c)] = l;
    };
    const auto spin = [this](TControl c, int min, int max, int value) {
        auto* s = new TSpinEdit(this);
        s->setRange(min, max);
        s->setValue(value);
        s->setFocusPolicy(Qt::ClickFocus);
        s->setToolTip(QStringLiteral("Click field to edit!"));
        m_controls[Index(c)] = s;
    };

    m_mainTimer = new QTimer(this);
    m_mainTimer->setTimerType(Qt::PreciseTimer);
    m_mainTimer->setInterval(1000);
    connect(m_mainTimer, &QTimer::timeout, this, [this] { Guarded([this] { m_game.MainTimerTimer(); }); });

    label(TControl::ScoreLabel, QStringLiteral("ScoreLabel"), true);
    spin(TControl::RubbishSpinEdit, 0, 12, 0);

    auto* restart = new TGraphicButton(this);
    restart->setText(QStringLiteral("Restart"));
    restart->setIcon(RestartGlyph());
    restart->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    restart->setFocusPolicy(Qt::NoFocus);
    connect(restart, &QToolButton::clicked, this, [this] { Guarded([this] { m_game.RestartButtonClick(); }); });
    m_controls[Index(TControl::RestartButton)] = restart;

    spin(TControl::FallSpeedEdit, 1, 30, 10);

    auto* exit = new QPushButton(ExitGlyph(), QStringLiteral("Exit"), this);
    exit->setFont(ExitButtonFont(interfaceFont));
    exit->setFocusPolicy(Qt::ClickFocus);
    connect(exit, &QPushButton::clicked, this, [this] { Guarded([this] { m_game.ExitButtonClick(); }); });
    m_controls[Index(TControl::ExitButton)] = exit;

    label(TControl::SpeedLabel, QStringLiteral(" - SPEED"), false);
    label(TControl::RubbishLabel, QStringLiteral(" - RUBBISH"), false);
    label(TControl::InfoLabel, QStringLiteral("InfoLabel"), true);
    label(TControl::CopyLabel, QStringLiteral("CopyLabel"), true);

    m_nokeystrokesTimer = new QTimer(this);
    m_nokeystrokesTimer->setInterval(1000);
    connect(m_nokeystrokesTimer, &QTimer::timeout, this,
            [this] { Guarded([this] { m_game.NokeystrokesTimerTimer(); }); });

    label(TControl::PauseLabel, QStringLiteral("PauseLabel"), true);
    for (TControl c : {TControl::InfoLabel, TControl::CopyLabel, TControl::PauseLabel})
        Widget(c)->resize(Widget(c)->width(), 15);

    InvalidateGraphicControls();
    m_mainTimer->start();
    m_nokeystrokesTimer->start();
}

void TMainForm::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const EIniFileException& e) {
        // The message names the file, whose path may hold anything.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Quarrow"), ErrorBoxText(e.Message()), QMessageBox::Ok,
                        this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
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

std::uint16_t TMainForm::VirtualKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Space: return 32;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    default: break;
    }
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<std::uint16_t>(qtKey);
    return 0;
}

bool TMainForm::IsSpinFieldPress(QObject* watched, QEvent* event) const
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    for (TControl c : {TControl::RubbishSpinEdit, TControl::FallSpeedEdit}) {
        auto* spin = static_cast<TSpinEdit*>(Widget(c));
        if (watched == spin->Field())
            return true;
        if (watched == spin) {
            const auto* me = static_cast<QMouseEvent*>(event);
            const QStyle::SubControl hit = spin->HitTest(me->position().toPoint());
            return hit != QStyle::SC_SpinBoxUp && hit != QStyle::SC_SpinBoxDown;
        }
    }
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
    if (IsSpinFieldPress(watched, event)) {
        Guarded([this] { m_game.FallSpeedEditMouseDown(); });
        return false;
    }
    if (watched == Widget(TControl::RestartButton) && ChangesButtonLook(type)) {
        // After the button has taken its new state. Under the game's own
        // painting (the pause screen) it stays hidden until the next full
        // repaint, and a click on it still counts.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_restartCovered)
                    Invalidate(TControl::RestartButton);
            },
            Qt::QueuedConnection);
    }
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

// --- Painting ---

bool TMainForm::IsGraphic(TControl c) const
{
    switch (c) {
    case TControl::RubbishSpinEdit:
    case TControl::FallSpeedEdit:
    case TControl::ExitButton:
        return false;
    case TControl::ScoreLabel:
    case TControl::RestartButton:
    case TControl::SpeedLabel:
    case TControl::RubbishLabel:
    case TControl::InfoLabel:
    case TControl::CopyLabel:
    case TControl::PauseLabel:
        return true;
    }
    return false;
}

void TMainForm::Invalidate(TControl c)
{
    if (!IsGraphic(c))
        return;
    const QRect r = Widget(c)->geometry();
    m_invalid += r;
    update(r);
}

void TMainForm::InvalidateGraphicControls()
{
    for (std::size_t i = 0; i < ControlCount; ++i)
        Invalidate(static_cast<TControl>(i));
}

void TMainForm::NoteCovered(const QRect& r)
{
    // The game's painting covers the restart button; the button's own does not.
    const QWidget* restart = Widget(TControl::RestartButton);
    if (!m_paintingControls && restart != nullptr && r.intersects(restart->geometry()))
        m_restartCovered = true;
}

void TMainForm::EraseToButtonFace(const QRect& r)
{
    const TColor brush = m_canvas.Brush;
    const TColor pen = m_canvas.Pen;
    m_canvas.Brush = clBtnFace;
    m_canvas.Pen = clBtnFace;
    m_canvas.Rectangle(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    m_canvas.Brush = brush;
    m_canvas.Pen = pen;
}

std::optional<TControl> TMainForm::GraphicControlOf(const QObject* child) const
{
    for (std::size_t i = 0; i < ControlCount; ++i)
        if (m_controls[i] == child && IsGraphic(static_cast<TControl>(i)))
            return static_cast<TControl>(i);
    return std::nullopt;
}

// As the platform repaints part of a window: every graphic control that
// reaches into the area is painted there, opaque, from the bottom of the
// stack to the top, so none paints over one that stands above it.
void TMainForm::PaintGraphicControls(const QRegion& area)
{
    m_paintingControls = true;
    for (const QObject* child : children()) // bottom of the stack first
        if (const std::optional<TControl> c = GraphicControlOf(child))
            PaintGraphicControl(*c, area);
    m_paintingControls = false;
}

void TMainForm::PaintGraphicControl(TControl c, const QRegion& area)
{
    QWidget* w = Widget(c);
    const QRegion part = area & w->geometry();
    if (w->isHidden() || part.isEmpty())
        return;
    // The display gets the pixels that end up different, the erase and the
    // control's own painting taken together.
    const QRect bounds = part.boundingRect();
    const QImage before = m_canvas.Copy(bounds);
    auto report = std::exchange(m_canvas.OnPixelsChanged, nullptr);
    for (const QRect& r : part)
        EraseToButtonFace(r);
    m_canvas.OnPixelsChanged = std::move(report);
    QImage& image = const_cast<QImage&>(m_canvas.Image());
    QPainter painter(&image);
    auto* graphic = dynamic_cast<TPaintsIntoCanvas*>(w);
    graphic->Rendering = true;
    // render() puts the source's bounding box at the offset it is given
    const QRegion source = part.translated(-w->pos());
    w->render(&painter, w->pos() + source.boundingRect().topLeft(), source, QWidget::DrawChildren);
    graphic->Rendering = false;
    painter.end();
    if (c == TControl::RestartButton && (QRegion(w->geometry()) - part).isEmpty())
        m_restartCovered = false;
    m_canvas.ReportPixelsChangedSince(before, bounds);
}

void TMainForm::FlushGraphicControls()
{
    if (!m_invalid.isEmpty())
        PaintGraphicControls(std::exchange(m_invalid, QRegion()));
}

void TMainForm::ShowChanged(const QRect& r)
{
    if (m_flushing)
        m_flushed += r;
    else
        update(r);
}

void TMainForm::paintEvent(QPaintEvent* event)
{
    // What the controls change within this paint is shown by it; anything
    // beyond, by the next one.
    m_flushing = true;
    FlushGraphicControls();
    m_flushing = false;
    if (const QRegion later = std::exchange(m_flushed, QRegion()).subtracted(event->region()); !later.isEmpty())
        update(later);
    QPainter painter(this);
    const QImage& image = m_canvas.Image();
    const qreal ratio = image.devicePixelRatio();
    // Rectangle by rectangle, each its own clip: Qt then copies the pixels
    // as they are, where a clip of several rectangles makes it blend them
    // through its thread pool.
    for (const QRect& r : event->region()) {
        painter.setClipRect(r);
        painter.drawImage(QRectF(r), image, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
}

// --- TFormPort ---

void TMainForm::SetClientWidth(int w)
{
    setFixedSize(w, height());
    m_canvas.Resize(width(), height(), devicePixelRatioF());
    InvalidateGraphicControls();
}

void TMainForm::SetClientHeight(int h)
{
    setFixedSize(width(), h);
    m_canvas.Resize(width(), height(), devicePixelRatioF());
    InvalidateGraphicControls();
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
    SetGeometry(c, g);
}

void TMainForm::SetGeometry(TControl c, const QRect& g)
{
    QWidget* w = Widget(c);
    if (g == w->geometry())
        return;
    // The place a graphic control leaves shows the face again, and whatever
    // it stood over there.
    if (IsGraphic(c)) {
        EraseToButtonFace(w->geometry());
        Invalidate(c);
    }
    w->setGeometry(g);
    Invalidate(c);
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

// As the platform's labels do: the text is broken into lines no wider than
// the label is now, and the label takes the extent of those lines, keeping its
// left and top. A later text wraps at the width an earlier one left; only a
// word wider than that makes the label wider again.
void TMainForm::FitLabelToText(TControl c)
{
    const auto* l = static_cast<QLabel*>(Widget(c));
    SetGeometry(c, QRect(l->pos(), WrappedTextExtent(l->font(), l->width(), l->text())));
}

void TMainForm::SetCaption(TControl label, const QString& text)
{
    auto* l = static_cast<QLabel*>(Widget(label));
    if (l->text() == text)
        return;
    l->setText(text);
    if (IsWordWrapped(label))
        FitLabelToText(label);
    Invalidate(label);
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
    Invalidate(label);
}

// At once, with everything else that waits to be repainted.
void TMainForm::Repaint(TControl c)
{
    if (!IsGraphic(c)) {
        Widget(c)->repaint();
        return;
    }
    Invalidate(c);
    FlushGraphicControls();
}

void TMainForm::BringToFront(TControl c)
{
    Widget(c)->raise();
    Invalidate(c);
}

void TMainForm::SetVisible(TControl c, bool visible)
{
    Widget(c)->setVisible(visible);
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

bool TMainForm::IsActiveWindow() const
{
    return isActiveWindow();
}

void TMainForm::Close()
{
    close();
}

void TMainForm::Beep()
{
    m_beep.Play();
}

bool TMainForm::InputQuery(const QString& caption, const QString& prompt, QString& text)
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(text);
    // The name comes from the player or the file: it is text, not markup.
    if (auto* label = dialog.findChild<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    if (auto* field = dialog.findChild<QLineEdit*>()) {
        field->setMaxLength(PromptMaxLength);
        field->selectAll();
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.textValue();
    // The field cuts what is typed or pasted at its length, even between the
    // two halves of a surrogate pair; half a character would not read back.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return true;
}

std::uint32_t TMainForm::UtcTimeOfDayMs() const
{
    return SystemUtcTimeOfDayMs();
}

bool TMainForm::GetKeyboardDelay(std::int32_t& delay)
{
    return m_keyboard.GetDelay(delay);
}

bool TMainForm::GetKeyboardSpeed(std::uint32_t& speed)
{
    return m_keyboard.GetSpeed(speed);
}

void TMainForm::SetKeyboardDelay(std::int32_t delay)
{
    m_keyboard.SetDelay(delay);
}

void TMainForm::SetKeyboardSpeed(std::uint32_t speed)
{
    m_keyboard.SetSpeed(speed);
}
