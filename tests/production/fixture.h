// The workshop tests' fixture stores and what the tests share: the run of a
// store through the shared runner, a field's width, and the recomputed
// cells of a workbook (only in the "libreoffice" build).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/formulas.h"
#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace production_test {

using report_test::D;
using report_test::N;
using report_test::pad;
using report_test::Result;
using report_test::Row;
using report_test::Sheet;
using report_test::T;

// Table name -> rows; the base is written first with the working date
// 15/05/2024.
using Store = std::map<std::string, std::vector<Row>>;

Result run(const std::string& name, const Store& store, const std::string& entry,
           const std::vector<std::string>& script);
// The entry's main road: the lines typed, then `button`, then "&Salir   ".
std::vector<std::string> script(std::vector<std::string> typed, const char* button = "press Salida a &Excel");

// The workbook's cells after LibreOffice recomputed its formulas; empty
// outside the "libreoffice" build and where LibreOffice is not installed.
inline std::vector<std::vector<std::string>> recomputed(const std::filesystem::path& xls) {
    return report_test::formulasRecomputed(xls);
}

// The lists' store: customers (one mixed-case name, one code padded and one
// not), programmes, production orders, their lines and the two work logs,
// in and out of May 2024, with document numbers that share prefixes.
Store listsStore();
// The job chain's store: quotations with full, partial and empty chains.
Store chainStore();

}  // namespace production_test
