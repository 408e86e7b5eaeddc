// Formula cells: the kit's _SUM and _CELL with arguments over the global row
// counters, evaluated by the expression compiler when the cell is written.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "platform/xbase/error.h"
#include "platform/xbase/runtime.h"
#include "platform/xls/biff2.h"
#include "platform/xls/formula.h"
#include "platform/xls/reader.h"
#include "platform/xls/workbook.h"
#include "tests/xls/results_sheet.h"
#include "tests/xls/support.h"

namespace {

class XlsFormula : public ::testing::Test {
protected:
    void SetUp() override {
        xb::rt().reset();
        // The row counters of a workbook step, declared as globals.
        xb::rt().declareGlobal("NROW", xb::Value::number(0));
        xb::rt().declareGlobal("NC13", xb::Value::number(10));
        xb::rt().declareGlobal("NCONTA", xb::Value::number(2));
        xb::rt().declareGlobal("NROW1", xb::Value::number(5));
        xb::rt().declareGlobal("TASA", xb::Value::number(16));
        xb::rt().declareGlobal("PESO", xb::Value::number(2.5));
        xb::rt().declareGlobal("NOMBRE", xb::Value::text("x"));
    }
    void TearDown() override { xb::rt().reset(); }
    xlstest::ScratchDir dir{"xlsf"};
};

TEST_F(XlsFormula, TextsBecomeCellRelativeTokens) {
    // The sheet holds 2 in C5 to C7 and 3 in D5 and E10, so each formula
    // also stores what it gives.
    struct Case { const char* text; const char* a1; double result; };
    const Case cases[] = {
        {"_SUM(5,5,nrow+NC13-1,5)", "SUM(E5:E9)", 0},
        {"_SUM(6,12,nrow+NC13,12)", "SUM(L6:L10)", 0},
        {"_sum( NROW1 , 3 , NROW1+NC13 , 4 )", "SUM(C5:D15)", 9},
        {"_CELL(nc13+NCONTA,3)", "C12", 0},
        {"_CELL(NC13+NCONTA-1,5) +_CELL(nc13+NCONTA,3)", "E11+C12", 0},
        {"_CELL(5,3)-_CELL(6,3)*2/_CELL(7,3)", "C5-C6*2/C7", 0},
        {"(_CELL(5,3)+_CELL(5,4))*0.5", "(C5+D5)*0.5", 2.5},
        {"-_CELL(5,3)", "-C5", -2},
        // A bare variable (a rate, a weight) is written as its value now.
        {"_CELL(5,3)*TASA/100", "C5*16/100", 0.32},
        {"_SUM(5,8,9,8)*peso", "SUM(H5:H9)*2.5", 0},
        // Row 0, which a reset counter gives, wraps to the sheet's last row.
        {"_CELL(nrow,5)", "E16384", 0},
        {"_SUM(nrow+1,2,NC13,2)", "SUM(B1:B10)", 0},
        // The block is the same whichever corner comes first.
        {"_SUM(9,5,5,5)", "SUM(E5:E9)", 0},
        {"_SUM(10,5,9,5)", "SUM(E9:E10)", 3},
        {"70000", "70000", 70000},
    };
    std::string path = dir.file("FORMULAS.XLS");
    {
        xls::Registry reg;
        reg.format("#,##0.00");
        reg.font({"Arial", 10, true});
        reg.font({"Arial", 10, true});
        reg.font({"Times New Roman", 10});
        xls::Workbook wb(path, false, reg);
        int row = 20;
        for (const Case& c : cases) wb.Formula(row++, 5, c.text, {2, 1, false, xls::kAllEdges, 0});
        for (int r = 5; r <= 7; ++r) wb.Say(r, 3, xb::Value::number(2));
        wb.Say(5, 4, xb::Value::number(3));
        wb.Say(10, 5, xb::Value::number(3));
        wb.End();
    }
    xls::WorkbookRead rd = xls::readWorkbook(path);
    int row = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const xls::CellRead* cell = rd.cell(row++, 5);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind, xls::CellRead::Kind::Formula);
        EXPECT_EQ(cell->formula, c.a1);
        EXPECT_EQ(cell->result, xls::CellRead::Kind::Number);
        EXPECT_NEAR(cell->number, c.result, 1e-12);
        EXPECT_EQ(cell->formulaFlags & 0x03, 0x03);  // recalculate
        EXPECT_EQ(cell->font, 2);
        EXPECT_EQ(cell->format, 1);
        EXPECT_EQ(cell->border, 120);
    }
    // References carry both relative flags.
    const xls::CellRead* sum = rd.cell(20, 5);
    ASSERT_EQ(sum->tokens.size(), 10u);
    EXPECT_EQ(sum->tokens[0], xls::biff2::tAreaR);
    EXPECT_EQ(sum->tokens[2] & 0xC0, 0xC0);
    EXPECT_EQ(sum->tokens[4] & 0xC0, 0xC0);
    EXPECT_EQ(sum->tokens[7], xls::biff2::tFuncVarV);
}

TEST_F(XlsFormula, ArgumentsAreEvaluatedWhenTheCellIsWritten) {
    std::string path = dir.file("MOMENTO.XLS");
    xls::Registry reg;
    xls::Workbook wb(path, false, reg);
    for (int i = 0; i < 3; ++i) {
        xb::rt().set("NC13", xb::Value::number(6 + i));
        wb.Formula(6 + i, 4, "_CELL(NC13,2)+_CELL(NC13,3)");
    }
    {
        // A private of the step is visible by name while the step runs.
        xb::PrivateFrame step;
        step.declare("NFILAP", xb::Value::number(40));
        wb.Formula(1, 1, "_CELL(NFILAP,1)");
    }
    wb.End();
    xls::WorkbookRead rd = xls::readWorkbook(path);
    EXPECT_EQ(rd.cell(6, 4)->formula, "B6+C6");
    EXPECT_EQ(rd.cell(7, 4)->formula, "B7+C7");
    EXPECT_EQ(rd.cell(8, 4)->formula, "B8+C8");
    EXPECT_EQ(rd.cell(1, 1)->formula, "A40");
}

TEST_F(XlsFormula, BadFormulasAreClearErrorsNamingTheFile) {
    std::string path = dir.file("MALAS.XLS");
    xls::Registry reg;
    xls::Workbook wb(path, false, reg);
    struct Case { std::string text; const char* message; };
    std::string tooLong = "_CELL(1,1)";
    for (int i = 0; i < 30; ++i) tooLong += "+_SUM(1,1,2,2)*1.5";
    const Case cases[] = {
        {"_SUM(5,5,NC13)", "takes 4 arguments"},
        {"_CELL(NOEXISTE,3)", "NOEXISTE"},
        {"_CELL(NOMBRE,3)", "is not a number"},
        {"_CELL(NC13/4,3)", "not a whole number"},
        {"_CELL(16385,1)", "row 16385"},
        {"_CELL(-1,1)", "row -1"},
        {"_CELL(1,257)", "column 257"},
        {"_CELL(1,0)", "column 0"},
        {"_CELL(1,1", "missing"},
        {"_CELL(1,1) +", "value is expected"},
        {"_CELL(1,1) ; 3", "unexpected"},
        {"NOMBRE*2", "is not a number"},
        {"", "empty formula"},
        {"_CELL(,1)", "is empty"},
        {tooLong, "too long for a formula record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            wb.Formula(3, 3, c.text);
            ADD_FAILURE() << "accepted";
        } catch (const xb::Error& e) {
            EXPECT_NE(e.description().find("MALAS.XLS"), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
        }
    }
    wb.End();
    // Nothing of the refused formulas reached the file.
    EXPECT_TRUE(xls::readWorkbook(path).cells.empty());
}

// The kit's own reader sees each kind of stored result: a number, a text
// (in the STRING record after the cell), an error.
TEST(XlsFormulaResults, EveryKindOfResultIsStored) {
    xb::rt().reset();
    xlstest::ScratchDir dir("xlsres");
    const std::string path = dir.file("RESULTS.XLS");
    const auto cases = xlstest::writeResultSheet(path);
    const xls::WorkbookRead rd = xls::readWorkbook(path);
    const std::map<std::string, std::uint8_t> errors = {{"#DIV/0!", xls::biff2::kErrorDiv0},
                                                        {"#VALUE!", xls::biff2::kErrorValue},
                                                        {"#NUM!", xls::biff2::kErrorNum}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at row " + std::to_string(c.row));
        const xls::CellRead* cell = rd.cell(c.row, c.column);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->kind, xls::CellRead::Kind::Formula);
        EXPECT_EQ(cell->formulaFlags, xls::biff2::kFormulaRecalc);
        const std::string kind = c.kind;
        if (kind == "number") {
            EXPECT_EQ(cell->result, xls::CellRead::Kind::Number);
            EXPECT_NEAR(cell->number, std::stod(c.value), 1e-9);
        } else if (kind == "text") {
            EXPECT_EQ(cell->result, xls::CellRead::Kind::Label);
            EXPECT_EQ(cell->text, c.value);
        } else {
            EXPECT_EQ(cell->result, xls::CellRead::Kind::Error);
            EXPECT_EQ(cell->errorCode, errors.at(c.value));
        }
    }
    xb::rt().reset();
}

// A formula read over a sheet of many rows: long running chains and sums
// are worked out without deep recursion, whichever way they run.
TEST(XlsFormulaResults, LongChainsBothWays) {
    xb::rt().reset();
    xlstest::ScratchDir dir("xlschain");
    const std::string path = dir.file("CHAIN.XLS");
    constexpr int kRows = 16000;
    {
        xls::Registry reg;
        xls::Workbook wb(path, false, reg);
        wb.Say(1, 1, xb::Value::number(0.25));
        // Column 2: each row the one above plus 0.25 (a running balance);
        // column 3: each row the one below plus 1, the last reading column 2.
        for (int r = 2; r <= kRows; ++r) {
            wb.Formula(r, 2, "_CELL(" + std::to_string(r - 1) + ",2)+0.25");
            wb.Formula(r, 3, "_CELL(" + std::to_string(r + 1) + ",3)+1");
        }
        wb.Formula(1, 2, "_CELL(1,1)");
        wb.Formula(kRows + 1, 3, "_SUM(1,2," + std::to_string(kRows) + ",2)");
        wb.End();
    }
    const xls::WorkbookRead rd = xls::readWorkbook(path);
    EXPECT_DOUBLE_EQ(rd.cell(kRows, 2)->number, kRows * 0.25);
    const double total = 0.25 * kRows * (kRows + 1) / 2.0;
    EXPECT_DOUBLE_EQ(rd.cell(kRows + 1, 3)->number, total);
    EXPECT_DOUBLE_EQ(rd.cell(2, 3)->number, total + (kRows - 1));
    xb::rt().reset();
}

// A token array that refers to a cell holding no finite number gives #NUM!,
// whatever the bits of the NaN.
TEST(XlsFormulaResults, AReferenceToNoFiniteNumberGivesNum) {
    struct OneNumber : xls::CellSource {
        double d = 0;
        xls::CellValue cell(int, int) const override { return xls::CellValue::ofNumber(d); }
        void block(const xls::CellBlock&, const std::function<void(const xls::CellValue&)>& visit) const override {
            visit(xls::CellValue::ofNumber(d));
        }
    } cells;
    auto number = [](std::string_view t) { return xb::Value::number(std::stod(std::string(t))); };
    const auto ref = xls::compileFormula("_CELL(1,1)", number);
    const auto sum = xls::compileFormula("_SUM(1,1,2,1)", number);
    for (double d : {std::bit_cast<double>(~std::uint64_t{0}), std::numeric_limits<double>::quiet_NaN(),
                     -std::numeric_limits<double>::infinity()}) {
        cells.d = d;
        EXPECT_EQ(xls::evaluateFormula(ref, cells), xls::CellValue::ofError(xls::biff2::kErrorNum));
        EXPECT_EQ(xls::evaluateFormula(sum, cells), xls::CellValue::ofError(xls::biff2::kErrorNum));
    }
    cells.d = -2.5;
    EXPECT_EQ(xls::evaluateFormula(ref, cells), xls::CellValue::ofNumber(-2.5));
}

// Sheets as large as the format allows, with formulas that read whole
// blocks of formulas: all of them in one circle, and a chain written from
// the bottom up where each row sums the rows above it. Both are worked out
// (the circle to #VALUE! everywhere, the chain doubling until it passes the
// largest number and gives #NUM!).
TEST(XlsFormulaResults, LargeCirclesAndChainsAreWorkedOut) {
    xb::rt().reset();
    xlstest::ScratchDir dir("xlslarge");
    constexpr int kCircle = 4000;
    constexpr int kRows = 16384;
    const std::string circle = dir.file("CIRCLE.XLS"), chain = dir.file("CHAIN.XLS");
    {
        xls::Registry reg;
        xls::Workbook wb(circle, false, reg);
        const std::string all = "_SUM(1,1," + std::to_string(kCircle) + ",1)";
        for (int r = 1; r <= kCircle; ++r) wb.Formula(r, 1, all);
        wb.Formula(1, 2, "_CELL(" + std::to_string(kCircle) + ",1)+1");
        wb.End();
    }
    {
        xls::Registry reg;
        xls::Workbook wb(chain, false, reg);
        wb.Say(1, 1, xb::Value::number(1));
        for (int r = kRows; r >= 2; --r) wb.Formula(r, 1, "_SUM(1,1," + std::to_string(r - 1) + ",1)");
        wb.End();
    }
    const xls::WorkbookRead c = xls::readWorkbook(circle);
    ASSERT_EQ(c.cells.size(), static_cast<std::size_t>(kCircle + 1));
    for (const xls::CellRead& cell : c.cells) {
        ASSERT_EQ(cell.result, xls::CellRead::Kind::Error) << cell.row << "," << cell.column;
        ASSERT_EQ(cell.errorCode, xls::biff2::kErrorValue) << cell.row << "," << cell.column;
    }
    const xls::WorkbookRead d = xls::readWorkbook(chain);
    ASSERT_EQ(d.cells.size(), static_cast<std::size_t>(kRows));
    EXPECT_DOUBLE_EQ(d.cell(2, 1)->number, 1);
    EXPECT_DOUBLE_EQ(d.cell(12, 1)->number, 1024);
    EXPECT_DOUBLE_EQ(d.cell(1025, 1)->number, std::ldexp(1.0, 1023));
    for (int r : {1026, 1027, kRows}) {
        EXPECT_EQ(d.cell(r, 1)->result, xls::CellRead::Kind::Error) << r;
        EXPECT_EQ(d.cell(r, 1)->errorCode, xls::biff2::kErrorNum) << r;
    }
    xb::rt().reset();
}

TEST(XlsFormulaText, DeepNestingIsRefusedNotRecursed) {
    std::string deep(5000, '(');
    deep += "1" + std::string(5000, ')');
    auto none = [](std::string_view) -> xb::Value { return xb::Value(); };
    EXPECT_THROW(xls::compileFormula(deep, none), xls::FormulaError);
    EXPECT_THROW(xls::compileFormula(std::string(5000, '-') + "1", none), xls::FormulaError);
}

}  // namespace
