#include "app/Controls.h"

#include "app/Glyphs.h"
#include "app/SpinEdit.h"
#include "port/Canvas.h"

#include <QEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace {

// While the prompt is open, a request to close its window (the game stopped
// from outside, the session ending) takes the name as it stands in the field:
// the player earned the record, and stopping the program is no refusal.
class TAcceptOnClose final : public QObject {
public:
    TAcceptOnClose(QWidget& window, QDialog& prompt) : m_window(window), m_prompt(prompt)
    {
        m_window.installEventFilter(this);
    }
    ~TAcceptOnClose() override { m_window.removeEventFilter(this); }
    TAcceptOnClose(const TAcceptOnClose&) = delete;
    TAcceptOnClose& operator=(const TAcceptOnClose&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Close && m_prompt.isVisible())
            m_prompt.accept();
        return false;
    }

private:
    QWidget& m_window;
    QDialog& m_prompt;
};

template <typename Base>
class TGraphic final : public Base, public TGraphicControl {
public:
    using Base::Base;

    void PaintInto(QPainter& painter, const QRegion& area) override
    {
        // render() puts the source's bounding box at the offset it is given.
        const QRegion source = area.translated(-this->pos());
        m_painting = true;
        this->render(&painter, this->pos() + source.boundingRect().topLeft(), source, QWidget::DrawChildren);
        m_painting = false;
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (m_painting)
            Base::paintEvent(e);
    }

private:
    bool m_painting{false};
};

QFont LabelFont()
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setBold(true);
    f.setPixelSize(12);
    return f;
}

// The desktop's interface font, bold. Its family is set, not inherited, so
// the window's serif font never reaches it.
QFont ExitButtonFont(const QFont& interfaceFont)
{
    QFont f = interfaceFont;
    f.setFamilies(f.families());
    f.setBold(true);
    f.setPixelSize(13);
    return f;
}

class TMaker {
public:
    TMaker(QWidget& window, TControls& controls) : m_window(window), m_controls(controls) {}

    void Label(TControl c, const QString& text, bool ownFont)
    {
        auto* l = new TGraphic<QLabel>(text, &m_window);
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
        Keep(c, l, l);
    }

    // A caption stands to the right of its spin box; a screen reader calls
    // the box by the caption's word.
    void Caption(TControl c, TControl box, const QString& word)
    {
        Label(c, QStringLiteral(" - ") + word, false);
        m_controls.Widget(box)->setAccessibleName(word);
    }

    void Spin(TControl c, int min, int max, int value)
    {
        auto* s = new TSpinEdit(&m_window);
        s->setRange(min, max);
        s->setValue(value);
        s->setFocusPolicy(Qt::ClickFocus);
        s->setToolTip(QStringLiteral("Click field to edit!"));
        Keep(c, s, nullptr);
    }

    void RestartButton(const std::function<void()>& action)
    {
        auto* restart = new TGraphic<QToolButton>(&m_window);
        restart->setText(QStringLiteral("Restart"));
        restart->setIcon(RestartGlyph());
        restart->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        restart->setFocusPolicy(Qt::NoFocus);
        QObject::connect(restart, &QToolButton::clicked, &m_window, action);
        Keep(TControl::RestartButton, restart, restart);
    }

    void ExitButton(const QFont& interfaceFont, const std::function<void()>& action)
    {
        auto* exit = new QPushButton(ExitGlyph(), QStringLiteral("Exit"), &m_window);
        exit->setFont(ExitButtonFont(interfaceFont));
        exit->setFocusPolicy(Qt::ClickFocus);
        QObject::connect(exit, &QPushButton::clicked, &m_window, action);
        Keep(TControl::ExitButton, exit, nullptr);
    }

private:
    void Keep(TControl c, QWidget* widget, TGraphicControl* graphic)
    {
        m_controls.widgets[static_cast<std::size_t>(c)] = widget;
        m_controls.graphic[static_cast<std::size_t>(c)] = graphic;
    }

    QWidget& m_window;
    TControls& m_controls;
};

} // namespace

QFont WindowFont()
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setBold(true);
    f.setPixelSize(PointsToPixels(10));
    return f;
}

TControls CreateControls(QWidget& window, const QFont& interfaceFont, const TControlActions& actions)
{
    TControls controls;
    TMaker make(window, controls);
    make.Label(TControl::ScoreLabel, QStringLiteral("ScoreLabel"), true);
    make.Spin(TControl::RubbishSpinEdit, 0, 12, 0);
    make.RestartButton(actions.restart);
    make.Spin(TControl::FallSpeedEdit, 1, 30, 10);
    make.ExitButton(interfaceFont, actions.exit);
    make.Caption(TControl::SpeedLabel, TControl::FallSpeedEdit, QStringLiteral("SPEED"));
    make.Caption(TControl::RubbishLabel, TControl::RubbishSpinEdit, QStringLiteral("RUBBISH"));
    make.Label(TControl::InfoLabel, QStringLiteral("InfoLabel"), true);
    make.Label(TControl::CopyLabel, QStringLiteral("CopyLabel"), true);
    make.Label(TControl::PauseLabel, QStringLiteral("PauseLabel"), true);
    for (const TControl c : {TControl::InfoLabel, TControl::CopyLabel, TControl::PauseLabel})
        controls.Widget(c)->resize(controls.Widget(c)->width(), 15);
    return controls;
}

bool AskForText(QWidget& parent, const QString& caption, const QString& prompt, QString& text)
{
    QInputDialog dialog(&parent);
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
    const TAcceptOnClose acceptOnClose(parent, dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.textValue();
    // The field cuts what is typed or pasted at its length, even between the
    // two halves of a surrogate pair; half a character would not read back.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return true;
}

void ShowErrorBox(QWidget& parent, const QString& message)
{
    const bool ended = message.isEmpty() || message.endsWith(QLatin1Char('.'));
    // The message names the file, whose path may hold anything.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quarrow"), ended ? message : message + QLatin1Char('.'),
                    QMessageBox::Ok, &parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// It lets every click through to the window, and with updates off it gets no
// paint event when the window repaints the field beneath it.
void NamePlayfield(QWidget& window, const QRect& field)
{
    auto* place = new QWidget(&window);
    place->setGeometry(field);
    place->setAttribute(Qt::WA_TransparentForMouseEvents);
    place->setUpdatesEnabled(false);
    place->setAccessibleName(QStringLiteral("Playfield"));
}

bool IsWordWrapped(TControl c)
{
    return c == TControl::ScoreLabel || c == TControl::InfoLabel || c == TControl::CopyLabel ||
           c == TControl::PauseLabel;
}

// That least width can be a pixel or two more than the widest line, since a
// glyph's overhang counts where Qt breaks lines but not in the extent it
// reports.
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
