#include "tests/xls/results_sheet.h"

#include <bit>
#include <cstdint>

#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "platform/xls/workbook.h"

namespace xlstest {

std::vector<StoredResult> writeResultSheet(const std::string& path) {
    xb::rt().declareGlobal("NROW", xb::Value::number(0));
    xb::rt().declareGlobal("NC13", xb::Value::number(9));
    xb::rt().declareGlobal("TASA", xb::Value::number(16));
    const std::vector<StoredResult> cases = {
        // Numbers and the date are added; texts, the blank and the empty
        // label are passed over (100 + 250.5 + 45366 - 3.25).
        {1, 3, "_SUM(1,1,nrow+NC13-1,1)", "number", "45713.25", Recomputed::Same},
        {2, 3, "_CELL(1,1)*_CELL(2,1)", "number", "25050.0", Recomputed::Same},
        {3, 3, "_CELL(3,1)+1", "error", "#VALUE!", Recomputed::Same},
        {4, 3, "_CELL(4,1)*2", "number", "25.0", Recomputed::Same},
        {5, 3, "_CELL(1,1)/_CELL(5,1)", "error", "#DIV/0!", Recomputed::Same},
        {6, 3, "_CELL(3,1)", "text", "abc", Recomputed::Same},
        {7, 3, "_CELL(5,1)", "number", "0.0", Recomputed::Same},
        {8, 3, "_CELL(7,1)+5", "number", "5.0", Recomputed::Same},
        // A formula written later, itself reading a rate held in a variable.
        {9, 3, "_CELL(12,3)+1", "number", "57.08", Recomputed::Same},
        // The error of C3 passes on through the sum.
        {10, 3, "_SUM(3,3,5,3)", "error", "#VALUE!", Recomputed::Same},
        {11, 3, "_CELL(9,1)+_CELL(10,1)-_CELL(11,1)", "number", "0.0", Recomputed::Same},
        {12, 3, "_SUM(1,1,2,1)*TASA/100", "number", "56.08", Recomputed::Same},
        // Row 0 wraps to the sheet's last row, which is empty.
        {13, 3, "_CELL(nrow,1)+7", "number", "7.0", Recomputed::Same},
        {14, 3, "-_CELL(8,1)", "number", "3.25", Recomputed::Same},
        // A formula that reads itself gives the error of a circular
        // reference; so do two that read each other.
        {15, 3, "_CELL(15,3)+1", "error", "#VALUE!", Recomputed::Circle},
        {24, 3, "_CELL(25,3)+1", "error", "#VALUE!", Recomputed::Circle},
        {25, 3, "_CELL(24,3)*2+_CELL(1,3)", "error", "#VALUE!", Recomputed::Circle},
        // Read through a circle, a formula outside it gets the error.
        {26, 3, "_CELL(25,3)+4", "error", "#VALUE!", Recomputed::Circle},
        // A circle of three where one (G2) meets a division by zero before
        // it reads the circle: all three are in the circle. (LibreOffice,
        // which works a circle out in the order it meets the cells, shows
        // the division's error in G1, G2 and what sums them.)
        {1, 7, "_CELL(2,7)+_CELL(3,7)", "error", "#VALUE!", Recomputed::InItsOrder},
        {2, 7, "1/_CELL(5,1)+_CELL(3,7)", "error", "#VALUE!", Recomputed::InItsOrder},
        {3, 7, "_CELL(1,7)+1", "error", "#VALUE!", Recomputed::Circle},
        // A sum whose block holds its own cell; a sum over the circle.
        {5, 7, "_SUM(4,7,6,7)", "error", "#VALUE!", Recomputed::Circle},
        {7, 7, "_SUM(1,7,3,7)", "error", "#VALUE!", Recomputed::InItsOrder},
        // A number record that holds a NaN with all its bits set.
        {27, 3, "_CELL(27,1)", "error", "#NUM!", Recomputed::Same},
        // Cells written after the formula.
        {16, 3, "_SUM(1,5,3,5)", "number", "6.5", Recomputed::Same},
        // A logical is the number 1.
        {17, 3, "_CELL(17,1)", "number", "1.0", Recomputed::Same},
        {18, 3, "_SUM(17,1,17,1)+_CELL(17,1)", "number", "2.0", Recomputed::Same},
        {19, 3, "(_CELL(1,1)+_CELL(2,1))*0.5", "number", "175.25", Recomputed::Same},
        {20, 3, "_CELL(2,3)-_CELL(1,3)", "number", "-20663.25", Recomputed::Same},
        // The later of two values written to one cell.
        {21, 3, "_CELL(21,1)", "number", "7.0", Recomputed::Same},
        // A hundred amounts in cents add up to the cent.
        {22, 3, "_SUM(30,1,129,1)", "number", "505.0", Recomputed::Same},
        {23, 3, "_CELL(12,3)/_CELL(1,1)", "number", "0.5608", Recomputed::Same},
    };
    xls::Registry reg;
    const int money = reg.format("#,##0.00");
    const int pct = reg.format("0.00%");
    reg.font({"Arial", 10, true});
    xls::Workbook wb(path, false, reg);
    wb.Say(1, 1, xb::Value::number(100));
    wb.Say(2, 1, xb::Value::number(250.5), {0, money});
    wb.Say(3, 1, xb::Value::text("abc"));
    wb.Say(4, 1, xb::Value::text(" 12.5 "));
    wb.Say(5, 1, xb::Value(), {0, 0, false, xls::kAllEdges});
    wb.Say(6, 1, xb::Value::date(xb::date::fromYmd(2024, 3, 15)));
    wb.Say(7, 1, xb::Value::text(""));
    wb.Say(8, 1, xb::Value::number(-3.25), {0, money});
    wb.Say(9, 1, xb::Value::number(0.1));
    wb.Say(10, 1, xb::Value::number(0.2));
    wb.Say(11, 1, xb::Value::number(0.3));
    wb.Say(17, 1, xb::Value::logical(true));
    wb.Say(21, 1, xb::Value::number(5));
    wb.Say(27, 1, xb::Value::number(std::bit_cast<double>(~std::uint64_t{0})));
    wb.Say(4, 7, xb::Value::number(2));
    wb.Say(6, 7, xb::Value::number(3));
    for (int i = 1; i <= 100; ++i) wb.Say(29 + i, 1, xb::Value::number(i * 0.1), {0, money});
    for (const StoredResult& c : cases)
        wb.Formula(c.row, c.column, c.text, {1, c.row == 23 ? pct : money, false, xls::kAllEdges});
    wb.Say(21, 1, xb::Value::number(7));
    wb.Say(1, 5, xb::Value::number(1));
    wb.Say(2, 5, xb::Value::number(2));
    wb.Say(3, 5, xb::Value::number(3.5));
    wb.End();
    return cases;
}

}  // namespace xlstest
