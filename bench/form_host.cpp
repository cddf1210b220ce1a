// The game's real window, hosted by a measuring program on an X server.
//
//   form_host keys SAMPLES
//     Key to screen. Presses Left and Right in turn through the XTEST
//     extension (a second connection of our own, as a keyboard would) and
//     times each press from its arrival (the X event reaching the GUI thread,
//     seen by a native event filter) to the end of the window's next repaint
//     (the UpdateRequest that painted the window has been processed, so the
//     backing store has been flushed) plus a round trip to the server, which
//     returns only once the server has executed every request before it,
//     the changed pixels included. The time from the injection of the key is
//     given too; it adds the server's and Qt's event reader's share. The
//     paint event's region is recorded as well: what the window really
//     repainted for the key.
//     Prints: samples=<n> missed=<n> arrival_median_ms=... (see the end).
//
//   form_host fastest
//     Runs the game with the clock at the shortest interval a game can reach,
//     100 ms, set through the window's own SetMainTimerInterval, the call the
//     game makes when rows go. At that pace the board fills within half a
//     minute: right after the tick that ends a game, the host restarts it as
//     the Restart button does and sets 100 ms again, so the clock never idles
//     behind a finished game. Runs until it is terminated; prints "ready"
//     once the window is active.

#include "FakeKeyboard.h"
#include "app/MainForm.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sees every event after its receiver has handled it.
class THostApplication final : public QApplication {
public:
    using QApplication::QApplication;
    std::function<void(QObject*, QEvent::Type, QEvent*)> AfterEvent;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool result = QApplication::notify(receiver, event);
        if (AfterEvent)
            AfterEvent(receiver, type, event);
        return result;
    }
};

class TKeyArrival final : public QAbstractNativeEventFilter {
public:
    std::function<void()> OnKeyPress;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type == "xcb_generic_event_t" && OnKeyPress) {
            const auto* e = static_cast<const xcb_generic_event_t*>(message);
            if ((e->response_type & 0x7F) == XCB_KEY_PRESS)
                OnKeyPress();
        }
        return false;
    }
};

// Calls ready() half a second after the window is first seen shown and
// active: its first frames are painted by then.
void WhenActive(TMainForm& form, std::function<void()> ready)
{
    auto* poll = new QTimer(&form);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, &form, [&form, poll, ready = std::move(ready)] {
        if (!form.isVisible() || !form.isActiveWindow())
            return;
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(500, &form, ready);
    });
    poll->start();
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

class TKeyLatency {
public:
    TKeyLatency(THostApplication& app, TMainForm& form, TKeyArrival& arrival, int samples)
        : m_form(form)
        , m_samples(samples)
    {
        if (!m_keyboard.IsOpen()) {
            std::fprintf(stderr, "no display with the XTEST extension\n");
            std::exit(2);
        }
        m_left = m_keyboard.Code("Left");
        m_right = m_keyboard.Code("Right");
        m_return = m_keyboard.Code("Return");
        m_shift = m_keyboard.Code("Shift_L");
        auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
        m_connection = x11 != nullptr ? x11->connection() : nullptr;
        if (m_connection == nullptr) {
            std::fprintf(stderr, "not on X11\n");
            std::exit(2);
        }
        arrival.OnKeyPress = [this] {
            if (m_waiting && !m_arrived) {
                m_arrived = true;
                m_arrival = TClock::now();
            }
        };
        app.AfterEvent = [this](QObject* receiver, QEvent::Type type, QEvent* event) {
            AfterEvent(receiver, type, event);
        };
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(1000);
        QObject::connect(&m_timeout, &QTimer::timeout, &m_form, [this] { Missed(); });
    }

    void Start() { Next(); }

private:
    void Next()
    {
        if (static_cast<int>(m_fromArrival.size()) >= m_samples) {
            Report();
            QApplication::quit();
            return;
        }
        // A press must reach a running game: a finished one is restarted and
        // a paused one resumed first, and neither press is counted.
        const TQuarrow& game = m_form.Game();
        if (game.GameOver || game.GameVars.Paused != 0) {
            m_keyboard.Tap(game.GameOver ? m_return : m_shift);
            QTimer::singleShot(300, &m_form, [this] { Next(); });
            return;
        }
        m_key = m_key == m_left ? m_right : m_left;
        m_waiting = true;
        m_arrived = false;
        m_handled = false;
        m_painted = false;
        m_paintRects = 0;
        m_paintArea = 0;
        m_paintBounds = QRect();
        m_injected = TClock::now();
        m_keyboard.Press(m_key);
        m_timeout.start();
    }

    void AfterEvent(QObject* receiver, QEvent::Type type, QEvent* event)
    {
        if (!m_waiting || !m_arrived)
            return;
        // Only a repaint after the game has handled the key shows the key.
        if (type == QEvent::KeyPress) {
            m_handled = true;
            return;
        }
        if (type == QEvent::Paint && receiver == &m_form && m_handled) {
            const QRegion& region = static_cast<QPaintEvent*>(event)->region();
            m_painted = true;
            for (const QRect& r : region) {
                ++m_paintRects;
                m_paintArea += static_cast<long long>(r.width()) * r.height();
            }
            m_paintBounds = m_paintBounds.united(region.boundingRect());
            return;
        }
        if (type == QEvent::UpdateRequest && m_painted && (receiver == &m_form || receiver == m_form.windowHandle())) {
            free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
            const auto done = TClock::now();
            m_timeout.stop();
            m_waiting = false;
            m_fromArrival.push_back(Ms(done - m_arrival));
            m_fromInjection.push_back(Ms(done - m_injected));
            m_rects.push_back(m_paintRects);
            m_areas.push_back(static_cast<double>(m_paintArea));
            m_bounds.push_back(static_cast<double>(m_paintBounds.width()) * m_paintBounds.height());
            Release();
        }
    }

    void Missed()
    {
        m_waiting = false;
        ++m_missed;
        Release();
    }

    // Let go of the key, then wait a random 20 to 60 ms so that the presses
    // fall at every phase of the game clock.
    void Release()
    {
        m_keyboard.Release(m_key);
        const int pause = 20 + static_cast<int>(QRandomGenerator::global()->bounded(41));
        QTimer::singleShot(pause, &m_form, [this] { Next(); });
    }

    void Report() const
    {
        std::vector<double> rects(m_rects.begin(), m_rects.end());
        std::printf(
            "samples=%zu missed=%d arrival_median_ms=%.3f arrival_p90_ms=%.3f arrival_p99_ms=%.3f "
            "arrival_max_ms=%.3f injection_median_ms=%.3f injection_p99_ms=%.3f "
            "paint_rects_max=%.0f paint_area_median=%.0f paint_area_max=%.0f paint_bounds_median=%.0f "
            "paint_bounds_max=%.0f window=%d\n",
            m_fromArrival.size(), m_missed, Percentile(m_fromArrival, 0.5), Percentile(m_fromArrival, 0.9),
            Percentile(m_fromArrival, 0.99), Percentile(m_fromArrival, 1.0), Percentile(m_fromInjection, 0.5),
            Percentile(m_fromInjection, 0.99), Percentile(rects, 1.0), Percentile(m_areas, 0.5),
            Percentile(m_areas, 1.0), Percentile(m_bounds, 0.5), Percentile(m_bounds, 1.0),
            m_form.width() * m_form.height());
        std::fflush(stdout);
    }

    TMainForm& m_form;
    int m_samples;
    TFakeKeyboard m_keyboard;
    xcb_connection_t* m_connection{nullptr};
    unsigned int m_left{}, m_right{}, m_return{}, m_shift{}, m_key{};
    QTimer m_timeout;

    bool m_waiting{false};
    bool m_arrived{false};
    bool m_handled{false};
    bool m_painted{false};
    TClock::time_point m_injected, m_arrival;
    int m_paintRects{};
    long long m_paintArea{};
    QRect m_paintBounds;

    std::vector<double> m_fromArrival, m_fromInjection, m_areas, m_bounds;
    std::vector<int> m_rects;
    int m_missed{};
};

// Keeps a game running at the shortest interval, restarting a finished one.
class TFastestGame final : public QObject {
public:
    static constexpr std::uint32_t Fastest = 100;

    explicit TFastestGame(TMainForm& form) : m_form(form)
    {
        // after the window's own handler of the same tick
        connect(form.MainTimer(), &QTimer::timeout, this, [this] { AfterTick(); });
    }

    void Start() { m_form.SetMainTimerInterval(Fastest); }

private:
    void AfterTick()
    {
        if (!m_form.Game().GameOver)
            return;
        m_form.Game().RestartButtonClick();
        m_form.SetMainTimerInterval(Fastest);
        ++m_restarts;
        std::fprintf(stderr, "restart %d\n", m_restarts);
    }

    TMainForm& m_form;
    int m_restarts{};
};

} // namespace

int main(int argc, char* argv[])
{
    // as the game itself starts
    TMainForm::PrepareToolkit();
    THostApplication app(argc, argv);
    const QString mode = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode != QLatin1String("keys") && mode != QLatin1String("fastest")) {
        std::fprintf(stderr, "usage: %s keys SAMPLES | fastest\n", argv[0]);
        return 2;
    }
    QTemporaryDir profile;
    TMainForm form(profile.filePath(QStringLiteral("quarrow.ini")));
    TKeyArrival arrival;
    app.installNativeEventFilter(&arrival);

    std::unique_ptr<TKeyLatency> latency;
    std::unique_ptr<TFastestGame> fastest;
    if (mode == QLatin1String("keys")) {
        const int samples = argc >= 3 ? std::atoi(argv[2]) : 200;
        latency = std::make_unique<TKeyLatency>(app, form, arrival, samples);
        WhenActive(form, [&latency] { latency->Start(); });
    } else {
        fastest = std::make_unique<TFastestGame>(form);
        WhenActive(form, [&fastest] {
            fastest->Start();
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }
    form.show();
    return QApplication::exec();
}
