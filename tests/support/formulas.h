// An area's end to end tests built twice (add_report_area_tests in
// tests/support/CMakeLists.txt): the plain build, and the build labelled
// "libreoffice" that runs only the tests whose names hold "Formulas" and
// opens their workbooks in LibreOffice. REPORT_TEST_RECOMPUTE is defined in
// the second one only. Only the area tests include this header (never the
// support library), so each program sees one definition.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/recompute.h"

namespace report_test {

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
