// The statutory VAT sales book (INFLV8, INFLV10, INFLV69): the book rows,
// the summary's line codes with the rate bands on their edges, the earlier
// months' withholdings, and the printed version.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/catalogue.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "tests/support/recompute.h"
#include "tests/tax/fixture.h"

namespace {

using namespace tax_fixture;
using report_test::Sheet;

const std::vector<std::string> kBook = {"press &Salida a Excel", "press &Salir"};

TEST(Inflv8, BookRows) {
    auto r = run("inflv8_rows", standardStore(), "INFLV8()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "LVSENIAT.xls");
    EXPECT_EQ(txt(s, 2, 2), "LIBRO DE VENTAS ORDENADO POR FECHA.    * RIF: J-31234567-8");
    EXPECT_EQ(txt(s, 3, 15), "VENTAS INTERNAS GRAVADAS CONTRIBUYENTES");
    EXPECT_EQ(s.cell(4, 1)->border, "1110");  // left, right, top
    EXPECT_EQ(s.cell(5, 1)->border, "1101");  // left, right, bottom
    EXPECT_EQ(txt(s, 4, 19) + "/" + txt(s, 5, 19), "I.V.A Retenido/Por El Comprador");
    // An invoice settled within the period: its withholding counts.
    EXPECT_EQ(s.row(6, 20), "  1|01/03/2024|J-31234567-8   |ALFA C.A." + std::string(31, ' ') +
                                "| |00000998|00-00001|||01-Reg||V|112|0|100|12|12|20240300000001" +
                                std::string(6, ' ') + "|9|3");
    EXPECT_EQ(s.cell(6, 18)->align, 3);
    EXPECT_EQ(s.cell(6, 6)->format, "#,##0.00");
    // A credit note: negative amounts, its number in the credit-note column,
    // the affected document; settled after the period: nothing withheld.
    EXPECT_EQ(txt(s, 7, 9) + "|" + txt(s, 7, 11), "00000997|00000998");
    EXPECT_EQ(num(s, 7, 13), -56);
    EXPECT_EQ(num(s, 7, 15), -50);
    EXPECT_EQ(num(s, 7, 17), -6);
    EXPECT_EQ(num(s, 7, 19), 0);
    // A missing customer, a debit note.
    EXPECT_EQ(txt(s, 8, 3) + "|" + txt(s, 8, 4) + "|" + txt(s, 8, 8), "NO TIENE RIF|NO EXISTE EL CLIENTE|00001001");
    // Exempt = FAC_EXONER + FAC_OTROS.
    EXPECT_EQ(num(s, 9, 14), 23);
    // Annulled: type 03-Anu and zero amounts.
    EXPECT_EQ(txt(s, 10, 10), "03-Anu");
    for (int c : {13, 14, 15, 16, 17, 19, 20}) EXPECT_EQ(num(s, 10, c), 0) << c;
    // Untaxed: base and tax 0.
    EXPECT_EQ(num(s, 11, 15), 0);
    EXPECT_EQ(num(s, 11, 14), 70);
    EXPECT_EQ(num(s, 16, 19), 8.25);
    EXPECT_EQ(txt(s, 17, 1), "<none>");  // the advance is not listed
    // Totals: formulas over the detail rows.
    EXPECT_EQ(txt(s, 18, 11), "Totales..:");
    EXPECT_EQ(s.formula(18, 13), "SUM(M6:M17)");
    EXPECT_EQ(s.formula(18, 20), "SUM(T6:T17)");
    EXPECT_EQ(s.header(), "&CLibro de Ventas&");
    EXPECT_EQ(s.footer(), "Realizado por Voruzav");
}

// The missing customer has a deleted record, the last code in the
// customer order: still a customer that does not exist.
TEST(Inflv8, ADeletedCustomerOfTheLastCodeDoesNotExist) {
    Store store = standardStore();
    store.customers.push_back(
        {{"CLI_CODIGO", T("00000009")}, {"CLI_NOMBRE", T("BORRADO C.A.")}, {"CLI_RIF", T("J-99999999-9")}});
    auto r = report_test::run("inflv8_deleted_last", [&](const std::filesystem::path& drive) {
        write(store, drive);
        const auto def = core::findTable("QZCLI");
        ASSERT_TRUE(def);
        auto t = dbf::Table::open(dbf::path::resolve(core::tablePath(*def, "\\VURUZORE\\")),
                                  {.shared = false, .driver = "DBFNTX"});
        t->goTo(t->recCount());
        ASSERT_EQ(t->get("CLI_CODIGO").str(), "00000009");
        t->deleteRecord();
        t->commit();
    }, "INFLV8()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "LVSENIAT.xls");
    EXPECT_EQ(txt(s, 8, 3) + "|" + txt(s, 8, 4) + "|" + txt(s, 8, 8), "NO TIENE RIF|NO EXISTE EL CLIENTE|00001001");
}

TEST(Inflv8, SummaryAndEarlierMonths) {
    auto r = run("inflv8_summary", standardStore(), "INFLV8()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "LVSENIAT.xls");
    // Settled in the period for a document of another month; a settlement in
    // March of another year is of another month too.
    EXPECT_EQ(txt(s, 20, 17), "RETENCIONES MESES ANTERIORES..:");
    auto block = [&](int row) {
        return txt(s, row, 17) + "|" + txt(s, row, 18) + "|" + txt(s, row, 19) + "|" + txt(s, row, 20);
    };
    EXPECT_EQ(block(22), "15/02/2024|R0000001|FC00000990|9|05/03/2024");
    EXPECT_EQ(block(23), "10/03/2023|R0000002|FC00000980|7|12/03/2024");
    EXPECT_EQ(txt(s, 24, 17), "<none>");
    EXPECT_EQ(txt(s, 24, 18), "Total");
    EXPECT_EQ(s.formula(24, 19), "SUM(S21:S23)");
    // Line 40 leaves the annulled document's exempt part out.
    EXPECT_EQ(txt(s, 20, 6), "RESUMEN");
    EXPECT_EQ(txt(s, 22, 6) + "|" + txt(s, 22, 7), "40|VENTAS INTERNAS NO GRAVADAS O SIN DERECHO A DEBITO");
    EXPECT_EQ(num(s, 22, 13), 90);
    // Band A 11-13 (12, 12, 12, 11 on its edge), B 8-9.5 (9), C 5-7.6 (7.6 and
    // 5 on its edges); 10 and 16 in none.
    EXPECT_NEAR(num(s, 24, 13), 330, 1e-9);
    EXPECT_NEAR(num(s, 24, 14), 38.6, 1e-9);
    EXPECT_EQ(txt(s, 24, 15), "43");
    EXPECT_NEAR(num(s, 25, 13), 100, 1e-9);
    EXPECT_NEAR(num(s, 25, 14), 9, 1e-9);
    EXPECT_EQ(txt(s, 25, 7), "9% VENTAS INTERNAS GRAVADAS GRAL 9%");
    EXPECT_NEAR(num(s, 26, 13), 200, 1e-9);
    EXPECT_NEAR(num(s, 26, 14), 12.6, 1e-9);
    EXPECT_EQ(txt(s, 27, 6), "46");
    EXPECT_NEAR(num(s, 27, 13), 720, 1e-9);
    EXPECT_NEAR(num(s, 27, 14), 60.2, 1e-9);
    EXPECT_EQ(s.cell(27, 13)->font, "Arial,12,1");
    EXPECT_EQ(s.formula(30, 13), "SUM(S6:S17)");
    EXPECT_EQ(s.formula(31, 13), "SUM(S21:S23)");
    EXPECT_EQ(s.formula(33, 13), "SUM(M30:M32)");
}

TEST(Inflv8, OtherMembers) {
    auto r = run("inflv10", standardStore(), "INFLV10()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "IVSENIAT.xls");
    EXPECT_EQ(txt(s, 2, 2), "LIBRO DE VENTAS ORDENADO POR FECHA    RIF: J-31234567-8");
    // Withheld by the customer's percentage (75 %, 100 %; a missing customer 0).
    EXPECT_EQ(num(s, 6, 19), 9);
    EXPECT_EQ(num(s, 7, 19), -4.5);
    EXPECT_EQ(num(s, 8, 19), 0);
    EXPECT_NEAR(num(s, 12, 19), 21.6, 1e-9);
    EXPECT_EQ(txt(s, 20, 17), "<none>");  // no earlier months
    // Bands 11.6-13 / 8-9.5 / 6.6-7.5.
    EXPECT_NEAR(num(s, 24, 13), 230, 1e-9);
    EXPECT_EQ(txt(s, 25, 6), "442");
    EXPECT_NEAR(num(s, 26, 13), 0, 1e-9);
    EXPECT_NEAR(num(s, 27, 13), 420, 1e-9);
    EXPECT_EQ(txt(s, 31, 13), "");
    EXPECT_EQ(s.formula(33, 13), "SUM(S6:S17)");

    auto r69 = run("inflv69", standardStore(), "INFLV69()", kBook);
    ASSERT_EQ(r69.status, 0) << r69.stderrText << r69.transcript;
    Sheet t(r69.out / "IVSENIAT.xls");
    EXPECT_EQ(txt(t, 4, 21) + "/" + txt(t, 5, 21), "Impuesto Licor/Percibido");
    EXPECT_EQ(num(t, 14, 21), 3);
    EXPECT_NEAR(num(t, 14, 22), 0.36, 1e-9);
    EXPECT_EQ(t.formula(18, 22), "SUM(V6:V17)");
    // Band C 5-7: the rate 5 only.
    EXPECT_NEAR(num(t, 26, 13), 100, 1e-9);
    EXPECT_EQ(txt(t, 26, 7), "VENTAS INTERNAS GRAVADAS POR ALICUOTAS REDUCIDA");
}

TEST(Inflv8, PrintedVersion) {
    auto r = run("inflv8_print", standardStore(), "INFLV8()",
                 {"press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    // Withheld by the customer's percentage; the voucher before it.
    EXPECT_EQ(lineStarting(d, "  1 00000998"),
              rtrim("  1 00000998 FC ALFA C.A.               J-31234567-8 " + str(112, 12, 2) + " " +
                    str(0, 12, 2) + " " + str(0, 12, 2) + " " + str(100, 12, 2) + " 12.00%   " +
                    str(12, 10, 2) + " 20240300000001       " + str(9, 12, 2)));
    // The annulled document is printed with its amounts; rate 12 for
    // non-taxpayers.
    const std::string l5 = lineStarting(d, "  5 00001003");
    EXPECT_NE(l5.find(str(112, 12, 2)), std::string::npos);
    EXPECT_NE(l5.find(str(90, 12, 2) + " 12.00%   " + str(12, 10, 2)), std::string::npos) << l5;
    EXPECT_EQ(lineStarting(d, std::string(102, ' ') + " TOTAL IMPUESTOS:"),
              std::string(102, ' ') + " TOTAL IMPUESTOS: " + str(96.2 + 64.8, 12, 2));
}

// A customer whose RIF is blank (BETA) prints 12 blanks in the RIF column
// of every member's printed book, never its code.
TEST(Inflv8, PrintedBlankRifStaysBlank) {
    for (const char* entry : {"INFLV8()", "INFLV10()", "INFLV69()"}) {
        SCOPED_TRACE(entry);
        auto r = run(std::string("blankrif_") + std::string(entry).substr(0, std::string(entry).size() - 2),
                     standardStore(), entry, {"press &Aceptar", "close-preview", "press &Salir"});
        ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
        const std::string l = lineStarting(r.dump(), "  4 00001002 FC ");
        ASSERT_GE(l.size(), 65u) << l;
        EXPECT_EQ(l.substr(16, 24), "BETA S.R.L.             ") << l;
        EXPECT_EQ(l.substr(40, 25), std::string(12, ' ') + " " + str(108, 12, 2)) << l;
        EXPECT_EQ(l.find("00000002"), std::string::npos) << l;
    }
}

TEST(Inflv8, DataErrorBoxOnlyForANonPositiveBase) {
    Store st = standardStore();
    st.sales.push_back({{"FAC_TIPO", T("FC")},      {"FAC_NUMERO", T("00001011")},
                        {"FAC_CODCLI", T("00000001")}, {"FAC_FECHA", D(2024, 3, 12)},
                        {"FAC_BRUTO", N(50)},       {"FAC_EXONER", N(50)},
                        {"FAC_IMPTO", N(5)},        {"FAC_NETO", N(105)}});
    auto r = run("inflv8_dataerror", st, "INFLV8()",
                 {"press &Salida a Excel", "answer ok", "answer ok", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // The taxed credit note raises no box; the zero base both boxes.
    EXPECT_EQ(r.transcript.find("00000997 de Fecha"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("Division por Cero Rataa()"), std::string::npos);
    EXPECT_NE(r.transcript.find("Carga de Datos Erronea en FC 00001011 de Fecha:12/03/2024"),
              std::string::npos)
        << r.transcript;
    Sheet s(r.out / "LVSENIAT.xls");
    // The rate without a value: an empty bordered cell, in no band.
    EXPECT_EQ(s.cell(17, 16)->type, "blank");
    EXPECT_EQ(s.cell(17, 16)->border, "1111");
    EXPECT_NEAR(num(s, 25, 13), 330, 1e-9);
}

TEST(Inflv8, MissingSettlementsTableIsARunTimeError) {
    Store st = standardStore();
    st.withSettlements = false;
    auto r = run("inflv8_nofacp", st, "INFLV8()", kBook);
    EXPECT_EQ(r.status, 1) << r.transcript;
    std::ifstream log(r.out / "error.log");
    std::stringstream ss;
    ss << log.rdbuf();
    EXPECT_NE(ss.str().find("QZFACP"), std::string::npos) << ss.str() << r.stderrText;
}

TEST(Inflv8, OperationNumbersPastTheirWidthPrintWhole) {
    // 1001 invoices in one month: the operation number outgrows its three
    // places from the 1000th on.
    auto r = run("inflv8_thousand", longStore(1001), "INFLV8()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "LVSENIAT.xls");
    EXPECT_EQ(txt(s, 6, 1), "  1");
    EXPECT_EQ(txt(s, 6 + 998, 1), "999");
    EXPECT_EQ(txt(s, 6 + 999, 1), "1000");
    EXPECT_EQ(txt(s, 6 + 1000, 1), "1001");
    EXPECT_EQ(txt(s, 6 + 1000, 6), "00001001");
}

TEST(Inflv8, EmptyPeriodGivesHeadsAndAZeroSummary) {
    auto r = run("inflv8_empty", standardStore(), "INFLV8()",
                 {"type cRgo_I1 01/05/2024", "type cRgo_F1 31/05/2024", "press &Salida a Excel",
                  "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "LVSENIAT.xls");
    EXPECT_EQ(txt(s, 7, 11), "Totales..:");
    EXPECT_EQ(s.formula(7, 13), "SUM(M6:M6)");
    EXPECT_EQ(txt(s, 9, 6), "RESUMEN");
    EXPECT_EQ(num(s, 16, 13), 0);  // line 46
}

// The spreadsheet program recomputes the formulas on opening: converted
// through LibreOffice headless to CSV, the totals and lines 34, 35 and 37
// hold the sums worked out by hand.
TEST(Inflv8, FormulasRecomputedByTheSpreadsheetProgram) {
    if (!report_test::haveLibreOffice()) GTEST_SKIP() << "soffice is not installed";
    auto r = run("inflv8_office", standardStore(), "INFLV8()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const report_test::Recomputed book(report_test::soffice(), r.out / "LVSENIAT.xls");
    ASSERT_TRUE(book.ok());
    EXPECT_NEAR(book.num(18, 13), 1004.2, 1e-6);  // total, the annulled document at 0
    EXPECT_NEAR(book.num(18, 15), 810, 1e-6);
    EXPECT_NEAR(book.num(18, 17), 84.2, 1e-6);
    EXPECT_NEAR(book.num(18, 19), 17.25, 1e-6);
    EXPECT_NEAR(book.num(18, 20), 66.95, 1e-6);
    EXPECT_NEAR(book.num(24, 19), 16, 1e-6);      // earlier months
    EXPECT_NEAR(book.num(30, 13), 17.25, 1e-6);   // line 34
    EXPECT_NEAR(book.num(31, 13), 16, 1e-6);      // line 35
    EXPECT_NEAR(book.num(33, 13), 33.25, 1e-6);   // line 37
}

}  // namespace
