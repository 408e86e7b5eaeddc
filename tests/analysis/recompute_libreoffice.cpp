// The analysis workbooks opened by the spreadsheet program: converted
// through LibreOffice headless to CSV, the formula cells hold the sums and
// margins of the rows they name, not the stored 0. Skipped when soffice is
// not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/analysis/support.h"

namespace {

using namespace analysis_test;
using analysis_fixture::standardStore;

bool haveOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// The workbook converted to CSV, as rows of cells.
std::vector<std::vector<std::string>> recomputed(const std::filesystem::path& xls) {
    const std::filesystem::path dir = xls.parent_path();
    const std::string cmd = "cd '" + dir.string() + "' && soffice -env:UserInstallation=file://" + dir.string() +
                            "/profile --headless --convert-to csv --outdir '" + dir.string() + "' '" +
                            xls.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(dir / (xls.stem().string() + ".csv"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) cells.emplace_back();
            else if (c != '\r') cells.back() += c;
        }
        rows.push_back(cells);
    }
    return rows;
}

double num(const std::vector<std::vector<std::string>>& rows, int r, int c) {
    std::string s = rows.at(static_cast<std::size_t>(r - 1)).at(static_cast<std::size_t>(c - 1));
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    s.erase(std::remove(s.begin(), s.end(), '%'), s.end());
    return std::stod(s);
}

TEST(AnalysisLibreOffice, MatrixFormulasAreRecomputed) {
    if (!haveOffice()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    Result r = run("lo_marmesc", standardStore(), "MARMESC()",
                   {"type cRgo_I1 1", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const auto rows = recomputed(r.out / "MxResum.XLS");
    EXPECT_DOUBLE_EQ(num(rows, 7, 15), 3);  // P1: 2 + 1
    EXPECT_DOUBLE_EQ(num(rows, 9, 3), 2);   // the units line over the block
    EXPECT_DOUBLE_EQ(num(rows, 9, 15), 3);
    EXPECT_DOUBLE_EQ(num(rows, 16, 4), 3);  // P2 in February
}

TEST(AnalysisLibreOffice, GroupMarginsAndTotalsAreRecomputed) {
    if (!haveOffice()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    Result r = run("lo_infvxg1", standardStore(), "INFVXG1()",
                   {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const auto rows = recomputed(r.out / "INFVX02.XLS");
    EXPECT_NEAR(num(rows, 8, 7), 1 - 80.0 / 340, 1e-9);
    EXPECT_DOUBLE_EQ(num(rows, 13, 5), 640);                      // 10 + 340 + 250 + 40
    EXPECT_DOUBLE_EQ(num(rows, 13, 6), 184);                      // 0 + 80 + 80 + 24
}

}  // namespace
