// The reports that walk the longest stretches of the store through an index
// order, each run whole by the real `reportes` headless: the brand sales of
// two years (INFMARCV), the sales book of a year (INFLV8), the stock on hand
// (INFEXIST) and the overdue receivables of two years (INFVENC), by the
// workbook button where the sheet holds the rows (so that the walk is most
// of the run), else printed, previewed and closed. The table engine's
// checks of an index against its table (its key count, and every entry a
// walk follows against the record it reaches) lie on these walks; what
// they cost shows by running two builds in the same conditions: the `reportes` named by REPORTES_BENCH_BEFORE (an earlier
// build) and this one (REPORTES_BENCH_BIN, when set, names another), their
// runs alternating, the one that goes first changing every round, with a
// plain scan of QZMOVI after each pair.
//
// Counters. A round's runs follow one another, so other work on a shared
// machine weighs on both alike; the median of the rounds' ratios is moved
// least by a round that it disturbed, and the fastest runs are those it
// disturbed least:
//   wall_ratio, cpu_ratio   this build's run over the earlier one's, wall and
//                           CPU (user and system) times, median of the rounds;
//   best_wall_ratio, best_cpu_ratio  the fastest run over the fastest;
//   vs_scan, cpu_vs_scan    this build's run over the plain scan of QZMOVI
//                           (the fields a ranking of lines reads) of its
//                           round, wall and CPU times, median of the rounds;
//                           before_vs_scan the earlier build's;
//   wall_s, before_s, scan_s the median seconds;
//   anon_mb, before_anon_mb the runs' peak anonymous memory.
// Without REPORTES_BENCH_BEFORE only this build runs, beside the scan.
//
// REPORTES_BENCH_SCALE: the demo's scale (default 400, about 1,070,000
// lines of QZMOVI); INFMARCV also runs at scale 100 (about 295,000 lines).
// REPORTES_BENCH_ROUNDS: the rounds per case (default 9). REPORTES_BENCH_DIR:
// where the stores are written (default the system's temporary folder); a
// store is generated once and reused.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/report_bench.h"

namespace fs = std::filesystem;

namespace {

int rounds() {
    const char* e = std::getenv("REPORTES_BENCH_ROUNDS");
    const int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : 9;
}

// The earlier reportes: REPORTES_BENCH_BEFORE, or empty.
std::string beforeBinary() {
    const char* e = std::getenv("REPORTES_BENCH_BEFORE");
    return e && *e ? e : "";
}

struct Case {
    const char* entry;
    std::vector<std::string> script;
};

// The demo's two working years are 2024 and 2025.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        // The sales book of a year and the receivables of two years hold
        // more rows than a workbook sheet at these scales: they are printed
        // (previewed and closed) instead.
        {"INFMARCV", {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2025", "press &Salida a Excel", "press &Salir"}},
        {"INFLV8", {"type cRgo_I1 01/01/2025", "type cRgo_F1 31/12/2025", "press &Aceptar", "close-preview",
                    "press &Salir"}},
        {"INFEXIST", {"type cRgo_F1 31/12/2025", "press &Salida a Excel", "press &Salir"}},
        {"INFVENC", {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/12/2025", "press &Aceptar", "close-preview",
                     "press &Salir"}},
    };
    return c;
}

// The fields of QZMOVI that a ranking of lines reads (the same scan as the
// sales analysis benchmark's).
const std::vector<const char*> kLineFields = {"MOV_MODULO", "MOV_CODCLI", "MOV_CODIGO",
                                              "MOV_FECHA", "MOV_CANUND", "MOV_TOTAL"};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double ratio(double a, double b) { return b > 0 ? a / b : 0; }

// The median of the rounds' ratios a[i] / b[i].
double medianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(ratio(a[i], b[i]));
    return median(r);
}

double least(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// The times of one build's runs.
struct Side {
    std::string bin;
    fs::path out;
    std::vector<double> wall, cpu;
    long anonKb = 0;

    // One run; false when it did not end with exit code 0.
    bool run(const fs::path& drive, const char* entry, bool timed) {
        const report_bench::Run r = report_bench::runOnce(bin, drive, out, entry);
        if (r.seconds < 0) return false;
        anonKb = std::max(anonKb, r.anonKb);
        if (timed) {
            wall.push_back(r.seconds);
            cpu.push_back(r.cpu);
        }
        return true;
    }
};

void bench(benchmark::State& state, const Case& c, int scale) {
    const fs::path drive = report_bench::demoCompany("indexwalk", scale);
    std::string script;
    for (const auto& l : c.script) script += l + "\n";
    const std::string name = std::string(c.entry) + "-" + std::to_string(scale);
    Side after{report_bench::reportesBinary(), report_bench::runFolder(drive, name + "-after", script)};
    Side before{beforeBinary(), {}};
    const bool pair = !before.bin.empty();
    if (pair) {
        struct stat st {};
        if (stat(before.bin.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(before.bin.c_str(), X_OK) != 0) {
            state.SkipWithError(("REPORTES_BENCH_BEFORE names no program: " + before.bin).c_str());
            return;
        }
        before.out = report_bench::runFolder(drive, name + "-before", script);
    }
    // One run of each, untimed: the store's pages in the cache, and a build
    // that fails the entry is told before any time is taken.
    if (!after.run(drive, c.entry, false) || (pair && !before.run(drive, c.entry, false))) {
        state.SkipWithError("reportes did not end with exit code 0 (see its run folder under bench-out)");
        return;
    }
    std::vector<double> scanWall, scanCpu;
    int round = 0;
    for (auto _ : state) {
        Side* order[2] = {&after, pair ? &before : nullptr};
        if (round++ % 2 == 1) std::swap(order[0], order[1]);
        for (Side* s : order)
            if (s && !s->run(drive, c.entry, true)) {
                state.SkipWithError(("reportes did not end with exit code 0: " + s->bin).c_str());
                return;
            }
        state.SetIterationTime(after.wall.back());
        const double cpu0 = report_bench::ownCpu();
        scanWall.push_back(report_bench::scanFields(drive, "\\VURUZORE\\QZMOVI.dbf", kLineFields));
        scanCpu.push_back(report_bench::ownCpu() - cpu0);
    }
    state.counters["wall_s"] = median(after.wall);
    state.counters["scan_s"] = median(scanWall);
    state.counters["vs_scan"] = medianRatio(after.wall, scanWall);
    state.counters["cpu_vs_scan"] = medianRatio(after.cpu, scanCpu);
    state.counters["anon_mb"] = static_cast<double>(after.anonKb) / 1024.0;
    if (pair) {
        state.counters["before_s"] = median(before.wall);
        state.counters["wall_ratio"] = medianRatio(after.wall, before.wall);
        state.counters["cpu_ratio"] = medianRatio(after.cpu, before.cpu);
        state.counters["best_wall_ratio"] = ratio(least(after.wall), least(before.wall));
        state.counters["best_cpu_ratio"] = ratio(least(after.cpu), least(before.cpu));
        state.counters["before_vs_scan"] = medianRatio(before.wall, scanWall);
        state.counters["before_anon_mb"] = static_cast<double>(before.anonKb) / 1024.0;
    }
}

const bool registered = [] {
    const int big = report_bench::scale(400);
    auto add = [](const Case& c, int scale) {
        benchmark::RegisterBenchmark((std::string(c.entry) + "/scale:" + std::to_string(scale)).c_str(),
                                     [&c, scale](benchmark::State& s) { bench(s, c, scale); })
            ->Iterations(rounds())
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    };
    if (big != 100) add(cases().front(), 100);
    for (const Case& c : cases()) add(c, big);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
