/*
 * Builds the small inventory store used by the reorder, cost, price and provision tests and writes
 * it as tables onto a run's drive. Small builders turn compact arguments into full rows for
 * products, movement lines, orders and components, and standardStore assembles them into one
 * Store. Tests may change that Store before write puts the settings and every table under the
 * drive root. row then reads a sheet row back with the blanks around each value removed, so tests
 * can compare whole rows as strings.
 */
#include "tests/inventory/reorder_fixture.h"

namespace reorder_fixture {

using report_test::D;
using report_test::L;
using report_test::N;
using report_test::T;

namespace {

// Only the first five fields lack defaults, so line({"3", "A1", D(2021, 5, 1), 5, false}) is a
// line in warehouse 01, for customer 00000001 and seller V1, with no origin or associated
// document.
struct LineSpec {
    const char* modulo;
    const char* codigo;
    xb::Value fecha;
    double qty;
    bool es;
    const char* almace = "01";
    const char* cli = "00000001";
    const char* ven = "V1";
    const char* origen = "";
    const char* asotip = "";
    const char* asodoc = "";
};

// Every line gets document 00000001 and group G1 whatever its product, and both amounts are ten
// times the quantity: 5 units give 50.
Row line(const LineSpec& l) {
    return {{"MOV_MODULO", T(l.modulo)}, {"MOV_CODCLI", T(l.cli)},     {"MOV_DOCUME", T("00000001")},
            {"MOV_CODIGO", T(l.codigo)}, {"MOV_FECHA", l.fecha},       {"MOV_CANUND", N(l.qty)},
            {"MOV_ES", L(l.es)},         {"MOV_ALMACE", T(l.almace)},  {"MOV_CODVEN", T(l.ven)},
            {"MOV_ORIGEN", T(l.origen)}, {"MOV_ASOTIP", T(l.asotip)},  {"MOV_ASODOC", T(l.asodoc)},
            {"MOV_MTOMER", N(l.qty * 10)}, {"MOV_TOTAL", N(l.qty * 10)}, {"MOV_GRUPO", T("G1")}};
}

// Each order is module 6, dated 01/03/2024, for customer 00000001. The tests read A1's pending
// sales as (10 - 4) + (5 - 5) = 6 and A10's as 3 - 5 = -2.
Row order(const char* codigo, double qty, double invoiced) {
    return {{"MOV_MODULO", T("6")},      {"MOV_CODCLI", T("00000001")}, {"MOV_CODIGO", T(codigo)},
            {"MOV_FECHA", D(2024, 3, 1)}, {"MOV_CANUND", N(qty)},        {"MOV_FACTUR", N(invoiced)}};
}

// Every product gets brand M1 and fixed percentages. The two secondary costs are a quarter and an
// eighth of the cost: cost 10 gives 2.5 and 1.25, which the landed-cost test adds to 3.75.
Row product(const char* code, const char* name, const char* group, double minimum, double cost,
            double price, double implic = 0) {
    return {{"INV_CODIGO", T(code)},    {"INV_DESCRI", T(name)},     {"INV_GRUPO", T(group)},
            {"INV_CODMAR", T("M1")},    {"INV_EXIMIN", N(minimum)},  {"INV_COSUND", N(cost)},
            {"INV_PVPUA", N(price)},    {"INV_UNDMED", T("UND")},    {"INV_IMPLIC", N(implic)},
            {"INV_COSOTR", N(cost / 4)}, {"INV_COSFOB", N(cost / 8)}, {"INV_PORARA", N(10)},
            {"INV_PORFAC", N(5)},       {"INV_CXGRU", N(12)},        {"INV_IMPPAT", N(1.5)}};
}

Row component(const char* code, const char* articu, const char* descri, double qty, double cost,
               double pvp) {
    return {{"COM_CODIGO", T(code)}, {"COM_ARTICU", T(articu)}, {"COM_DESCRI", T(descri)},
            {"COM_CANTID", N(qty)},  {"COM_COSTO", N(cost)},    {"COM_PVP", N(pvp)}};
}

}  // namespace

// Several gaps are kept on purpose for the tests: B1 has no lines, X9 has lines but no product,
// A10 has no group, G9 is missing from the groups, and composite Z9 is not a product.
Store standardStore() {
    Store s;
    s.products = {product("A1", "ACEITE", "G1", 5, 10, 100), product("A10", "RON", "", 0, 2, 100, 10),
                  product("B1", "BOLSA", "G9", 7, 3, 50), product("R5", "REGLA", "G1", 0, 1, 10),
                  product("R6", "RESMA", "G1", 0, 1, 10)};
    s.lines = {
        line({"4", "A1", D(2020, 1, 10), 100, true}),
        line({"3", "A1", D(2021, 5, 1), 5, false}),
        line({"3", "A1", D(2023, 6, 1), 10, false}),
        line({"5", "A1", D(2024, 2, 1), 2, true}),
        // Invoiced on a delivery note: a sale, not a stock movement.
        line({"3", "A1", D(2024, 3, 1), 8, false, "01", "00000001", "V1", "FAC", "NE", "00000007"}),
        line({"3", "A1", D(2025, 1, 10), 50, false}),
        line({"4", "A10", D(2024, 1, 5), 20, true, "02", "00000002", "V2"}),
        line({"3", "A10", D(2024, 2, 10), 4, false, "02", "00000002", "V2"}),
        line({"4", "R5", D(2024, 1, 5), 15, true}),
        line({"3", "R5", D(2024, 5, 5), 5, false}),
        line({"4", "R6", D(2024, 1, 5), 16, true}),
        line({"3", "R6", D(2024, 5, 5), 6, false}),
        line({"3", "X9", D(2024, 1, 1), 1, false}),
    };
    s.salesOrders = {order("A1", 10, 4), order("A1", 5, 5), order("A10", 3, 5)};
    s.purchaseOrders = {order("A1", 20, 0)};
    s.customers = {{{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("ALFA")}, {"CLI_SUB", T("S1")}},
                   {{"CLI_CODIGO", T("00000002")}, {"CLI_NOMBRE", T("BETA")}, {"CLI_SUB", T("S2")}}};
    s.sellers = {{{"VEN_CODIGO", T("V1")}, {"VEN_NOMBRE", T("ANA")}},
                 {{"VEN_CODIGO", T("V2")}, {"VEN_NOMBRE", T("LUIS")}}};
    s.subgroups = {{{"SUB_CODIGO", T("S1")}, {"SUB_NOMBRE", T("FARMACIAS")}},
                   {{"SUB_CODIGO", T("S2")}, {"SUB_NOMBRE", T("BODEGAS")}}};
    s.warehouses = {{{"ALM_CODIGO", T("01")}, {"ALM_DESCRI", T("ALMACEN A")}},
                    {{"ALM_CODIGO", T("02")}, {"ALM_DESCRI", T("ALMACEN B")}}};
    s.groups = {{{"GRU_CODIGO", T("G1")}, {"GRU_DESCRI", T("ACEITES")}}};
    s.brands = {{{"MAR_CODIGO", T("M1")}, {"MAR_DESCRI", T("MARCA UNO")}}};
    s.components = {component("A1", "R5", "REGLA", 2, 1, 10), component("A1", "R6", "TAPA", 1, 3, 20),
                    component("Z9", "B1", "BOLSA", 3, 2, 5)};
    s.vat = {{{"IVA_ANOMES", T("202403")}, {"TASA_VG", N(16)}},
             {{"IVA_ANOMES", T("202404")}, {"TASA_VG", N(12)}}};
    s.config = {{{"CON_CAMBIO", N(36.5)}}};
    s.levels = {{{"PVP_NOMA", T("Detal")}}};
    return s;
}

// The settings go first and carry the working date 15/03/2024, against which the reports count the
// year.
void write(const Store& s, const std::filesystem::path& root) {
    report_test::Settings settings;
    settings.fecha = "15/03/2024";
    settings.empresa = "Empresa Inventario";
    report_test::writeBase(root, settings);
    report_test::writeTable("QZINV", s.products);
    report_test::writeTable("QZMOVI", s.lines);
    report_test::writeTable("QZMOVIP", s.salesOrders);
    report_test::writeTable("QZMOVIO", s.purchaseOrders);
    report_test::writeTable("QZCLI", s.customers);
    report_test::writeTable("QZVEN", s.sellers);
    report_test::writeTable("QZSUBGRU", s.subgroups);
    report_test::writeTable("QZALM", s.warehouses);
    report_test::writeTable("QZGRU", s.groups);
    report_test::writeTable("QZMARCA", s.brands);
    report_test::writeTable("QZCOMP", s.components);
    report_test::writeTable("QZIVA", s.vat);
    report_test::writeTable("CALPVP", s.levels);
    // QZPRO is always written, with no rows.
    report_test::writeTable("QZPRO", {});
    // Clearing withConfig leaves CONFKVR off the drive entirely, rather than writing it empty.
    if (s.withConfig) report_test::writeTable("CONFKVR", s.config);
}

// Cells arrive joined by '|'. Only spaces are trimmed and the separators are kept, so "| 1 |A1 "
// becomes "|1|A1", and an all-blank cell becomes an empty field.
std::string row(const report_test::Sheet& s, int r, int lastCol) {
    const std::string raw = s.row(r, lastCol);
    std::string out, field;
    auto flush = [&] {
        const auto b = field.find_first_not_of(' ');
        const auto e = field.find_last_not_of(' ');
        // If b is npos the field is empty or all spaces; otherwise e is at or after b, so the
        // length is at least 1.
        out += b == std::string::npos ? "" : field.substr(b, e - b + 1);
        field.clear();
    };
    for (char c : raw) {
        if (c == '|') {
            flush();
            out += '|';
        } else {
            field += c;
        }
    }
    // The last field has no separator after it, so it is flushed here, after the loop.
    flush();
    return out;
}

}  // namespace reorder_fixture
