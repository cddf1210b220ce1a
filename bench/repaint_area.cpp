// What each operation asks the window to repaint: every rectangle the canvas
// reports as changed is what the real window passes to update(). Prints, per
// operation, the largest number of rectangles, the largest summed area and
// the largest area of their bounding box seen over many runs, next to the
// window's own area.
//
// Output, one line per operation:
//   <name> runs=<n> rects=<max> area=<max px> bounds=<max px> window=<px>

#include "BenchGame.h"

#include <QGuiApplication>
#include <QRect>

#include <algorithm>
#include <cstdio>

namespace {

struct TCount {
    int Rects{};
    long long Area{};
    QRect Bounds;
};

struct TWorst {
    int Runs{};
    int Rects{};
    long long Area{};
    long long Bounds{};
};

template <typename Prepare, typename Operation>
void Count(const char* name, TBenchGame& b, int runs, Prepare prepare, Operation operation)
{
    TCount now;
    b.Form.Canvas().OnChanged = [&now](const QRect& r) {
        ++now.Rects;
        now.Area += static_cast<long long>(r.width()) * r.height();
        now.Bounds = now.Bounds.united(r);
    };
    TWorst worst;
    for (int i = 0; i < runs; ++i) {
        prepare();
        now = {};
        operation();
        ++worst.Runs;
        worst.Rects = std::max(worst.Rects, now.Rects);
        worst.Area = std::max(worst.Area, now.Area);
        worst.Bounds = std::max(worst.Bounds, static_cast<long long>(now.Bounds.width()) * now.Bounds.height());
    }
    b.Form.Canvas().OnChanged = nullptr;
    std::printf("%s runs=%d rects=%d area=%lld bounds=%lld window=%d\n", name, worst.Runs, worst.Rects, worst.Area,
                worst.Bounds, b.Form.ClientWidth() * b.Form.ClientHeight());
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const auto nothing = [] {};
    {
        // 100 ticks: several falls from the top to the bottom row.
        TBenchGame b;
        Count("tick", b, 100, nothing, [&b] { b.Tick(); });
    }
    {
        TBenchGame b;
        Count("move-key", b, 100, nothing, [&b] { b.MoveKey(); });
    }
    {
        TBenchGame b;
        Count("four-row-landing", b, 10, [&b] { b.PrepareFourRowLanding(); }, [&b] { b.LandingTick(); });
    }
    {
        TBenchGame b;
        b.FillBoard();
        Count("redraw-all-full", b, 10, nothing, [&b] { b.Game.RedrawAll(); });
    }
    {
        TBenchGame b;
        Count("pause-screen", b, 10, nothing, [&b] { b.Game.DrawPauseScreen(); });
    }
    return 0;
}
