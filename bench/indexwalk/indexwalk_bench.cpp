// The reports that walk the longest stretches of the store through an index
// order, each run whole by the real `reportes` headless: the brand sales of
// two years (INFMARCV), the sales book of one month (INFLV8), the stock on
// hand (INFEXIST) and the overdue receivables of two years (INFVENC), by the
// workbook button where the sheet holds the rows (so that the walk is most
// of the run), else printed, previewed and closed. The table engine's
// checks of an index against its table lie on these runs: each order a run
// reads is checked whole before its first use, unless both files are
// unchanged since its last whole check that passed (remembered in the
// user's cache folder), and every entry a walk follows is checked against
// the record it reaches. What they cost shows by running two builds in the
// same conditions: the `reportes` named by REPORTES_BENCH_BEFORE (an
// earlier build) and this one (REPORTES_BENCH_BIN, when set, names
// another), this one twice a round: a first run (the remembered checks
// wiped) and a second run (the files unchanged since). The runs of a round
// go in an order that turns every round, with a plain scan of the table
// checked (QZMOVI or QZFAC) after them.
//
// Counters. A round's runs follow one another, so other work on a shared
// machine weighs on all alike; the median of the rounds' ratios is moved
// least by a round that it disturbed:
//   first_ratio, second_ratio  this build's first (second) run over the
//                           earlier one's, wall time, median of the rounds;
//   second_cpu_ratio        the same for CPU (user and system) time;
//   best_second_ratio       the fastest second run over the fastest earlier;
//   first_extra_scans       the first run's time less the earlier one's, in
//                           plain scans of the checked table of its round
//                           (median);
//   first_vs_scan           the first run over the plain scan;
//   first_s, second_s, before_s, scan_s  the median seconds;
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
    // The table whose order the run's whole check reads (the largest the
    // entry walks), and the fields its plain scan reads.
    const char* checked;
    std::vector<const char*> fields;
};

// The fields of QZMOVI that a ranking of lines reads (the same scan as the
// sales analysis benchmark's), and those of QZFAC a sales book reads.
const std::vector<const char*> kLineFields = {"MOV_MODULO", "MOV_CODCLI", "MOV_CODIGO",
                                              "MOV_FECHA", "MOV_CANUND", "MOV_TOTAL"};
const std::vector<const char*> kDocFields = {"FAC_TIPO", "FAC_NUMERO", "FAC_CODCLI", "FAC_FECHA", "FAC_NETO"};

// The demo's two working years are 2024 and 2025.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        // The receivables of two years hold more rows than a workbook sheet
        // at these scales: they are printed (previewed and closed) instead.
        {"INFMARCV",
         {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2025", "press &Salida a Excel", "press &Salir"},
         "QZMOVI",
         kLineFields},
        {"INFLV8",
         {"type cRgo_I1 01/06/2025", "type cRgo_F1 30/06/2025", "press &Aceptar", "close-preview", "press &Salir"},
         "QZFAC",
         kDocFields},
        {"INFEXIST", {"type cRgo_F1 31/12/2025", "press &Salida a Excel", "press &Salir"}, "QZMOVI", kLineFields},
        {"INFVENC",
         {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/12/2025", "press &Aceptar", "close-preview", "press &Salir"},
         "QZFAC",
         kDocFields},
    };
    return c;
}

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
    // The folder of the run's remembered index checks (XDG_CACHE_HOME),
    // emptied before each run when `fresh`; "" leaves the variable as it is.
    fs::path cache;
    bool fresh = false;
    std::vector<double> wall, cpu;
    long anonKb = 0;

    // One run; false when it did not end with exit code 0.
    bool run(const fs::path& drive, const char* entry, bool timed) {
        if (!cache.empty()) {
            if (fresh) fs::remove_all(cache);
            fs::create_directories(cache);
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        }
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

// Each round runs this build's reportes twice, a first run (its remembered
// checks wiped: every order it reads is checked whole) and a second run
// (the files unchanged since the first: the whole checks are skipped), and
// the earlier reportes once, in an order that turns every round; then a
// plain scan of the table the whole check reads most.
void bench(benchmark::State& state, const Case& c, int scale) {
    const fs::path drive = report_bench::demoCompany("indexwalk", scale);
    std::string script;
    for (const auto& l : c.script) script += l + "\n";
    const std::string name = std::string(c.entry) + "-" + std::to_string(scale);
    const fs::path caches = drive / "bench-out" / (name + "-cache");
    Side first{report_bench::reportesBinary(), report_bench::runFolder(drive, name + "-first", script),
               caches / "first", true};
    Side second{report_bench::reportesBinary(), report_bench::runFolder(drive, name + "-second", script),
                caches / "second", false};
    Side before{beforeBinary(), {}, caches / "before", true};
    const bool pair = !before.bin.empty();
    if (pair) {
        struct stat st {};
        if (stat(before.bin.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(before.bin.c_str(), X_OK) != 0) {
            state.SkipWithError(("REPORTES_BENCH_BEFORE names no program: " + before.bin).c_str());
            return;
        }
        before.out = report_bench::runFolder(drive, name + "-before", script);
    }
    // One run of each, untimed: the store's pages in the cache, the second
    // run's checks remembered, and a build that fails the entry told before
    // any time is taken.
    if (!first.run(drive, c.entry, false) || !second.run(drive, c.entry, false) ||
        (pair && !before.run(drive, c.entry, false))) {
        state.SkipWithError("reportes did not end with exit code 0 (see its run folder under bench-out)");
        return;
    }
    const std::string table = std::string("\\VURUZORE\\") + c.checked + ".dbf";
    std::vector<double> scanWall, scanCpu;
    int round = 0;
    for (auto _ : state) {
        std::vector<Side*> order = {&first, &second};
        if (pair) order.push_back(&before);
        std::rotate(order.begin(), order.begin() + (round++ % order.size()), order.end());
        for (Side* s : order)
            if (!s->run(drive, c.entry, true)) {
                state.SkipWithError(("reportes did not end with exit code 0: " + s->bin).c_str());
                return;
            }
        state.SetIterationTime(first.wall.back());
        const double cpu0 = report_bench::ownCpu();
        scanWall.push_back(report_bench::scanFields(drive, table, c.fields));
        scanCpu.push_back(report_bench::ownCpu() - cpu0);
    }
    state.counters["first_s"] = median(first.wall);
    state.counters["second_s"] = median(second.wall);
    state.counters["scan_s"] = median(scanWall);
    state.counters["first_vs_scan"] = medianRatio(first.wall, scanWall);
    state.counters["anon_mb"] = static_cast<double>(std::max(first.anonKb, second.anonKb)) / 1024.0;
    if (pair) {
        // The first run's time over the earlier one's, beside the allowance
        // of one and a half plain scans of the checked table.
        std::vector<double> extra;
        for (std::size_t i = 0; i < first.wall.size() && i < before.wall.size() && i < scanWall.size(); ++i)
            extra.push_back(scanWall[i] > 0 ? (first.wall[i] - before.wall[i]) / scanWall[i] : 0);
        state.counters["before_s"] = median(before.wall);
        state.counters["first_ratio"] = medianRatio(first.wall, before.wall);
        state.counters["second_ratio"] = medianRatio(second.wall, before.wall);
        state.counters["second_cpu_ratio"] = medianRatio(second.cpu, before.cpu);
        state.counters["first_extra_scans"] = median(extra);
        state.counters["best_second_ratio"] = ratio(least(second.wall), least(before.wall));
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
