// Whole reports of the commercial-document area on a demo company: the
// backorder family head, the delivered balances, two commission rules and
// the clinic's fee sheet, each run by the real reportes headless (its main
// road: the working year typed, the workbook written, quit). Beside the
// seconds per run, `ratio_to_scan` gives the run's time over the time of a
// plain scan of QZMOVI (the document lines, every record, two fields read)
// measured first in the same process, so that figures compare across
// machines; `child_anon_kb` is the run's peak anonymous memory.
//
// REPORTES_BENCH_SCALE sets the demo's size (default 4, about 10,000 lines);
// REPORTES_BENCH_DIR the folder of the generated company (default: the
// system's temporary folder). The company is generated once and reused.
#include <string>

#include "bench/support/report_bench.h"

namespace {

const std::filesystem::path& drive() {
    static const std::filesystem::path root = report_bench::demoCompany("documents");
    return root;
}

double scanSeconds = 0;  // the plain scan's time per pass

void PlainScanOfLines(benchmark::State& state) {
    scanSeconds = report_bench::plainScan(state, drive(), "\\VURUZORE\\QZMOVI.dbf", "MOV_CANUND", "MOV_FECHA");
}

// One run of reportes with the entry and the main road's script.
void Entry(benchmark::State& state, const char* entry, const char* button) {
    report_bench::runEntry(state, drive(), entry,
                           std::string("type cRgo_I1 01/01/2025\ntype cRgo_F1 31/12/2025\npress ") + button +
                               "\npress &Salir\n",
                           scanSeconds);
}

BENCHMARK(PlainScanOfLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Entry, INFBACK, "INFBACK", "&Salida a Excel")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFBACKG, "INFBACKG", "&Salida a Excel")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFCOMI, "INFCOMI", "&Salida a Excel")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFCOMI3, "INFCOMI3", "&Salida a Excel")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFMEDIC, "INFMEDIC", "&Salida a Excel")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
