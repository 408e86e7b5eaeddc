// The sales analysis reports on the demo company at a large scale: each
// case runs the real `reportes` headless as a child process (the workbook
// button only) and reports its wall time and peak anonymous memory, and,
// in the same run, a plain scan of the report's driving table reading the
// fields the report reads; `vs_scan` is the report's time as a multiple of
// that scan.
//
// Counters: wall_s (the report), scan_s (the plain scan), vs_scan,
// cpu_vs_scan (the same with CPU times, steadier on a busy machine), anon_mb
// (the child's peak anonymous memory: its own, not the file pages of the
// tables it maps; bench/support/anon_memory.h).
//
// REPORTES_BENCH_SCALES: the demo scales, comma-separated (default
// "100,200"); REPORTES_BENCH_DIR: where the stores are written (default the
// system's temporary folder); a store is generated once and reused.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/report_bench.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> scales() {
    const char* e = std::getenv("REPORTES_BENCH_SCALES");
    std::stringstream in(e && *e ? e : "100,200");
    std::vector<int> out;
    for (std::string s; std::getline(in, s, ',');)
        if (std::atoi(s.c_str()) > 0) out.push_back(std::atoi(s.c_str()));
    return out;
}

struct Case {
    const char* entry;
    std::vector<std::string> script;
    const char* driving;                 // table scanned plainly
    std::vector<const char*> fields;     // the fields the report reads of it
};

const std::vector<std::string> kAllCustomers = {"type cRgo_I1 \"        \"", "press Salida a &Excel", "cancel",
                                                "press &Salir"};
// The rankings and cost reports over both demo years.
const std::vector<std::string> kBothYears = {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2025",
                                             "press &Salida a Excel", "press &Salir"};
const std::vector<const char*> kDocumentFields = {"FAC_TIPO", "FAC_FECHA", "FAC_BRUTO", "FAC_DESCUE",
                                                  "FAC_COSTO", "FAC_ESTADO", "FAC_CODCLI"};
const std::vector<const char*> kRankedLineFields = {"MOV_MODULO", "MOV_CODCLI", "MOV_CODIGO", "MOV_FECHA",
                                                    "MOV_CANUND", "MOV_TOTAL"};
const std::vector<const char*> kLineFields = {"MOV_MODULO", "MOV_CODCLI", "MOV_DOCUME", "MOV_CODIGO",
                                              "MOV_FECHA", "MOV_CANUND", "MOV_TOTAL"};

const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"MARVTASM", kAllCustomers, "QZMOVI", kLineFields},
        {"UNAVTASM", kAllCustomers, "QZMOVI", kLineFields},
        {"UNAVENM", {"type cRgo_I1 \"    \"", "press Salida a &Excel", "cancel", "press &Salir"}, "QZMOVI",
         kLineFields},
        {"INFVXG1",
         {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2025", "press &Salida a Excel", "press &Salir"},
         "QZMOVI", {"MOV_MODULO", "MOV_CODCLI", "MOV_CODIGO", "MOV_FECHA", "MOV_ES", "MOV_CANUND", "MOV_TOTAL"}},
        {"INFVMJ23",
         {"type cRgo_I1 01/01/2025", "type cRgo_F1 31/12/2025", "press &Salida a Excel", "press &Salir"},
         "QZFAC", {"FAC_TIPO", "FAC_FECHA", "FAC_BRUTO", "FAC_DESCUE", "FAC_ESTADO", "FAC_CODCLI"}},
        {"INFMJ24", {"type cRgo_I1 01/01/2025", "press &Salida a Excel", "press &Salir"}, "QZFAC",
         {"FAC_TIPO", "FAC_FECHA", "FAC_BRUTO", "FAC_DESCUE", "FAC_ESTADO", "FAC_CODCLI"}},
        {"INFCLIV", kBothYears, "QZFAC", kDocumentFields},
        {"INFCLAV", kBothYears, "QZFAC", kDocumentFields},
        {"INFPROD1", kBothYears, "QZMOVI", kRankedLineFields},
        {"INFGANA", kBothYears, "QZMOVI", kRankedLineFields},
        {"INFMARCV", kBothYears, "QZMOVI", kRankedLineFields},
        {"INFCOSTOV", kBothYears, "QZMOVI", kRankedLineFields},
        {"INFESTA", {"type cRgo_C2 2025", "press &Salida a Excel", "press &Salir"}, "QZMOVI",
         {"MOV_CODIGO", "MOV_FECHA", "MOV_MODULO", "MOV_CANUND", "MOV_ES"}},
    };
    return c;
}

void bench(benchmark::State& state, const Case& c, int scale) {
    const fs::path root = report_bench::demoCompany("analysis", scale);
    std::string script;
    for (const auto& l : c.script) script += l + "\n";
    const report_bench::Runs r = report_bench::runs(state, root, c.entry, script, [&] {
        return report_bench::scanFields(root, std::string("\\VURUZORE\\") + c.driving + ".dbf", c.fields);
    });
    if (state.error_occurred()) return;
    const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    const double wall = r.seconds / n, scan = r.scanned / n;
    state.counters["wall_s"] = wall;
    state.counters["scan_s"] = scan;
    state.counters["vs_scan"] = scan > 0 ? wall / scan : 0;
    state.counters["cpu_vs_scan"] = r.scanCpu > 0 ? r.cpu / r.scanCpu : 0;
    state.counters["anon_mb"] = static_cast<double>(r.anonPeakKb) / 1024.0;
}

const bool registered = [] {
    for (int scale : scales())
        for (const Case& c : cases())
            benchmark::RegisterBenchmark((std::string(c.entry) + "/scale:" + std::to_string(scale)).c_str(),
                                         [&c, scale](benchmark::State& s) { bench(s, c, scale); })
                ->Iterations(1)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
