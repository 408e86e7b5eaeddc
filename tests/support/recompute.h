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

// The workbook's cells after LibreOffice opened it and recomputed its
// formulas: rows of cells as the CSV export gives them (row 1 first);
// empty when LibreOffice is not installed or the conversion failed.
std::vector<std::vector<std::string>> recomputed(const std::filesystem::path& xls,
                                                 Numbers numbers = Numbers::AsShown);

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
