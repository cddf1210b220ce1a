// The floor for start-up time and memory: a plain Qt window of the game's
// client size that paints, in one go, the few pixels the start-up probe looks
// for (button face at (5,5), the playfield's black outline at (9,9), white
// inside at (10,10)) and nothing else. It stays open like the game does; the
// probe ends both programs the same way once it has seen their first frame.
//
//   bare_window            the floor for start-up
//   bare_window tick MS    the floor for a running game: every MS ms (a
//                          precise QTimer, as the game's clock) it repaints
//                          an element-sized 40x80 box in the other colour,
//                          the area a tick of the game repaints

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

const QRect Box(70, 10, 40, 80);

class TBareWindow final : public QWidget {
public:
    explicit TBareWindow(int tickMs)
    {
        setWindowTitle(QStringLiteral("Bare"));
        setFixedSize(440, 420);
        setAttribute(Qt::WA_OpaquePaintEvent);
        if (tickMs > 0) {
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
    }

private:
    QTimer m_timer;
    bool m_dark{false};
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool ticking = argc == 3 && QLatin1String(argv[1]) == QLatin1String("tick");
    TBareWindow window(ticking ? std::atoi(argv[2]) : 0);
    window.show();
    return QApplication::exec();
}
