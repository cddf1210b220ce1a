// The period of the game clock: a QTimer set up as the window sets up its
// MainTimer (Qt::PreciseTimer, setInterval, start) in a GUI application on the
// same platform, timed with the monotonic clock at every timeout.
//
//   clock_period INTERVAL_MS TICKS
//
// Prints: interval_ms=<i> periods=<n> median_ms=<m> p99_dev_ms=<d> max_dev_ms=<d> mean_ms=<m>
//         off=<n> ref_median_ms=<m> ref_p99_dev_ms=<d> ref_max_dev_ms=<d> ref_off=<n>
// where a deviation is |period - interval|, p99 is taken by nearest rank and
// off counts the periods more than 3 ms off.
// The ref_ figures come from a thread of the same process that sleeps to
// absolute deadlines of the same interval with clock_nanosleep, at the same
// time: what the machine itself allows. Where both show the same outliers,
// the scheduler, not the timer, caused them.

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

struct TStats {
    double Median{}, P99{}, Max{}, Mean{};
    std::size_t Count{};
    std::size_t Off{}; // periods more than 3 ms off
};

TStats Analyse(const std::vector<TClock::time_point>& times, int interval)
{
    std::vector<double> periods;
    std::vector<double> deviations;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double ms = std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count();
        periods.push_back(ms);
        deviations.push_back(std::fabs(ms - interval));
    }
    TStats s;
    s.Off =
        static_cast<std::size_t>(std::count_if(deviations.begin(), deviations.end(), [](double d) { return d > 3.0; }));
    s.Count = periods.size();
    if (periods.empty())
        return s;
    double sum = 0;
    for (double p : periods)
        sum += p;
    s.Mean = sum / static_cast<double>(periods.size());
    std::sort(periods.begin(), periods.end());
    std::sort(deviations.begin(), deviations.end());
    const std::size_t n = periods.size();
    s.Median = n % 2 == 1 ? periods[n / 2] : (periods[n / 2 - 1] + periods[n / 2]) / 2;
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    s.P99 = deviations[std::clamp<std::size_t>(rank, 1, n) - 1];
    s.Max = deviations.back();
    return s;
}

// Wakes at start + k * interval, k = 1..ticks.
std::vector<TClock::time_point> SleepToDeadlines(int interval, int ticks)
{
    std::vector<TClock::time_point> times;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int k = 0; k <= ticks; ++k) {
        next.tv_nsec += static_cast<long>(interval) * 1'000'000L;
        while (next.tv_nsec >= 1'000'000'000L) {
            next.tv_nsec -= 1'000'000'000L;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
        }
        times.push_back(TClock::now());
    }
    return times;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INTERVAL_MS TICKS\n", argv[0]);
        return 2;
    }
    const int interval = std::atoi(argv[1]);
    const int ticks = std::atoi(argv[2]);
    if (interval <= 0 || ticks <= 0)
        return 2;

    std::vector<TClock::time_point> reference;
    std::thread sleeper([&reference, interval, ticks] { reference = SleepToDeadlines(interval, ticks); });

    std::vector<TClock::time_point> times;
    times.reserve(static_cast<std::size_t>(ticks) + 1);

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(interval);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        times.push_back(TClock::now());
        if (times.size() > static_cast<std::size_t>(ticks))
            QApplication::quit();
    });
    timer.start();
    QApplication::exec();
    sleeper.join();

    const TStats t = Analyse(times, interval);
    const TStats r = Analyse(reference, interval);
    if (t.Count == 0)
        return 1;
    std::printf(
        "interval_ms=%d periods=%zu median_ms=%.3f p99_dev_ms=%.3f max_dev_ms=%.3f mean_ms=%.3f "
        "off=%zu ref_median_ms=%.3f ref_p99_dev_ms=%.3f ref_max_dev_ms=%.3f ref_off=%zu\n",
        interval, t.Count, t.Median, t.P99, t.Max, t.Mean, t.Off, r.Median, r.P99, r.Max, r.Off);
    return 0;
}
