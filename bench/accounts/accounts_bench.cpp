// The accounts reports' workbook steps on a demo company (the overdue
// receivables, the open-document list and the customer receipts), each over
// every record of its driving table, run in the process with the headless
// kit. Besides the time per run, `ratio_to_scan` is the run's time divided
// by the time of a plain scan of the same driving table (every record read,
// two fields bound) measured in the same process, so that the figure
// travels between machines; peak_kb is the process's peak resident memory.
//
// REPORTES_BENCH_SCALE sets the demo company's size (default 40, about
// 100,000 document lines); REPORTES_BENCH_DIR the folder it is written to
// (default: the system's temporary folder).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/startup.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/accounts/infrecin.h"
#include "reports/accounts/infvenc.h"
#include "tools/demo/demo.h"

namespace {

using xb::Value;

int scale() {
    const char* e = std::getenv("REPORTES_BENCH_SCALE");
    const int n = e ? std::atoi(e) : 40;
    return n > 0 ? n : 40;
}

double peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss);
}

// The demo company written once, the run time set up as the start-up does,
// and a headless kit session (workbooks are "opened" into its transcript).
struct World {
    std::filesystem::path root, out;
    std::unique_ptr<kit::Session> session;

    World() {
        const char* d = std::getenv("REPORTES_BENCH_DIR");
        const std::filesystem::path base = d && *d ? d : std::filesystem::temp_directory_path();
        root = base / ("reportes_accounts_bench_" + std::to_string(scale()));
        std::filesystem::remove_all(root);
        demo::Options o;
        o.root = root.string();
        o.scale = scale();
        demo::generate(o);
        out = root / "out";
        std::filesystem::create_directories(out);
        std::filesystem::current_path(out);
        std::ofstream(out / "script.txt").close();
        ::setenv("REPORTES_SCRIPT", (out / "script.txt").c_str(), 1);
        ::setenv("REPORTES_OUT", out.c_str(), 1);
        int argc = 1;
        static char name[] = "accounts_bench";
        static char* argv[] = {name, nullptr};
        session = std::make_unique<kit::Session>(argc, argv, kit::BackendKind::Headless);
        dbf::path::setDriveRoot(root.string());
        // MAIN without an entry: globals, settings, company.
        core::MAIN("NIL");
    }
};

World& world() {
    static World w;
    return w;
}

// Seconds of a plain scan of `table` reading two fields per record.
double plainScan(const char* table, const char* f1, const char* f2) {
    world();
    const auto t0 = std::chrono::steady_clock::now();
    dbf::Table& t = core::useTable("SCAN", core::BD(table), 0);
    dbf::Field a = t.field(f1), b = t.field(f2);
    double sum = 0;
    std::size_t n = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        sum += a.num();
        n += b.str().size();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(n);
    dbf::workspace().close("SCAN");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class Step>
void timed(benchmark::State& state, const char* table, const char* f1, const char* f2, Step step) {
    double scan = 0, run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scan += plainScan(table, f1, f2);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        step();
        run += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ratio_to_scan"] = scan > 0 ? run / scan : 0;
    state.counters["peak_kb"] = peakKb();
}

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
