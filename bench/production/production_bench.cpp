// Whole workbooks of the embroidery workshop on a demo company: the
// programme list, the production-order lines, the machine log, the job
// status per quotation and the embroiderers' pay, each run by the real
// reportes headless (its main road: the working year typed where the dialog
// has dates, the workbook written, quit). Beside the seconds per run,
// `ratio_to_scan` gives the run's time over the time of a plain scan of
// PROMAQ (the machine work log, every record, two fields read) measured
// first in the same process, so that figures compare across machines;
// `child_anon_kb` is the run's peak anonymous memory.
//
// REPORTES_BENCH_SCALE sets the demo's size (default 4); REPORTES_BENCH_DIR
// the folder of the generated company (default: the system's temporary
// folder). The company is generated once and reused.
#include <string>

#include "bench/support/report_bench.h"

namespace {

const std::filesystem::path& drive() {
    static const std::filesystem::path root = report_bench::demoCompany("production");
    return root;
}

double scanSeconds = 0;  // the plain scan's time per pass

void PlainScanOfMachineLog(benchmark::State& state) {
    scanSeconds = report_bench::plainScan(state, drive(), "\\VURUZORE\\PROMAQ.dbf", "MAQ_CANUND", "MAQ_FECHA");
}

// One run of reportes with the entry and the main road's script.
void Entry(benchmark::State& state, const char* entry, const char* button, bool dates) {
    std::string script = dates ? "type cRgo_I1 01/01/2025\ntype cRgo_F1 31/12/2025\n" : "";
    script += std::string("press ") + button + "\npress &Salir\n";
    report_bench::runEntry(state, drive(), entry, script, scanSeconds);
}

BENCHMARK(PlainScanOfMachineLog)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Entry, INFPROG, "INFPROG", "&Salida a Excel", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFORXPM, "INFORXPM", "&Salida a Excel", false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFMAQ, "INFMAQ", "&Salida a Excel", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFCOTIP, "INFCOTIP", "&Aceptar", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFPRODB, "INFPRODB", "&Salida a Excel", true)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
