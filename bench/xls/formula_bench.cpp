// Working out a sheet's formulas when a workbook ends: sheets whose formulas
// read blocks of formulas, each beside a plain sheet of the same size whose
// formulas read the same number of cells holding numbers (the floor: each
// cell of each block is read once). Each case runs right after its plain
// sheet; `ratio_to_plain` is its time over the plain sheet's, which must
// stay near 1 however large the sheet (a circle is no dearer than a sum),
// and `anon_growth_kb` the anonymous memory it took beyond what the process
// held before it (bench/support/anon_memory.h).
//
//   Blocks/N   N formulas, each summing a block that holds all of them (one
//              circle); plain: N formulas summing a block of N numbers.
//   Chain/N    N - 1 formulas written from the bottom up, each summing the
//              formulas above it; plain: each summing the numbers above it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "bench/support/anon_memory.h"
#include "platform/xls/workbook.h"

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("reportes-formula-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

enum class Shape { Blocks, Chain };

// Writes one sheet: with `plain`, the formulas read cells holding numbers.
void writeSheet(Shape shape, int n, bool plain) {
    xls::Registry reg;
    xls::Workbook wb((folder() / "FORMULAS.XLS").string(), false, reg);
    if (shape == Shape::Blocks) {
        // The plain formulas sit beside the block; the circle's inside it.
        const std::string all = "_SUM(1,1," + std::to_string(n) + ",1)";
        for (int r = 1; r <= n; ++r) {
            if (plain) wb.Say(r, 1, xb::Value::number(r * 0.25));
            wb.Formula(r, plain ? 2 : 1, all);
        }
    } else {
        wb.Say(1, 1, xb::Value::number(1e-300));
        if (plain)
            for (int r = 2; r <= n; ++r) wb.Say(r, 1, xb::Value::number(r * 0.25));
        for (int r = n; r >= 2; --r) wb.Formula(r, plain ? 2 : 1, "_SUM(1,1," + std::to_string(r - 1) + ",1)");
    }
    wb.End();
}

std::map<std::pair<int, int>, double> g_plainSeconds;  // (shape, n) -> the plain sheet's time

void run(benchmark::State& state, Shape shape, bool plain) {
    const int n = static_cast<int>(state.range(0));
    const long before = bench_memory::rssAnonKb();
    bench_memory::SelfAnonPeak peak;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        writeSheet(shape, n, plain);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        seconds += s;
    }
    seconds /= static_cast<double>(state.iterations());
    const auto key = std::make_pair(static_cast<int>(shape), n);
    if (plain) g_plainSeconds[key] = seconds;
    else if (g_plainSeconds.count(key)) state.counters["ratio_to_plain"] = seconds / g_plainSeconds[key];
    // The cells the formulas read, each once per formula.
    const double reads = shape == Shape::Blocks ? double(n) * n : double(n) * (n - 1) / 2;
    state.counters["reads_per_s"] = benchmark::Counter(reads * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    state.counters["anon_growth_kb"] = static_cast<double>(peak.peakKb() - before);
}

void PlainBlocks(benchmark::State& s) { run(s, Shape::Blocks, true); }
void CircleBlocks(benchmark::State& s) { run(s, Shape::Blocks, false); }
void PlainChain(benchmark::State& s) { run(s, Shape::Chain, true); }
void FormulaChain(benchmark::State& s) { run(s, Shape::Chain, false); }

}  // namespace

// Each case right after its plain sheet of the same size.
BENCHMARK(PlainBlocks)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(CircleBlocks)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(PlainBlocks)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(CircleBlocks)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(PlainBlocks)->Arg(3200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(CircleBlocks)->Arg(3200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(PlainChain)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(FormulaChain)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(PlainChain)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(FormulaChain)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
