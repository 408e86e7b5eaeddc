// INFRECI and INFVENC1 end to end on the fixture store of fixture.cpp.
#include <gtest/gtest.h>

#include "platform/xbase/date.h"
#include "tests/accounts/support.h"

namespace {

using namespace accounts_test;
using accounts_fixture::standardStore;

// INFRECI: the cut-off is today's date (so the invoices due on and after
// 15/03/2024, 105 and 106, are overdue too), the rate the configured 40, the
// payment-form choice only printed: "Efectivo (EF)" keeps every type.
TEST(Infreci, PaymentFormIsPrintedAndSelectsNothing) {
    Result r = run("Infreci.PaymentForm", standardStore(), "INFRECI()",
                   {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/03/2024",
                    "choose cRgo_C1 Efectivo (EF)", "expect-text title Forma de Pago: Efectivo (EF)",
                    "press &Aceptar", "close-preview", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.transcript.find("dialog opened: Recibo de Ingreso"), std::string::npos);
    const std::string d = r.dump();
    EXPECT_NE(d.find("Documentos Vencidos Al: " + today() +
                     " Moneda Extranjera: 40.0000   Documentos:  Efectivo (EF)\n"),
              std::string::npos)
        << d;
    for (const char* doc : {"CR 00000103", "FC 00000105", "FC 00000106", "AN 00000111", "GR 00000113",
                            "DV 00000114", "CD 00000115", "CP 00000116", "RT 00000117", "DB 00000110"})
        EXPECT_NE(d.find(doc), std::string::npos) << doc;
    // Customer 1 gains 120 + 80 (foreign 3 + 2, revalued 120 + 80).
    EXPECT_NE(d.find("             TOTAL VENCIDO CODIGO  :00000001        1,430.00       523.25          20,930.00\n"),
              std::string::npos);
    EXPECT_NE(d.find("            TOTAL GENERAL  :                    3,720.00        574.00         22,960.00\n"),
              std::string::npos);

    Sheet s(r.out / "VENCIM23.XLS");
    EXPECT_EQ(s.row(1, 9), "Empresa Prueba CxC||||||||Fecha:" + today());
    EXPECT_EQ(s.cell(2, 9)->value.substr(0, 6), "Hora :");
    EXPECT_EQ(s.row(5, 11), "||||||||||Pag:          1");
    // Days overdue at today's date.
    const int days = static_cast<int>(xb::date::today() - xb::date::fromYmd(2024, 3, 15));
    EXPECT_EQ(s.row(14, 11), "FC|00000105|01/03/2024|14|15/03/2024|" + std::to_string(days) +
                                 "|120|3|120|1320|520.5");
    EXPECT_NE(s.cell(4, 1)->value.find("Documentos:  Efectivo (EF)"), std::string::npos);
}

const std::vector<std::string> kF1 = {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/03/2024",
                                      "type cRgo_C1 15/03/2024"};

std::vector<std::string> with(std::vector<std::string> s, const std::vector<std::string>& more) {
    s.insert(s.end(), more.begin(), more.end());
    s.push_back("press &Salir");
    return s;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Outstanding at F1 = 15/03/2024, payments counted by their line date up to
// F1: every state passes (the voided 109 too); 104, 108 and 118 are paid in
// full by then and get no row; DELTA (00000004), all paid, still gets its
// head and a total of 0; the payment of 107 dated 20/03 is not counted.
TEST(Infvenc1, OutstandingAtF1) {
    Result r = run("Infvenc1.F1", standardStore(), "INFVENC1()", with(kF1, {"press &Aceptar"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_TRUE(r.dumps.empty());
    EXPECT_NE(r.transcript.find("shell open: CXCFECHA.XLS"), std::string::npos);
    Sheet s(r.out / "CXCFECHA.XLS");
    const std::string none = "|  /  /    |P|" + blanks(8);
    struct Row {
        int row;
        std::string text;
    } rows[] = {
        {1, "Empresa Prueba CxC|||||||||Fecha:" + today()},
        {3, "Fecha de Emision Desde: 01/01/2024 Hasta: 31/03/2024"},
        {4, "Documentos CXC Al: 15/03/2024   Documentos:  Todos (*) "},
        {5, "||||||||||Pag:          1"},
        {6, "TP|Numero|Fecha de|D\xC3\xAC" "as|Fecha de|D\xC3\xAC" "as|Monto|Acumulado|Fecha de|Estado del|Numero de "},
        {7, "|Documento|Emisi\xC3\xB3n|Cred.|Vencimiento|Venc.|CXC|En Bolivares|Pago|Documento|Recibo Pago"},
        {9, "Cod| 00000001 ALFA C.A." + blanks(31)},
        {10, "FC|00000101|10/01/2024|30|09/02/2024|35|800|800" + none},
        {11, "FC|00000102|20/02/2024|15|06/03/2024|9|500|1300" + none},
        {12, "CR|00000103|01/02/2024|0|01/02/2024|43|-100|1200" + none},
        {13, "FC|00000105|01/03/2024|14|15/03/2024|0|120|1320" + none},
        {14, "FC|00000106|01/03/2024|30|31/03/2024|-16|80|1400" + none},
        {15, "RT|00000117|12/02/2024|0|12/02/2024|32|30|1430" + none},
        {16, "|||TOTAL CXC 00000001|||1430"},
        {18, "Cod| 00000002 BETA S.R.L." + blanks(29)},
        {19, "FC|00000107|15/01/2024|30|14/02/2024|30|1700|1700" + none},
        {20, "FC|00000109|17/01/2024|30|16/02/2024|28|400|2100|  /  /    |A|" + blanks(8)},
        {21, "AN|00000111|05/03/2024|0|05/03/2024|10|-400|1700" + none},
        {22, "|||TOTAL CXC 00000002|||1700"},
        {24, "Cod| 00000003 PANADERIA \xC3\x91" "ANDU" + blanks(25)},
        {25, "GR|00000113|12/01/2024|30|11/02/2024|33|800|800" + none},
        {26, "DV|00000114|20/01/2024|0|20/01/2024|55|-50|750" + none},
        {27, "CD|00000115|01/02/2024|0|01/02/2024|43|150|900" + none},
        {28, "CP|00000116|02/02/2024|0|02/02/2024|42|90|990" + none},
        {29, "|||TOTAL CXC 00000003|||990"},
        {31, "Cod| 00000004 DELTA FARMACIA" + blanks(26)},
        {32, "|||TOTAL CXC 00000004|||0"},
        {34, "Cod| 00000009 No registrado"},
        {35, "DB|00000110|10/02/2024|20|01/03/2024|14|250|250" + none},
        {36, "|||TOTAL CXC 00000009|||250"},
        {39, "||||TOTALES GENERAL:||4370"},
    };
    for (const auto& row : rows) EXPECT_EQ(s.row(row.row, 11), row.text) << "row " << row.row;
    EXPECT_EQ(s.lastRow(), 39);
    EXPECT_EQ(s.row(2, 1), "Documentos (Cuentas por Cobrar) ");
    EXPECT_EQ(s.cell(2, 10)->value.substr(0, 6), "Hora :");
    EXPECT_EQ(s.facts().find("formula"), std::string::npos);  // no formulas
    EXPECT_EQ(s.cell(16, 7)->format, "#,##0.00");
    EXPECT_EQ(s.cell(16, 7)->border, "0000");
    EXPECT_EQ(s.cell(39, 7)->border, "1111");
    EXPECT_EQ(s.cell(10, 7)->border, "1111");
    // Text and date columns centred, the numbers not; every detail cell
    // bordered on four sides.
    const int align[] = {2, 2, 2, 0, 2, 0, 0, 0, 2, 2, 2};
    for (int c = 1; c <= 11; ++c) {
        ASSERT_NE(s.cell(10, c), nullptr) << "column " << c;
        EXPECT_EQ(s.cell(10, c)->align, align[c - 1]) << "column " << c;
        EXPECT_EQ(s.cell(10, c)->border, "1111") << "column " << c;
    }
    EXPECT_EQ(s.header(), "&CDocumentos cxc en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
}

// With F2 = 01/03/2024 the payments count by their settlement date up to F2:
// 107's payment settled 02/03 and 108's settled 10/03 do not count, so 108
// (settled on 10/03/2024 by receipt R0000003) shows its 700.
TEST(Infvenc1, PaymentsBySettlementDateWithF2) {
    Result r = run("Infvenc1.F2", standardStore(), "INFVENC1()",
                   with(kF1, {"type cRgo_C2 01/03/2024", "press Salida a &Excel"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "CXCFECHA.XLS");
    EXPECT_EQ(s.row(19, 11), "FC|00000107|15/01/2024|30|14/02/2024|30|2000|2000|  /  /    |P|" + blanks(8));
    EXPECT_EQ(s.row(20, 11), "FC|00000108|16/01/2024|30|15/02/2024|29|700|2700|10/03/2024|C|R0000003");
    EXPECT_EQ(s.row(23, 11), "|||TOTAL CXC 00000002|||2700");
    EXPECT_EQ(s.row(40, 11), "||||TOTALES GENERAL:||5370");
}

// A customer whose only document is paid in full: its head and its total of
// 0 are written although the last document had no balance.
TEST(Infvenc1, LastCustomerTotalAfterAPaidDocument) {
    Result r = run("Infvenc1.Paid", standardStore(), "INFVENC1()",
                   with(kF1, {"type cRgo_I2 4", "type cRgo_F2 4", "press &Aceptar"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "CXCFECHA.XLS");
    EXPECT_EQ(s.row(9, 11), "Cod| 00000004 DELTA FARMACIA" + blanks(26));
    EXPECT_EQ(s.row(10, 11), "|||TOTAL CXC 00000004|||0");
    EXPECT_EQ(s.row(13, 11), "||||TOTALES GENERAL:||0");
    EXPECT_EQ(s.lastRow(), 13);
}

// Fifty invoices of one customer, the first ten paid in full by F1: the
// paid ones get no row but count towards the 50-row page check, so the break
// comes after the 36th written row (invoice 46) and the last four follow the
// fresh heads of page 2.
TEST(Infvenc1, PaidDocumentsCountTowardsThePageCheck) {
    accounts_fixture::Store store = accounts_fixture::longStore(50);
    using accounts_fixture::D;
    using accounts_fixture::N;
    using accounts_fixture::T;
    for (int i = 0; i < 10; ++i) {
        const auto& d = store.documents[static_cast<std::size_t>(i)];
        store.payments.push_back({{"FAC_CODCLI", d.at("FAC_CODCLI")}, {"FAC_TIPO", d.at("FAC_TIPO")},
                                  {"FAC_NUMERO", d.at("FAC_NUMERO")}, {"FAC_RECNUM", T("R0000099")},
                                  {"FAC_FECHA", D(2024, 2, 20)}, {"FAC_FECHAP", D(2024, 2, 20)},
                                  {"FAC_NETO", d.at("FAC_NETO")}});
    }
    Result r = run("Infvenc1.PaidPaging", store, "INFVENC1()", with(kF1, {"press &Aceptar"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "CXCFECHA.XLS");
    EXPECT_EQ(s.row(10, 2), "FC|00001011");
    EXPECT_EQ(s.row(45, 2), "FC|00001046");
    EXPECT_EQ(s.breaks(), std::vector<int>{46});
    EXPECT_EQ(s.row(46, 11), "||||||||||Pag:          2");
    EXPECT_EQ(s.row(47, 1), "TP");
    EXPECT_EQ(s.row(49, 2), "FC|00001047");
    EXPECT_EQ(s.row(52, 2), "FC|00001050");
    // 10 x (11 + ... + 50).
    EXPECT_EQ(s.row(53, 7), "|||TOTAL CXC 00000001|||12200");
    EXPECT_EQ(s.row(56, 7), "||||TOTALES GENERAL:||12200");
    EXPECT_EQ(s.lastRow(), 56);
}

// The seller check of INFVENC1 refuses an unknown code answered No in the
// "from" field too, takes a found code from the catalogue, and opens the
// list at once for a blank code (row 2 in name order is LUIS, V2).
TEST(Infvenc1, SellerCheck) {
    Result r = run("Infvenc1.Seller", standardStore(), "INFVENC1()",
                   {"type cRgo_I4 V9", "tab", "answer no", "expect-focus cRgo_I4",
                    "type cRgo_I4 V1", "tab", "expect-text cRgo_I4 V1", "expect-focus cRgo_F4",
                    "tab", "pick 2", "expect-text cRgo_F4 V2", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.transcript.find("El VENDEDOR: V9"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("focus kept in cRgo_I4"), std::string::npos);
}

}  // namespace
