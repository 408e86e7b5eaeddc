// The accounts reports' workbook steps on a demo company (the overdue
// receivables, the open-document list and the customer receipts), each over
// every record of its driving table, run in the process with the headless
// kit. Besides the time per run, `ratio_to_scan` is the run's time divided
// by the time of a plain scan of the same driving table (every record read,
// two fields bound) measured in the same process, so that the figure
// travels between machines; peak_kb is the process's peak anonymous memory.
//
// REPORTES_BENCH_SCALE sets the demo company's size (default 40, about
// 100,000 document lines); REPORTES_BENCH_DIR the folder it is written to
// (default: the system's temporary folder).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/session_bench.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/accounts/infrecin.h"
#include "reports/accounts/infvenc.h"

namespace {

using xb::Value;

session_bench::DemoWorld& world() {
    static session_bench::DemoWorld w("reportes_accounts_bench");
    return w;
}

using session_bench::timed;

void wholeRange(int n) {
    core::setSlot(core::slotFrom(n), Value::date(xb::date::fromYmd(2024, 1, 1)));
    core::setSlot(core::slotTo(n), Value::date(xb::date::fromYmd(2025, 12, 31)));
}

void blankRanges() {
    for (int n = 1; n <= 4; ++n) {
        core::setSlot(core::slotFrom(n), Value::text(std::string(10, ' ')));
        core::setSlot(core::slotTo(n), Value::text(std::string(10, ' ')));
    }
    for (int n = 1; n <= 4; ++n) core::setSlot(core::slotCrit(n), Value::text(" "));
}

// Overdue receivables by customer over two years of documents.
void BM_OverdueSheet(benchmark::State& state) {
    world();
    timed(state, "QZFAC", "FAC_NETO", "FAC_CODCLI", [] {
        blankRanges();
        wholeRange(3);
        accounts::vencidos::Params p;
        p.cutoff = Value::date(xb::date::fromYmd(2025, 12, 31));
        p.cutoffExpr = "cRgo_C1";
        core::setSlot("CRGO_C1", p.cutoff);
        p.rate = Value::number(40);
        p.choice = "Todos (*) ";
        accounts::vencidos::EXCEL(p);
    });
}

// Pending customer documents (net, paid, balance) by customer. (Every
// document of two years would pass the 16,384 rows of a BIFF2 sheet at
// the larger sizes.)
void BM_OpenDocumentsSheet(benchmark::State& state) {
    world();
    timed(state, "QZFAC", "FAC_NETO", "FAC_CODCLI", [] {
        blankRanges();
        wholeRange(3);
        accounts::vencidos::Params p;
        p.family.amounts = accounts::vencidos::Amounts::Open;
        p.family.workbook = "DOC_cxp.XLS";
        p.stateSlot = "CRGO_C3";
        core::setSlot("CRGO_C3", Value::text("P"));
        p.choice = "Todos (*) ";
        accounts::vencidos::EXCEL(p);
    });
}

// Customer receipts of the last quarter in date order (soft seek to its
// start, read to the end of the table), with both summaries.
void BM_ReceiptsSheet(benchmark::State& state) {
    world();
    timed(state, "QZRECC", "FAC_PAGADO", "FAC_CODCLI", [] {
        blankRanges();
        core::setSlot("CRGO_I1", Value::date(xb::date::fromYmd(2025, 10, 1)));
        core::setSlot("CRGO_F1", Value::date(xb::date::fromYmd(2025, 12, 31)));
        core::setSlot("CRGO_C2", Value::number(0));
        accounts::recibos::EXCEL(accounts::recibos::customerReceipts(), {false, "Ordenado Por Fecha."});
    });
}

BENCHMARK(BM_OverdueSheet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenDocumentsSheet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReceiptsSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
