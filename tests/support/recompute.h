// A workbook opened by the spreadsheet program: LibreOffice headless
// converts it to CSV, recomputing its formulas on the way, for the tests
// that check what the formula cells come to.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace report_test {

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

}  // namespace report_test
