/*
 * Builds receivables stores in memory as lists of rows and writes them out as tables for the
 * accounts report tests. Private helpers make document and payment rows and the shared customer
 * and seller lists. Each public builder starts from those lists and then fills documents, and for
 * the standard store payments too, in its own pattern. write is the only step that puts a Store on
 * disk: the base with a company name, CONFIG with the store's rate, then QZCLI, QZVEN, QZFAC and
 * QZFACP. A builder returns plain data, so a test can change rows before it calls write.
 */
#include "tests/accounts/fixture.h"

#include "platform/xbase/date.h"

namespace accounts_fixture {

namespace {

// A document header: type, number, customer, seller, issue date, credit
// days, due date, state, net, paid, exchange rate.
Row doc(const char* tipo, const char* numero, const char* cli, const char* ven, xb::Value fecha,
        int dias, xb::Value fechav, const char* estado, double neto, double pagado, double cambio) {
    // Every argument becomes one field, so each row has all eleven columns. FAC_FECHAP and
    // FAC_RECNUM are absent unless they are set afterwards, as standardStore does by index.
    return {{"FAC_TIPO", T(tipo)},     {"FAC_NUMERO", T(numero)}, {"FAC_CODCLI", T(cli)},
            {"FAC_CODVEN", T(ven)},    {"FAC_FECHA", fecha},      {"FAC_DIAS", N(dias)},
            {"FAC_FECHAV", fechav},    {"FAC_ESTADO", T(estado)}, {"FAC_NETO", N(neto)},
            {"FAC_PAGADO", N(pagado)}, {"FAC_CAMBIO", N(cambio)}};
}

// A payment line applied to a document.
Row pay(const char* cli, const char* tipo, const char* numero, const char* recnum,
        xb::Value fecha, xb::Value fechap, double neto) {
    return {{"FAC_CODCLI", T(cli)},  {"FAC_TIPO", T(tipo)},     {"FAC_NUMERO", T(numero)},
            {"FAC_RECNUM", T(recnum)}, {"FAC_FECHA", fecha},    {"FAC_FECHAP", fechap},
            {"FAC_NETO", N(neto)}};
}

// Codes 00000001 to 00000004 only. Customers 00000002 and 00000004 have no FAC_NOMLIC field, and
// customers 00000003 and 00000004 have no RIF.
std::vector<Row> standardCustomers() {
    return {
        {{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("ALFA C.A.")},
         {"CLI_NOMLIC", T("JUAN PEREZ")}, {"CLI_RIF", T("J-1")}},
        {{"CLI_CODIGO", T("00000002")}, {"CLI_NOMBRE", T("BETA S.R.L.")}, {"CLI_RIF", T("J-2")}},
        // Stored in code page 850: 0xA5 is the capital N with tilde.
        {{"CLI_CODIGO", T("00000003")}, {"CLI_NOMBRE", T("PANADERIA \xA5" "ANDU")},
         {"CLI_NOMLIC", T("ROSA DIAZ")}},
        {{"CLI_CODIGO", T("00000004")}, {"CLI_NOMBRE", T("DELTA FARMACIA")}},
        // 00000009 has documents but no record here.
    };
}

std::vector<Row> standardSellers() {
    return {{{"VEN_CODIGO", T("V1")}, {"VEN_NOMBRE", T("ANA")}},
            {{"VEN_CODIGO", T("V2")}, {"VEN_NOMBRE", T("LUIS")}}};
}

}  // namespace

// Each Store field is filled in turn. CONFIG's rate keeps its default of 40.
Store standardStore() {
    Store s;
    s.customers = standardCustomers();
    s.sellers = standardSellers();
    // Some row pairs show the cases. 00000101 has 200 of 1000 paid, matching payment line
    // R0000001. 00000107 has 500 paid, made up of two lines of 300 and 200. 00000104 is still
    // state P though its 300 is fully paid. 00000102 has rate 0, and 00000110 belongs to 00000009,
    // a code that has no customer row.
    s.documents = {
        doc("FC", "00000101", "00000001", "V1", D(2024, 1, 10), 30, D(2024, 2, 9), "P", 1000, 200, 40),
        doc("FC", "00000102", "00000001", "V1", D(2024, 2, 20), 15, D(2024, 3, 6), "P", 500, 0, 0),
        doc("CR", "00000103", "00000001", "V2", D(2024, 2, 1), 0, D(2024, 2, 1), "P", 100, 0, 40),
        doc("FC", "00000104", "00000001", "V1", D(2024, 2, 5), 10, D(2024, 2, 15), "P", 300, 300, 40),
        doc("FC", "00000105", "00000001", "V1", D(2024, 3, 1), 14, D(2024, 3, 15), "P", 120, 0, 40),
        doc("FC", "00000106", "00000001", "V1", D(2024, 3, 1), 30, D(2024, 3, 31), "P", 80, 0, 40),
        doc("FC", "00000107", "00000002", "V2", D(2024, 1, 15), 30, D(2024, 2, 14), "P", 2000, 500, 50),
        doc("FC", "00000108", "00000002", "V2", D(2024, 1, 16), 30, D(2024, 2, 15), "C", 700, 700, 40),
        doc("FC", "00000109", "00000002", "V2", D(2024, 1, 17), 30, D(2024, 2, 16), "A", 400, 0, 40),
        doc("DB", "00000110", "00000009", "V1", D(2024, 2, 10), 20, D(2024, 3, 1), "P", 250, 50, 40),
        doc("AN", "00000111", "00000002", "V2", D(2024, 3, 5), 0, D(2024, 3, 5), "P", 400, 0, 40),
        doc("FC", "00000112", "00000003", "V1", D(2023, 12, 10), 30, D(2024, 1, 9), "P", 600, 0, 40),
        doc("GR", "00000113", "00000003", "V1", D(2024, 1, 12), 30, D(2024, 2, 11), "P", 800, 0, 40),
        doc("DV", "00000114", "00000003", "V1", D(2024, 1, 20), 0, D(2024, 1, 20), "P", 50, 0, 40),
        doc("CD", "00000115", "00000003", "V2", D(2024, 2, 1), 0, D(2024, 2, 1), "P", 150, 0, 30),
        doc("CP", "00000116", "00000003", "V2", D(2024, 2, 2), 0, D(2024, 2, 2), "P", 90, 0, 45),
        doc("RT", "00000117", "00000001", "V1", D(2024, 2, 12), 0, D(2024, 2, 12), "P", 30, 0, 40),
        doc("FC", "00000118", "00000004", "V2", D(2024, 2, 1), 15, D(2024, 2, 16), "C", 100, 100, 40),
    };
    // The indexes count from zero in the list above. Index 7 is 00000108 and index 17 is 00000118,
    // both settled. Their receipt numbers and dates match the payment lines R0000003 and R0000005
    // below. Reordering the list would put these fields on other documents.
    s.documents[7]["FAC_FECHAP"] = D(2024, 3, 10);
    s.documents[7]["FAC_RECNUM"] = T("R0000003");
    s.documents[17]["FAC_FECHAP"] = D(2024, 3, 1);
    s.documents[17]["FAC_RECNUM"] = T("R0000005");
    // The lines for each document add up to its FAC_PAGADO. R0000004, dated 20/03/2024 with a
    // payment date of 21/03/2024, falls after the 15/03/2024 cut-off.
    s.payments = {
        pay("00000001", "FC", "00000101", "R0000001", D(2024, 2, 20), D(2024, 2, 25), 200),
        pay("00000002", "FC", "00000107", "R0000002", D(2024, 3, 1), D(2024, 3, 2), 300),
        pay("00000002", "FC", "00000107", "R0000004", D(2024, 3, 20), D(2024, 3, 21), 200),
        pay("00000002", "FC", "00000108", "R0000003", D(2024, 3, 10), D(2024, 3, 10), 700),
        pay("00000001", "FC", "00000104", "R0000006", D(2024, 2, 14), D(2024, 2, 14), 300),
        pay("00000004", "FC", "00000118", "R0000005", D(2024, 3, 1), D(2024, 3, 1), 100),
    };
    return s;
}

// Example with count = 3: invoices 00001001, 00001002 and 00001003 with nets of 10, 20 and 30, all
// for customer 00000001 and all due 11/02/2024.
Store longStore(int count) {
    Store s;
    s.customers = standardCustomers();
    s.sellers = standardSellers();
    for (int i = 1; i <= count; ++i) {
        char numero[16];
        // "%08d" zero-pads to eight digits, which fits the 16-byte buffer for any count the tests
        // use.
        std::snprintf(numero, sizeof numero, "%08d", 1000 + i);
        s.documents.push_back(doc("FC", numero, "00000001", "V1", D(2024, 2, 1), 10, D(2024, 2, 11),
                                  "P", 10 * i, 0, 40));
    }
    return s;
}

// With customers = 2 and voided = 1, the result is invoices 00005001 for 00000101 and 00005002 for
// 00000102, plus voided invoice 00007001 for 00000101. The voided invoices go to 00000101 even
// when customers is 0.
Store groupsStore(int customers, int voided) {
    Store s;
    s.customers = standardCustomers();
    s.sellers = standardSellers();
    // Both buffers are reused across the two loops. Each snprintf overwrites the old text
    // completely.
    char numero[16], cli[16];
    for (int i = 1; i <= customers; ++i) {
        std::snprintf(numero, sizeof numero, "%08d", 5000 + i);
        std::snprintf(cli, sizeof cli, "%08d", 100 + i);
        s.documents.push_back(doc("FC", numero, cli, "V1", D(2024, 2, 1), 10, D(2024, 2, 11), "P",
                                  100, 0, 40));
    }
    for (int i = 1; i <= voided; ++i) {
        std::snprintf(numero, sizeof numero, "%08d", 7000 + i);
        s.documents.push_back(doc("FC", numero, "00000101", "V1", D(2024, 2, 1), 10,
                                  D(2024, 2, 11), "A", 100, 0, 40));
    }
    return s;
}

Store currentMonthStore() {
    Store s;
    s.customers = standardCustomers();
    s.sellers = standardSellers();
    // The dates follow the real clock, so the expected values in the tests must be worked out from
    // today as well.
    const xb::Ymd t = xb::date::toYmd(xb::date::today());
    const xb::DayNumber first = xb::date::fromYmd(t.year, t.month, 1);
    // Take today as 18/03/2024, which makes first 01/03/2024. Invoice 00000201 is then issued
    // 01/03/2024 and due 25/02/2024. Invoice 00000202 is issued 10/02/2024 and due 20/02/2024.
    // Going back 10 or 20 days from the first of the month always lands in the month before.
    s.documents = {
        doc("FC", "00000201", "00000001", "V1", xb::Value::date(first), 0,
            xb::Value::date(first - 5), "P", 100, 0, 40),
        doc("FC", "00000202", "00000001", "V1", xb::Value::date(first - 20), 0,
            xb::Value::date(first - 10), "P", 200, 0, 40),
    };
    return s;
}

// The company name "Empresa Prueba CxC" goes into the base settings. Every store is written this
// same way.
void write(const Store& s, const std::filesystem::path& root) {
    report_test::Settings settings;
    settings.empresa = "Empresa Prueba CxC";
    report_test::writeBase(root, settings);
    // CONFIG has one row, which holds s.rate. A test that changes rate before the call changes the
    // current exchange rate the reports read.
    report_test::writeTable("CONFIG", {{{"CON_CAMBIO", N(s.rate)}}});
    report_test::writeTable("QZCLI", s.customers);
    report_test::writeTable("QZVEN", s.sellers);
    report_test::writeTable("QZFAC", s.documents);
    report_test::writeTable("QZFACP", s.payments);
}

}  // namespace accounts_fixture
