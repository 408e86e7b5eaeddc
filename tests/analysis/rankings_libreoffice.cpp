// The rankings' and cost workbooks opened by the spreadsheet program:
// converted through LibreOffice headless to CSV, the formula cells hold the
// sums of the listed rows, the profit of each row and the brands' margin.
// Skipped when soffice is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/analysis/rankings_fixture.h"

namespace {

using rankings_fixture::run;
using rankings_fixture::standard;
using report_test::Result;

bool haveOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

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
    return std::stod(s);
}

std::vector<std::string> window(const std::string& button) {
    return {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2024", "press " + button, "press &Salir"};
}

TEST(RankingsLibreOffice, ListedSumsAreRecomputed) {
    if (!haveOffice()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    Result r = run("lo_infcliv", standard(), "INFCLIV()",
                   {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2024", "type cRgo_C1 3",
                    "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const auto rows = recomputed(r.out / "cliente.xls");
    EXPECT_DOUBLE_EQ(num(rows, 8, 5), 1100);              // 900 + 100 + 100
    EXPECT_NEAR(num(rows, 8, 6), 1100.0 / 1145 * 100, 0.01);
}

TEST(RankingsLibreOffice, ProfitAndMarginAreRecomputed) {
    if (!haveOffice()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    Result g = run("lo_infgana", standard(), "INFGANA()", window("&Salida a Excel"));
    ASSERT_EQ(g.status, 0) << g.transcript;
    const auto profit = recomputed(g.out / "GANANCIA.xls");
    EXPECT_DOUBLE_EQ(num(profit, 5, 7), 51);               // ABC: 60 - 9
    EXPECT_DOUBLE_EQ(num(profit, 11, 7), 118);             // 51 + 32 + 30 + 7 + 0 - 2
    Result m = run("lo_infmarcv", standard(), "INFMARCV()", window("&Salida a Excel"));
    ASSERT_EQ(m.status, 0) << m.transcript;
    const auto brands = recomputed(m.out / "MARCAVT1.xls");
    EXPECT_NEAR(num(brands, 9, 8), 59.0 / 177 * 100, 0.01);  // cost 17 + 40 + 0 + 2 over 177
}

TEST(RankingsLibreOffice, CostTotalsAreRecomputed) {
    if (!haveOffice()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    Result r = run("lo_infcostov", standard(), "INFCOSTOV()", window("&Aceptar"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    const auto rows = recomputed(r.out / "COSVTASP.xls");
    EXPECT_DOUBLE_EQ(num(rows, 12, 5), 17);   // 1 + 5 + 3 + 4 + 2 + 2 units
    EXPECT_DOUBLE_EQ(num(rows, 12, 7), 61);   // 0 + 10 + 9 + 40 + 0 + 2
}

}  // namespace
