// A sheet whose formula cells meet what a formula can meet in a report's
// workbook: numbers, dates, texts (one that reads as a number), blank and
// empty cells, a logical, a cell written twice, cells written after the
// formula that reads them, formulas that read formulas, a division by zero,
// errors passed on, circles, a number record holding a NaN; and what each
// formula cell must store.
#pragma once

#include <string>
#include <vector>

namespace xlstest {

// What the spreadsheet program shows in a formula cell when it recomputes
// the sheet: what the kit stored; "Err:522", its code for a circular
// reference (it stores #VALUE! in this format); or, in a circle where
// another error is met before the circle closes, what its order of work
// meets first (not compared: the kit gives every formula of a circle the
// circle's error, whatever the order).
enum class Recomputed { Same, Circle, InItsOrder };

struct StoredResult {
    int row;           // 1-based
    int column;        // 1-based
    const char* text;  // the kit's formula text
    const char* kind;  // "number", "text", "error", as tests/support/formula_results.py says
    std::string value; // "45713.25", "abc", "#DIV/0!"
    Recomputed recomputed;
};

// Writes the sheet (its row counters declared as globals of the run) and
// returns its formula cells with the results they must store.
std::vector<StoredResult> writeResultSheet(const std::string& path);

}  // namespace xlstest
