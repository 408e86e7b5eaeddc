// The spreadsheet program opens a written workbook and recomputes its
// formulas: converted through LibreOffice headless to CSV, the _SUM and _CELL
// cells hold the sums of the detail rows, and what it works out is what the
// kit stored in each formula cell. (LibreOffice's BIFF2 import gives formula
// cells the default attributes whatever the file says; the values are what
// this checks.)
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/xbase/runtime.h"
#include "platform/xls/workbook.h"
#include "tests/support/recompute.h"
#include "tests/xls/results_sheet.h"
#include "tests/xls/support.h"

namespace {

std::string soffice() {
    std::string out;
    for (const char* s : {"soffice", "libreoffice"})
        if (xlstest::run(std::string("command -v ") + s, out) == 0 && !out.empty()) return s;
    return "";
}

std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) {
                cells.push_back(cell);
                cell.clear();
            } else cell += c;
        }
        cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

TEST(XlsLibreOffice, FormulasAreRecomputedWhenTheWorkbookIsOpened) {
    std::string office = soffice();
    if (office.empty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";

    xb::rt().reset();
    xb::rt().declareGlobal("NROW", xb::Value::number(0));
    xb::rt().declareGlobal("NC13", xb::Value::number(5));
    xb::rt().declareGlobal("TASA", xb::Value::number(16));
    xlstest::ScratchDir dir("xlslo");
    std::string path = dir.file("SUMAS.xls");
    {
        xls::Registry reg;
        reg.format("#,##0");
        reg.format("0.00");
        reg.font({"Arial", 10, true});
        xls::Workbook wb(path, false, reg);
        const double amounts[] = {100, 250.5, 1500, 49.5, 0.25};
        for (double a : amounts) {
            wb.Say(static_cast<int>(xb::rt().get("NC13").num()), 2, xb::Value::number(a), {0, 2});
            wb.Say(static_cast<int>(xb::rt().get("NC13").num()), 3, xb::Value::number(2), {0, 1});
            wb.Formula(static_cast<int>(xb::rt().get("NC13").num()), 4,
                       "_CELL(NC13,2)*_CELL(NC13,3)", {0, 2});
            xb::rt().set("NC13", xb::Value::number(xb::rt().get("NC13").num() + 1));
        }
        // Totals row after the detail rows (rows 5 to 9).
        wb.Say(10, 1, xb::Value::text("Totales..:"), {1});
        wb.Formula(10, 2, "_SUM(5,2,nrow+NC13-1,2)", {1, 2});
        wb.Formula(10, 4, "_SUM(5,4,nrow+NC13-1,4)", {1, 2});
        wb.Formula(11, 2, "_CELL(NC13,2)*TASA/100", {1, 2});
        wb.Formula(11, 4, "(_CELL(10,4)-_CELL(10,2))/2", {1, 2});
        wb.SetPrinter({"&CSumas en  Excel&", "Realizado por KVR"});
        wb.End();
    }
    std::string out;
    std::string cmd = office + " -env:UserInstallation=file://" + dir.path().string() +
                      "/profile --headless --convert-to csv --outdir " +
                      xlstest::shellQuote(dir.path().string()) + " " + xlstest::shellQuote(path) + " 2>&1";
    ASSERT_EQ(xlstest::run(cmd, out), 0) << out;
    auto rows = readCsv(dir.file("SUMAS.csv"));
    ASSERT_GE(rows.size(), 11u) << out;
    auto num = [&](int row, int col) {
        const auto& r = rows.at(row - 1);
        std::string s = col - 1 < static_cast<int>(r.size()) ? r[col - 1] : "";
        s.erase(std::remove(s.begin(), s.end(), ','), s.end());
        return std::stod(s.empty() ? "nan" : s);
    };
    EXPECT_EQ(rows[9][0], "Totales..:");
    EXPECT_DOUBLE_EQ(num(5, 4), 200);       // a detail product
    EXPECT_DOUBLE_EQ(num(10, 2), 1900.25);  // sum of the amounts
    EXPECT_DOUBLE_EQ(num(10, 4), 3800.5);   // sum of the products
    EXPECT_DOUBLE_EQ(num(11, 2), 304.04);   // total times the rate held in TASA
    EXPECT_DOUBLE_EQ(num(11, 4), 950.125);  // (3800.5 - 1900.25) / 2
    xb::rt().reset();
}

// What the kit stores in each formula cell is what the spreadsheet program
// works out when it recomputes the sheet.
TEST(XlsLibreOffice, StoredResultsAreWhatTheSpreadsheetProgramWorksOut) {
    if (!report_test::haveLibreOffice()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    xb::rt().reset();
    xlstest::ScratchDir dir("xlslores");
    const std::string path = dir.file("RESULTS.xls");
    const auto cases = xlstest::writeResultSheet(path);
    const auto rows = report_test::recomputed(path, report_test::Numbers::Plain);
    ASSERT_FALSE(rows.empty()) << "LibreOffice did not convert " << path;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at row " + std::to_string(c.row));
        ASSERT_LT(static_cast<std::size_t>(c.row - 1), rows.size());
        const auto& r = rows[static_cast<std::size_t>(c.row - 1)];
        ASSERT_LT(static_cast<std::size_t>(c.column - 1), r.size());
        const std::string shown = r[static_cast<std::size_t>(c.column - 1)];
        if (c.recomputed == xlstest::Recomputed::InItsOrder) continue;
        // A circle, and what reads it: the spreadsheet program shows its
        // own code for a circular reference and stores #VALUE! in this
        // format.
        if (c.recomputed == xlstest::Recomputed::Circle) EXPECT_EQ(shown, "Err:522");
        else if (std::string(c.kind) == "number")
            EXPECT_NEAR(std::stod(shown), std::stod(c.value), 1e-9) << shown;
        else
            EXPECT_EQ(shown, c.value);
    }
    xb::rt().reset();
}

}  // namespace
