// The document registers and the plain purchase book in the sales book's
// layout, and the statutory purchase books with their payment-order work
// tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "tests/tax/fixture.h"

namespace {

using namespace tax_fixture;
using report_test::Sheet;

// The script of a printed run: accept the criteria form, close the preview and leave. The tests
// that use it check only the dump.
const std::vector<std::string> kPrint = {"press &Aceptar", "close-preview", "press &Salir"};
// The script of a workbook run: no print step, so the tests that use it check only the sheet.
const std::vector<std::string> kBook = {"press &Salida a Excel", "press &Salir"};

TEST(Registers, DeliveryNotesKeepTheirSigns) {
    auto r = run("infnotae", standardStore(), "INFNOTAE()",
                 {"press &Aceptar", "close-preview", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    // The heading is checked as a substring because the dump holds other text around it.
    EXPECT_NE(d.find("Nro  NOTA DE ENTREGA      NOMBRE O RAZON SOCIAL    R.I.F."), std::string::npos);
    EXPECT_NE(d.find("      NUMERO                                          NOTA DE ENTREGA    "),
              std::string::npos);
    // A credit note of the register counts positive.
    EXPECT_EQ(lineStarting(d, "  2 00000502"),
              rtrim("  2 00000502 CR BETA S.R.L.             00000002 " + str(56, 12, 2) + " " +
                    str(0, 12, 2) + " " + str(0, 12, 2) + " " + str(50, 12, 2) + " 12.00%   " +
                    str(6, 10, 2) + " " + str(0, 12, 2) + " " + str(50, 12, 2) + " 16.00%   " +
                    str(6, 10, 2)));
    // The workbook is read from the run's output folder, where the report writes NOTAE.xls.
    Sheet s(r.out / "NOTAE.xls");
    EXPECT_EQ(s.row(4, 10), "DIA|Nro NOTAE.|NOMBRE O RAZON SOCIAL|R.I.F|NOTAE+IMPTOS|EXENTA|BASE|%|IMPUESTO|E");
    // Row 4 holds the heads, so row 6 is the second note. It is the same credit note as the
    // printed line, and its 56 and 6 are positive here as well.
    EXPECT_EQ(s.row(6, 10), "  2|00000502|" + pad("BETA S.R.L.", 40) + "|00000002|56|0|50|12|6|P");
    // An untaxed note keeps its base, tax 0.
    EXPECT_EQ(num(s, 7, 7), 80);
    EXPECT_EQ(num(s, 7, 9), 0);
    // The totals are formulas over rows 5 to 8, not stored values, so the sheet recomputes them
    // when opened.
    EXPECT_EQ(txt(s, 9, 4), "Totales..:");
    EXPECT_EQ(s.formula(9, 5), "SUM(E5:E8)");
    EXPECT_EQ(s.formula(9, 9), "SUM(I5:I8)");
    // This register sets a centred page header; the short sheet of the next test sets none.
    EXPECT_EQ(s.header(), "&CNota de entrega en  Excel&");
}

TEST(Registers, ShortSheetTakesTheSubCustomer) {
    auto r = run("infnota1", standardStore(), "INFNOTA1()",
                 {"press &Aceptar", "close-preview", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    // The heading carries the company RIF alone; the next line checks that the NIT part is absent.
    EXPECT_NE(d.find("Desde: 01/03/2024 Hasta: 31/03/2024     RIF:J-31234567-8"), std::string::npos);
    EXPECT_EQ(d.find("/ NIT:"), std::string::npos);
    EXPECT_NE(lineStarting(d, "  2 00000502 CR BETA S.R.L."), "");  // printed: FAC_CODCLI
    Sheet s(r.out / "NOTA1.xls");
    // Six columns only: no exempt, base or tax columns, just the amount and the last flag column.
    EXPECT_EQ(s.row(4, 6), "FECHA|Nro.|NOMBRE O RAZON SOCIAL|R.I.F / CEDULA|MONTO BsF.|E");
    EXPECT_EQ(txt(s, 5, 3), pad("ALFA C.A.", 40));                       // no sub-customer
    EXPECT_EQ(txt(s, 6, 3), pad("PANADERIA \xC3\x91" "ANDU", 41));        // the sub-customer
    // A document whose customer code is not on file gets this fixed text in place of a name.
    EXPECT_EQ(txt(s, 7, 3), "NO EXISTE EL CLIENTE");                     // an unknown one
    EXPECT_EQ(txt(s, 9, 4), "Totales..:");
    EXPECT_EQ(s.formula(9, 5), "SUM(E5:E8)");
    // The page header and footer are both empty in this sheet.
    EXPECT_EQ(s.header(), "");
    EXPECT_EQ(s.footer(), "");
}

TEST(Registers, OrdersAndQuotations) {
    auto r = run("infpedid", standardStore(), "INFPEDID()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PEDIDO.xls");
    EXPECT_EQ(s.row(4, 11), "SEC|FECHA|Nro PEDV.|NOMBRE O RAZON SOCIAL|R.I.F|PEDIDO+IMPTOS|EXENTA|BASE|%|IMPUESTO|E");
    // Each order row starts with a running sequence number, then the date and the order number.
    EXPECT_EQ(s.row(5, 3), "1|05/03/2024|00000701");
    EXPECT_EQ(s.row(6, 3), "2|06/03/2024|00000702");
    // The SEC column shifts every column right by one against the notes sheet, so the label sits
    // in column 5 and the sum covers column F.
    EXPECT_EQ(txt(s, 8, 5), "Totales..:");
    EXPECT_EQ(s.formula(8, 6), "SUM(F5:F7)");
    EXPECT_EQ(s.header(), "&CPedido de Ventas en  Excel&");

    // The quotation register is only printed; its dump is the only output checked.
    auto q = run("infcotiz", standardStore(), "INFCOTIZ()", kPrint);
    ASSERT_EQ(q.status, 0) << q.stderrText << q.transcript;
    EXPECT_NE(q.dump().find("Nro  Cotizacion      NOMBRE O RAZON SOCIAL"), std::string::npos);
    // A found line proves the quotation is listed under day 4 with its CT type and customer name.
    EXPECT_NE(lineStarting(q.dump(), "  4 00000601 CT ALFA C.A."), "");
}

TEST(Registers, PlainPurchaseBookNegatesCreditNotes) {
    auto r = run("inflcomp", standardStore(), "INFLCOMP()",
                 {"press &Aceptar", "close-preview", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    // The period heading ends the line here: the purchase book prints no RIF after it.
    EXPECT_NE(d.find("Desde: 01/03/2024 Hasta: 31/03/2024\n"), std::string::npos);
    // A supplier without RIF: the empty text.
    EXPECT_EQ(lineStarting(d, "  3 00002003"),
              rtrim("  3 00002003 CR PROVEEDOR DOS            " + str(-116, 12, 2) + " " + str(0, 12, 2) +
                    " " + str(0, 12, 2) + " " + str(-100, 12, 2) + " 16.00%   " + str(-16, 10, 2) + " " +
                    str(0, 12, 2) + " " + str(100, 12, 2) + " 12.00%   " + str(16, 10, 2)));
    // This plain book omits advances; the payment-order book below lists one with type 00.
    EXPECT_EQ(lineStarting(d, "  5 00002005"), "");  // an advance is not listed
    Sheet s(r.out / "com001.xls");
    EXPECT_EQ(txt(s, 2, 2), "LIBRO DE Compras ORDENADO POR FECHA");
    // Row 5 is the first purchase. The RIF is padded to 15 characters, unlike the payment-order
    // book, which prints it unpadded.
    EXPECT_EQ(s.row(5, 15), "  1|00002001|00-20001|" + pad("PROVEEDOR UNO C.A.", 40) +
                                "|J-40000001-1   |120.8|10|0|90|12|10.8|0|100|0|0");
    // In the sheet as in the print, the credit note is negative.
    EXPECT_EQ(num(s, 7, 6), -116);
    // A purchase whose supplier is not on file gets both fixed texts, for the name and for the
    // RIF.
    EXPECT_EQ(txt(s, 8, 4) + "|" + txt(s, 8, 5), "NO EXISTE EL CLIENTE|NO TIENE RIF");
    EXPECT_EQ(txt(s, 10, 2), "Totales..:");
    // The total sums the four listed purchases with the credit note negated: 120.8 + 56 = 176.8,
    // minus 116 is 60.8, plus 108 is 168.8.
    EXPECT_NEAR(num(s, 10, 6), 120.8 + 56 - 116 + 108, 1e-9);
    EXPECT_EQ(txt(s, 11, 10), "TOTAL IMP.");
}

TEST(PurchaseBook, SeniatLayoutVoucherAndBands) {
    auto r = run("inflcom1", standardStore(), "INFLCOM1()",
                 {"press &Aceptar", "close-preview", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // Printed: a debit note negative, a credit note positive.
    const std::string d = r.dump();
    // This book reverses the plain book's signs: the debit note prints negative and the credit
    // note positive.
    EXPECT_NE(lineStarting(d, "  2 00002002 DB").find(str(-56, 12, 2)), std::string::npos);
    EXPECT_NE(lineStarting(d, "  3 00002003 CR").find(str(116, 12, 2)), std::string::npos);
    Sheet s(r.out / "com001.xls");
    // The date heading shows the working date, 15/03/2024, not the period.
    EXPECT_EQ(txt(s, 1, 10), "Fecha :15/03/2024");
    EXPECT_EQ(txt(s, 2, 1), "RIF J-31234567-8");
    EXPECT_EQ(s.cell(1, 1)->font, "Arial,12,1");
    EXPECT_EQ(txt(s, 5, 12) + "/" + txt(s, 6, 12), "No Docum./Retencion");
    // The withheld 8.1 is three quarters of the 10.8 tax, taken from the voucher 00000057 on file.
    EXPECT_EQ(s.row(7, 13), "01/03/2024|J-40000001-1   |01-FACTURA|" + pad("PROVEEDOR UNO C.A.", 40) +
                                "|00002001|00-20001|120.8|10|90|10.8|12|00000057|8.1");
    // Column 14 holds what is left of the tax after withholding: 10.8 - 8.1 = 2.7.
    EXPECT_NEAR(num(s, 7, 14), 2.7, 1e-9);
    // A debit note: negative, no voucher on file.
    EXPECT_EQ(txt(s, 8, 3), "02-NOTA DEBITO");
    EXPECT_EQ(num(s, 8, 9), -50);
    // With no voucher record for the debit note, the voucher column is empty, not zero.
    EXPECT_EQ(txt(s, 8, 12), "");
    EXPECT_NEAR(num(s, 8, 14), -10.5, 1e-9);
    EXPECT_EQ(txt(s, 9, 3), "03-NOTA CREDITO");
    EXPECT_EQ(txt(s, 12, 6), "Totales..:");
    EXPECT_NEAR(num(s, 12, 7), 288.8, 1e-9);
    EXPECT_NEAR(num(s, 12, 9), 240, 1e-9);
    // The total tax is 12 % of the total base: 240 × 0.12 = 28.8.
    EXPECT_NEAR(num(s, 12, 10), 28.8, 1e-9);
    EXPECT_NEAR(num(s, 12, 13), 12.6, 1e-9);
    // Lines 30, 33 (12 %), 332 (16 %), 333 (8 %), 35.
    EXPECT_EQ(txt(s, 14, 4), "RESUMEN");
    // std::to_string prints six decimals, so the expected text carries them.
    EXPECT_EQ(txt(s, 16, 3) + "|" + std::to_string(num(s, 16, 7)), "30|10.000000");
    EXPECT_NEAR(num(s, 17, 7), 40, 1e-9);
    EXPECT_NEAR(num(s, 17, 8), 4.8, 1e-9);
    EXPECT_NEAR(num(s, 18, 7), 100, 1e-9);
    EXPECT_NEAR(num(s, 19, 8), 8, 1e-9);
    EXPECT_EQ(txt(s, 20, 3), "35");
    EXPECT_NEAR(num(s, 20, 7), 250, 1e-9);
    EXPECT_NEAR(num(s, 20, 8), 28.8, 1e-9);
    EXPECT_EQ(s.header(), "&CLibro de Compras en  Excel&");
}

TEST(PurchaseBook, VoucherNumberPastEightDigitsPrintsWhole) {
    // The suite numbers a voucher year, month and sequence: 14 digits.
    Store st = standardStore();
    // The first voucher record is the one on purchase 00002001, which prints as 00000057 in the
    // test above.
    st.vouchers[0]["RTI_NUMTRA"] = T("20240300000057");
    auto r = run("inflcom1_longvoucher", st, "INFLCOM1()", kBook);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "com001.xls");
    // Fourteen digits must reach the cell whole, without being cut to eight.
    EXPECT_EQ(txt(s, 7, 12), "20240300000057");
}

TEST(PurchaseBook, MissingVoucherTableIsARunTimeError) {
    Store st = standardStore();
    // With this flag off, the fixture leaves QZRETIVP unwritten, so opening it fails at run time.
    st.withVouchers = false;
    auto r = run("inflcom1_noret", st, "INFLCOM1()", kBook);
    // A failed run ends with status 1 and writes its error to error.log in the output folder,
    // which must name the missing table.
    EXPECT_EQ(r.status, 1) << r.transcript;
    std::ifstream log(r.out / "error.log");
    std::stringstream ss;
    ss << log.rdbuf();
    EXPECT_NE(ss.str().find("QZRETIVP"), std::string::npos) << ss.str();
}

TEST(PurchaseBook, PaymentOrdersThroughTheUsersWorkTable) {
    const Store st = standardStore();
    // An older LIBCOM of this user, with a 10-wide NRO_RIF and its index.
    auto r = report_test::run(
        "inflcom2",
        [&](const std::filesystem::path& drive) {
            write(st, drive);
            // The stale work table has fields of widths 8, 10 and 10, and its index file holds
            // five bytes of text rather than an index. The report must rebuild both.
            dbf::Table::create((drive / "VURUZORE/KVRTEM/LIBCOM00.DBF").string(),
                               {{"FECHA", 'D', 8, 0}, {"NRO_RIF", 'C', 10, 0}, {"FAC_TIPO", 'C', 10, 0}});
            std::ofstream((drive / "VURUZORE/KVRTEM/LIBCOM00.CDX").string()) << "stale";
        },
        "INFLCOM2()", {"press &Aceptar", "close-preview", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_EQ(lineStarting(d, "  6 REF00001"),
              rtrim("  6 REF00001 ORD        BENEFICIARIO UNO        V-11111111-1 " + str(112, 12, 2) + " " +
                    str(0, 12, 2) + " " + str(0, 12, 2) + " " + str(100, 12, 2) + " 12.00%   " +
                    str(12, 10, 2) + " " + str(0, 12, 2)));
    // The missing supplier's defaults; the order without VAT is left out.
    EXPECT_NE(lineStarting(d, "  4 00002004 FC         No registrado"), "");
    // The order without VAT has no line in this book; the third-parties sheet lists it.
    EXPECT_EQ(lineStarting(d, "  7 REF00002"), "");
    Sheet s(r.out / "Lcompra.xls");
    EXPECT_EQ(txt(s, 3, 1), "LIBRO DE COMPRA con Orden Pago");
    EXPECT_EQ(txt(s, 5, 11), "ALICUOTA");
    // The whole RIF and the exempt part of the purchase.
    EXPECT_EQ(s.row(7, 11), "01/03/2024|J-40000001-1|01-FACTURA|" + pad("PROVEEDOR UNO C.A.", 40) +
                                "|00002001|00-20001|120.8|10|90|10.8|12");
    // The missing supplier takes the default RIF, matching the "No registrado" name on the printed
    // line.
    EXPECT_EQ(txt(s, 10, 2), "J-0000000000");
    EXPECT_EQ(txt(s, 11, 3), "00");  // an advance
    // An order fills both number columns with its reference and shows the 12 % tax, 12, on a base
    // of 100.
    EXPECT_EQ(s.row(12, 11), "06/03/2024|V-11111111-1|04-ORDEN PAGO|" + pad("BENEFICIARIO UNO", 40) +
                                 "|REF00001|REF00001|112|0|100|12|12");
    // Row 13 is absent: after the listed order, no row is written for the one without VAT.
    EXPECT_EQ(txt(s, 13, 1), "<none>");
    EXPECT_NEAR(num(s, 14, 7), 430.8, 1e-9);
    EXPECT_NEAR(num(s, 14, 9), 340, 1e-9);
    // Every row at 12 %: line 33.
    EXPECT_NEAR(num(s, 19, 7), 340, 1e-9);
    EXPECT_NEAR(num(s, 19, 8), 40.8, 1e-9);
    EXPECT_NEAR(num(s, 22, 7), 350, 1e-9);
    // The work table was made anew in the declared layout, with its index.
    const auto kvrtem = r.out.parent_path() / "drive/VURUZORE/KVRTEM";
    auto t = dbf::Table::open((kvrtem / "LIBCOM00.DBF").string(),
                              {.shared = true, .readOnly = true, .driver = "DBFNTX"});
    // A width of 12 appears in no field of the stale table, so the table was made anew.
    EXPECT_EQ(t->fieldInfo(1).length, 12);
    // The five-byte stale file could not pass 512 bytes, so a larger file shows the index was
    // rebuilt.
    EXPECT_GT(std::filesystem::file_size(kvrtem / "LIBCOM00.CDX"), 512u);  // the tag built anew
}

TEST(PurchaseBook, ThirdPartiesAccount) {
    // No account is typed, so every third-party record is taken.
    auto all = run("inflcom3_all", standardStore(), "INFLCOM3()", {"press &Aceptar", "press &Salir"});
    ASSERT_EQ(all.status, 0) << all.stderrText << all.transcript;
    Sheet a(all.out / "compra5.xls");
    // With no account chosen, the heading ends in 30 blanks where the account name would go.
    EXPECT_EQ(txt(a, 3, 1), "COMPRA con Orden Pago A CTAS DE TERCEROS --> " + std::string(30, ' '));
    // Every purchase and every order, also the one without VAT.
    EXPECT_EQ(txt(a, 13, 5), "00003002");
    EXPECT_EQ(txt(a, 14, 1), "<none>");

    auto one = run("inflcom3_one", standardStore(), "INFLCOM3()",
                   {"type cRgo_C2 1", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(one.status, 0) << one.stderrText << one.transcript;
    Sheet s(one.out / "compra5.xls");
    EXPECT_EQ(txt(s, 3, 1), "COMPRA con Orden Pago A CTAS DE TERCEROS --> " + pad("TERCERO UNO", 40));
    // Nine columns only: the total, base and tax, with no exempt column.
    EXPECT_EQ(s.row(7, 9), "01/03/2024|J-40000001-1|01-FACTURA|" + pad("PROVEEDOR UNO C.A.", 40) +
                               "|00002001|00-20001|120.8|90|10.8");
    // Amounts here use three decimals.
    EXPECT_EQ(s.cell(7, 7)->format, "#,##0.000");
    EXPECT_EQ(txt(s, 8, 5), "00003001");
    EXPECT_EQ(txt(s, 9, 1), "<none>");
    // The total is the purchase plus the order: 120.8 + 112 = 232.8.
    EXPECT_NEAR(num(s, 10, 7), 232.8, 1e-9);
    EXPECT_EQ(txt(s, 18, 3), "35");
    EXPECT_NEAR(num(s, 18, 7), 190, 1e-9);
    EXPECT_NEAR(num(s, 18, 8), 22.8, 1e-9);
    EXPECT_EQ(txt(s, 16, 3), "<none>");  // only line 35
}

}  // namespace
