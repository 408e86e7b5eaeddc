// INFEDOCL end to end: the statement of March 2024 for a customer with
// documents before and in the range, payments and applications on each
// side of the range start, a voided invoice, a return and a type without a
// label; a second customer with one invoice.
#include <gtest/gtest.h>

#include "tests/accounts/support.h"

namespace {

using namespace accounts_test;

Row doc(const char* tipo, const char* numero, const char* cli, xb::Value fecha, const char* estado,
        double neto, double pagado) {
    return {{"FAC_TIPO", T(tipo)},     {"FAC_NUMERO", T(numero)}, {"FAC_CODCLI", T(cli)},
            {"FAC_FECHA", fecha},      {"FAC_ESTADO", T(estado)}, {"FAC_NETO", N(neto)},
            {"FAC_PAGADO", N(pagado)}};
}

Row pay(const char* tipo, const char* numero, const char* recnum, xb::Value fechap, double neto) {
    return {{"FAC_CODCLI", T("00000001")}, {"FAC_TIPO", T(tipo)}, {"FAC_NUMERO", T(numero)},
            {"FAC_RECNUM", T(recnum)},     {"FAC_FECHAP", fechap}, {"FAC_NETO", N(neto)}};
}

void writeStore(const std::filesystem::path& root) {
    report_test::writeBase(root);
    report_test::writeTable("QZCLI", {{{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("ALFA")}},
                                      {{"CLI_CODIGO", T("00000002")}, {"CLI_NOMBRE", T("BETA")}}});
    report_test::writeTable(
        "QZFAC", {doc("FC", "00000003", "00000001", D(2024, 2, 10), "P", 50, 0),
                  doc("AN", "00000004", "00000001", D(2024, 2, 11), "P", 20, 0),
                  doc("FC", "00000001", "00000001", D(2024, 3, 10), "C", 100, 100),
                  doc("CR", "00000002", "00000001", D(2024, 3, 15), "C", 30, 30),
                  doc("FC", "00000005", "00000001", D(2024, 3, 20), "C", 40, 40),
                  doc("FC", "00000006", "00000001", D(2024, 3, 21), "A", 60, 0),
                  doc("DV", "00000007", "00000001", D(2024, 3, 22), "P", 10, 0),
                  doc("XX", "00000008", "00000001", D(2024, 3, 23), "P", 5, 0),
                  doc("FC", "00000009", "00000002", D(2024, 3, 5), "P", 70, 0)});
    report_test::writeTable("QZFACP", {pay("FC", "00000001", "R0000001", D(2024, 3, 12), 100),
                                       pay("CR", "00000002", "R0000002", D(2024, 3, 16), 30),
                                       pay("FC", "00000005", "R0000005", D(2024, 2, 25), 40)});
}

Result runStatement(const std::string& name, std::vector<std::string> middle) {
    std::vector<std::string> s = {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024"};
    s.insert(s.end(), middle.begin(), middle.end());
    s.push_back("press &Salida a Excel");
    s.push_back("press &Salir");
    return report_test::run(name, writeStore, "INFEDOCL()", s);
}

// Every customer: the payment dated before the range sorts before the
// opening row (50 - 20 = 30); the invoice paid in full returns the balance;
// the credit note and its application; the voided invoice is left out; the
// return counts as a credit; a type without a label shows its code.
TEST(Edocl, EveryCustomer) {
    Result r = runStatement("Edocl.Every", {});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ESTADO01.xls");
    EXPECT_EQ(s.row(2, 2), "|Estado de Cuenta Cliente.");
    EXPECT_EQ(s.row(3, 5), "|Desde: 01/03/2024 Hasta: 31/03/2024|||Detalle Reporte");
    EXPECT_EQ(s.row(4, 9), "|TIPO|NUMERO|FECHA DE|DEBE|HABER|SALDO|RECIBO|FECHA  1 ");
    EXPECT_EQ(s.row(5, 9), "||" " " "|EMISION||||DE PAGO|DE PAGO");
    const char* rows[] = {
        "|PAGO/FC  |00000005|25/02/2024||-40|-40|R0000005|25/02/2024",
        "|SALDO ANT|        |01/03/2024|||30",
        "|FACTURA  |00000001|10/03/2024|100||90",
        "|PAGO/FC  |00000001|12/03/2024||-100|-10|R0000001|12/03/2024",
        "|NOTA/CRED|00000002|15/03/2024||-30|-40",
        "|APLI/CR  |00000002|16/03/2024|30||-10|R0000002|16/03/2024",
        "|FACTURA  |00000005|20/03/2024|40||30",
        "|DV       |00000007|22/03/2024||-10|20",
        "|XX       |00000008|23/03/2024|5||25",
    };
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s.row(6 + i, 9), rows[i]) << 6 + i;
    EXPECT_EQ(s.row(17, 6), "|COD:00000001| ALFA" + std::string(20, ' ') + "||175|-180");
    // The next block repeats other heads.
    EXPECT_EQ(s.row(21, 4), "||| Detalle Reporte");
    EXPECT_EQ(s.row(22, 9), "|TIPO|NUMERO|FECHA|DEBE|HABER|SALDO|RECIBO|FECHA");
    EXPECT_EQ(s.row(23, 9), "|||DE EMISION||||DE PAGO|DE PAGO");
    EXPECT_EQ(s.row(24, 7), "|FACTURA  |00000009|05/03/2024|70||70");
    EXPECT_EQ(s.row(27, 6), "|COD:00000002| BETA" + std::string(20, ' ') + "||70|0");
    EXPECT_EQ(s.header(), "&CESTADO DE CUENTA CLIENTES&");
}

// One customer: its block only.
TEST(Edocl, OneCustomer) {
    Result r = runStatement("Edocl.One", {"type #3 00000002", "tab"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ESTADO01.xls");
    EXPECT_EQ(s.row(6, 7), "|FACTURA  |00000009|05/03/2024|70||70");
    EXPECT_EQ(s.row(9, 6), "|COD:00000002| BETA" + std::string(20, ' ') + "||70|0");
    EXPECT_EQ(s.lastRow(), 9);
}

// A customer without documents: a statement without rows.
TEST(Edocl, CustomerWithoutDocuments) {
    auto store = [](const std::filesystem::path& root) {
        writeStore(root);
        report_test::writeTable("QZCLI", {{{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("ALFA")}},
                                          {{"CLI_CODIGO", T("00000002")}, {"CLI_NOMBRE", T("BETA")}},
                                          {{"CLI_CODIGO", T("00000003")}, {"CLI_NOMBRE", T("GAMMA")}}});
    };
    Result r = report_test::run("Edocl.NoDocuments", store, "INFEDOCL()",
                                {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024", "type #3 00000003",
                                 "tab", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ESTADO01.xls");
    EXPECT_EQ(s.lastRow(), 5);
}

// An unknown code (not padded) answered No keeps the focus in the field.
TEST(Edocl, UnknownCustomerAnsweredNo) {
    Result r = report_test::run("Edocl.Unknown", writeStore, "INFEDOCL()",
                                {"type #3 123", "tab", "answer no", "expect-focus #3", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.transcript.find("El CLIdedor numero: 123"), std::string::npos) << r.transcript;
}

}  // namespace
