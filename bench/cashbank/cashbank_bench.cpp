// The bank and book workbook steps on a demo company (the bank movement
// list and statement over every bank movement, the balances at a date, the
// trial balance and the balance sheet over the year's accounting
// movements), run in the process with the headless kit. Besides the time
// per run, `ratio_to_scan` is the run's time divided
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
#include "reports/cashbank/infbcom.h"
#include "reports/cashbank/infmovbc.h"
#include "reports/cashbank/infsldbc.h"

namespace {

using xb::Value;

session_bench::DemoWorld& world() {
    static session_bench::DemoWorld w("reportes_cashbank_bench");
    return w;
}

using session_bench::timed;

// The demo's two working years in range row 1, the other slots blank.
void twoYears() {
    const int y = xb::date::toYmd(core::FECHASYS().day()).year;
    core::setSlot("CRGO_I1", Value::date(xb::date::fromYmd(y - 1, 1, 1)));
    core::setSlot("CRGO_F1", Value::date(xb::date::fromYmd(y, 12, 31)));
    for (int n = 2; n <= 3; ++n) {
        core::setSlot(core::slotFrom(n), Value::text(std::string(15, ' ')));
        core::setSlot(core::slotTo(n), Value::text(std::string(15, ' ')));
    }
    core::setSlot("CRGO_C1", Value::text("  "));
    core::setSlot("CRGO_C2", Value::text(std::string(35, ' ')));
    for (int n = 3; n <= 5; ++n) core::setSlot(core::slotCrit(n), Value::text(" "));
}

// The bank movement list and statement over two years of bank movements.
void BM_BankMovements(benchmark::State& state) {
    world();
    timed(state, "QZMOVB", "MOV_MONTO", "MOV_CUENTA", [] {
        twoYears();
        cashbank::movbc::movementsWorkbook();
    });
}

void BM_BankStatement(benchmark::State& state) {
    world();
    timed(state, "QZMOVB", "MOV_MONTO", "MOV_CUENTA", [] {
        twoYears();
        cashbank::movbc::statementWorkbook();
    });
}

// The balances at the end of the working year.
void BM_BankBalances(benchmark::State& state) {
    world();
    timed(state, "QZMOVB", "MOV_MONTO", "MOV_CUENTA", [] {
        twoYears();
        cashbank::sldbc::balancesWorkbook();
    });
}

// The trial balance and the balance sheet at the end of the working
// year's last month, over the year's accounting movements.
std::string movementTable() {
    const int y = xb::date::toYmd(core::FECHASYS().day()).year;
    return "D" + std::to_string(y % 100) + "01MA";
}

void BM_TrialBalance(benchmark::State& state) {
    world();
    const std::string table = movementTable();
    timed(state, table.c_str(), "MOV_MONTO", "MOV_CUENTA", [] {
        core::setSlot("CRGO_I1", Value::text(std::string(20, ' ')));
        core::setSlot("CRGO_F1", Value::text(std::string(20, ' ')));
        core::setSlot("CRGO_C1", Value::date(xb::date::fromYmd(xb::date::toYmd(core::FECHASYS().day()).year, 11, 30)));
        core::setSlot("CRGO_C2", Value::text("10"));
        cashbank::bcom::trialBalanceWorkbook();
    });
}

void BM_BalanceSheet(benchmark::State& state) {
    world();
    const std::string table = movementTable();
    timed(state, table.c_str(), "MOV_MONTO", "MOV_CUENTA", [] {
        core::setSlot("CRGO_C1", Value::date(xb::date::fromYmd(xb::date::toYmd(core::FECHASYS().day()).year, 11, 30)));
        cashbank::bcom::balanceSheetWorkbook();
    });
}

BENCHMARK(BM_BankMovements)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BankStatement)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BankBalances)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TrialBalance)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BalanceSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

