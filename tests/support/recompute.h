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

// An area's tests built twice (add_report_area_tests): the plain build, and
// the build labelled "libreoffice" that runs only the tests whose names hold
// "Formulas" and opens their workbooks in LibreOffice. REPORT_TEST_RECOMPUTE
// is defined in the second one only.
#ifdef REPORT_TEST_RECOMPUTE
inline constexpr bool kFormulasBuild = true;
#else
inline constexpr bool kFormulasBuild = false;
#endif

// The folder of a run named `name`: the "libreoffice" build runs apart from
// the plain build's runs.
inline std::string formulasRunName(const std::string& name) {
    return kFormulasBuild ? "libreoffice-" + name : name;
}

// recomputed(xls) in the "libreoffice" build; empty in the plain one.
inline std::vector<std::vector<std::string>> formulasRecomputed(const std::filesystem::path& xls) {
    if constexpr (kFormulasBuild) return recomputed(xls);
    return {};
}

}  // namespace report_test
