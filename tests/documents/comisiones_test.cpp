// Salesman commissions on collections end to end: the receipts of March
// 2024 and the documents they paid, under the five rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/documents/support.h"

namespace {

using namespace documents_test;

// A collection receipt for the single customer. FAC_FECHAP, the payment date, decides whether the
// receipt is in the period, so an empty date or an April date keeps its documents out of every
// sheet.
Row receipt(const char* num, const char* ven, xb::Value fechap) {
    return {{"FAC_NUMERO", T(num)}, {"FAC_CODCLI", T("00000001")}, {"FAC_CODVEN", T(ven)},
            {"FAC_FECHA", D(2024, 3, 1)}, {"FAC_FECHAP", fechap}};
}

// A document paid by receipt `recnum`. FAC_TIPO gives the sign in INFCOMI3, and FAC_NETO is the
// amount the receipt paid on it.
Row applied(const char* recnum, const char* tipo, const char* num, double neto) {
    return {{"FAC_RECNUM", T(recnum)}, {"FAC_TIPO", T(tipo)},     {"FAC_NUMERO", T(num)},
            {"FAC_CODCLI", T("00000001")}, {"FAC_FECHA", D(2024, 3, 1)}, {"FAC_NETO", N(neto)}};
}

// A module "3" line of product P1. The price level, MOV_COMPOR and MOV_COMUNI each feed a
// different commission rule in LineRules.
Row invoiceLine(const char* num, double canund, double pvp, const char* level, double compor, double comuni) {
    return with(line("3", "00000001", num, "P1", canund),
                {{"MOV_PVP", N(pvp)}, {"MOV_TIPPVP", T(level)}, {"MOV_COMPOR", N(compor)},
                 {"MOV_COMUNI", N(comuni)}});
}

// Receipts paid on 05, 06, 07 and 10 March, one without a payment date and
// one in April; invoice 101 paid twice, a credit note, an advance of a
// receipt without seller and a paid document missing from QZFAC.
Store store(const std::string& firm = "Empresa Prueba") {
    Store s;
    // The firm name is printed on row 1. In INFCOMI3 it also changes the divisor used to take VAT
    // out of module "L" invoices.
    s.settings.empresa = firm;
    // The third value is the percent INFCOMI3 applies: 10 for ANA, and 5 for LUIS, which turns -50
    // into -2.5.
    s.tables["QZVEN"] = {seller("01", "ANA", 10), seller("02", "LUIS", 5)};
    s.tables["QZCLI"] = {party("00000001", "ALFA C.A.")};
    s.tables["QZINV"] = {with(product("P1", "ACEITE"),
                              {{"INV_CP1", N(5)}, {"INV_CP2", N(4)}, {"INV_A1", N(4)}, {"INV_A2", N(3)}})};
    // Receipts 901 and 902 both pay invoice 101. Receipt 905 has no seller. Receipt 906 pays 199,
    // a document QZFAC does not hold.
    s.tables["QZRECC"] = {receipt("00000901", "01", D(2024, 3, 5)), receipt("00000902", "01", D(2024, 3, 10)),
                          receipt("00000903", "01", xb::Value::emptyDate()),
                          receipt("00000904", "01", D(2024, 4, 5)), receipt("00000905", "", D(2024, 3, 6)),
                          receipt("00000906", "02", D(2024, 3, 7))};
    s.tables["QZFACP"] = {applied("00000901", "FC", "00000101", 580), applied("00000902", "FC", "00000101", 580),
                          applied("00000902", "CR", "00000102", 116), applied("00000903", "FC", "00000103", 10),
                          applied("00000904", "FC", "00000105", 10), applied("00000905", "AN", "00000104", 100),
                          applied("00000906", "FC", "00000199", 50)};
    s.tables["QZFAC"] = {
        with(header("FC", "00000101", "00000001", D(2024, 3, 1), "C", "01"),
             {{"FAC_IVA", N(16)}, {"FAC_MODULO", T("L")}, {"FAC_NUMPED", T("00000077")}}),
        with(header("CR", "00000102", "00000001", D(2024, 3, 2), "C", "01"),
             {{"FAC_IVA", N(16)}, {"FAC_MODULO", T("V")}}),
        with(header("AN", "00000104", "00000001", D(2024, 3, 2), "C"), {{"FAC_IVA", N(0)}})};
    // The second line has level "Z" and zero rates, so every rule gives it a commission of 0.
    s.tables["QZMOVI"] = {invoiceLine("00000101", 10, 100, "A", 3, 2),
                          invoiceLine("00000101", 1, 50, "Z", 0, 0)};
    return s;
}

const std::string kAlfa30 = pad("ALFA C.A.", 30);

TEST(Commissions, PercentByPriceLevelGroupedBySeller) {
    Result r = run("Commissions.Level", store(), "INFCOMI()", period());
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "Com001.xls");
    EXPECT_EQ(s.row(2, 2), "|Comisiones de cobranzas por producto.");
    // The date shown is the working date, not a date from the data.
    EXPECT_EQ(s.row(1, 6), "|Empresa Prueba||||Fecha:15/03/2024");
    EXPECT_EQ(s.row(4, 6), "|CODIGO.|NOMBRE DEL PRODUCTO|VENTAS |COMISIONES.|TOTAL COMISION");
    EXPECT_EQ(s.row(5, 6), "|||X PRODUCTOS|X PRODUCTOS|EN Bs.");
    // The advance of the receipt without seller sorts first.
    EXPECT_EQ(s.row(6, 2), "| NUMERO FACTURA: 00000104  CLIENTE:  " + kAlfa30 +
                               " FECHA DE PAGO:06/03/2024      No Ped: " + pad("", 8));
    // The group for the empty seller totals 0, since the advance has no lines in QZMOVI.
    EXPECT_EQ(s.row(8, 6), "|Cod: " + pad("", 4) + "|Vendedor: " + pad("", 24) + "|0||0");
    EXPECT_EQ(s.row(13, 6), "|||X POTALLAS|X PRODUCTOS|EN Bs.");
    // Invoice 101 paid twice: one row, dated with the later payment; 10
    // units at 100 with 5 % give 5 (the unit price); level "Z" gives 0.
    EXPECT_EQ(s.row(14, 2), "| NUMERO FACTURA: 00000101  CLIENTE:  " + kAlfa30 +
                                " FECHA DE PAGO:10/03/2024      No Ped: 00000077");
    EXPECT_EQ(s.row(15, 6), "|" + pad("P1", 20) + "|" + pad("ACEITE", 45) + "|100|5|5");
    EXPECT_EQ(s.cell(15, 4)->format, "#,##0.00");
    EXPECT_EQ(s.row(16, 6), "|" + pad("P1", 20) + "|" + pad("ACEITE", 45) + "|50|0|0");
    EXPECT_EQ(s.row(18, 2), "| NUMERO FACTURA: 00000102  CLIENTE:  " + kAlfa30 +
                                " FECHA DE PAGO:10/03/2024      No Ped: " + pad("", 8));
    // ANA's base is 100 + 50 from the two lines of invoice 101, and her commission is 5 + 0.
    // Credit 102 has no lines, so it adds nothing here.
    EXPECT_EQ(s.row(20, 6), "|Cod: 01  |Vendedor: " + pad("ANA", 24) + "|150||5");
    // The paid document missing from QZFAC, of the second seller.
    EXPECT_EQ(s.row(26, 2), "| NUMERO FACTURA: 00000199  CLIENTE:  " + kAlfa30 +
                                " FECHA DE PAGO:07/03/2024      No Ped: " + pad("", 8));
    EXPECT_EQ(s.row(28, 6), "|Cod: 02  |Vendedor: " + pad("LUIS", 24) + "|0||0");
    EXPECT_EQ(s.lastRow(), 28);
    // The receipt without payment date and the one of April are not taken.
    EXPECT_EQ(s.facts().find("00000103"), std::string::npos);
    EXPECT_EQ(s.facts().find("00000105"), std::string::npos);
    EXPECT_EQ(s.header(), "&CCOMISIONES VENDEDORES&");
    // The per-user work table is left under drive\VURUZORE\KVRTEM, beside the output directory.
    EXPECT_TRUE(std::filesystem::exists(r.out.parent_path() / "drive" / "VURUZORE" / "KVRTEM" / "COMI00.DBF"));
}

TEST(Commissions, SellerGivenLeavesOutReceiptsWithoutSeller) {
    Result r = run("Commissions.Seller", store(), "INFCOMI()", period({"type cRgo_C1 01"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "Com001.xls");
    EXPECT_EQ(s.cell(6, 2)->value.substr(0, 35), " NUMERO FACTURA: 00000101  CLIENTE:");
    // Seller 01 alone drops the advance and LUIS's group, so invoice 101 moves up to row 6 and the
    // sheet ends on row 12.
    EXPECT_EQ(s.cell(10, 2)->value.substr(0, 35), " NUMERO FACTURA: 00000102  CLIENTE:");
    EXPECT_EQ(s.row(12, 6), "|Cod: 01  |Vendedor: " + pad("ANA", 24) + "|150||5");
    EXPECT_EQ(s.lastRow(), 12);
}

TEST(Commissions, LineRules) {
    struct Case {
        const char* entry;
        const char* file;
        const char* x;      // lower heads of columns 4 and 5
        std::string first;  // base, rate, commission of the first line
        std::string second;
        const char* table;  // its per-user work table
    } cases[] = {
        {"INFCOMIV", "Compv001.xls", "X PRODUCTOS", "100|3|3", "50|0|0", "PCOMI00.DBF"},
        {"INFCOMVU", "Comvu001.xls", "X BOTELLAS", "10|2|20", "1|0|0", "COMIU00.DBF"},
        {"INFCOMI2", "CompUES.xls", "X BOTELLAS", "10|4|40", "1|0|0", "COMIU00.DBF"},
    };
    // Each entry runs on a fresh store; rows 15 and 16 are the two lines of invoice 101. INFCOMIV
    // takes MOV_COMPOR 3 on base 100. INFCOMVU gives 10 units × MOV_COMUNI 2 = 20. INFCOMI2 gives
    // 10 units × 4 = 40.
    for (const auto& c : cases) {
        Result r = run(std::string("Commissions.") + c.entry, store(), std::string(c.entry) + "()", period());
        ASSERT_EQ(r.status, 0) << c.entry << r.stderrText << r.transcript;
        Sheet s(r.out / c.file);
        EXPECT_EQ(s.row(5, 6), std::string("|||") + c.x + "|" + c.x + "|EN Bs.") << c.entry;
        EXPECT_EQ(s.row(15, 6), "|" + pad("P1", 20) + "|" + pad("ACEITE", 45) + "|" + c.first) << c.entry;
        EXPECT_EQ(s.row(16, 6), "|" + pad("P1", 20) + "|" + pad("ACEITE", 45) + "|" + c.second) << c.entry;
        EXPECT_TRUE(std::filesystem::exists(r.out.parent_path() / "drive" / "VURUZORE" / "KVRTEM" / c.table))
            << c.entry;
    }
}

TEST(Commissions, CollectedWithoutVatSignedByType) {
    // No dates typed: the month of the working date (15/03/2024).
    Result r = run("Commissions.Collected", store("Licores Zumi C.A."), "INFCOMI3()",
                   {"press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "CmxCob002.xls");
    EXPECT_EQ(s.row(3, 5), "|Desde: 01/03/2024 Hasta: 31/03/2024|||Detalle Reporte");
    EXPECT_EQ(s.cell(2, 2)->font, "Arial,7,1");
    EXPECT_EQ(s.row(4, 8), "|TIPO|PEDIDO|NOMBRE DE |FECHA DE.|MONTO DEL| %|TOTAL ");
    EXPECT_EQ(s.row(5, 8), "|DOCUMENTO| |CLIENTE|PAGO|PAGO||COMISION");
    // The advance counts positive.
    EXPECT_EQ(s.row(6, 6), "|AN-00000104|" + pad("", 8) + "|" + kAlfa30 + "|06/03/2024|100");
    // The advance adds a base of 100 but a commission of 0, because receipt 905 has no seller.
    EXPECT_EQ(s.row(11, 8), "|||COMISION POR % ||100||0");
    // Invoice 101 of module "L" in a "Zumi" firm: 580 / 1.245 twice.
    EXPECT_EQ(s.row(15, 5), "|FC-00000101|00000077|" + kAlfa30 + "|10/03/2024");
    // 580 / 1.245 is about 465.86 per payment, and the invoice is paid twice, giving 931.72. ANA's
    // 10 % of that is 93.172.
    EXPECT_NEAR(num(s, 15, 6), 931.72, 0.006);
    EXPECT_NEAR(num(s, 15, 7), 10, 1e-9);
    EXPECT_NEAR(num(s, 15, 8), 93.172, 0.001);
    // The credit note counts negative (116 / 1.16).
    EXPECT_EQ(s.cell(16, 2)->value, "CR-00000102");
    EXPECT_NEAR(num(s, 16, 6), -100, 1e-9);
    EXPECT_EQ(s.row(18, 4), "||Cod: 01  |Vendedor: " + pad("ANA", 24));
    // ANA's total is 931.72 − 100 = 831.72, and 10 % of it is 83.172.
    EXPECT_NEAR(num(s, 21, 6), 831.72, 0.006);
    EXPECT_NEAR(num(s, 21, 8), 83.172, 0.001);
    // The document missing from QZFAC counts negative.
    EXPECT_EQ(s.cell(25, 2)->value, "FC-00000199");
    EXPECT_NEAR(num(s, 25, 6), -50, 1e-9);
    // The missing document is signed negative and takes LUIS's 5 %.
    EXPECT_NEAR(num(s, 25, 8), -2.5, 1e-9);
    EXPECT_EQ(s.lastRow(), 30);
}

TEST(Commissions, UnknownSellerIsAskedAbout) {
    // The script types an unknown seller, leaves the field, answers no to the question, and
    // expects the focus back on VENDEDOR before leaving.
    Result r = run("Commissions.Unknown", store(), "INFCOMVU()",
                   {"type VENDEDOR 77", "tab", "answer no", "expect-focus VENDEDOR", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.transcript.find("El Vendedor numero: 77   No Existe"), std::string::npos) << r.transcript;
}

}  // namespace
