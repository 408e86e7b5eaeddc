// The payroll journal entry's posting on a demo company: one month of the
// payroll history read from the top, the groups worked out in TABLAP, the
// voucher written under the tables' locks with its journal. Each iteration
// starts from the voucher tables as the demo wrote them (restored with the
// clock stopped). `ratio_to_scan` is the posting's time divided by a plain
// scan of the payroll history (every record read, two fields bound) in the
// same process; peak_kb is the process's peak anonymous memory.
//
// REPORTES_BENCH_SCALE sets the demo company's size (default 40: 92 workers,
// about 40,000 history records); REPORTES_BENCH_DIR the folder it is written
// to (default: the system's temporary folder).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/support/session_bench.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/startup.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "platform/kit/kit.h"
#include "platform/xbase/date.h"
#include "reports/cashbank/infcont1.h"

namespace {

namespace fs = std::filesystem;
using xb::Value;

using session_bench::peakKb;

// The voucher files of 2025 that a posting writes.
const char* const kVoucherFiles[] = {"D2501CD.dbf", "D2501CD.cdx", "D2501MD.dbf", "D2501MD.cdx"};

// The voucher files as the demo wrote them, copied into "saved".
void saveVouchers(const fs::path& root) {
    fs::create_directories(root / "saved");
    for (const char* f : kVoucherFiles) fs::copy_file(root / "VURUZORE" / f, root / "saved" / f);
}

// The demo company, its voucher files saved aside before the run starts.
struct World : session_bench::DemoWorld {
    fs::path saved;

    World() : DemoWorld("reportes_payroll_bench", saveVouchers), saved(root / "saved") {}

    void restoreVouchers() const {
        for (const char* f : kVoucherFiles)
            fs::copy_file(saved / f, root / "VURUZORE" / f, fs::copy_options::overwrite_existing);
    }
};

World& world() {
    static World w;
    return w;
}

// Seconds of a plain scan of the payroll history reading two fields.
double plainScan() {
    const auto t0 = std::chrono::steady_clock::now();
    auto t = dbf::Table::open(dbf::path::resolve("\\QZNM\\PELDRANO\\QZHISTO.BD"),
                              {.shared = true, .readOnly = true, .driver = "DBFNTX"});
    dbf::Field a = t->field("HIS_MONTO"), b = t->field("HIS_CODCON");
    double sum = 0;
    std::size_t n = 0;
    for (t->goTop(); !t->eof(); t->skip()) {
        sum += a.num();
        n += b.str().size();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(n);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// November's payroll of the demo's working year posted as its voucher.
void BM_PayrollPosting(benchmark::State& state) {
    World& w = world();
    double scan = 0, run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.restoreVouchers();
        scan += plainScan();
        core::setSlot("CRGO_F1", Value::date(xb::date::fromYmd(2025, 11, 30)));
        core::setSlot("CRGO_C1", Value::text("A301,D026,A007,A012,A216,A219,A244,D020,D608"));
        core::setSlot("CRGO_C2", Value::text("A505,A996,A997"));
        core::setSlot("CRGO_C3", Value::text("A199,A220,A998,A024"));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const cashbank::cont1::Outcome o = cashbank::cont1::POST();
        run += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!o.posted) {
            state.SkipWithError(o.stop.c_str());
            break;
        }
    }
    state.counters["ratio_to_scan"] = scan > 0 ? run / scan : 0;
    state.counters["peak_kb"] = peakKb();
}

BENCHMARK(BM_PayrollPosting)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

