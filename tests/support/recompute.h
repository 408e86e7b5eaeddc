// A workbook opened by the spreadsheet program: LibreOffice headless
// converts it to CSV, recomputing its formulas on the way, for the tests of
// any report area that check what the formula cells (`_SUM` totals, `_CELL`
// chains) come to.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace report_test {

// "soffice" or "libreoffice" when one is on the PATH; "" otherwise (the
// tests that need it are skipped).
std::string soffice();
// Whether LibreOffice (soffice) is installed.
bool haveLibreOffice();

// How the CSV export gives a number: as its cell shows it ("1,047.99"), or
// its plain value ("1047.99").
enum class Numbers { AsShown, Plain };

// A sheet as the CSV export gives it: rows of cells, row 1 first.
using CsvRows = std::vector<std::vector<std::string>>;

// The workbook's cells after LibreOffice opened it and recomputed its
// formulas; empty when LibreOffice is not installed or the conversion
// failed (or took longer than a few minutes).
CsvRows recomputed(const std::filesystem::path& xls, Numbers numbers = Numbers::AsShown);

// The same for many workbooks in one LibreOffice run (its start-up is most
// of the time a conversion takes), into `outDir`, which it also uses for its
// profile. The workbooks' names without extension must differ. A run longer
// than `seconds` is killed. One entry per workbook, in order, empty for one
// that was not converted.
std::vector<CsvRows> recomputedAll(const std::vector<std::filesystem::path>& xls,
                                   const std::filesystem::path& outDir, Numbers numbers,
                                   int seconds);

// The same, read as numbers.
class Recomputed {
public:
    // Converts `xls` (the office name is kept for the callers that found it).
    Recomputed(const std::string& office, const std::filesystem::path& xls);
    bool ok() const { return !rows_.empty(); }
    // Cell (row, col), 1-based, as a number; -1e99 when empty or absent.
    double num(int row, int col) const;

private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace report_test
