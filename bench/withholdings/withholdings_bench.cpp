// The income-tax withholding reports over a large withholding table: the demo
// company (scale 1) with QZRETCXP replaced by REPORTES_BENCH_ROWS withholdings
// (default 100000) spread over its working year on its suppliers and payees.
// Each entry runs with the real `reportes` headless and is timed against a
// plain scan of QZRETCXP (four fields a record) in the same run:
// `ratio_to_scan` is the entry's time over the scan's; `child_anon_kb` the
// runner's peak anonymous memory, which must stay flat in the table's size.
//
// REPORTES_BENCH_DIR: the folder of the store (default: the system's
// temporary folder); the store is written once and reused.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/report_bench.h"
#include "core/catalogue.h"
#include "platform/dbf/table.h"
#include "platform/xbase/date.h"
#include "tools/demo/demo.h"

namespace {

namespace fs = std::filesystem;

constexpr int kYear = 2025;  // the demo's second working year

long rows() {
    const char* e = std::getenv("REPORTES_BENCH_ROWS");
    const long n = e ? std::atol(e) : 100000;
    return n > 0 ? n : 100000;
}

// Codes of a party table of the store.
std::vector<std::string> codes(const fs::path& file, const char* field) {
    auto t = dbf::Table::open(file.string(), {.shared = true, .readOnly = true, .driver = "DBFNTX"});
    std::vector<std::string> out;
    for (t->goTop(); !t->eof(); t->skip()) out.push_back(t->field(field).str());
    return out;
}

const fs::path& store() {
    static const fs::path root = [] {
        const fs::path r = report_bench::benchDir() / ("withholdings_bench_store_" + std::to_string(rows()));
        if (!fs::exists(r / "VURUZORE/exe/VURUZORE.Ini")) {
            demo::Options o;
            o.root = r.string();
            o.scale = 1;
            demo::generate(o);
            const auto suppliers = codes(r / "VURUZORE/QZPRO.dbf", "CLI_CODIGO");
            const auto payees = codes(r / "VURUZORE/QZBEN.dbf", "BEN_CODIGO");
            const auto def = *core::findTable("QZRETCXP");
            const std::string host = core::createTable(def, "\\VURUZORE\\");
            {
                auto t = dbf::Table::open(host, {.shared = false, .driver = "DBFNTX"});
                const char* tarifas[] = {"053JS", "053JN", "002NS", "058JS", "071JS"};
                char num[16];
                for (long i = 0; i < rows(); ++i) {
                    const bool order = i % 4 == 0;
                    const auto& party = order ? payees[static_cast<std::size_t>(i) % payees.size()]
                                              : suppliers[static_cast<std::size_t>(i) % suppliers.size()];
                    std::snprintf(num, sizeof num, "%08ld", i + 1);
                    t->append();
                    t->put("RXP_CODPRO", xb::Value::text(party));
                    t->put("RXP_TIPDOC", xb::Value::text(order ? "OP" : "FC"));
                    t->put("RXP_NUMDOC", xb::Value::text(num));
                    t->put("RXP_NUMCBT", xb::Value::text(num));
                    t->put("RXP_FECHA", xb::Value::date(xb::date::fromYmd(kYear, 1, 1) + i % 365));
                    t->put("RXP_CODTAR", xb::Value::text(tarifas[i % 5]));
                    t->put("RXP_MTOSUJ", xb::Value::number(1000 + i % 997));
                    t->put("RXP_PORCEN", xb::Value::number(2));
                    t->put("RXP_MTORET", xb::Value::number(20 + i % 19));
                }
                t->commit();
            }
            core::buildIndexes(def, "\\VURUZORE\\");
        }
        return r;
    }();
    return root;
}

// A plain scan of QZRETCXP reading four fields a record; its seconds.
double plainScan() {
    return report_bench::scanOnce(store() / "VURUZORE/QZRETCXP.dbf", "RXP_MTOSUJ", "RXP_MTORET", "RXP_CODPRO", "RXP_FECHA");
}

// January: a month's withholdings (a sheet holds at most 16,384 rows); the
// reports still read the whole table.
const std::string kMonthRange =
    "type cRgo_I1 01/01/" + std::to_string(kYear) + "\ntype cRgo_F1 31/01/" + std::to_string(kYear) + "\n";

void BM_Entry(benchmark::State& st, const char* entry, std::string script) {
    report_bench::runEntry(st, store(), entry, script, plainScan);
}

BENCHMARK_CAPTURE(BM_Entry, INFRTCXP, "INFRTCXP",
                  kMonthRange + "press &Aceptar\nclose-preview\npress &Salida a Excel\npress &Salir\n")
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Entry, INFRCXPD, "INFRCXPD", kMonthRange + "press &Salida a Excel\npress &Salir\n")
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Entry, INFARCP, "INFARCP",
                  "type cRgo_I1 01/01/" + std::to_string(kYear) + "\npress &Salida a Excel\npress &Salir\n")
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Entry, INFRTCP1, "INFRTCP1", kMonthRange + "press &Generar XML\nanswer ok\n")
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
