// A workbook recomputed by the spreadsheet program: LibreOffice headless
// converts it to CSV, which holds every formula cell's recomputed value.
// Tests of any report area use it to check `_SUM` totals and `_CELL` chains
// against values worked out by hand.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace report_test {

// "soffice" or "libreoffice" when one is on the PATH; "" otherwise (the
// tests that need it are skipped).
std::string soffice();

class Recomputed {
public:
    // Converts `xls` beside itself (a private profile in its folder).
    Recomputed(const std::string& office, const std::filesystem::path& xls);
    bool ok() const { return ok_ && !rows_.empty(); }
    // Cell (row, col), 1-based, as a number; -1e99 when empty or absent.
    double num(int row, int col) const;

private:
    bool ok_ = false;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace report_test
