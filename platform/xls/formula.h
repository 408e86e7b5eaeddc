// Formula texts of the workbook kit and their BIFF2 token form.
//
// The kit's formula language: the functions
//   _SUM(r1, c1, r2, c2)   the sum of the block from row r1, column c1 to row
//                          r2, column c2
//   _CELL(r, c)            the value of one cell
// joined with + - * / , parentheses and numbers, e.g.
//   "_SUM(5,5,nrow+NC13-1,5)"   "_CELL(NC13+NCONTA-1,5) +_CELL(nc13+NCONTA,3)".
// Each argument is an expression of the data language (over the global row
// counters) evaluated when the cell is written; a bare name elsewhere in the
// text (a rate or a weight held in a variable) is evaluated then too and
// written into the formula as a constant.
//
// References are stored with the row and column "relative" flags, as the
// spreadsheet stores a formula typed into the cell. Rows and columns count
// from 1; a reference to row 0 wraps, as a relative reference does, to the
// sheet's last row (16,384).
//
// The token array is also worked out here, over the cells of the sheet, to
// give the result that the formula cell stores for the programs that read a
// workbook without recomputing it. The rules are the spreadsheet program's:
//   - a number or a date is its number; an empty cell (or a label of no
//     characters, which the spreadsheet program reads as no cell) is 0 where
//     a number is wanted, and a formula that is only a reference to one
//     gives 0;
//   - a logical cell is the number 1 or 0 (the spreadsheet program reads
//     this format's logical cells as those numbers);
//   - + - * / and the signs want numbers: a text that reads as a number
//     (blanks around it, a sign, digits with one decimal point, an
//     exponent) is that number, any other text gives #VALUE!; division by 0
//     gives #DIV/0!, a result too large for a number #NUM!;
//   - SUM adds the numbers of its blocks and passes over their texts and
//     empty cells;
//   - an error met on the way (the left operand's first, then the right
//     one's; in a block, column by column from the top) is the result;
//   - a formula that is only a reference gives the cell's value as it is:
//     a text gives that text;
//   - a sum or difference of two figures that cancel but for the last bits
//     of their binary fractions (0.1 + 0.2 - 0.3) is 0, as the spreadsheet
//     program shows it;
//   - a number result that is not finite (a NaN, an infinity) is #NUM!,
//     whether worked out or read from a cell.
// Over a whole sheet (the workbook writer), a formula that reads itself,
// directly or through other formulas, gives #VALUE!, the error the
// spreadsheet program stores in this format for a circular reference; a
// formula that reads one of those gets the error by the rules above.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/value.h"

namespace xls {

// A cell as a formula reads it, and what a formula gives.
struct CellValue {
    enum class Kind : std::uint8_t { Empty, Number, Text, Error };
    Kind kind = Kind::Empty;
    double number = 0;       // Number
    std::string text;        // Text: the sheet's Windows-1252 bytes
    std::uint8_t error = 0;  // Error: the spreadsheet's error code (biff2::kError...)

    static CellValue ofNumber(double d);
    static CellValue ofText(std::string t);
    static CellValue ofError(std::uint8_t code);
    bool operator==(const CellValue&) const = default;
};

// A block of cells, rows and columns 0-based, first <= last; a reference to
// one cell is a block of one.
struct CellBlock {
    int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
};

// The cells a formula is worked out over.
class CellSource {
public:
    virtual ~CellSource() = default;
    // The value of the cell at (row, column), 0-based: Empty where the sheet
    // has no cell.
    virtual CellValue cell(int row, int column) const = 0;
    // Calls `visit` for each cell of the block that holds a value, column by
    // column from the top.
    virtual void block(const CellBlock& b, const std::function<void(const CellValue&)>& visit) const = 0;
};

// Evaluates the text of a formula argument (or of a bare variable in a
// formula). The writer's default is the run's expression compiler
// (xb::evaluate), so names are the memory variables visible at that moment.
using ArgumentEvaluator = std::function<xb::Value(std::string_view text)>;

// A formula text that cannot be turned into tokens: what was wrong, and the
// 0-based position in the text.
class FormulaError : public std::runtime_error {
public:
    FormulaError(std::string message, std::size_t position)
        : std::runtime_error(std::move(message)), position_(position) {}
    std::size_t position() const { return position_; }

private:
    std::size_t position_;
};

// Parses `text` and evaluates its arguments through `eval`; returns the BIFF2
// token array (of any length: the writer checks it against the record).
// Throws FormulaError; errors raised by `eval` (xb::Error) pass through.
std::vector<std::uint8_t> compileFormula(std::string_view text, const ArgumentEvaluator& eval);

// The blocks a token array refers to. Throws FormulaError on a token it does
// not know or a token array cut short.
std::vector<CellBlock> formulaReferences(std::span<const std::uint8_t> tokens);

// What the token array gives over `cells`, by the rules above. Throws
// FormulaError on a token it does not know or a token array out of balance.
CellValue evaluateFormula(std::span<const std::uint8_t> tokens, const CellSource& cells);

// The token array in the spreadsheet's A1 notation ("SUM(E5:E9)+C3"), for the
// reader and the tests. Throws FormulaError on a token it does not know or a
// token array cut short.
std::string decodeFormula(std::span<const std::uint8_t> tokens);

}  // namespace xls
