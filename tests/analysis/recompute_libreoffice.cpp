// The analysis workbooks opened by the spreadsheet program: converted
// through LibreOffice headless to CSV, the formula cells hold the sums and
// margins of the rows they name, not the stored 0. Skipped when soffice is
// not installed.
#include <gtest/gtest.h>

#include <string>

#include "tests/analysis/support.h"
#include "tests/support/recompute.h"

namespace {

using namespace analysis_test;
using analysis_fixture::standardStore;
using report_test::Recomputed;

TEST(AnalysisLibreOffice, MatrixFormulasAreRecomputed) {
    const std::string office = report_test::soffice();
    if (office.empty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    Result r = run("lo_marmesc", standardStore(), "MARMESC()",
                   {"type cRgo_I1 1", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Recomputed rows(office, r.out / "MxResum.XLS");
    ASSERT_TRUE(rows.ok());
    EXPECT_DOUBLE_EQ(rows.num(7, 15), 3);  // P1: 2 + 1
    EXPECT_DOUBLE_EQ(rows.num(9, 3), 2);   // the units line over the block
    EXPECT_DOUBLE_EQ(rows.num(9, 15), 3);
    EXPECT_DOUBLE_EQ(rows.num(16, 4), 3);  // P2 in February
}

TEST(AnalysisLibreOffice, GroupMarginsAndTotalsAreRecomputed) {
    const std::string office = report_test::soffice();
    if (office.empty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    Result r = run("lo_infvxg1", standardStore(), "INFVXG1()",
                   {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Recomputed rows(office, r.out / "INFVX02.XLS");
    ASSERT_TRUE(rows.ok());
    EXPECT_NEAR(rows.num(8, 7), 1 - 80.0 / 340, 1e-9);
    EXPECT_DOUBLE_EQ(rows.num(13, 5), 640);                      // 10 + 340 + 250 + 40
    EXPECT_DOUBLE_EQ(rows.num(13, 6), 184);                      // 0 + 80 + 80 + 24
}

}  // namespace
