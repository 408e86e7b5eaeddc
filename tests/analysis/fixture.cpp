/*
 * Builds the sales store the analysis tests run against and writes it onto a test drive. Three row
 * builders fill the document, movement-line and product tables with fixed field sets.
 * standardStore assembles the base records, and longStore starts from it and adds a long document.
 * write lays down the base settings, with working date and company name, and then one table per
 * Store vector, so each test's changes to a Store show up as changed tables.
 */
#include "tests/analysis/fixture.h"

#include <cstdio>

namespace analysis_fixture {

using report_test::D;
using report_test::L;
using report_test::N;
using report_test::T;

namespace {

// FAC_NETO takes the same value as FAC_BRUTO, so the net never reflects the discount, which sits
// only in FAC_DESCUE. descue defaults to 0, so only documents 00000108 and 00000202 carry one.
Row doc(const char* tipo, const char* numero, const char* cli, const char* ven, xb::Value fecha,
        const char* estado, double bruto, double descue = 0) {
    return {{"FAC_TIPO", T(tipo)},     {"FAC_NUMERO", T(numero)}, {"FAC_CODCLI", T(cli)},
            {"FAC_CODVEN", T(ven)},    {"FAC_FECHA", fecha},      {"FAC_ESTADO", T(estado)},
            {"FAC_BRUTO", N(bruto)},   {"FAC_NETO", N(bruto)},    {"FAC_DESCUE", N(descue)}};
}

// es defaults to false and ven to seller "0001". Lines of customer 00000002 pass "0002"
// explicitly, and only the module "5" line passes es true.
Row line(const char* modulo, const char* cli, const char* docu, const char* prod, const char* grupo,
         xb::Value fecha, double qty, double total, bool es = false, const char* ven = "0001") {
    return {{"MOV_MODULO", T(modulo)}, {"MOV_CODCLI", T(cli)},   {"MOV_DOCUME", T(docu)},
            {"MOV_CODIGO", T(prod)},   {"MOV_GRUPO", T(grupo)},  {"MOV_FECHA", fecha},
            {"MOV_CANUND", N(qty)},    {"MOV_TOTAL", N(total)},  {"MOV_ES", L(es)},
            {"MOV_CODVEN", T(ven)}};
}

// The other cost fields are derived from one cost. For cost 10 the record holds INV_COSUND 10,
// INV_COSPRO 20 and INV_PREOTR 1. With that PREOTR, the "Otra Moneda" test's 800 is 8 units of P1
// times 1 times the typed 100.
Row product(const char* code, const char* name, const char* group, const char* brand, double cost,
            double weight) {
    return {{"INV_CODIGO", T(code)},   {"INV_DESCRI", T(name)},  {"INV_GRUPO", T(group)},
            {"INV_CODMAR", T(brand)},  {"INV_COSUND", N(cost)},  {"INV_COSPRO", N(cost * 2)},
            {"INV_PREOTR", N(cost / 10)}, {"INV_IMPPAT", N(weight)}};
}

}  // namespace

// Only customer 00000001 has a license and commercial name, and 00000003 has no city. Only class
// "A" exists, so BETA's class "Z" is not found, which gives the empty class cell in INFVMJ23.
Store standardStore() {
    Store s;
    s.customers = {
        {{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("ALFA C.A.")}, {"CLI_NOMLIC", T("JUAN PEREZ")},
         {"CLI_SUB", T("0001")}, {"CLI_CODVEN", T("0001")}, {"CLI_CLICLA", T("A")},
         {"CLI_CIUDET", T("CARACAS")}, {"CLI_NOMCOM", T("ALFA")}},
        {{"CLI_CODIGO", T("00000002")}, {"CLI_NOMBRE", T("BETA S.R.L.")}, {"CLI_SUB", T("0001")},
         {"CLI_CODVEN", T("0002")}, {"CLI_CLICLA", T("Z")}, {"CLI_CIUDET", T("MERIDA")}},
        {{"CLI_CODIGO", T("00000003")}, {"CLI_NOMBRE", T("GAMMA")}, {"CLI_SUB", T("0002")},
         {"CLI_CODVEN", T("0001")}, {"CLI_CLICLA", T("A")}},
    };
    s.sellers = {{{"VEN_CODIGO", T("0001")}, {"VEN_NOMBRE", T("ANA")}},
                 {{"VEN_CODIGO", T("0002")}, {"VEN_NOMBRE", T("LUIS")}}};
    s.subgroups = {{{"SUB_CODIGO", T("0001")}, {"SUB_NOMBRE", T("FARMACIAS")}},
                   {{"SUB_CODIGO", T("0002")}, {"SUB_NOMBRE", T("BODEGAS")}}};
    s.classes = {{{"CLI_CLACOD", T("A")}, {"CLI_CLANOM", T("CLASE A")}}};
    s.brands = {{{"MAR_CODIGO", T("000001")}, {"MAR_DESCRI", T("POLAR")}},
                {{"MAR_CODIGO", T("000002")}, {"MAR_DESCRI", T("CAMPINA")}}};
    s.groups = {{{"GRU_CODIGO", T("G1")}, {"GRU_DESCRI", T("MEDICINAS")}},
                {{"GRU_CODIGO", T("G2")}, {"GRU_DESCRI", T("ALIMENTOS")}}};
    // P3's brand is missing from QZMARCA and its group from QZGRU; P9 is
    // missing from QZINV.
    s.products = {product("P1", "ASPIRINA", "G1", "000001", 10, 2),
                  product("P2", "ARROZ", "G2", "000002", 5, 1),
                  product("P3", "JABON", "G9", "000009", 4, 0.5)};
    // Document types are FC, CR, DB and AN, and states are C, P and A. Document 00000105 is the
    // one in state A.
    s.documents = {
        doc("FC", "00000101", "00000001", "0001", D(2024, 1, 10), "C", 100),
        doc("CR", "00000102", "00000001", "0001", D(2024, 2, 5), "C", 20),
        // Its third line is dated in 2023.
        doc("DB", "00000103", "00000002", "0002", D(2024, 3, 1), "P", 50),
        doc("AN", "00000104", "00000002", "0002", D(2024, 3, 2), "P", 999),
        doc("FC", "00000105", "00000001", "0001", D(2024, 4, 1), "A", 300),
        // An invoice and a credit note sharing a number.
        doc("FC", "00000106", "00000002", "0002", D(2024, 5, 10), "P", 120),
        doc("CR", "00000106", "00000002", "0002", D(2024, 5, 11), "P", 30),
        // A 10 % discount; one line without a date.
        doc("FC", "00000108", "00000003", "0001", D(2024, 6, 1), "P", 200, 10),
        // Its first line is dated off the document.
        doc("FC", "00000109", "00000003", "0001", D(2024, 7, 1), "P", 70),
        doc("FC", "00000201", "00000001", "0001", D(2023, 1, 15), "C", 80),
        doc("FC", "00000202", "00000003", "0001", D(2023, 6, 1), "C", 100, 10),
        doc("FC", "00000203", "00000002", "0002", D(2023, 2, 28), "C", 40),
    };
    // Module "3" lines are sales. Worked example for group G1 in 2024: the sales lines of P1 give
    // 2+1+5+1 = 9 units and 40+20+100+200 = 360. The 2023-dated line is out of the period, and the
    // module "5" return takes off 1 unit and 20, which leaves the 8 and 340 that INFVXG shows.
    s.lines = {
        line("3", "00000001", "00000101", "P1", "G1", D(2024, 1, 10), 2, 40),
        line("3", "00000001", "00000101", "P2", "G2", D(2024, 2, 20), 3, 60),
        line("3", "00000001", "00000102", "P1", "G1", D(2024, 2, 5), 1, 20),
        line("3", "00000002", "00000103", "P3", "G9", D(2024, 3, 1), 4, 40, false, "0002"),
        line("3", "00000002", "00000103", "P9", "G2", D(2024, 3, 1), 1, 10, false, "0002"),
        line("3", "00000002", "00000103", "P1", "G1", D(2023, 12, 30), 1, 11, false, "0002"),
        line("3", "00000001", "00000105", "P1", "G1", D(2024, 4, 1), 5, 100),
        line("3", "00000002", "00000106", "P2", "G2", D(2024, 5, 10), 6, 120, false, "0002"),
        line("3", "00000003", "00000108", "P1", "G1", D(2024, 6, 1), 1, 200),
        line("3", "00000003", "00000108", "P2", "G2", xb::Value::emptyDate(), 2, 0),
        line("3", "00000003", "00000109", "P2", "G2", D(2024, 8, 3), 7, 70),
        line("3", "00000001", "00000201", "P1", "G1", D(2023, 1, 15), 4, 80),
        // A line of nothing sold, without a document.
        line("3", "00000002", "00000111", "P3", "G9", D(2024, 11, 5), 2, 0, false, "0002"),
        // A return, a quotation line and a delivery-note line.
        line("5", "00000001", "00000301", "P1", "G1", D(2024, 2, 10), 1, 20, true),
        line("1", "00000001", "00000401", "P1", "G1", D(2024, 3, 3), 9, 90),
        line("7", "00000001", "00000501", "P1", "G1", D(2024, 3, 3), 9, 90),
    };
    return s;
}

// Document 00000110 is added first so the 60 lines below have a document to belong to.
Store longStore() {
    Store s = standardStore();
    s.documents.push_back(doc("FC", "00000110", "00000003", "0001", D(2024, 9, 2), "P", 60));
    char code[16], name[32];
    // Each product i gets code PX01 to PX60 and one line of i units for 10*i. The buffer sizes
    // hold "PX60" and "PRODUCTO 60" with room to spare.
    for (int i = 1; i <= 60; ++i) {
        std::snprintf(code, sizeof code, "PX%02d", i);
        std::snprintf(name, sizeof name, "PRODUCTO %02d", i);
        s.products.push_back(product(code, name, "G1", "000001", 1, 1));
        s.lines.push_back(line("3", "00000003", "00000110", code, "G1", D(2024, 9, 2), i, 10 * i));
    }
    return s;
}

void write(const Store& s, const std::filesystem::path& root) {
    report_test::Settings settings;
    settings.fecha = "15/06/2024";
    settings.empresa = "Empresa Ventas";
    report_test::writeBase(root, settings);
    report_test::writeTable("QZCLI", s.customers);
    report_test::writeTable("QZVEN", s.sellers);
    report_test::writeTable("QZSUBGRU", s.subgroups);
    report_test::writeTable("QZCLICLA", s.classes);
    // With withBrands false the table is never written, which lets a test check the error that
    // names QZMARCA.
    if (s.withBrands) report_test::writeTable("QZMARCA", s.brands);
    report_test::writeTable("QZGRU", s.groups);
    report_test::writeTable("QZINV", s.products);
    report_test::writeTable("QZFAC", s.documents);
    report_test::writeTable("QZMOVI", s.lines);
    // QZALM and QZPRO are written with no rows, so the tables exist but hold nothing.
    for (const char* t : {"QZALM", "QZPRO"}) report_test::writeTable(t, {});
}

}  // namespace analysis_fixture
