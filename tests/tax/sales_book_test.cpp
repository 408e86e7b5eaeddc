// The plain VAT sales book (INFLVENT), its members by numbering series and
// the tourism-tax sheet, and the VAT-rate function RATAA.
#include <gtest/gtest.h>

#include <string>

#include "reports/tax/inflvent.h"
#include "tests/tax/fixture.h"

namespace {

using namespace tax_fixture;
using report_test::Sheet;

// Each search restarts one character past the last match, so overlapping matches count: "aa"
// occurs twice in "aaa". If nothing matches, the count is 0.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// A detail line of the plain book, composed from its documented layout.
std::string detail(int day, const std::string& numero, const std::string& tipo, const std::string& name,
                   const std::string& rif, double total, double exoner, double base, double rate,
                   double tax, double other, bool taxpayer, double ntBase = 0, double ntRate = 16,
                   double impto = 0) {
    // The name is padded with blanks and then cut to 23 characters, so longer names are cut and
    // shorter ones fill the column.
    std::string name23 = name + std::string(40, ' ');
    name23 = name23.substr(0, 23);
    // The column after the exempt amount is always 0 in these expectations.
    std::string s = str(day, 3) + " " + numero + " " + tipo + " " + name23 + " " + rif + " " +
                    str(total, 12, 2) + " " + str(exoner, 12, 2) + " " + str(0, 12, 2) + " " +
                    str(base, 12, 2) + " " + str(rate, 5, 2) + "%   " + str(tax, 10, 2) + " " +
                    str(other, 12, 2) + " ";
    // Only non-taxpayers get the three extra columns. A taxpayer's line ends at the other taxes,
    // and rtrim drops the trailing blank.
    if (!taxpayer) s += str(ntBase, 12, 2) + " " + str(ntRate, 5, 2) + "%   " + str(impto, 10, 2);
    // Trimmed to match lineStarting, which trims the dump's line.
    return rtrim(s);
}

const std::vector<std::string> kPrint = {"press &Aceptar", "close-preview", "press &Salir"};
const std::vector<std::string> kBook = {"press &Salida a Excel", "press &Salir"};

TEST(Rataa, RateOfTaxAndBase) {
    // The rate is the tax over the base, times 100: 12 / 100 gives 12.
    EXPECT_DOUBLE_EQ(tax::book::RATAA(12, 100).num(), 12);
    // Negative tax and base cancel out, so a credit note's rate stays positive.
    EXPECT_DOUBLE_EQ(tax::book::RATAA(-12, -100).num(), 12);
    EXPECT_DOUBLE_EQ(tax::book::RATAA(7.6, 100).num(), 7.6);
    // 21.6 / 180 = 0.12, so the rate text is 12.00.
    EXPECT_EQ(tax::book::rateText(tax::book::RATAA(21.6, 180)), "12.00");
}

TEST(Rataa, ZeroBaseShowsItsBoxAndGivesNoValue) {
    // With a zero base, the function shows a box that the script answers. The run still ends with
    // status 0.
    auto r = run("rataa_zero", standardStore(), "RATAA(5,0)", {"answer ok"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.transcript.find("Division por Cero Rataa()"), std::string::npos) << r.transcript;
    auto o = run("ratao_zero", standardStore(), "RATAO(5,0)", {"answer ok"});
    EXPECT_NE(o.transcript.find("Division por Cero RataO()"), std::string::npos) << o.transcript;
}

TEST(Inflvent, PrintedLinesAndCumulativeTotals) {
    auto r = run("inflvent_print", standardStore(), "INFLVENT()",
                 {"press &Aceptar", "close-preview", "expect-text cRgo_I1 01/03/2024",
                  "expect-text cRgo_F1 31/03/2024", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_NE(d.find("Desde: 01/03/2024 Hasta: 31/03/2024     RIF:J-31234567-8 / NIT:"),
              std::string::npos)
        << d;
    // A taxpayer's invoice ends after the other taxes.
    EXPECT_EQ(lineStarting(d, "  1 00000998"),
              detail(1, "00000998", "FC", "ALFA C.A.", "J-31234567-8", 112, 0, 100, 12, 12, 0, true));
    // A credit note: negative total, base and tax, its exempt amount as stored.
    EXPECT_EQ(lineStarting(d, "  2 00000997"),
              detail(2, "00000997", "CR", "ALFA C.A.", "J-31234567-8", -56, 0, -50, 12, -6, 0, true));
    // A missing customer, a non-taxpayer.
    EXPECT_EQ(lineStarting(d, "  3 00001001"),
              detail(3, "00001001", "DB", "No registrado", "J-0000000000", 109, 0, 100, 9, 9, 0, false,
                     100, 16, 9));
    // A customer without RIF shows its code; the exempt part is left out of the base.
    EXPECT_EQ(lineStarting(d, "  4 00001002"),
              detail(4, "00001002", "FC", "BETA S.R.L.", "00000002", 108, 20, 80, 10, 8, 0, false, 80,
                     16, 8));
    // An untaxed document shows base, tax and other taxes 0.
    EXPECT_EQ(lineStarting(d, "  6 00001004"),
              detail(6, "00001004", "FC", "BETA S.R.L.", "00000002", 70, 70, 0, 0, 0, 0, false, 0, 16, 0));
    // The discount percentage lowers the base; other taxes shown.
    const std::string l7 = lineStarting(d, "  7 00001005");
    // Discounted invoice: the tax 21.6 is 12 % of the lowered base 180, and the other taxes are 2.
    EXPECT_NE(l7.find(str(221.6, 12, 2) + " " + str(0, 12, 2) + " " + str(0, 12, 2) + " " +
                      str(180, 12, 2) + " 12.00%   " + str(21.6, 10, 2) + " " + str(2, 12, 2)),
              std::string::npos)
        << l7;
    EXPECT_EQ(lineStarting(d, " 12 00001010"), "");  // an advance is no sales document
    // The foot: the running sums (the annulled document counts here).
    EXPECT_EQ(lineStarting(d, "    Totales:"),
              rtrim("    Totales:" + std::string(41, ' ') + str(1116.2, 12, 2) + " " + str(100, 12, 2) +
                    " " + str(0, 12, 2) + " " + str(900, 12, 2) + std::string(8, ' ') +
                    str(96.2, 12, 2) + " " + str(2, 12, 2) + " " + str(670, 12, 2) +
                    std::string(8, ' ') + str(68.6, 12, 2)));
    // Label and value are placed after 102 blanks.
    EXPECT_EQ(lineStarting(d, std::string(102, ' ') + " TOTAL IMPUESTOS:"),
              std::string(102, ' ') + " TOTAL IMPUESTOS: " + str(98.2, 12, 2));
}

TEST(Inflvent, StateAndCashierCriteria) {
    auto r = run("inflvent_state", standardStore(), "INFLVENT()",
                 {"type cRgo_C1 X", "tab", "expect-focus cRgo_C1", "type cRgo_C1 C", "type cRgo_C2 V1",
                  "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    // The chosen cashier appears in the heading.
    EXPECT_NE(d.find(" CAJERO:V1  "), std::string::npos);
    EXPECT_NE(lineStarting(d, "  1 00000998"), "");
    EXPECT_NE(lineStarting(d, " 11 00001009"), "");
    // Document 00001001 is left out by the state and cashier criteria.
    EXPECT_EQ(lineStarting(d, "  3 00001001"), "");
}

TEST(Inflvent, UnknownCashierPrintsOnePageOfZeros) {
    auto r = run("inflvent_cashier", standardStore(), "INFLVENT()",
                 {"type cRgo_C2 ZZ", "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    // An unknown cashier still prints one page, with no detail line and zero totals.
    EXPECT_EQ(count(d, "--- page "), 1);
    EXPECT_EQ(lineStarting(d, "  1 "), "");
    EXPECT_EQ(lineStarting(d, "    Totales:"),
              rtrim("    Totales:" + std::string(41, ' ') + str(0, 12, 2) + " " + str(0, 12, 2) + " " +
                    str(0, 12, 2) + " " + str(0, 12, 2) + std::string(8, ' ') + str(0, 12, 2) + " " +
                    str(0, 12, 2) + " " + str(0, 12, 2) + std::string(8, ' ') + str(0, 12, 2)));
}

TEST(Inflvent, PeriodAfterEveryDocumentStartsNoPage) {
    // The seek of the from date lands at the end of the table.
    auto r = run("inflvent_period", standardStore(), "INFLVENT()",
                 {"type cRgo_I1 01/06/2024", "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // No document falls in the period, so the print job reports 0 pages.
    EXPECT_EQ(count(r.dump(), "--- page "), 0);
    EXPECT_NE(r.transcript.find("print job [Listado de Libro de Ventas]: 0 page(s)"), std::string::npos)
        << r.transcript;
}

TEST(Inflvent, PageFeetAcrossTheBreak) {
    // 60 invoices of 112 each overflow the first page.
    auto r = run("inflvent_pages", longStore(60), "INFLVENT()", kPrint);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_EQ(count(d, "--- page "), 2);
    // 49 lines on the first page, whose foot holds their sums; the last
    // page's foot holds all 60.
    const std::size_t p2 = d.find("--- page 2");
    const std::string first = d.substr(0, p2), second = d.substr(p2);
    // Every line of the long store starts with day 1 and a number in 000000xx.
    EXPECT_EQ(count(first, "  1 000000"), 49);
    // The first foot sums the 49 lines on its page: 49 × 112 = 5488.
    EXPECT_NE(first.find("    Totales:" + std::string(41, ' ') + str(49 * 112, 12, 2)), std::string::npos);
    // The last foot is cumulative over all 60 invoices: 60 × 112 = 6720.
    EXPECT_NE(second.find("    Totales:" + std::string(41, ' ') + str(60 * 112, 12, 2)), std::string::npos);
    EXPECT_NE(second.find("Pagina          2"), std::string::npos);
}

TEST(Inflvent, Workbook) {
    auto r = run("inflvent_book", standardStore(), "INFLVENT()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "IVA001.xls");
    // Column 1 of the title rows is empty; the text starts in column 2.
    EXPECT_EQ(s.row(2, 2), "|LIBRO DE VENTAS ORDENADO POR FECHA");
    EXPECT_EQ(s.row(3, 12), "|Desde: 01/03/2024 Hasta: 31/03/2024|||||||||RIF: J-31234567-8| / NIT: ");
    EXPECT_EQ(s.row(4, 15), "DIA|Nro FACT.|NOMBRE O RAZON SOCIAL|R.I.F|VENTA + IMPTOS|EXENTA|DESCUENTO|"
                            "BASE|%|IMPUESTO|OTROS IMP|BASE|%|IMPUESTO|E");
    // The head cells have a border on all four sides and alignment 2.
    EXPECT_EQ(s.cell(4, 1)->border, "1111");
    EXPECT_EQ(s.cell(4, 1)->align, 2);
    // The credit note: total and tax negative; EXENTA 0, DESCUENTO FAC_OTROS, BASE FAC_BRUTO.
    EXPECT_EQ(s.row(6, 15), "  2|00000997|ALFA C.A." + std::string(31, ' ') + "|J-31234567-8   |-56|0|0|50|12|-6|0|0|0|0|C");
    EXPECT_EQ(s.cell(6, 5)->format, "#,##0.00");
    // The missing customer; BETA without RIF shows its code.
    EXPECT_EQ(txt(s, 7, 3), "NO EXISTE EL CLIENTE");
    EXPECT_EQ(txt(s, 7, 4), "NO TIENE RIF");
    EXPECT_EQ(txt(s, 8, 4), "00000002");
    // In the sheet, column 7 holds the discount, 3 for this invoice.
    EXPECT_EQ(txt(s, 8, 7), "3");
    EXPECT_EQ(txt(s, 8, 12), "80");  // a non-taxpayer's base
    // Totals after one empty row, values; then TOTAL IMP.
    EXPECT_EQ(txt(s, 17, 2), "Totales..:");
    EXPECT_NEAR(num(s, 17, 5), 1116.2, 1e-6);
    // The sheet's totals are values, not formulas. Its base of 1120 differs from the printed 900
    // because the sheet's BASE column is filled differently, as row 6 shows.
    EXPECT_NEAR(num(s, 17, 7), 3, 1e-6);
    EXPECT_NEAR(num(s, 17, 8), 1120, 1e-6);
    EXPECT_NEAR(num(s, 17, 10), 96.2, 1e-6);
    EXPECT_NEAR(num(s, 17, 11), 2, 1e-6);
    EXPECT_EQ(txt(s, 18, 10), "TOTAL IMP.");
    // TOTAL IMP. is the tax plus the other taxes: 96.2 + 2 = 98.2.
    EXPECT_NEAR(num(s, 18, 11), 98.2, 1e-6);
    EXPECT_EQ(s.header(), "&CLibro de Ventas en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
    EXPECT_DOUBLE_EQ(s.width(3), 18.86);
}

TEST(Inflvent, EmptySalesTableGivesHeadsAndZeroTotals) {
    Store st = standardStore();
    st.sales.clear();
    auto r = run("inflvent_empty", st, "INFLVENT()",
                 {"press &Aceptar", "close-preview", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // No record: no page; the workbook still has its heads and zero totals.
    EXPECT_TRUE(r.dump().empty());
    Sheet s(r.out / "IVA001.xls");
    EXPECT_EQ(txt(s, 4, 1), "DIA");
    // The totals come right after the heads and one empty row, at row 6.
    EXPECT_EQ(txt(s, 6, 2), "Totales..:");
    EXPECT_EQ(num(s, 6, 5), 0);
}

TEST(Inflve1, ModelSubtotalOnceBeforeTheSecondSeries) {
    auto r = run("inflve1_model", standardStore(), "INFLVE1()", kPrint);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    // The model subtotal is printed once, between the last document of the first series and the
    // first of the second.
    EXPECT_EQ(count(d, "   Totales este modelo de factura   :  "), 1);
    const std::size_t model = d.find("   Totales este modelo de factura");
    EXPECT_LT(d.find("  2 00000997"), model);
    EXPECT_GT(d.find("  3 00001001"), model);
    // The sums of the first series: 112 - 56, base 100 - 50, tax 12 - 6.
    EXPECT_EQ(lineStarting(d, "   Totales este modelo"),
              rtrim("   Totales este modelo de factura   :  " + std::string(14, ' ') + str(56, 12, 2) +
                    " " + str(0, 12, 2) + " " + str(0, 12, 2) + " " + str(50, 12, 2) +
                    std::string(8, ' ') + str(6, 12, 2) + " " + str(0, 12, 2) + " " + str(0, 12, 2) +
                    std::string(8, ' ') + str(0, 12, 2)));
    // The RIF is the first 12 characters of CLI_RIF even when empty; rate 12
    // for non-taxpayers.
    const std::string l4 = lineStarting(d, "  4 00001002");
    // The empty CLI_RIF still takes its 12 characters, as blanks.
    EXPECT_NE(l4.find("BETA S.R.L.             " + std::string(12, ' ') + " "), std::string::npos) << l4;
    EXPECT_NE(l4.find("12.00%"), std::string::npos);
}

TEST(Inflve1, NoSecondSeriesNoSubtotalButTheWorkbookClosesTheModel) {
    auto r = run("inflve1_nomodel", standardStore(), "INFLVE1()",
                 {"type cRgo_I1 01/03/2024", "type cRgo_F1 02/03/2024", "press &Aceptar", "close-preview",
                  "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_EQ(count(r.dump(), "Totales este modelo"), 0);
    Sheet s(r.out / "IVAC011.xls");
    // Two rows, one empty, then the model block two rows on, and two rows
    // after it the general totals.
    EXPECT_EQ(txt(s, 5, 5), str(112, 12, 3));
    EXPECT_EQ(s.cell(5, 5)->align, 3);
    EXPECT_EQ(txt(s, 10, 2), "Totales Modelo..:");
    // The model total adds the two documents unsigned: 112 + 56 = 168.
    EXPECT_EQ(txt(s, 10, 5), str(168, 12, 3));  // FAC_NETO unsigned
    EXPECT_EQ(txt(s, 11, 10), "TOTAL IMP.");
    // The tax is likewise unsigned: 12 + 6 = 18.
    EXPECT_EQ(txt(s, 11, 11), str(18, 12, 2));
    EXPECT_EQ(txt(s, 14, 2), "Totales GENERAL.:");
    // The general total repeats 18 with three decimals, two rows below.
    EXPECT_EQ(txt(s, 15, 11), str(18, 12, 3));
}

TEST(Inflve1, WorkbookBreaksOnceAtTheSecondSeries) {
    // INFLVE2 orders by type and number, so the credit note comes before the debit note.
    auto r = run("inflve2_model", standardStore(), "INFLVE2()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "IVACC.xls");
    // Type and number order: CR 00000997, DB 00001001 (the break), ...
    EXPECT_EQ(txt(s, 5, 2), "00000997");
    EXPECT_EQ(txt(s, 8, 2), "Totales Modelo..:");
    // The first model holds the credit note alone, so its total is 56.
    EXPECT_EQ(txt(s, 8, 5), str(56, 12, 3));
    // The second series starts four rows after the model block.
    EXPECT_EQ(txt(s, 12, 2), "00001001");
}

TEST(Infcomue, ProductShareAndTourismTax) {
    Store st = standardStore();
    auto r = report_test::run(
        "infcomue_book",
        [&](const std::filesystem::path& drive) {
            write(st, drive);
            // Only the module 3 lines of invoice 00000998 are candidates. The module 5 line with
            // 99 must not be picked.
            report_test::writeTable(
                "QZMOVI",
                {{{"MOV_MODULO", T("3")}, {"MOV_CODCLI", T("00000001")}, {"MOV_DOCUME", T("00000998")},
                  {"MOV_CODIGO", T("TUR01")}, {"MOV_TOTAL", N(40)}},
                 {{"MOV_MODULO", T("3")}, {"MOV_CODCLI", T("00000001")}, {"MOV_DOCUME", T("00000998")},
                  {"MOV_CODIGO", T("OTRO")}, {"MOV_TOTAL", N(60)}},
                 {{"MOV_MODULO", T("3")}, {"MOV_CODCLI", T("00000001")}, {"MOV_DOCUME", T("00000998")},
                  {"MOV_CODIGO", T("TUR01X")}, {"MOV_TOTAL", N(50)}},
                 {{"MOV_MODULO", T("5")}, {"MOV_CODCLI", T("00000001")}, {"MOV_DOCUME", T("00000998")},
                  {"MOV_CODIGO", T("TUR01")}, {"MOV_TOTAL", N(99)}}});
        },
        "INFCOMUE()", {"type cRgo_C1 10", "type cRgo_C2 TUR01", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "IVA001.xls");
    EXPECT_EQ(txt(s, 2, 2), "IMPUESTO DE TURISMO");
    EXPECT_EQ(s.row(4, 15), "DIA|Nro FACT.|NOMBRE O RAZON SOCIAL|R.I.F|VENTA + IMPTOS|EXENTA|EXPORT.|"
                            "BASE|%|IMPUESTO|OTROS IMP|BASE|G.ADM|IMPUESTO EU");
    // The last line of the sale whose code begins with the product wins.
    EXPECT_EQ(num(s, 5, 13), 50);
    // The tourism tax is 10 % of 50, which gives 5.
    EXPECT_EQ(num(s, 5, 14), 5);
    // The next sale has no movement lines, so its product base is 0.
    EXPECT_EQ(num(s, 6, 13), 0);
    // No discount: the base of the discounted invoice is its gross.
    EXPECT_EQ(num(s, 11, 8), 200);
}

TEST(Infcomue, EmptyProductMatchesNoLine) {
    auto r = run("infcomue_noproduct", standardStore(), "INFCOMUE()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "IVA001.xls");
    // With no product typed, no movement line matches, so every row's product base stays 0.
    for (int row = 5; row <= 15; ++row) EXPECT_EQ(num(s, row, 13), 0) << row;
}

}  // namespace
