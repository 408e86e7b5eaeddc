// The rankings' and cost workbooks opened by the spreadsheet program:
// converted through LibreOffice headless to CSV, the formula cells hold the
// sums of the listed rows, the profit of each row and the brands' margin.
// Skipped when soffice is not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/analysis/rankings_fixture.h"
#include "tests/support/recompute.h"

namespace {

using rankings_fixture::run;
using rankings_fixture::standard;
using report_test::Recomputed;
using report_test::Result;

// Sets the 2024 window, presses the given button, then closes the dialog with &Salir.
std::vector<std::string> window(const std::string& button) {
    return {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2024", "press " + button, "press &Salir"};
}

TEST(RankingsLibreOffice, ListedSumsAreRecomputed) {
    const std::string office = report_test::soffice();
    // report_test::soffice() returns an empty string when no office program is found, and the test
    // is then skipped instead of failing.
    if (office.empty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    Result r = run("lo_infcliv", standard(), "INFCLIV()",
                   {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2024", "type cRgo_C1 3",
                    "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    // The workbook is recomputed by the office program; ok() is checked first so that no cell is
    // read from a conversion that failed.
    const Recomputed rows(office, r.out / "cliente.xls");
    ASSERT_TRUE(rows.ok());
    // With N = 3 the list-sum cell covers only the top three rows.
    EXPECT_DOUBLE_EQ(rows.num(8, 5), 1100);              // 900 + 100 + 100
    // The share cell divides the list sum by the grand total 1145: 1100 / 1145 × 100 is about
    // 96.07.
    EXPECT_NEAR(rows.num(8, 6), 1100.0 / 1145 * 100, 0.01);
}

TEST(RankingsLibreOffice, ProfitAndMarginAreRecomputed) {
    const std::string office = report_test::soffice();
    if (office.empty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    // Profit and margin come from two separate runs, each with its own output directory.
    Result g = run("lo_infgana", standard(), "INFGANA()", window("&Salida a Excel"));
    ASSERT_EQ(g.status, 0) << g.transcript;
    const Recomputed profit(office, g.out / "GANANCIA.xls");
    ASSERT_TRUE(profit.ok());
    EXPECT_DOUBLE_EQ(profit.num(5, 7), 51);               // ABC: 60 - 9
    EXPECT_DOUBLE_EQ(profit.num(11, 7), 118);             // 51 + 32 + 30 + 7 + 0 - 2
    Result m = run("lo_infmarcv", standard(), "INFMARCV()", window("&Salida a Excel"));
    ASSERT_EQ(m.status, 0) << m.transcript;
    const Recomputed brands(office, m.out / "MARCAVT1.xls");
    ASSERT_TRUE(brands.ok());
    EXPECT_NEAR(brands.num(9, 8), 59.0 / 177 * 100, 0.01);  // cost 17 + 40 + 0 + 2 over 177
}

TEST(RankingsLibreOffice, CostTotalsAreRecomputed) {
    const std::string office = report_test::soffice();
    if (office.empty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    Result r = run("lo_infcostov", standard(), "INFCOSTOV()", window("&Aceptar"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Recomputed rows(office, r.out / "COSVTASP.xls");
    ASSERT_TRUE(rows.ok());
    EXPECT_DOUBLE_EQ(rows.num(12, 5), 17);   // 1 + 5 + 3 + 4 + 2 + 2 units
    EXPECT_DOUBLE_EQ(rows.num(12, 7), 61);   // 0 + 10 + 9 + 40 + 0 + 2
}

}  // namespace
