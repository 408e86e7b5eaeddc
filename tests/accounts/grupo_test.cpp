// INFGRUPO end to end: pending receivables by customer sub-group, on a store
// of customers in sub-groups 0001 and 0002, in none, and in one missing from
// QZSUBGRU, of situations A, S, I and X, and one customer missing from
// QZCLI. Working date 15/03/2024, every document due 05/03/2024 (10 days
// overdue) at the document's rate 40 and the current rate 40.
#include <gtest/gtest.h>

#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "tests/accounts/support.h"

namespace {

using namespace accounts_test;

Row customer(const char* code, const char* name, const char* sub, const char* situac) {
    return {{"CLI_CODIGO", T(code)}, {"CLI_NOMBRE", T(name)}, {"CLI_SUB", T(sub)},
            {"CLI_SITUAC", T(situac)}};
}

Row doc(const char* tipo, const char* numero, const char* cli, const char* estado, double neto,
        double pagado) {
    return {{"FAC_TIPO", T(tipo)},     {"FAC_NUMERO", T(numero)}, {"FAC_CODCLI", T(cli)},
            {"FAC_FECHA", D(2024, 2, 20)}, {"FAC_FECHAV", D(2024, 3, 5)}, {"FAC_DIAS", N(14)},
            {"FAC_ESTADO", T(estado)}, {"FAC_NETO", N(neto)},     {"FAC_PAGADO", N(pagado)},
            {"FAC_CAMBIO", N(40)}};
}

void writeStore(const std::filesystem::path& root, bool staleCopy = false) {
    report_test::writeBase(root);
    report_test::writeTable("CONFIG", {{{"CON_CAMBIO", N(40)}}});
    report_test::writeTable("QZCLI", {customer("00000001", "UNO", "0001", "A"),
                                      customer("00000002", "DOS", "0001", "S"),
                                      customer("00000003", "TRES", "", "I"),
                                      customer("00000004", "CUATRO", "0002", "X"),
                                      customer("00000005", "CINCO", "0009", "A")});
    report_test::writeTable("QZSUBGRU", {{{"SUB_CODIGO", T("0001")}, {"SUB_NOMBRE", T("NORTE")}},
                                         {{"SUB_CODIGO", T("0002")}, {"SUB_NOMBRE", T("SUR")}}});
    report_test::writeTable("QZFAC", {doc("FC", "00000010", "00000001", "P", 100, 0),
                                      doc("FC", "00000011", "00000001", "C", 500, 500),
                                      doc("CR", "00000012", "00000001", "P", 30, 0),
                                      doc("FC", "00000013", "00000002", "P", 100, 0),
                                      doc("FC", "00000014", "00000002", "P", 80, 80),
                                      doc("FC", "00000015", "00000003", "P", 100, 0),
                                      doc("FC", "00000016", "00000004", "P", 100, 0),
                                      doc("FC", "00000017", "00000005", "P", 100, 0),
                                      doc("FC", "00000018", "00000009", "P", 100, 0)});
    if (staleCopy)  // left by an older structure of QZFAC
        dbf::Table::create(dbf::path::resolve("\\VURUZORE\\KVRTEM\\QZGFAC9900.DBF"),
                           {{"FAC_TIPO", 'C', 2, 0}, {"FAC_SUB", 'C', 4, 0}});
}

Result runGrupo(const std::string& name, std::vector<std::string> middle, bool stale = false) {
    middle.push_back("press Salida a &Excel");
    middle.push_back("press &Salir");
    return report_test::run(name, [stale](const auto& root) { writeStore(root, stale); }, "INFGRUPO()",
                            middle);
}

TEST(Grupo, SubGroupsCustomersAndTotals) {
    Result r = runGrupo("Grupo.All", {}, true);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "CXCGRUPO.XLS");
    EXPECT_EQ(s.cell(2, 1)->value, "Documentos (Cuentas por Cobrar) por Grupos");
    EXPECT_EQ(s.row(4, 1), "Cuentas Por CxC  Al: " + today() + " Moneda Extranjera: 40.0000   Documentos:  Todos (*) ");
    EXPECT_EQ(s.cell(5, 9)->value, "Pag:          1");
    // Customers without a sub-group first; the customer missing from QZCLI
    // is shown as of situation A, with an empty name.
    EXPECT_EQ(s.row(10, 2), "|Grupo      ");
    EXPECT_EQ(s.row(11, 1), "Cod");
    EXPECT_EQ(s.cell(11, 1)->format, "[RED]");
    EXPECT_EQ(s.row(12, 9), "FC|00000015|20/02/2024|14|05/03/2024|10|100|2.5|100");
    EXPECT_EQ(s.cell(12, 7)->format, "[Red]#,##0.00;[Red]\\-#,##0.00");
    EXPECT_EQ(s.row(13, 9), "|||TOTAL CxC 00000003|||[SUM(G11:G12)]|[SUM(H11:H12)]|[SUM(I11:I12)]");
    EXPECT_EQ(s.row(15, 2), "Cod| 00000009 ");
    EXPECT_EQ(s.cell(16, 7)->format, "#,##0.00");
    EXPECT_EQ(s.row(19, 9), "|   TOTAL GRUPO |||||200|5|200");
    // Sub-group 0001: the credit note negative, the paid-up invoice with
    // nothing in foreign currency, the settled invoice left out.
    EXPECT_EQ(s.row(21, 2), "|Grupo 0001 NORTE" + std::string(35, ' '));
    EXPECT_EQ(s.row(24, 9), "CR|00000012|20/02/2024|14|05/03/2024|10|-30|-0.75|-30");
    EXPECT_EQ(s.cell(27, 1)->format, "[BLUE]");
    EXPECT_EQ(s.row(29, 9), "FC|00000014|20/02/2024|14|05/03/2024|10|0|0|0");
    EXPECT_EQ(s.row(32, 9), "|   TOTAL GRUPO NORTE" + std::string(35, ' ') + "|||||170|4.25|170");
    // Situation X shows as A; a sub-group missing from QZSUBGRU has no name.
    EXPECT_EQ(s.cell(35, 1)->format, "General");
    EXPECT_EQ(s.row(36, 7), "FC|00000016|20/02/2024|14|05/03/2024|10|100");
    EXPECT_EQ(s.row(41, 2), "|Grupo 0009 ");
    EXPECT_EQ(s.row(49, 9), "||TOTAL GENERAL CxC||||570|14.25|570");
    EXPECT_EQ(s.header(), "&CCuneta por Cobrar Por Grupo en  Excel&");
    EXPECT_TRUE(s.breaks().empty());
}

TEST(Grupo, OneSubGroupGiven) {
    Result r = runGrupo("Grupo.One", {"type cRgo_C2 0001", "tab"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "CXCGRUPO.XLS");
    EXPECT_EQ(s.row(10, 2), "|Grupo 0001 NORTE" + std::string(35, ' '));
    EXPECT_EQ(s.row(21, 9), "|   TOTAL GRUPO NORTE" + std::string(35, ' ') + "|||||170|4.25|170");
    EXPECT_EQ(s.row(24, 9), "||TOTAL GENERAL CxC||||170|4.25|170");
}

// An unknown sub-group answered No: the field takes the code of the row the
// catalogue stands on (blank after the failed search) and is left.
TEST(Grupo, UnknownSubGroupAnsweredNo) {
    Result r = runGrupo("Grupo.Unknown", {"type cRgo_C2 0007", "tab", "answer no"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.transcript.find("El Grupo: 0007 No Existe"), std::string::npos) << r.transcript;
    Sheet s(r.out / "CXCGRUPO.XLS");
    EXPECT_EQ(s.row(49, 9), "||TOTAL GENERAL CxC||||570|14.25|570");
}

}  // namespace
