// Instruction counts of the game's painting operations, for running under
//   valgrind --tool=callgrind --collect-atstart=no callgrind_operations
// Each operation is warmed up, then run N times with collection switched on
// around the operation alone (never around the preparation of its board);
// the counts of each operation go to a dump of their own, named after it.
// Outside valgrind the client requests do nothing and the program just runs.

#include "BenchGame.h"

#include <QGuiApplication>

#include <valgrind/callgrind.h>

#include <cstdio>

namespace {

constexpr int WarmUp = 20;

template <typename Prepare, typename Operation>
void Measure(const char* name, int n, Prepare prepare, Operation operation)
{
    for (int i = 0; i < WarmUp; ++i) {
        prepare();
        operation();
    }
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < n; ++i) {
        prepare();
        CALLGRIND_TOGGLE_COLLECT;
        operation();
        CALLGRIND_TOGGLE_COLLECT;
    }
    CALLGRIND_DUMP_STATS_AT(name);
    std::printf("%s %d\n", name, n);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const auto nothing = [] {};
    {
        TBenchGame b;
        Measure("tick", 1000, nothing, [&b] { b.Tick(); });
    }
    {
        TBenchGame b;
        Measure("move-key", 1000, nothing, [&b] { b.MoveKey(); });
    }
    {
        TBenchGame b;
        Measure("four-row-landing", 50, [&b] { b.PrepareFourRowLanding(); }, [&b] { b.LandingTick(); });
    }
    {
        TBenchGame b;
        b.ClearBoard();
        Measure("redraw-all-empty", 100, nothing, [&b] { b.Game.RedrawAll(); });
    }
    {
        TBenchGame b;
        b.FillBoard();
        Measure("redraw-all-full", 100, nothing, [&b] { b.Game.RedrawAll(); });
    }
    {
        TBenchGame b;
        Measure("pause-screen", 100, nothing, [&b] { b.Game.DrawPauseScreen(); });
    }
    return 0;
}
