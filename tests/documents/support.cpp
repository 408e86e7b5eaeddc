/*
 * Builds the fixture rows as field-name-to-value maps, runs a store through the shared runner by
 * writing the base before each table, scripts the dialog over the March 2024 period, and reads
 * number cells back from a sheet.
 */
#include "tests/documents/support.h"

namespace documents_test {

Result run(const std::string& name, const Store& store, const std::string& entry,
           const std::vector<std::string>& script) {
    return report_test::run(
        report_test::formulasRunName(name),
        [&](const std::filesystem::path& drive) {
            // The base is written before any table, as the Store struct's comment requires.
            report_test::writeBase(drive, store.settings);
            for (const auto& [table, rows] : store.tables) report_test::writeTable(table, rows);
        },
        entry, script);
}

Row header(const char* tipo, const char* numero, const char* cli, xb::Value fecha, const char* estado,
           const char* ven) {
    return {{"FAC_TIPO", T(tipo)},   {"FAC_NUMERO", T(numero)},   {"FAC_CODCLI", T(cli)},
            {"FAC_FECHA", fecha},    {"FAC_ESTADO", T(estado)},  {"FAC_CODVEN", T(ven)}};
}

Row line(const char* modulo, const char* cli, const char* doc, const char* codigo, double canund,
         double factur) {
    return {{"MOV_MODULO", T(modulo)}, {"MOV_CODCLI", T(cli)},      {"MOV_DOCUME", T(doc)},
            {"MOV_CODIGO", T(codigo)}, {"MOV_CANUND", N(canund)},   {"MOV_FACTUR", N(factur)}};
}

Row party(const char* code, const char* name, const char* rif) {
    return {{"CLI_CODIGO", T(code)}, {"CLI_NOMBRE", T(name)}, {"CLI_RIF", T(rif)}};
}

Row product(const char* code, const char* descr) {
    return {{"INV_CODIGO", T(code)}, {"INV_DESCRI", T(descr)}};
}

Row seller(const char* code, const char* name, double porcob) {
    return {{"VEN_CODIGO", T(code)}, {"VEN_NOMBRE", T(name)}, {"VEN_PORCOB", N(porcob)}};
}

// Fields in `more` overwrite same-named fields in `r`, which lets callers change defaults such as
// the module or the date.
Row with(Row r, const Row& more) {
    for (const auto& [k, v] : more) r[k] = v;
    return r;
}

std::vector<std::string> period(std::vector<std::string> middle, const std::string& button) {
    // The start and end dates are always typed first, then the extra lines, then the report
    // button, and finally "&Salir" to leave the dialog.
    std::vector<std::string> s = {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024"};
    s.insert(s.end(), middle.begin(), middle.end());
    s.push_back(button);
    s.push_back("press &Salir");
    return s;
}

double num(const Sheet& s, int r, int c) {
    const Sheet::Cell* cell = s.cell(r, c);
    // The fallback of -999999 covers both a missing cell and a cell of another type, so
    // EXPECT_NEAR fails visibly instead of crashing.
    return cell && cell->type == "number" ? std::stod(cell->value) : -999999;
}

}  // namespace documents_test
