// Overdue payables and the open-document lists end to end: INFCXP, INFDOCXP
// and INFDOCXC on a small store of suppliers (classes "A", "AB" and none)
// and purchase documents of every sign, issued in March 2024.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/xbase/builtins.h"

#include "tests/accounts/support.h"

namespace {

using namespace accounts_test;

// A document: type, number, party, issue date, due date, state, net, paid.
Row doc(const char* tipo, const char* numero, const char* party, xb::Value fecha, xb::Value fechav,
        const char* estado, double neto, double pagado) {
    return {{"FAC_TIPO", T(tipo)},     {"FAC_NUMERO", T(numero)}, {"FAC_CODCLI", T(party)},
            {"FAC_FECHA", fecha},      {"FAC_FECHAV", fechav},    {"FAC_DIAS", N(0)},
            {"FAC_ESTADO", T(estado)}, {"FAC_NETO", N(neto)},     {"FAC_PAGADO", N(pagado)},
            {"FAC_CAMBIO", N(40)},     {"FAC_USUARI", T("U1")}};
}

std::vector<Row> documents() {
    return {
        doc("FC", "00000001", "00000001", D(2024, 3, 1), D(2024, 3, 10), "P", 100, 0),
        doc("DB", "00000002", "00000001", D(2024, 3, 2), D(2024, 3, 2), "P", 50, 0),
        doc("DV", "00000003", "00000002", D(2024, 3, 3), D(2024, 3, 3), "P", 30, 0),
        doc("CD", "00000004", "00000002", D(2024, 3, 4), D(2024, 3, 4), "C", 20, 5),
        doc("AN", "00000005", "00000003", D(2024, 3, 5), D(2024, 3, 5), "A", 40, 0),
        doc("FC", "00000006", "00000003", D(2024, 3, 6), D(2024, 4, 30), "P", 60, 60),
    };
}

void writeStore(const std::filesystem::path& root, bool withDocuments = true) {
    report_test::Settings settings;
    settings.empresa = "Empresa Prueba CxP";
    report_test::writeBase(root, settings);
    report_test::writeTable("CONFIG", {{{"CON_CAMBIO", N(40)}}});
    report_test::writeTable(
        "QZPRO", {{{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("ACME")}, {"CLI_PROCLA", T("A")}},
                  {{"CLI_CODIGO", T("00000002")}, {"CLI_NOMBRE", T("BRAVO")}, {"CLI_PROCLA", T("AB")}},
                  {{"CLI_CODIGO", T("00000003")}, {"CLI_NOMBRE", T("CHARLIE")}}});
    report_test::writeTable("QZCLI", {{{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("CLIENTE UNO")}}});
    report_test::writeTable("QZVEN", {});
    if (withDocuments) report_test::writeTable("QZCOM", documents());
    report_test::writeTable("QZFAC", documents());
}

std::vector<std::string> script(std::vector<std::string> middle) {
    std::vector<std::string> s = {"type cRgo_I3 01/03/2024", "type cRgo_F3 31/03/2024"};
    s.insert(s.end(), middle.begin(), middle.end());
    s.push_back("press &Salir");
    return s;
}

Result runDocxp(const std::string& name, std::vector<std::string> middle) {
    return report_test::run(name, [](const auto& root) { writeStore(root); }, "INFDOCXP()",
                            script(std::move(middle)));
}

// The supplier list by supplier: advances, debit notes and returns count
// negative in the listing as in the workbook; the returned cheque positive.
// The general total: signed nets 100 - 50 - 30 + 20 - 40 + 60 = 60, signed
// paid amounts 5 + 60 = 65, balances -5.
const char* const kDocxpPage = R"(--- page 1 ---
Empresa Prueba CxP                                     Fecha:TODAY
Documentos (Cuenta por Pagar)                          Hora :HH:MM:SS
Pagina          1
Emision Desde: 01/03/2024 Hasta: 31/03/2024
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
TP NUMERO     FECHA    DIAS FECHA DE  DIAS            MONTO   EN   MONEDA  MONTO REVALUADO EN   *** ACUMULADO EN MONEDA ****
   DOCUMENT  EMISION   CRE VENCIMIENT VENC          VENCIDO    EXTRANJERA     MONEDA NACIONAL       NACIONAL      EXTRAJERA
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
COD :00000001 ACME
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
FC 00000001 01/03/2024   0 10/03/2024    0            100.00         0.00               0.00             100.00         0.00
DB 00000002 02/03/2024   0 02/03/2024    0            -50.00         0.00               0.00              50.00         0.00
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
             TOTAL  CODIGO  :00000001           50.00         0.00               0.00

== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
COD :00000002 BRAVO
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
DV 00000003 03/03/2024   0 03/03/2024    0            -30.00         0.00               0.00             -30.00         0.00
CD 00000004 04/03/2024   0 04/03/2024    0             15.00         0.00               0.00             -15.00         0.00
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
             TOTAL  CODIGO  :00000002          -15.00         0.00               0.00

== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
COD :00000003 CHARLIE
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
AN 00000005 05/03/2024   0 05/03/2024    0            -40.00         0.00               0.00             -40.00         0.00
FC 00000006 06/03/2024   0 30/04/2024    0              0.00         0.00               0.00             -40.00         0.00
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
             TOTAL CODIGO  :00000003          -40.00         0.00               0.00

== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
.
            TOTAL GENERAL  :                       60.00         65.00             -5.00
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
)";

TEST(Docxp, ListingBySupplierWholePage) {
    Result r = runDocxp("Docxp.Listing", {"press &Aceptar", "close-preview"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_EQ(masked(r.dump()), kDocxpPage);
}

// Nets, paid and balances per document, with state, user and receipt;
// the group totals as formulas and the general totals adding them.
TEST(Docxp, WorkbookBySupplier) {
    Result r = runDocxp("Docxp.Workbook", {"press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "DOC_cxp.XLS");
    EXPECT_EQ(s.cell(2, 1)->value, "Documentos (Cuentas por Pagar) ");
    EXPECT_EQ(s.row(5, 10), "|||||||||Pag:          1");
    EXPECT_EQ(s.row(6, 11), "TP|Numero|Fecha de|Fecha de|Monto|Monto|Saldo|E|ID|Comprobante|Fecha");
    EXPECT_EQ(s.row(7, 11), "|Documento|Emisi\xC3\xB3n|Vencimiento|Neto|Pagado|||US|D/Pago|D/Pago");
    EXPECT_EQ(s.row(9, 2), "Cod| 00000001 ACME" + std::string(37, ' '));
    EXPECT_EQ(s.row(10, 11),
              "FC|00000001|01/03/2024|10/03/2024|100|0|100|P|U1        |        |  /  /    ");
    EXPECT_EQ(s.row(11, 7), "DB|00000002|02/03/2024|02/03/2024|-50|0|-50");
    EXPECT_EQ(s.row(12, 7), "||TOTAL 00000001||[SUM(E10:E11)]|[SUM(F10:F11)]|[SUM(G10:G11)]");
    EXPECT_EQ(s.row(15, 7), "DV|00000003|03/03/2024|03/03/2024|-30|0|-30");
    EXPECT_EQ(s.row(16, 7), "CD|00000004|04/03/2024|04/03/2024|20|5|15");
    EXPECT_EQ(s.width(1), 2.57);
    EXPECT_EQ(s.width(9), 1.86);
    EXPECT_EQ(s.header(), "&CDocumentos CxP en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
    const int g = s.lastRow();
    EXPECT_EQ(s.row(g, 3), "||TOTALES GENERAL:");
    EXPECT_NE(s.formula(g, 5), "");
}

// "Clasifica.Proveedor" AB lets classes A and AB in (the class occurs in the
// typed text); the supplier without class passes too, as the empty text
// occurs in every text. "Estado Doc" P keeps the pending documents only.
TEST(Docxp, ClassAndStateOccurInTheTypedTexts) {
    Result r = runDocxp("Docxp.ClassState", {"type cRgo_C2 AB", "type cRgo_C3 P", "press &Aceptar",
                                             "close-preview"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_NE(d.find("FC 00000001"), std::string::npos);
    EXPECT_NE(d.find("DV 00000003"), std::string::npos);
    EXPECT_EQ(d.find("CD 00000004"), std::string::npos);  // settled
    EXPECT_EQ(d.find("AN 00000005"), std::string::npos);  // voided
    EXPECT_NE(d.find("FC 00000006"), std::string::npos);
}

// A blank "Estado Doc" is accepted when left and lists every state; a
// letter outside "PCA" keeps the focus.
TEST(Docxp, BlankStateIsAcceptedAndListsEveryState) {
    Result r = runDocxp("Docxp.BlankState",
                        {"type cRgo_C3 X", "tab", "expect-focus cRgo_C3", "type cRgo_C3 \" \"", "tab",
                         "press &Aceptar", "close-preview"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    for (const char* n : {"00000001", "00000004", "00000005"}) EXPECT_NE(d.find(n), std::string::npos) << n;
}

// The customer list: three criterion rows in a dialog of four; its general
// total carries the balances and two zeros.
TEST(Docxc, DialogAndGeneralTotal) {
    Result r = report_test::run("Docxc.Listing", [](const auto& root) { writeStore(root); }, "INFDOCXC()",
                                script({"press &Aceptar", "close-preview"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_NE(d.find("Documentos (Cuenta por COBRAR)"), std::string::npos);
    // Balances: 100 + 50 (DB positive here) - 30 (DV) + 15 - 40 (AN) + 0.
    EXPECT_NE(d.find("TOTAL GENERAL  :                       95.00          0.00              0.00"),
              std::string::npos)
        << d;
}

TEST(Cxp, ByDocumentsHeadsNamePayableParties) {
    Result r = report_test::run("Cxp.ByDocuments", [](const auto& root) { writeStore(root); }, "INFCXP()",
                                script({"type cRgo_C1 31/03/2024", "press &Ordenar", "press &Aceptar",
                                        "close-preview", "press Salida a &Excel"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_NE(d.find("CODIGO    NOMBRE DEL Proveedor   NUMERO"), std::string::npos);
    EXPECT_NE(d.find("Documentos (Cuenta por Pagar) Vencidos"), std::string::npos);
    // Only pending documents due before the cut-off; the paid-up invoice 6
    // is due after it.
    EXPECT_NE(d.find("00000001 ACME                 00000001"), std::string::npos) << d;
    EXPECT_EQ(d.find("00000004"), std::string::npos);
    Sheet s(r.out / "cxp.XLS");
    EXPECT_EQ(s.cell(2, 1)->value, "Documentos (Cuentas por Pagar) Vencidos");
    EXPECT_EQ(s.row(6, 2), "Codigo|Nombre del");
    EXPECT_EQ(s.row(7, 2), "Proveedor|Proveedor");
}

// A store without QZCOM: the run ends through the error handler, which
// names the table.
TEST(Cxp, MissingPurchaseTableIsAnErrorNamingIt) {
    Result r = report_test::run("Cxp.MissingTable", [](const auto& root) { writeStore(root, false); },
                                "INFCXP()", script({"press &Aceptar", "answer quit"}));
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.hasFile("error.log"));
    std::ifstream f(r.out / "error.log");
    const std::string log((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(xb::upper(log).find("QZCOM"), std::string::npos) << log;
}

}  // namespace
