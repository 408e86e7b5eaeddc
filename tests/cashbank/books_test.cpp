// The books end to end: INFBCOM, INFBG and INFGYP1 on a company whose fiscal
// year starts in July (working date March 2024), with the year's movement
// table D2307MA, the next year's D2407MA (which a statement of March 2024
// must not read), the closing balances CIE2023 and the result account 3301.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dbf/table.h"
#include "platform/xbase/builtins.h"
#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace {

using report_test::D;
using report_test::N;
using report_test::Row;
using report_test::Sheet;
using report_test::T;

Row mov(const char* cuenta, xb::Value fecha, double monto) {
    return {{"MOV_CUENTA", T(cuenta)}, {"MOV_FECHA", fecha}, {"MOV_MONTO", N(monto)}};
}

struct Options {
    bool rootCompany = true;   // a companies-register record for the data root
};

void writeStore(const std::filesystem::path& root, Options o = {}) {
    report_test::writeBase(root);
    for (const char* t : {"QZINV", "QZGRU", "QZMARCA", "QZALM", "QZCLI", "QZPRO", "QZVEN", "QZSUBGRU"})
        report_test::writeTable(t, {});
    std::vector<Row> emp = {{{"EMP_NOMBRE", T("Otra")}, {"EMP_UBICAC", T("EMP2\\")},
                             {"EMP_FECHAI", D(2024, 1, 1)}}};
    if (o.rootCompany)
        emp.push_back({{"EMP_NOMBRE", T("Empresa Prueba")}, {"EMP_RIF", T("J-00000001-0")},
                       {"EMP_UBICAC", T("")}, {"EMP_FECHAI", D(2023, 7, 1)}});
    report_test::writeTable("QZEMP", emp);
    auto cta = [](const char* c, const char* n, const char* k) {
        return Row{{"CTA_CODIGO", T(c)}, {"CTA_DESCRI", T(n)}, {"CTA_NIVEL", T(k)}};
    };
    report_test::writeTable("QZCTA", {cta("1", "ACTIVO", "M"), cta("11", "CIRCULANTE", "M"),
                                      cta("1101", "CAJA", "M"), cta("110101", "CAJA PRINCIPAL", "A"),
                                      cta("12", "FIJO", "M"), cta("1312", "OTRO", "A"),
                                      cta("2", "PASIVO", "M"), cta("3", "CAPITAL", "M"),
                                      cta("33", "RESULTADOS", "M"), cta("3301", "RESULTADO", "A"),
                                      cta("4", "INGRESOS", "A"), cta("5", "GASTOS", "A")});
    report_test::writeTable("D2307MA",
                            {mov("110101", D(2023, 8, 15), 1000), mov("3301", D(2023, 8, 15), -1000),
                             mov("110101", D(2024, 3, 10), 500), mov("4", D(2024, 3, 10), -500),
                             mov("5", D(2024, 3, 12), 300), mov("12", D(2024, 3, 12), -300),
                             mov("1312", D(2024, 2, 1), 40), mov("110101", D(2024, 2, 1), -40),
                             mov("110101", D(2024, 4, 5), 70), mov("4", D(2024, 4, 5), -70)});
    report_test::writeTable("D2407MA", {mov("4", D(2024, 8, 1), -99999), mov("5", D(2024, 8, 1), 99999)});
    report_test::writeTable("CIE2023", {{{"CIE_CUENTA", T("110101")}, {"CIE_SALDO", N(100)}},
                                        {{"CIE_CUENTA", T("3301")}, {"CIE_SALDO", N(-100)}}});
    report_test::writeTable("FIJASIS", {{{"FIJ_RESULT", T("3301")}}});
}

report_test::Result run(const std::string& name, const std::string& entry, std::vector<std::string> script,
                        Options o = {}) {
    script.push_back("press &Salir");
    return report_test::run(name, [o](const auto& root) { writeStore(root, o); }, entry, script);
}

// A cell's value; "" for an empty cell.
std::string val(const Sheet& s, int r, int c) {
    const auto* cell = s.cell(r, c);
    return cell ? cell->value : std::string();
}

// The row of the sheet whose column `col` holds `text`; 0 when none.
int rowOf(const Sheet& s, int col, const std::string& text) {
    for (int r = 1; r <= s.lastRow(); ++r)
        if (const auto* c = s.cell(r, col); c && c->value == text) return r;
    return 0;
}

// The trial balance at 31/03/2024 of a July fiscal year: earlier months of
// the fiscal year (August 2023 and February 2024) and the closing balances
// make the previous balance; March its debits and credits; April nothing.
TEST(Books, TrialBalance) {
    const auto r = run("bcom", "INFBCOM()",
                       {"answer ok", "type cRgo_C1 31/03/2024", "press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("box list [Alert]: aqui balance de comprobacion"), std::string::npos);
    const Sheet s(r.out / "BALANC1.xls");
    EXPECT_EQ(val(s, 3, 2), "AL: 31/03/2024");
    const int caja = rowOf(s, 2, "110101         ");
    ASSERT_GT(caja, 0);
    // 1000 - 40 + 100 before March; 500 in March.
    EXPECT_EQ(s.row(caja, 7), "|110101         |CAJA PRINCIPAL" + std::string(26, ' ') + "|1060|500|0|1560");
    const int one = rowOf(s, 2, "1              ");
    EXPECT_EQ(s.row(one, 3), "|1              |ACTIVO" + std::string(34, ' '));
    // Group totals of 1101 and 11 before 12 (12 does not begin with 11);
    // 12 closes before 1312, which does not begin with 12.
    const int t1101 = rowOf(s, 3, "1101 CAJA" + std::string(36, ' '));
    const int t11 = rowOf(s, 3, "11 CIRCULANTE" + std::string(30, ' '));
    const int t12 = rowOf(s, 3, "12 FIJO" + std::string(36, ' '));
    const int r12 = rowOf(s, 2, "12             ");
    const int r1312 = rowOf(s, 2, "1312           ");
    EXPECT_TRUE(t1101 > caja && t11 > t1101 && r12 > t11 && t12 > r12 && r1312 > t12)
        << t1101 << " " << t11 << " " << r12 << " " << t12 << " " << r1312;
    EXPECT_EQ(s.row(t1101, 7).substr(s.row(t1101, 7).find("|1060")), "|1060|500|0|1560");
    // Grand total over the one-character accounts.
    const int g = rowOf(s, 3, "TOTALES GENERAL ");
    ASSERT_GT(g, 0);
    EXPECT_EQ(s.row(g, 7), "||TOTALES GENERAL |0|800|-800|0");
    EXPECT_EQ(s.header(), "&CBalance de Comprobacion en  Excel&");

    // The user's TEMCTA: each listed account under the summary account whose
    // code it begins with; 1312 is not under 12.
    auto t = dbf::Table::open(
        (r.out.parent_path() / "drive" / "VURUZORE" / "KVRTEM" / "TEMCTA00.DBF").string(), {.driver = "DBFNTX"});
    std::string rows;
    for (t->goTop(); !t->eof(); t->skip())
        rows += xb::trim(t->field("CTA_CTACOD").str()) + ">" + xb::trim(t->field("CTA_CODIGO").str()) + " ";
    EXPECT_EQ(rows.find("12>1312"), std::string::npos) << rows;
    EXPECT_NE(rows.find("1101>110101"), std::string::npos) << rows;
}

// Level 2: only codes of up to two characters; a two-character summary
// account shows its amounts on its own row.
TEST(Books, TrialBalanceLevel) {
    const auto r = run("bcom_level", "INFBCOM()",
                       {"answer ok", "type cRgo_C1 31/03/2024", "type cRgo_C2 2", "press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "BALANC1.xls");
    EXPECT_EQ(rowOf(s, 2, "110101         "), 0);
    const int r11 = rowOf(s, 2, "11             ");
    ASSERT_GT(r11, 0);
    EXPECT_EQ(s.row(r11, 7), "|11             |CIRCULANTE" + std::string(30, ' ') + "|1060|500|0|1560");
}

// Account range 1 to 1: the account 1 alone.
TEST(Books, TrialBalanceRange) {
    const auto r = run("bcom_range", "INFBCOM()",
                       {"answer ok", "type cRgo_I1 1", "type cRgo_F1 1", "type cRgo_C1 31/03/2024",
                        "press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "BALANC1.xls");
    EXPECT_GT(rowOf(s, 2, "1              "), 0);
    EXPECT_EQ(rowOf(s, 2, "11             "), 0);
    const int g = rowOf(s, 3, "TOTALES GENERAL ");
    EXPECT_EQ(s.row(g, 7), "||TOTALES GENERAL |1100|500|-300|1300");
}

// The balance sheet: the result (1300 + 0 - 1100 = 200) goes to 3301 and its
// ancestors, so liabilities and capital equal the assets with the opposite
// sign; April's movement is left out.
TEST(Books, BalanceSheet) {
    const auto r = run("bg", "INFBG()", {"type cRgo_C1 31/03/2024", "press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "BALANCE.xls");
    EXPECT_EQ(val(s, 2, 2), "Balance General ");
    const int res = rowOf(s, 3, "RESULTADO" + std::string(31, ' '));
    ASSERT_GT(res, 0);
    EXPECT_EQ(val(s, res, 4), "-1300");
    const int tActivo = rowOf(s, 3, "TOTAL ACTIVO" + std::string(34, ' '));
    ASSERT_GT(tActivo, 0);
    EXPECT_EQ(val(s, tActivo, 6), "1300");  // two levels up: column 5 + 1
    const int tCapital = rowOf(s, 3, "TOTAL CAPITAL" + std::string(33, ' '));
    ASSERT_GT(tCapital, 0);
    EXPECT_EQ(val(s, tCapital, 6), "-1300");
    const int g = rowOf(s, 3, "TOTAL PASIVO Y CAPITAL ");
    EXPECT_EQ(val(s, g, 9), "-1300");
    EXPECT_EQ(s.header(), "&CBalance General en Excel&");
}

// The profit and loss of March 2024 reads the fiscal year of its from-date
// (D2307MA, not D2407MA); printed and as a workbook.
TEST(Books, ProfitAndLoss) {
    const auto r = run("gyp", "INFGYP1()",
                       {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024", "press &Aceptar", "close-preview",
                        "press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "GYP1.xls");
    EXPECT_EQ(val(s, 3, 2), "Desde: 01/03/2024 Hasta: 31/03/2024");
    EXPECT_EQ(val(s, 1, 2), "Empresa Prueba         1");
    const int g = rowOf(s, 3, "UTILIDAD NETA ");
    ASSERT_GT(g, 0);
    EXPECT_EQ(val(s, g, 9), "-200");
    const std::string d = r.dump();
    EXPECT_NE(d.find("UTILIDAD NETA.    :             -200.00"), std::string::npos) << d;
    EXPECT_NE(d.find("4               INGRESOS"), std::string::npos) << d;
}

// A movement table that does not exist, or no companies-register record for
// the data folder: a stop box naming it, no workbook.
TEST(Books, MissingTables) {
    const auto r = run("gyp_missing", "INFGYP1()",
                       {"type cRgo_I1 01/01/2026", "type cRgo_F1 31/01/2026", "press Salida a &Excel", "answer ok"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("D2507MA"), std::string::npos) << r.transcript;
    EXPECT_FALSE(r.hasFile("GYP1.xls"));

    const auto e = run("bg_noemp", "INFBG()", {"type cRgo_C1 31/03/2024", "press Salida a &Excel", "answer ok"},
                       {.rootCompany = false});
    ASSERT_EQ(e.status, 0) << e.transcript;
    EXPECT_NE(e.transcript.find("QZEMP"), std::string::npos) << e.transcript;
    EXPECT_FALSE(e.hasFile("BALANCE.xls"));
}

}  // namespace
