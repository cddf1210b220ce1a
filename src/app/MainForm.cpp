#include "app/MainForm.h"

#include "app/Glyphs.h"
#include "port/IniFile.h"
#include "desktop/SystemClock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// Labels and the restart button paint only into the window's canvas, when the
// window asks them to; on screen they show what the canvas holds.
template <typename Base>
class TGraphic : public Base {
public:
    using Base::Base;
    bool Rendering{false};

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (Rendering)
            Base::paintEvent(e);
    }
};

using TGraphicLabel = TGraphic<QLabel>;
using TGraphicButton = TGraphic<QToolButton>;

// A spin box whose field takes no typing; its arrows and the Up and Down keys
// still step it by its increment.
class TSpinEdit final : public QSpinBox {
public:
    explicit TSpinEdit(QWidget* parent) : QSpinBox(parent) { lineEdit()->setReadOnly(true); }
    QLineEdit* Field() const { return lineEdit(); }
    QStyle::SubControl HitTest(const QPoint& pos) const
    {
        QStyleOptionSpinBox opt;
        initStyleOption(&opt);
        return style()->hitTestComplexControl(QStyle::CC_SpinBox, &opt, pos, this);
    }
};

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

constexpr bool IsWordWrapped(TControl c)
{
    return c == TControl::ScoreLabel || c == TControl::InfoLabel || c == TControl::CopyLabel ||
           c == TControl::PauseLabel;
}

constexpr std::size_t Index(TControl c)
{
    return static_cast<std::size_t>(c);
}

} // namespace

QString TMainForm::DefaultProfilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("quarrow/quarrow.ini"));
}

TMainForm::TMainForm(QString profilePath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_profilePath(profilePath.isEmpty() ? DefaultProfilePath() : std::move(profilePath))
{
    setWindowTitle(QStringLiteral("Quarrow"));
    setFont(WindowFont());
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas.SetButtonFace(palette().color(QPalette::Button));
    m_canvas.SetFontFace(font());
    m_canvas.OnChanged = [this](const QRect& r) { update(r); };
    CreateControls();
    resize(DesignClientWidth, DesignClientHeight);
    m_canvas.Resize(DesignClientWidth, DesignClientHeight, devicePixelRatioF());

    // One application-wide filter sees the keys arriving at the window's
    // surface and the presses on the controls; a filter installed on a
    // control as well would run a second time for its events.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TMainForm::FocusWindowChanged);

    // Sizes the client area (fixed from then on) and lays out the controls.
    Guarded([this] { m_game.FormCreate(); });
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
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

void TMainForm::CreateControls()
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
    QFont exitFont = exit->font();
    exitFont.setBold(true);
    exitFont.setPixelSize(13);
    exit->setFont(exitFont);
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

    m_dirty.fill(true);
    m_mainTimer->start();
    m_nokeystrokesTimer->start();
}

void TMainForm::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const EIniFileException& e) {
        // The message names the file, whose path may hold anything.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Quarrow"), e.Message(), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

// The game's activation means focus passing between windows of this program:
// the first activation, and the return from the name prompt or a message box.
// Switching to or from another application only changes the active state.
void TMainForm::FocusWindowChanged(QWindow* now)
{
    if (now == nullptr)
        return;
    QWindow* mine = windowHandle();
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
    if (type == QEvent::KeyPress) {
        if (watched == windowHandle() && windowHandle() != nullptr) {
            std::uint16_t key = VirtualKey(static_cast<QKeyEvent*>(event)->key());
            Guarded([this, &key] { m_game.FormKeyDown(key); });
        }
        return false;
    }
    if (IsSpinFieldPress(watched, event)) {
        Guarded([this] { m_game.FallSpeedEditMouseDown(); });
        return false;
    }
    if (watched == Widget(TControl::RestartButton)) {
        switch (type) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::EnabledChange:
            // after the button has taken its new state
            QMetaObject::invokeMethod(this, [this] { Invalidate(TControl::RestartButton); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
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
    bool canClose = true;
    m_game.FormCloseQuery(canClose);
    m_closeQueried = true;
    event->setAccepted(canClose);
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
    m_dirty[Index(c)] = true;
    update(Widget(c)->geometry());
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

void TMainForm::RenderGraphicControl(TControl c)
{
    m_dirty[Index(c)] = false;
    QWidget* w = Widget(c);
    if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
        return;
    EraseToButtonFace(w->geometry());
    QImage& image = const_cast<QImage&>(m_canvas.Image());
    QPainter painter(&image);
    if (c == TControl::RestartButton)
        static_cast<TGraphicButton*>(w)->Rendering = true;
    else
        static_cast<TGraphicLabel*>(w)->Rendering = true;
    w->render(&painter, w->pos(), QRegion(), QWidget::DrawChildren);
    if (c == TControl::RestartButton)
        static_cast<TGraphicButton*>(w)->Rendering = false;
    else
        static_cast<TGraphicLabel*>(w)->Rendering = false;
    update(w->geometry());
}

void TMainForm::FlushGraphicControls()
{
    // Every control is marked dirty when the client area is resized, but only
    // the graphic ones are drawn into the canvas.
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        if (m_dirty[i] && IsGraphic(static_cast<TControl>(i)))
            RenderGraphicControl(static_cast<TControl>(i));
}

void TMainForm::paintEvent(QPaintEvent* event)
{
    FlushGraphicControls();
    QPainter painter(this);
    const QImage& image = m_canvas.Image();
    const qreal ratio = image.devicePixelRatio();
    const QRect r = event->rect();
    painter.drawImage(QRectF(r), image, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
}

// --- TFormPort ---

void TMainForm::SetClientWidth(int w)
{
    setFixedSize(w, height());
    m_canvas.Resize(width(), height(), devicePixelRatioF());
    m_dirty.fill(true);
}

void TMainForm::SetClientHeight(int h)
{
    setFixedSize(width(), h);
    m_canvas.Resize(width(), height(), devicePixelRatioF());
    m_dirty.fill(true);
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
    QWidget* w = Widget(c);
    QRect g = w->geometry();
    switch (b) {
    case TBound::Left: g.moveLeft(value); break;
    case TBound::Top: g.moveTop(value); break;
    case TBound::Width: g.setWidth(value); break;
    case TBound::Height: g.setHeight(value); break;
    }
    if (IsGraphic(c))
        EraseToButtonFace(w->geometry());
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

// A word-wrapped label keeps its left, top and width and takes the height of
// its lines, measured by the label itself on the plain text it shows.
void TMainForm::FitLabelToText(TControl c)
{
    QWidget* l = Widget(c);
    const int height = l->heightForWidth(l->width());
    if (height != l->height()) {
        EraseToButtonFace(l->geometry());
        l->resize(l->width(), height);
    }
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

void TMainForm::Repaint(TControl c)
{
    if (IsGraphic(c))
        RenderGraphicControl(c);
    else
        Widget(c)->repaint();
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
