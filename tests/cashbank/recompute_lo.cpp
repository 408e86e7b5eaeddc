// The cash and bank workbooks opened by the spreadsheet program: the
// `_SUM` totals and the `_CELL` running-balance chains recompute to the
// balances worked out by hand. Skipped when soffice is not installed.
#include <gtest/gtest.h>

#include <tuple>

#include "tests/cashbank/fixture.h"
#include "tests/support/recompute.h"
#include "tests/support/runner.h"

namespace {

struct Case {
    const char* name;
    void (*store)(const std::filesystem::path&);
    const char* entry;
    std::vector<std::string> script;
    const char* file;
    std::vector<std::tuple<int, int, double>> cells;  // row, column, value
};

void banks(const std::filesystem::path& root) { cashbank_fixture::writeBanks(root); }

TEST(CashBankLibreOffice, FormulasRecomputeToTheBalances) {
    const std::string office = report_test::soffice();
    if (office.empty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    const std::vector<std::string> march = {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024"};
    auto with = [](std::vector<std::string> s, std::vector<std::string> more) {
        s.insert(s.end(), more.begin(), more.end());
        s.push_back("press &Salir");
        return s;
    };
    const Case cases[] = {
        // 0001: 200 before March; +1,005, -1,005, -100 (type not in TRABAN),
        // +30; the closing row repeats 130. 0003: 0 + 10.
        {"lo_movbc", banks, "INFMOVBC()", with(march, {"press &Aceptar"}), "MOVBCO.xls",
         {{9, 9, 1205}, {10, 9, 200}, {11, 9, 100}, {12, 9, 130}, {13, 9, 130}, {17, 9, 10}, {18, 9, 10}}},
        // The statement: the same chain under the column heads; 0002 closes
        // with its previous balance.
        {"lo_ctabc", banks, "INFCTABC()", with(march, {"press &Aceptar"}), "EDOBCO.xls",
         {{11, 8, 1205}, {12, 8, 200}, {13, 8, 100}, {14, 8, 130}, {15, 8, 130}, {21, 8, 300}}},
        // The reconciliation: 200 - 100 before, +1,000 and +30 without charges.
        {"lo_conbc", banks, "INFCONBC()", with(march, {"press &Aceptar"}), "EDOBCO.xls",
         {{10, 7, 1100}, {11, 7, 1130}, {12, 7, 1130}}},
        {"lo_sldbc", banks, "INFSLDBC()", with({"type cRgo_F1 31/03/2024"}, {"press &Salida a Excel"}),
         "Banco01.xls", {{8, 7, 440}}},
        // Cash: 100 + 200 + 300 - 500 - 50 + 70 - 20.
        {"lo_cajm", cashbank_fixture::writeCash, "INFCAJM()",
         with({"type cRgo_I1 09/03/2024", "type cRgo_F1 31/03/2024"}, {"press Salida a &Excel"}), "ORDENP.xls",
         {{13, 6, 100}}},
        {"lo_depos", cashbank_fixture::writeCash, "INFDEPOS()",
         with({"type cRgo_I1 09/03/2024", "type cRgo_F1 31/03/2024"}, {"press Salida a &Excel"}),
         "Deposito.xls", {{8, 7, 550}}},
        // Cheques and cards 470; cash -370; together 100.
        {"lo_pxdep", cashbank_fixture::writeCash, "INFPXDEP()",
         with({"type cRgo_I1 09/03/2024", "type cRgo_F1 31/03/2024"}, {"press Salida a &Excel"}),
         "Por_dep.xls", {{9, 6, 470}, {10, 6, -370}, {11, 6, 100}}},
    };
    for (const Case& c : cases) {
        const auto r = report_test::run(c.name, c.store, c.entry, c.script);
        ASSERT_EQ(r.status, 0) << c.entry << r.transcript;
        const report_test::Recomputed book(office, r.out / c.file);
        ASSERT_TRUE(book.ok()) << c.entry;
        for (const auto& [row, col, value] : c.cells)
            EXPECT_DOUBLE_EQ(book.num(row, col), value) << c.entry << " row " << row << " col " << col;
    }
}

}  // namespace
