// Wall time of the game's painting operations on the in-memory window, whose
// canvas is the same back buffer the real window paints into.

#include "BenchGame.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_Tick(benchmark::State& state)
{
    TBenchGame b;
    for (auto _ : state)
        b.Tick();
}
BENCHMARK(BM_Tick);

void BM_MoveKey(benchmark::State& state)
{
    TBenchGame b;
    for (auto _ : state)
        b.MoveKey();
}
BENCHMARK(BM_MoveKey);

// Only the tick is timed, not the preparation of its board.
void BM_FourRowLanding(benchmark::State& state)
{
    TBenchGame b;
    for (auto _ : state) {
        b.PrepareFourRowLanding();
        const auto start = std::chrono::steady_clock::now();
        b.LandingTick();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    benchmark::DoNotOptimize(b.Form.Beeps);
}
BENCHMARK(BM_FourRowLanding)->UseManualTime();

void BM_RedrawAllEmpty(benchmark::State& state)
{
    TBenchGame b;
    b.ClearBoard();
    for (auto _ : state)
        b.Game.RedrawAll();
}
BENCHMARK(BM_RedrawAllEmpty);

// All 200 cells painted: the most a full repaint can have to do.
void BM_RedrawAllFull(benchmark::State& state)
{
    TBenchGame b;
    b.FillBoard();
    for (auto _ : state)
        b.Game.RedrawAll();
}
BENCHMARK(BM_RedrawAllFull);

void BM_DrawPauseScreen(benchmark::State& state)
{
    TBenchGame b;
    for (auto _ : state)
        b.Game.DrawPauseScreen();
}
BENCHMARK(BM_DrawPauseScreen);

} // namespace

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The canvas draws text, which needs a GUI application but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::SetDefaultTimeUnit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
