/*
 * Builds the tax tests' store in memory and writes it to disk table by table through the shared
 * store helpers. standardStore() fills every register with a small, hand-picked set of documents,
 * setting their special fields afterwards by index. longStore() keeps that store but replaces the
 * sales with many identical invoices. write() turns a Store into tables under a fresh root, and
 * run() hands write() to the shared runner as the store writer. The rest formats values and picks
 * apart what a run produced, for the assertions.
 */
#include "tests/tax/fixture.h"

#include <cstdio>
#include <sstream>

namespace tax_fixture {

namespace {

// A document header of the sales book's kind.
struct Doc {
    const char* tipo;
    const char* numero;
    const char* cli;
    xb::Value fecha;
    // Positional initializers set the amounts in this order: {..., 100, 20, 8, 108} is bruto 100,
    // exoner 20, impto 8, neto 108.
    double bruto, exoner, impto, neto;
    // Documents whose initializer stops before these fields keep state P and contri N.
    const char* estado = "P";
    const char* contri = "N";
};

// Every document is given seller V1. Other fields are added to the returned row afterwards by key.
Row doc(const Doc& d) {
    return {{"FAC_TIPO", T(d.tipo)},     {"FAC_NUMERO", T(d.numero)}, {"FAC_CODCLI", T(d.cli)},
            {"FAC_FECHA", d.fecha},      {"FAC_BRUTO", N(d.bruto)},   {"FAC_EXONER", N(d.exoner)},
            {"FAC_IMPTO", N(d.impto)},   {"FAC_NETO", N(d.neto)},     {"FAC_ESTADO", T(d.estado)},
            {"FAC_CONTRI", T(d.contri)}, {"FAC_CODVEN", T("V1")}};
}

// One shape serves both customers and suppliers; poriva is 0 unless given.
Row party(const char* code, const char* name, const char* rif, double poriva = 0) {
    return {{"CLI_CODIGO", T(code)}, {"CLI_NOMBRE", T(name)}, {"CLI_RIF", T(rif)},
            {"CLI_PORIVA", N(poriva)}};
}

Row settlement(const char* numero, xb::Value fecha, xb::Value fechap, double retiva,
               const char* recnum) {
    // Every settlement is an FC of customer 00000001.
    return {{"FAC_TIPO", T("FC")},   {"FAC_NUMERO", T(numero)}, {"FAC_CODCLI", T("00000001")},
            {"FAC_FECHA", fecha},    {"FAC_FECHAP", fechap},    {"FAC_RETIVA", N(retiva)},
            {"FAC_RECNUM", T(recnum)}};
}

}  // namespace

Store standardStore() {
    Store s;
    s.customers = {party("00000001", "ALFA C.A.", "J-31234567-8", 75),
                   party("00000002", "BETA S.R.L.", "", 0),
                   // Stored in code page 850: 0xA5 is the capital N with tilde.
                   party("00000003", "PANADERIA \xA5" "ANDU", "V-12345678", 100)};
    // 00000009 has documents but no record.
    s.sales = {
        doc({"FC", "00000998", "00000001", D(2024, 3, 1), 100, 0, 12, 112, "C", "S"}),
        doc({"CR", "00000997", "00000001", D(2024, 3, 2), 50, 0, 6, 56, "C", "S"}),
        doc({"DB", "00001001", "00000009", D(2024, 3, 3), 100, 0, 9, 109}),
        doc({"FC", "00001002", "00000002", D(2024, 3, 4), 100, 20, 8, 108}),
        doc({"FC", "00001003", "00000001", D(2024, 3, 5), 100, 10, 12, 112, "A"}),
        doc({"FC", "00001004", "00000002", D(2024, 3, 6), 70, 70, 0, 70}),
        doc({"FC", "00001005", "00000003", D(2024, 3, 7), 200, 0, 21.6, 221.6, "P", "S"}),
        doc({"FC", "00001006", "00000001", D(2024, 3, 8), 100, 0, 7.6, 107.6}),
        doc({"FC", "00001007", "00000001", D(2024, 3, 9), 100, 0, 16, 116}),
        doc({"FC", "00001008", "00000001", D(2024, 3, 10), 100, 0, 5, 105}),
        doc({"FC", "00001009", "00000001", D(2024, 3, 11), 100, 0, 11, 111, "C"}),
        doc({"AN", "00001010", "00000001", D(2024, 3, 12), 100, 0, 0, 100}),
        doc({"FC", "00000990", "00000001", D(2024, 2, 15), 100, 0, 12, 112, "C", "S"}),
    };
    // Fields set by index into the list above: v[0] is 00000998, v[1] is the CR 00000997, v[3] is
    // 00001002, v[6] is 00001005, v[8] is 00001007, v[10] is 00001009 and v[12] is 00000990.
    // Reordering that list moves them to other documents.
    auto& v = s.sales;
    v[0]["FAC_FECHAP"] = D(2024, 3, 10);
    v[0]["FAC_RETIVA"] = N(9);
    v[0]["FAC_DOCFIS"] = T("20240300000001");
    v[0]["FAC_NUMCON"] = T("00-00001");
    v[1]["FAC_FECHAP"] = D(2024, 4, 20);
    v[1]["FAC_RETIVA"] = N(4.5);
    v[1]["FAC_ASODOC"] = T("00000998");
    v[3]["FAC_OTROS"] = N(3);
    v[6]["FAC_DESCUE"] = N(10);
    v[6]["FAC_IMPICS"] = N(2);
    v[6]["FAC_IMPOTR"] = N(4);
    v[8]["FAC_IMPPER"] = N(3);
    v[8]["FAC_IVAPER"] = N(0.36);
    v[10]["FAC_FECHAP"] = D(2024, 3, 15);
    v[10]["FAC_RETIVA"] = N(8.25);
    v[12]["FAC_FECHAP"] = D(2024, 3, 5);
    v[12]["FAC_RETIVA"] = N(9);
    // The entries for 00000990 and 00000998 repeat the FAC_FECHAP and FAC_RETIVA set on those
    // sales above.
    s.settlements = {
        settlement("00000990", D(2024, 2, 15), D(2024, 3, 5), 9, "R0000001"),
        // The same month number of another year: another month.
        settlement("00000980", D(2023, 3, 10), D(2024, 3, 12), 7, "R0000002"),
        // Settled in its own month: counted in that month's book.
        settlement("00000998", D(2024, 3, 1), D(2024, 3, 10), 9, "R0000003"),
        settlement("00000970", D(2024, 2, 1), D(2024, 3, 11), 0, "R0000004"),
        settlement("00000960", D(2024, 1, 15), D(2024, 4, 15), 5, "R0000005"),
    };

    // Registers: a credit note, an untaxed note, FAC_SUBCLI empty, known and
    // unknown.
    s.notes = {
        doc({"NE", "00000501", "00000001", D(2024, 3, 1), 100, 0, 12, 112}),
        doc({"CR", "00000502", "00000002", D(2024, 3, 2), 50, 0, 6, 56}),
        doc({"NE", "00000503", "00000003", D(2024, 3, 3), 80, 0, 0, 80}),
    };
    s.notes[1]["FAC_SUBCLI"] = T("00000003");
    s.notes[2]["FAC_SUBCLI"] = T("00000077");
    s.quotations = {doc({"CT", "00000601", "00000001", D(2024, 3, 4), 100, 0, 12, 112})};
    s.orders = {doc({"PD", "00000701", "00000002", D(2024, 3, 5), 100, 0, 12, 112}),
                doc({"PD", "00000702", "00000001", D(2024, 3, 6), 200, 0, 24, 224})};

    // Purchases: FC, DB, CR, AN, with and without a voucher.
    s.suppliers = {party("00000101", "PROVEEDOR UNO C.A.", "J-40000001-1"),
                   party("00000102", "PROVEEDOR DOS", "")};
    // 00002004 names supplier 00000109, which has no record in suppliers.
    s.purchases = {
        doc({"FC", "00002001", "00000101", D(2024, 3, 1), 100, 10, 10.8, 120.8}),
        doc({"DB", "00002002", "00000101", D(2024, 3, 2), 50, 0, 6, 56}),
        doc({"CR", "00002003", "00000102", D(2024, 3, 3), 100, 0, 16, 116}),
        doc({"FC", "00002004", "00000109", D(2024, 3, 4), 100, 0, 8, 108}),
        doc({"AN", "00002005", "00000101", D(2024, 3, 5), 30, 0, 0, 30}),
    };
    // Only 00002001 gets a voucher (RTI_NUMTRA 57) below; 00002002 carries a retention without
    // one.
    s.purchases[0]["FAC_RETIVA"] = N(8.1);
    s.purchases[0]["FAC_TERCER"] = T("1");
    s.purchases[1]["FAC_RETIVA"] = N(4.5);
    s.purchases[0]["FAC_NUMCON"] = T("00-20001");
    s.vouchers = {{{"FAC_TIPO", T("FC")}, {"FAC_CODCLI", T("00000101")}, {"FAC_NUMERO", T("00002001")},
                   {"RTI_NUMTRA", T("57")}}};
    s.payees = {{{"BEN_CODIGO", T("00000201")}, {"BEN_NOMBRE", T("BENEFICIARIO UNO")},
                 {"BEN_RIF", T("V-11111111-1")}}};
    // ORD_TERCER 1 and 2 match the TER_CODIGO of the two accounts below.
    s.payOrders = {
        {{"ORD_NUMERO", T("00003001")}, {"ORD_CODIGO", T("00000201")}, {"ORD_FECHA", D(2024, 3, 6)},
         {"ORD_REFERE", T("REF00001")}, {"ORD_MONTO", N(112)}, {"ORD_DEBE", N(100)},
         {"ORD_HABER", N(0)}, {"ORD_ISV_VG", N(12)}, {"ORD_PORIVA", N(12)}, {"ORD_TERCER", T("1")}},
        {{"ORD_NUMERO", T("00003002")}, {"ORD_CODIGO", T("00000201")}, {"ORD_FECHA", D(2024, 3, 7)},
         {"ORD_REFERE", T("REF00002")}, {"ORD_MONTO", N(50)}, {"ORD_DEBE", N(50)},
         {"ORD_HABER", N(0)}, {"ORD_ISV_VG", N(0)}, {"ORD_PORIVA", N(0)}, {"ORD_TERCER", T("2")}},
    };
    s.accounts = {{{"TER_CODIGO", T("1")}, {"TER_DESCRI", T("TERCERO UNO")}},
                  {{"TER_CODIGO", T("2")}, {"TER_DESCRI", T("TERCERO DOS")}}};
    return s;
}

// Settlements, notes and the other registers stay as in standardStore(). Invoice numbers are
// zero-padded to eight digits (i = 42 gives 00000042), and every invoice is 100 + 12 = 112, so
// only their count changes.
Store longStore(int count) {
    Store s = standardStore();
    s.sales.clear();
    char numero[16];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(numero, sizeof numero, "%08d", i);
        s.sales.push_back(doc({"FC", numero, "00000001", D(2024, 3, 1), 100, 0, 12, 112, "P", "S"}));
    }
    return s;
}

// Company name and RIF replace the Settings defaults. QZFACP and QZRETIVP are written only when
// the store's flags ask for them, so a test can run with those tables absent, while QZMOVI is
// always created empty.
void write(const Store& s, const std::filesystem::path& root) {
    report_test::Settings settings;
    settings.empresa = "Empresa Fiscal";
    settings.rif = "J-31234567-8";
    report_test::writeBase(root, settings);
    report_test::writeTable("QZCLI", s.customers);
    report_test::writeTable("QZPRO", s.suppliers);
    report_test::writeTable("QZBEN", s.payees);
    report_test::writeTable("QZFAC", s.sales);
    if (s.withSettlements) report_test::writeTable("QZFACP", s.settlements);
    report_test::writeTable("QZMOVI", {});
    report_test::writeTable("QZNOTAE", s.notes);
    report_test::writeTable("QZCOTZ", s.quotations);
    report_test::writeTable("QZPEDV", s.orders);
    report_test::writeTable("QZCOM", s.purchases);
    if (s.withVouchers) report_test::writeTable("QZRETIVP", s.vouchers);
    report_test::writeTable("QZORD", s.payOrders);
    report_test::writeTable("TERCEROS", s.accounts);
}

report_test::Result run(const std::string& name, const Store& store, const std::string& entry,
                        const std::vector<std::string>& script) {
    // The lambda holds store by reference; report_test::run calls it before returning, while store
    // still exists.
    return report_test::run(
        name, [&](const std::filesystem::path& drive) { write(store, drive); }, entry, script);
}

// Right-aligns x in width characters. A value too wide comes back as width asterisks: str(12345.6,
// 7, 2) gives "*******", since "12345.60" has 8.
std::string str(double x, int width, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, x);
    std::string s = buf;
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return s;
}

std::string txt(const report_test::Sheet& s, int r, int c) {
    const report_test::Sheet::Cell* cell = s.cell(r, c);
    return cell ? cell->value : "<none>";
}

double num(const report_test::Sheet& s, int r, int c) {
    const report_test::Sheet::Cell* cell = s.cell(r, c);
    // -99999 for an absent or empty cell. Text that is not a number makes stod throw.
    return cell && !cell->value.empty() ? std::stod(cell->value) : -99999;
}

std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// rfind at position 0 is a prefix test. The first matching line is returned without trailing
// blanks or CR, or "" when no line matches.
std::string lineStarting(const std::string& dump, const std::string& start) {
    std::istringstream in(dump);
    std::string l;
    while (std::getline(in, l))
        if (l.rfind(start, 0) == 0) return rtrim(l);
    return {};
}

// Counts bytes, unlike report_test::pad, which counts UTF-8 characters.
std::string pad(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

}  // namespace tax_fixture
