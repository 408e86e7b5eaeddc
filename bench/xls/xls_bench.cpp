// Workbook writing: sheets of 16,000 rows x 10 cells (a detail row of a
// typical report: code, name, date, six amounts and a count, with borders
// and formats) until 10 million cells are written. Reports cells per second
// and the peak resident memory, which must stay flat: cells are streamed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/xbase/date.h"
#include "platform/xls/workbook.h"

namespace {

constexpr int kRows = 16000;
constexpr int kCols = 10;
constexpr long kTotalCells = 10'000'000;

long peakRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

void BM_WriteWorkbooks(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("reportes-xls-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    xls::Registry reg;
    int fInt = reg.format("#,##0");
    int fAmt = reg.format("#,##0.00");
    int fDate = reg.format("dd/mm/yyyy");
    reg.font({"Arial", 10, true});
    reg.font({"Arial", 10, true});
    reg.font({"Times New Roman", 10});
    reg.font({"Times New Roman", 10, true});
    const xls::Style text{3, 0, false, xls::kAllEdges, xls::kCentre};
    const xls::Style amount{3, fAmt, false, xls::kAllEdges};
    const xls::Style count{3, fInt, false, xls::kAllEdges};
    const xls::Style day{3, fDate, false, xls::kAllEdges, xls::kCentre};

    // The values of a detail row, made once and varied per row in place, as
    // a report reads its fields into Values.
    xb::Value code = xb::Value::text("00001234");
    xb::Value name = xb::Value::text("DISTRIBUIDORA EL SOL, C.A.           ");
    xb::Value when = xb::Value::date(xb::date::fromYmd(2024, 3, 15));
    xb::Value amt = xb::Value::number(0, 14, 2);
    xb::Value units = xb::Value::number(0, 8, 0);

    long cells = 0;
    long rssBefore = 0;
    int book = 0;
    for (auto _ : state) {
        cells = 0;
        while (cells < kTotalCells) {
            std::string path = (dir / ("BENCH" + std::to_string(book++ % 2) + ".XLS")).string();
            xls::Workbook wb(path, false, reg);
            for (int c = 1; c <= kCols; ++c) wb.Col(c, 14);
            for (int r = 1; r <= kRows && cells < kTotalCells; ++r) {
                code.setText(std::to_string(10000000 + r));
                wb.Say(r, 1, code, text);
                wb.Say(r, 2, name, text);
                wb.Say(r, 3, when, day);
                for (int c = 4; c <= 9; ++c) {
                    amt.setNumber(r * 1.25 + c * 1000.75, 14, 2);
                    wb.Say(r, c, amt, amount);
                }
                units.setNumber(r % 500, 8, 0);
                wb.Say(r, 10, units, count);
                cells += kCols;
            }
            wb.Formula(kRows + 1, 4, "_SUM(1,4,16000,4)", amount);
            wb.AddBreak("HORIZONTAL", {50, 100, 150});
            wb.SetPrinter({"&CBench en  Excel&", "Realizado por KVR"});
            wb.End();
            if (book == 1) rssBefore = peakRssKiB();  // after the first sheet
        }
    }
    state.counters["cells_per_s"] =
        benchmark::Counter(static_cast<double>(cells) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_KiB"] = static_cast<double>(peakRssKiB());
    state.counters["rss_growth_KiB"] = static_cast<double>(peakRssKiB() - rssBefore);
    fs::remove_all(dir);
}
BENCHMARK(BM_WriteWorkbooks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
