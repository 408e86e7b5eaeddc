// The stock reports on a demo company: the fills of INFEXIST (with and
// without a lot range), INFVAL1, INFSALDO, INFMOVI and INFLOTE, and of
// INFREO3, INFREONV, INFGEREN and INFPROV, each run
// whole by the real reportes headless (the workbook written, quit). Beside
// the time per run, `ratio_to_scan` gives it over the time of a plain scan
// of QZMOVI reading the fields the fills read, measured first in the same
// process, and `ratio_less_startup` the same after taking away the time of
// a run that only opens and closes the dialog (start-up, settings, exit);
// `child_anon_kb` is the run's peak anonymous memory. Lines per second count
// the lines of QZMOVI per run.
//
// REPORTES_BENCH_SCALE sets the demo's size (default 4; --scale 100 holds
// about 240,000 lines); REPORTES_BENCH_DIR the folder of the generated
// company (default: the system's temporary folder). The company is written
// once, by a child process, and reused.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/report_bench.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"

namespace fs = std::filesystem;

namespace {

const fs::path& drive() {
    static const fs::path root = report_bench::demoCompany("inventory");
    return root;
}

std::string workingYear() {
    std::ifstream in(drive() / "VURUZORE" / "exe" / "VURUZORE.Ini");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("FECHA=", 0) == 0 && line.size() >= 16) return line.substr(12, 4);
    return "2025";
}

double scanSeconds = 0;     // the plain scan's time per pass
double startupSeconds = 0;  // a run that opens and closes the dialog
std::int64_t lineCount = 0;  // lines of QZMOVI

void PlainScanOfMovements(benchmark::State& state) {
    dbf::path::setDriveRoot(drive().string());
    auto t = dbf::Table::open(dbf::path::resolve("\\VURUZORE\\QZMOVI.dbf"), {.shared = true, .readOnly = true});
    std::vector<dbf::Field> text;
    for (const char* f : {"MOV_CODIGO", "MOV_ALMACE", "MOV_LOTES", "MOV_ORIGEN", "MOV_ASOTIP", "MOV_ASODOC",
                          "MOV_GRUPO", "MOV_EQUIV"})
        text.push_back(t->field(f));
    dbf::Field canund = t->field("MOV_CANUND"), fecha = t->field("MOV_FECHA"), es = t->field("MOV_ES");
    std::int64_t records = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        double sum = 0;
        std::size_t bytes = 0;
        for (t->goTop(); !t->eof(); t->skip()) {
            for (const dbf::Field& f : text) bytes += f.raw().size();
            sum += (es.log() ? 1 : -1) * canund.num() + static_cast<double>(fecha.day());
            ++records;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(bytes);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    scanSeconds = seconds / static_cast<double>(state.iterations());
    lineCount = records / static_cast<std::int64_t>(state.iterations());
    state.SetItemsProcessed(records);
}

// One run of reportes with the entry and a script of typed fields.
void Entry(benchmark::State& state, const char* entry, std::vector<std::string> typed, bool startup = false) {
    const std::string year = workingYear();
    std::string script;
    for (std::string t : typed) {
        for (std::size_t p; (p = t.find("{Y}")) != std::string::npos;) t.replace(p, 3, year);
        script += "type " + t + "\n";
    }
    if (!startup) script += "press &Salida a Excel\n";
    script += "press &Salir\n";
    const double perRun = report_bench::runEntry(state, drive(), entry, script, scanSeconds);
    if (startup) startupSeconds = perRun;
    state.counters["ratio_less_startup"] = scanSeconds > 0 ? (perRun - startupSeconds) / scanSeconds : 0;
    state.SetItemsProcessed(lineCount * state.iterations());
}

BENCHMARK(PlainScanOfMovements)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Entry, Startup, "INFEXIST", {}, true)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(Entry, INFEXIST, "INFEXIST", {"cRgo_F1 31/12/{Y}"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(Entry, INFEXIST_lots, "INFEXIST",
                  {"cRgo_F1 31/12/{Y}", "cRgo_I6 A", "cRgo_F6 Z"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(Entry, INFVAL1, "INFVAL1", {"cRgo_F1 31/12/{Y}"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(Entry, INFSALDO, "INFSALDO", {"cRgo_I1 01/01/{Y}", "cRgo_F1 31/12/{Y}"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
// The card of one group's products for December (the sheet bounds a card).
BENCHMARK_CAPTURE(Entry, INFMOVI, "INFMOVI",
                  {"cRgo_I1 01/12/{Y}", "cRgo_F1 31/12/{Y}", "cRgo_I3 0001", "cRgo_F3 0001"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(Entry, INFLOTE, "INFLOTE", {"cRgo_I1 01/01/{Y}", "cRgo_F1 31/12/{Y}"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
// The reorder worksheet, the reorder by product for one warehouse, the
// management list and the provision for slow-moving stock.
BENCHMARK_CAPTURE(Entry, INFREO3, "INFREO3", {"cRgo_C2 {Y}"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(Entry, INFREONV, "INFREONV", {"cRgo_C1 01", "cRgo_C2 {Y}"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(Entry, INFGEREN, "INFGEREN", {"cRgo_I3 01/01/{Y}", "cRgo_F3 31/12/{Y}"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(Entry, INFPROV, "INFPROV", {"cRgo_I1 01/01/{Y}", "cRgo_F1 31/12/{Y}"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
