// What the commercial-document tests share: rows of the fixture stores
// (document headers and lines, parties, products, sellers), the run of a
// store through the shared runner, text padding to a field's width, and the
// recomputation of a workbook's formulas through LibreOffice.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/formulas.h"
#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace documents_test {

using report_test::D;
using report_test::N;
using report_test::pad;
using report_test::Result;
using report_test::Row;
using report_test::Sheet;
using report_test::T;

// A store: table name -> rows; the base (folders, settings, QZEMP) is
// written first with `settings`.
struct Store {
    report_test::Settings settings;
    std::map<std::string, std::vector<Row>> tables;
};

Result run(const std::string& name, const Store& store, const std::string& entry,
           const std::vector<std::string>& script);

// A document header and a document line.
Row header(const char* tipo, const char* numero, const char* cli, xb::Value fecha, const char* estado,
           const char* ven = "");
Row line(const char* modulo, const char* cli, const char* doc, const char* codigo, double canund,
         double factur = 0);
Row party(const char* code, const char* name, const char* rif = "");
Row product(const char* code, const char* descr);
Row seller(const char* code, const char* name, double porcob = 0);
// Adds fields to a row.
Row with(Row r, const Row& more);

// The main road over March 2024: the period typed, the lines `middle`, then
// `button` and "&Salir".
std::vector<std::string> period(std::vector<std::string> middle = {},
                                const std::string& button = "press &Salida a Excel");
// The value of a number cell; -999999 when the cell is not a number.
double num(const Sheet& s, int r, int c);

// The workbook's cells after LibreOffice opened it and recomputed its
// formulas (CSV rows of cells); empty when LibreOffice is not installed, and
// outside the build labelled "libreoffice" (the tests whose names hold
// "Formulas", run again by documents_libreoffice_tests).
inline std::vector<std::vector<std::string>> recomputed(const std::filesystem::path& xls) {
    return report_test::formulasRecomputed(xls);
}

}  // namespace documents_test
