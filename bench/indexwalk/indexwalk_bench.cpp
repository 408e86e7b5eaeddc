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
// Counters, from the medians of the rounds (a run disturbed by other work on
// a shared machine moves a median least):
//   wall_ratio, cpu_ratio   this build's run over the earlier one's, wall and
//                           CPU (user and system) times;
//   vs_scan, cpu_vs_scan    this build's run over the plain scan of QZMOVI
//                           (the fields a ranking of lines reads), wall and
//                           CPU times; before_vs_scan the earlier build's;
//   wall_s, before_s, scan_s the median seconds;
//   anon_mb, before_anon_mb the runs' peak anonymous memory.
// Without REPORTES_BENCH_BEFORE only this build runs, beside the scan.
//
// REPORTES_BENCH_SCALE: the demo's scale (default 400, about 976,000 lines
// of QZMOVI); INFMARCV also runs at scale 100 (about 244,000 lines).
// REPORTES_BENCH_ROUNDS: the rounds per case (default 7). REPORTES_BENCH_DIR:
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
    return n > 0 ? n : 7;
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
    const double wall = median(after.wall), cpu = median(after.cpu);
    const double scan = median(scanWall), scanCpuMedian = median(scanCpu);
    state.counters["wall_s"] = wall;
    state.counters["scan_s"] = scan;
    state.counters["vs_scan"] = ratio(wall, scan);
    state.counters["cpu_vs_scan"] = ratio(cpu, scanCpuMedian);
    state.counters["anon_mb"] = static_cast<double>(after.anonKb) / 1024.0;
    if (pair) {
        const double beforeWall = median(before.wall), beforeCpu = median(before.cpu);
        state.counters["before_s"] = beforeWall;
        state.counters["wall_ratio"] = ratio(wall, beforeWall);
        state.counters["cpu_ratio"] = ratio(cpu, beforeCpu);
        state.counters["before_vs_scan"] = ratio(beforeWall, scan);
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
