// The tax books over a whole working year of a large demo company: each
// book's printed version and workbook, run by the real `reportes` headless,
// timed against a plain scan of the sales table (QZFAC, four fields a
// record) in the same run. `ratio_to_scan` is the book's time over the
// scan's; `child_anon_kb` the runner's peak anonymous memory, which must not
// grow with the table. The print path is also timed alone, per printed
// page.
//
// REPORTES_BENCH_SCALE sets the demo's scale (default 40); REPORTES_BENCH_DIR
// the folder of the store (default: the system's temporary folder). The
// store is written once and reused.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/report_bench.h"

namespace {

namespace fs = std::filesystem;

// The store, written once.
const fs::path& store() {
    static const fs::path root = report_bench::demoCompany("tax", report_bench::scale(40));
    return root;
}

constexpr int kYear = 2025;  // the demo's second working year

// A plain scan of QZFAC reading four fields a record; its seconds.
double plainScan() {
    return report_bench::scanOnce(store() / "VURUZORE/QZFAC.dbf", "FAC_NETO", "FAC_IMPTO", "FAC_TIPO", "FAC_FECHA");
}

// One book over the whole year: printed (previewed and closed) when
// `printed`, then the workbook.
void BM_Book(benchmark::State& st, const char* entry, bool printed) {
    std::string script = "type cRgo_I1 01/01/" + std::to_string(kYear) + "\ntype cRgo_F1 31/12/" +
                         std::to_string(kYear) + "\n";
    if (printed) script += "press &Aceptar\nclose-preview\n";
    script += "press &Salida a Excel\npress &Salir\n";
    report_bench::runEntry(st, store(), entry, script, plainScan);
}

// The print path alone: one book over the whole year printed (previewed and
// closed), no workbook. `page_vs_scan` is the time of one printed page over
// the plain scan's (`page_cpu_vs_scan` with CPU times), `pages` the pages
// printed.
void BM_Printed(benchmark::State& st, const char* entry) {
    const std::string script = "type cRgo_I1 01/01/" + std::to_string(kYear) + "\ntype cRgo_F1 31/12/" +
                               std::to_string(kYear) + "\npress &Aceptar\nclose-preview\npress &Salir\n";
    report_bench::runEntry(st, store(), entry, script, plainScan);
    const int pages = report_bench::printedPages(store(), entry);
    st.counters["pages"] = pages;
    st.counters["page_vs_scan"] = pages > 0 ? st.counters["ratio_to_scan"] / pages : 0;
    st.counters["page_cpu_vs_scan"] = pages > 0 ? st.counters["cpu_ratio_to_scan"] / pages : 0;
}

BENCHMARK_CAPTURE(BM_Printed, INFLV8, "INFLV8")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Book, INFLVENT, "INFLVENT", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Book, INFLV8, "INFLV8", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Book, INFLCOM1, "INFLCOM1", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Book, INFLCOM2, "INFLCOM2", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Book, INFNOTAE, "INFNOTAE", true)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
