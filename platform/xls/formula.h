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

// The token array in the spreadsheet's A1 notation ("SUM(E5:E9)+C3"), for the
// reader and the tests. Throws FormulaError on a token it does not know or a
// token array cut short.
std::string decodeFormula(std::span<const std::uint8_t> tokens);

}  // namespace xls
