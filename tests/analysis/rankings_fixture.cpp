/*
 * Builds the store the rankings tests run on. standard() returns the fixed rows for customers,
 * suppliers, sales and purchase documents, movement lines and products. write() works on a copy of
 * a Store, appends generated customers and products when extraCustomers or extraProducts are set,
 * then calls writeBase with working date 15/06/2024 and writes each table with
 * report_test::writeTable, leaving QZMARCA out when brands is false. run() passes write to
 * report_test::run as the callback that fills the test root.
 */
#include "tests/analysis/rankings_fixture.h"

#include <cstdio>

namespace rankings_fixture {

using report_test::D;
using report_test::L;
using report_test::N;
using report_test::T;

namespace {

// Every field is text; an empty sub or cla gives a blank field, which the class and sub-group
// rankings show as a row of its own.
Row customer(const char* code, const char* name, const char* sub, const char* cla) {
    return {{"CLI_CODIGO", T(code)}, {"CLI_NOMBRE", T(name)}, {"CLI_SUB", T(sub)}, {"CLI_CLICLA", T(cla)}};
}
// Uses the same CLI_CODIGO and CLI_NOMBRE field names as a customer, with the class under
// CLI_PROCLA.
Row supplier(const char* code, const char* name, const char* cla) {
    return {{"CLI_CODIGO", T(code)}, {"CLI_NOMBRE", T(name)}, {"CLI_PROCLA", T(cla)}};
}
// Builds both sales (QZFAC) and purchases (QZCOM). FAC_NETO is bruto plus impto and FAC_COSTO is
// half of bruto: purchase 1 (bruto 200, impto 32) gets a neto of 232 and a costo of 100.
Row doc(const char* tipo, const char* num, const char* cli, xb::Value fecha, double bruto,
        const char* estado = "P", double descue = 0, double impto = 0) {
    return {{"FAC_TIPO", T(tipo)},   {"FAC_NUMERO", T(num)},    {"FAC_CODCLI", T(cli)},
            {"FAC_FECHA", fecha},    {"FAC_ESTADO", T(estado)}, {"FAC_BRUTO", N(bruto)},
            {"FAC_NETO", N(bruto + impto)}, {"FAC_IMPTO", N(impto)}, {"FAC_DESCUE", N(descue)},
            {"FAC_COSTO", N(bruto / 2)}};
}
// MOV_ES is a logical field, false unless es is given.
Row line(const char* modulo, const char* cli, const char* prod, xb::Value fecha, double qty, double total,
         bool es = false) {
    return {{"MOV_MODULO", T(modulo)}, {"MOV_CODCLI", T(cli)}, {"MOV_CODIGO", T(prod)}, {"MOV_FECHA", fecha},
            {"MOV_CANUND", N(qty)},    {"MOV_TOTAL", N(total)}, {"MOV_ES", L(es)}};
}
// Every cost basis comes from the one cost: unit cost, twice, three times, half and four times. AB
// (cost 2) gets 2, 4, 6, 1 and 8, the unit costs the cost-basis test expects. The weight goes to
// INV_IMPPAT and defaults to 1.
Row product(const char* code, const char* name, const char* brand, double cost, double weight = 1) {
    return {{"INV_CODIGO", T(code)},     {"INV_DESCRI", T(name)},        {"INV_CODMAR", T(brand)},
            {"INV_COSUND", N(cost)},     {"INV_COSPRO", N(cost * 2)},    {"INV_COSMER", N(cost * 3)},
            {"INV_COSOTR", N(cost / 2)}, {"INV_COSGRU", N(cost * 4)},    {"INV_IMPPAT", N(weight)}};
}

}  // namespace

// Customers: C4 with a 10 % discount, C1 and C2 with equal totals (C1's
// first), C3 with an annulled invoice and a debit note, C5 netting to zero,
// C6 negative; C2 without class, C3 without sub-group and of a class
// QZCLICLA lacks; class A named in CP850 ("CLASE \xA5", CLASE N-tilde).
// Suppliers of classes "X", "XY" and none; an annulled purchase, a debit
// note. Lines of products "AB", "ABC" and an empty code (P9 missing from
// QZINV, PF with lines after 2024 only, Z1 sold at 0), of modules 1, 3, 5
// and 7, from 2021 to 2025.
Store standard() {
    Store s;
    // Customer 00000015 has no document, only a line of P9, so the customer-filter test can look
    // it up.
    s.customers = {customer("00000001", "ALFA", "0001", "A"), customer("00000002", "BETA", "0001", ""),
                   customer("00000003", "GAMMA", "", "B"),    customer("00000004", "DELTA", "0002", "A"),
                   customer("00000005", "EPSILON", "0002", "A"), customer("00000006", "ZETA", "0002", "A"),
                   customer("00000015", "QUINCE", "0002", "A")};
    s.suppliers = {supplier("00000011", "PROV UNO", "X"), supplier("00000012", "PROV DOS", ""),
                   supplier("00000013", "PROV TRES", "XY")};
    // Documents 11 and 12, dated 2023 and 2025, fall outside the 2024 window the tests use.
    s.documents = {doc("FC", "1", "00000001", D(2024, 2, 1), 100), doc("FC", "2", "00000002", D(2024, 3, 1), 100),
                   doc("FC", "3", "00000004", D(2024, 4, 1), 1000, "P", 10),
                   doc("FC", "4", "00000003", D(2024, 5, 1), 300, "A"), doc("FC", "5", "00000003", D(2024, 5, 2), 50),
                   doc("DB", "6", "00000003", D(2024, 5, 3), 20), doc("FC", "7", "00000005", D(2024, 6, 1), 40),
                   doc("CR", "8", "00000005", D(2024, 6, 2), 40), doc("CR", "9", "00000006", D(2024, 6, 3), 25),
                   doc("AN", "10", "00000001", D(2024, 6, 4), 999), doc("FC", "11", "00000001", D(2023, 1, 10), 500),
                   doc("FC", "12", "00000001", D(2025, 1, 10), 700)};
    // Each purchase's tax is 16 % of its gross (200 gives 32, 80 gives 12.8).
    s.purchases = {doc("FC", "1", "00000011", D(2024, 2, 1), 200, "P", 0, 32),
                   doc("FC", "2", "00000012", D(2024, 3, 1), 100, "P", 0, 16),
                   doc("DB", "3", "00000011", D(2024, 4, 1), 50, "P", 0, 8),
                   doc("FC", "4", "00000013", D(2024, 5, 1), 80, "P", 0, 12.8),
                   doc("FC", "5", "00000012", D(2024, 6, 1), 500, "A", 0, 80),
                   doc("CR", "6", "00000013", D(2024, 6, 2), 30, "P", 0, 4.8)};
    // The AB lines run from 2021 to 2025, so the statistics can count years before the window and
    // leave out a line after it.
    s.lines = {line("3", "00000001", "AB", D(2024, 1, 10), 5, 50),
               line("3", "00000002", "ABC", D(2024, 1, 11), 3, 60),
               line("3", "00000001", "", D(2024, 1, 12), 1, 7),
               line("5", "00000001", "AB", D(2024, 2, 15), 1, 10, true),
               line("1", "00000001", "AB", D(2024, 2, 16), 100, 1000, true),
               line("7", "00000001", "ABC", D(2024, 2, 17), 50, 500),
               line("3", "00000001", "P1", D(2024, 3, 1), 4, 40),
               line("3", "00000015", "P9", D(2024, 3, 2), 2, 30),
               line("3", "00000001", "Z1", D(2024, 3, 3), 2, 0),
               line("3", "00000001", "AB", D(2023, 12, 20), 7, 70),
               line("3", "00000001", "AB", D(2022, 5, 5), 9, 90),
               line("3", "00000001", "AB", D(2021, 1, 1), 1, 10),
               line("3", "00000001", "PF", D(2025, 1, 5), 4, 40),
               line("3", "00000001", "AB", D(2025, 1, 6), 8, 80)};
    // No product P9 is defined; brands 000001 to 000003 match the QZMARCA rows written below.
    s.products = {product("AB", "PROD AB", "000001", 2, 0.5), product("ABC", "PROD ABC", "000001", 3),
                  product("P1", "PROD P1", "000002", 10, 2), product("PF", "PROD PF", "000003", 1),
                  product("Z1", "PROD Z1", "000003", 1)};
    return s;
}

void write(const Store& s0, const std::filesystem::path& root) {
    // Copied because s0 is const and the generated rows are appended to it.
    Store s = s0;
    for (int i = 0; i < s.extraCustomers; ++i) {
        char code[16], num[16];
        // Customer codes are zero-padded to eight digits from 00000100, document numbers from
        // 00000500. Gross 2000 - i makes them rank in order: i = 0 sells 2000 and i = 69 sells
        // 1931.
        std::snprintf(code, sizeof code, "%08d", 100 + i);
        std::snprintf(num, sizeof num, "%08d", 500 + i);
        s.customers.push_back(customer(code, "CLIENTE", "0001", "A"));
        s.documents.push_back(doc("FC", num, code, D(2024, 7, 1), 2000 - i));
    }
    for (int i = 0; i < s.extraProducts; ++i) {
        // Codes run Q100, Q101 and so on; each product gets one line for customer 00000001 on 1
        // July 2024, with 200 - i units and a total of 1000.
        const std::string code = "Q" + std::to_string(100 + i);
        s.products.push_back(product(code.c_str(), "OTRO", "000002", 1));
        s.lines.push_back(line("3", "00000001", code.c_str(), D(2024, 7, 1), 200 - i, 1000));
    }
    report_test::Settings settings;
    settings.fecha = "15/06/2024";
    settings.empresa = "Empresa Rankings";
    report_test::writeBase(root, settings);
    report_test::writeTable("QZCLI", s.customers);
    report_test::writeTable("QZPRO", s.suppliers);
    report_test::writeTable("QZFAC", s.documents);
    report_test::writeTable("QZCOM", s.purchases);
    report_test::writeTable("QZMOVI", s.lines);
    report_test::writeTable("QZINV", s.products);
    // Only sub-groups 0001 and 0002 have names; a customer with a blank sub-group matches none.
    report_test::writeTable("QZSUBGRU", {{{"SUB_CODIGO", T("0001")}, {"SUB_NOMBRE", T("FARMACIAS")}},
                                         {{"SUB_CODIGO", T("0002")}, {"SUB_NOMBRE", T("BODEGAS")}}});
    // Only class A is named; class B, used by customer 00000003, has no row here.
    report_test::writeTable("QZCLICLA", {{{"CLI_CLACOD", T("A")}, {"CLI_CLANOM", T("CLASE \xA5")}}});
    report_test::writeTable("QZPROCLA", {{{"PRO_CLACOD", T("X")}, {"PRO_CLANOM", T("CLASE X")}},
                                         {{"PRO_CLACOD", T("XY")}, {"PRO_CLANOM", T("CLASE XY")}}});
    // With brands false no QZMARCA table is written at all.
    if (s.brands)
        report_test::writeTable("QZMARCA", {{{"MAR_CODIGO", T("000001")}, {"MAR_DESCRI", T("POLAR")}},
                                            {{"MAR_CODIGO", T("000002")}, {"MAR_DESCRI", T("CAMPINA")}},
                                            {{"MAR_CODIGO", T("000003")}, {"MAR_DESCRI", T("CERO")}}});
}

report_test::Result run(const std::string& name, const Store& s, const std::string& entry, const std::vector<std::string>& script) {
    // The lambda captures s by reference, so the Store has to outlive the call; report_test::run
    // supplies the root that write fills.
    return report_test::run(name, [&](const std::filesystem::path& root) { write(s, root); }, entry, script);
}

}  // namespace rankings_fixture
