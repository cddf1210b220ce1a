// The floors for start-up time and memory: plain Qt windows of the game's
// client size that paint, in one go, the few pixels the start-up probe looks
// for (button face at (5,5), the playfield's black outline at (9,9), white
// inside at (10,10)). They stay open like the game does; the probe ends every
// program the same way once it has seen its first frame.
//
//   bare_window            the floor: those pixels and nothing else
//   bare_window text       the same, and about as much text as the game's
//                          first frame shows, in the same faces: word-
//                          wrapped paragraphs of the serif in bold at 13 and
//                          12 px, and a word and two numbers in the desktop's
//                          font in bold at 13 px, painted by the window itself.
//                          What any Qt window pays to show that text.
//   bare_window widgets    the same text in the controls the game's window
//                          has, made and laid out by Qt alone: two word-
//                          wrapped labels, two spin boxes with their captions,
//                          a push button and a tool button with icons. The
//                          toolkit's cost of the game's first frame, without
//                          the game.
//   bare_window tick MS    the floor for a running game: every MS ms (a
//                          precise QTimer, as the game's clock) it repaints
//                          an element-sized 40x80 box in the other colour,
//                          the area a tick of the game repaints

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>

namespace {

const QRect Box(70, 10, 40, 80);

enum class TMode { Floor, Text, Widgets, Tick };

const QString FirstParagraph = QStringLiteral(
    "This window stands for the floor of a Qt program that shows text: it lays out and paints about as "
    "many words as the game does in its first frame, wrapped at the same width.");
const QString OtherParagraphs = QStringLiteral(
    "Every glyph is shaped and rasterised once, in bold, at two sizes of the serif face, just like the "
    "labels of a window whose paragraphs explain which KEYS to press, what (speed) value 10 means, or how "
    "the version 1.0 program ends; Quarrow, by the way.\n"
    "A last paragraph brings the number of lines to about the seventeen that the game wraps: thank you "
    "for measuring.");

QFont Bold(const QFont& base, int pixels)
{
    QFont f = base;
    f.setBold(true);
    f.setPixelSize(pixels);
    return f;
}

QFont Serif(int pixels)
{
    return Bold(QFont(QStringLiteral("Times New Roman")), pixels);
}

QIcon Square(const QColor& c)
{
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

class TBareWindow final : public QWidget {
public:
    TBareWindow(TMode mode, int tickMs) : m_mode(mode)
    {
        setWindowTitle(QStringLiteral("Bare"));
        setFixedSize(440, 420);
        setAttribute(Qt::WA_OpaquePaintEvent);
        if (mode == TMode::Widgets)
            CreateControls();
        if (mode == TMode::Tick) {
            m_timer.setTimerType(Qt::PreciseTimer);
            m_timer.setInterval(tickMs);
            connect(&m_timer, &QTimer::timeout, this, [this] {
                m_dark = !m_dark;
                update(Box);
            });
            m_timer.start();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.fillRect(9, 9, 202, 402, Qt::black);
        p.fillRect(10, 10, 200, 400, Qt::white);
        if (m_dark)
            p.fillRect(Box, Qt::blue);
        if (m_mode == TMode::Text)
            PaintWords(p);
    }

private:
    static void PaintWords(QPainter& p)
    {
        p.setPen(Qt::black);
        p.setFont(Serif(13));
        p.drawText(QRect(228, 8, 204, 90), Qt::AlignHCenter | Qt::TextWordWrap, FirstParagraph);
        p.setFont(Serif(12));
        p.drawText(QRect(228, 100, 204, 170), Qt::AlignHCenter | Qt::TextWordWrap, OtherParagraphs);
        p.setFont(Bold(QApplication::font(), 13));
        p.drawText(QRect(230, 338, 200, 22), Qt::AlignCenter, QStringLiteral("Exit"));
        p.drawText(QRect(232, 364, 60, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("10"));
        p.drawText(QRect(232, 388, 60, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0"));
    }

    void CreateControls()
    {
        setFont(Serif(13));
        const auto label = [this](const QString& text, const QRect& where, bool wrapped) {
            auto* l = new QLabel(text, this);
            l->setTextFormat(Qt::PlainText);
            l->setWordWrap(wrapped);
            l->setAlignment(wrapped ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
            l->setGeometry(where);
            return l;
        };
        const auto spin = [this](int min, int max, int value, const QRect& where) {
            auto* s = new QSpinBox(this);
            s->setRange(min, max);
            s->setValue(value);
            s->setGeometry(where);
        };
        label(FirstParagraph, QRect(228, 8, 204, 90), true);
        label(OtherParagraphs, QRect(228, 100, 204, 170), true)->setFont(Serif(12));
        spin(0, 12, 0, QRect(230, 387, 72, 22));
        spin(1, 30, 10, QRect(230, 363, 72, 22));
        auto* restart = new QToolButton(this);
        restart->setText(QStringLiteral("Restart"));
        restart->setIcon(Square(Qt::darkGreen));
        restart->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        restart->setGeometry(376, 361, 54, 50);
        auto* exit = new QPushButton(Square(Qt::darkRed), QStringLiteral("Exit"), this);
        exit->setFont(Bold(QApplication::font(), 13));
        exit->setGeometry(230, 337, 200, 24);
        label(QStringLiteral(" - SPEED"), QRect(305, 367, 70, 16), false);
        label(QStringLiteral(" - RUBBISH"), QRect(305, 391, 70, 16), false);
    }

    TMode m_mode;
    QTimer m_timer;
    bool m_dark{false};
};

TMode ModeOf(int argc, char* argv[])
{
    if (argc < 2)
        return TMode::Floor;
    const QLatin1String word(argv[1]);
    if (word == QLatin1String("tick") && argc == 3)
        return TMode::Tick;
    if (word == QLatin1String("text"))
        return TMode::Text;
    if (word == QLatin1String("widgets"))
        return TMode::Widgets;
    return TMode::Floor;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const TMode mode = ModeOf(argc, argv);
    TBareWindow window(mode, mode == TMode::Tick ? std::atoi(argv[2]) : 0);
    window.show();
    return QApplication::exec();
}
