// Bills of materials, cost and price tables, the price list and the stock
// provision end to end on the fixture store (working date 15/03/2024, VAT
// 16 % that month).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/inventory/reorder_fixture.h"

namespace {

using reorder_fixture::row;
using reorder_fixture::run;
using reorder_fixture::standardStore;
using report_test::masked;
using report_test::Sheet;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Components with their prices and VAT, a total per composite; a composite
// missing from the product table has no description.
TEST(Infcompu, ListAndWorkbook) {
    auto r = run("infcompu", standardStore(), "INFCOMPU()",
                 {"press &Aceptar", "close-preview", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = masked(r.dump());
    EXPECT_TRUE(has(d, "Lista de Compuesto Incluye IVA")) << d;
    EXPECT_TRUE(has(d, "    Codigo:A1                   ACEITE")) << d;
    EXPECT_TRUE(has(d, "    2   R6                   TAPA")) << d;
    EXPECT_TRUE(has(d, "3.0000           4.00          34.80")) << d;
    EXPECT_TRUE(has(d, "    Codigo:Z9\n")) << d;
    Sheet s(r.out / "COMPO.XLS");
    EXPECT_EQ(row(s, 7, 3), "CODIGO:|A1|ACEITE");
    EXPECT_EQ(row(s, 8, 6), "1|R5|REGLA|2|1|11.6");
    EXPECT_EQ(row(s, 10, 6), "||TOTAL: A1|3|4|34.8");
    EXPECT_EQ(row(s, 12, 3), "CODIGO:|Z9");
}

// A description filter that drops a composite's last component: the total
// follows the last kept one; without VAT the prices as stored.
TEST(Infcompu, FilteredLastComponentWithoutVat) {
    auto r = run("infcompu_filter", standardStore(), "INFCOMPU()",
                 {"type cRgo_C1 REGLA", "choose cRgo_C2 No", "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = masked(r.dump());
    EXPECT_TRUE(has(d, "Lista de Compuesto Sin IVA")) << d;
    EXPECT_TRUE(has(d, "Total :A1                         2.0000           1.00          10.00")) << d;
    EXPECT_FALSE(has(d, "Z9")) << d;
}

// The description filter against a description stored in mixed case: what
// is typed (put in capitals by the field) matches without regard to case.
TEST(Infcompu, DescriptionFilterWhateverTheCase) {
    auto store = standardStore();
    store.components[0]["COM_DESCRI"] = report_test::T("Regla");
    auto r = run("infcompu_mixed", store, "INFCOMPU()",
                 {"type cRgo_C1 regla", "choose cRgo_C2 No", "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = masked(r.dump());
    EXPECT_TRUE(has(d, "Total :A1                         2.0000           1.00          10.00")) << d;
    EXPECT_FALSE(has(d, "Z9")) << d;
}

// Units sold in the window over the stock at its end: bands 0.9 and 0.4
// (0.5 included in both outputs), 0.6 and negative stock left out; "A1"
// and "A10" kept apart.
TEST(Infprov, BandsInBothOutputs) {
    auto r = run("infprov", standardStore(), "INFPROV()",
                 {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2024", "press &Aceptar", "close-preview",
                  "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = masked(r.dump());
    EXPECT_TRUE(has(d, "   1 A1         ACEITE")) << d;
    EXPECT_TRUE(has(d, "      8.00       79.00   0.101   0.900      10.00       711.00")) << d;
    EXPECT_TRUE(has(d, "   2 A10        RON")) << d;
    EXPECT_TRUE(has(d, "   3 R5         REGLA")) << d;
    EXPECT_FALSE(has(d, "R6")) << d;
    EXPECT_TRUE(has(d, " TOTAL  ESTA  LISTA .....:           17.00      105.00")) << d;
    EXPECT_TRUE(has(d, "727.80")) << d;
    Sheet s(r.out / "FDE.xls");
    EXPECT_EQ(row(s, 5, 6), "|1|A1|ACEITE|8|79");
    EXPECT_EQ(row(s, 7, 6), "|3|R5|REGLA|5|10");
    EXPECT_EQ(s.cell(7, 8)->value, "0.4");
    EXPECT_EQ(s.formula(8, 10), "SUM(J5:J7)");
}

// Landed costs at rate 1 from the configuration, sales of the range, the
// last movement up to its end (a later one is not counted) and no days for
// a product without movements.
TEST(Infgeren, ManagementList) {
    auto r = run("infgeren", standardStore(), "INFGEREN()",
                 {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/03/2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "GERENCIA.xls");
    EXPECT_EQ(row(s, 6, 8), "A1|ACEITE|2.5|1.25|0.1|0.05|36.5|0");
    EXPECT_EQ(s.formula(6, 9), "G6*3.75*E6+3.75*F6*G6");
    EXPECT_EQ(s.formula(6, 11), "I6+J6");
    EXPECT_EQ(row(s, 6, 16).substr(row(s, 6, 16).find("|100|")), "|100|79|6|60|30");
    EXPECT_EQ(row(s, 7, 16).substr(row(s, 7, 16).find("|100|")), "|100|16|4|40|50");
    EXPECT_EQ(s.cell(8, 16)->value, "");
    EXPECT_EQ(s.formula(12, 13), "SUM(M6:M11)");
    EXPECT_EQ(s.header(), "&CLISTADO GERENCIA DE INVENTARIOS Con Costo $ &");
}

// INFEURO counts every line in the stock; INFEURO1 leaves out the invoice
// tied to a delivery note.
TEST(Infeuro, StockRules) {
    const std::vector<std::string> script = {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/03/2024",
                                             "press &Aceptar", "press &Salir"};
    auto a = run("infeuro", standardStore(), "INFEURO()", script);
    auto b = run("infeuro1", standardStore(), "INFEURO1()", script);
    ASSERT_EQ(a.status, 0) << a.transcript;
    ASSERT_EQ(b.status, 0) << b.transcript;
    Sheet s(a.out / "INV_EURO_DOLAR.xls"), t(b.out / "INV_EURO_nDOL.xls");
    EXPECT_EQ(s.cell(6, 13)->value, "79");
    EXPECT_EQ(t.cell(6, 13)->value, "87");
    EXPECT_EQ(s.cell(6, 3)->format, "#,##0.0000");
    EXPECT_EQ(t.cell(6, 3)->format, "#,##0.00");
}

// Without the configuration table the first rate stays empty.
TEST(Infgeren, NoConfiguration) {
    auto store = standardStore();
    store.withConfig = false;
    auto r = run("infgeren_noconf", store, "INFGEREN()",
                 {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/03/2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "GERENCIA.xls");
    EXPECT_EQ(s.cell(6, 7)->value, "0");
}

// The price structure: prices derived from the typed price B.
TEST(Inflispvp, Formulas) {
    auto r = run("inflispvp", standardStore(), "INFLISPVP()", {"press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "LPVP.xls");
    EXPECT_EQ(s.formula(4, 3), "D4/0.93");
    EXPECT_EQ(s.formula(4, 6), "D4*0.95*0.97");
    EXPECT_EQ(s.formula(4, 11), "C4*S4");
    EXPECT_EQ(s.cell(4, 19)->value, "12");
}

// The price list: ungrouped by name with VAT; the surtax only in the
// workbook.
TEST(Infpro, UngroupedWithVat) {
    auto r = run("infpro", standardStore(), "INFPRO()",
                 {"press &Aceptar", "close-preview", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = masked(r.dump());
    EXPECT_TRUE(has(d, "Ordenado Por Nombre")) << d;
    EXPECT_TRUE(has(d, "DETAL")) << d;
    EXPECT_LT(d.find("ACEITE"), d.find("BOLSA"));
    EXPECT_TRUE(has(d, "    5 A10                  RON")) << d;
    EXPECT_TRUE(has(d, "116.00")) << d;
    Sheet s(r.out / "producto.xls");
    EXPECT_EQ(row(s, 7, 5), "1|A1|ACEITE|UND|116");
    EXPECT_EQ(row(s, 11, 5), "5|A10|RON|UND|126");
}

// Grouped by group, by name: an empty group code and a group missing from
// its catalogue each get a group row, the missing one without a name;
// without VAT the stored prices.
TEST(Infpro, GroupedWithoutVat) {
    auto r = run("infpro_grupo", standardStore(), "INFPRO()",
                 {"choose nAgrupa &Grupo", "choose cRgo_C2 No", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "producto.xls");
    EXPECT_EQ(row(s, 2, 1), "Lista de Precio Sin IVA");
    EXPECT_EQ(row(s, 7, 3), "Grupo:||");
    EXPECT_EQ(row(s, 8, 5), "1|A10|RON|UND|110");
    EXPECT_EQ(row(s, 9, 3), "Grupo:|G1|ACEITES");
    EXPECT_EQ(row(s, 13, 3), "Grupo:|G9|");
    EXPECT_EQ(row(s, 14, 5), "5|B1|BOLSA|UND|50");
}

}  // namespace

namespace {

// Long lists: the price list's first page holds 46 products before its
// break, the next 45; the bill of materials breaks before the component
// that finds 47 rows counted on the page (totals not counted).
TEST(Paging, PriceListAndBillOfMaterials) {
    auto store = standardStore();
    store.products.clear();
    store.components.clear();
    for (int i = 1; i <= 100; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "P%03d", i);
        store.products.push_back({{"INV_CODIGO", report_test::T(code)}, {"INV_DESCRI", report_test::T(code)},
                                  {"INV_PVPUA", report_test::N(10)}});
        store.components.push_back({{"COM_CODIGO", report_test::T("K1")}, {"COM_ARTICU", report_test::T(code)},
                                    {"COM_DESCRI", report_test::T(code)}, {"COM_CANTID", report_test::N(1)}});
    }
    auto a = run("infpro_long", store, "INFPRO()", {"press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(a.status, 0) << a.transcript;
    Sheet s(a.out / "producto.xls");
    // Heads on rows 5 and 6, products from row 7: 46 of them up to row 52,
    // the break at row 55 ("Pag: 2" there, heads below), 45 more up to row
    // 102, the next break at 105.
    ASSERT_EQ(s.breaks().size(), 2u);
    EXPECT_EQ(s.breaks()[0], 55);
    EXPECT_EQ(row(s, 52, 2), "46|P046");
    EXPECT_EQ(row(s, 58, 2), "47|P047");
    EXPECT_EQ(row(s, 102, 2), "91|P091");
    EXPECT_EQ(s.breaks()[1], 105);
    auto b = run("infcompu_long", store, "INFCOMPU()", {"press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(b.status, 0) << b.transcript;
    Sheet t(b.out / "COMPO.XLS");
    ASSERT_FALSE(t.breaks().empty());
    // Heads (1 counted) and the composite's head row (1): 45 components on
    // the first page, rows 8 to 52; the break before the 46th.
    EXPECT_EQ(t.breaks()[0], 55);
    EXPECT_EQ(row(t, 52, 2), "45|P045");
    EXPECT_EQ(row(t, 58, 2), "46|P046");
}

}  // namespace

namespace {

// The VAT rate of the working date's month, else of the last record, and 0
// for an empty table: the price 10 of REGLA shown as 11.6, 11.2 and 10.
TEST(VatRate, MonthLastRecordAndEmpty) {
    struct Case {
        const char* name;
        std::vector<report_test::Row> vat;
        const char* price;
    };
    const std::vector<Case> cases = {
        {"month", standardStore().vat, "11.6"},
        {"last", {{{"IVA_ANOMES", report_test::T("202401")}, {"TASA_VG", report_test::N(16)}},
                  {{"IVA_ANOMES", report_test::T("202405")}, {"TASA_VG", report_test::N(12)}}},
         "11.2"},
        {"empty", {}, "10"},
    };
    for (const Case& c : cases) {
        auto store = standardStore();
        store.vat = c.vat;
        auto r = run(std::string("vat_") + c.name, store, "INFCOMPU()", {"press Salida a &Excel", "press &Salir"});
        ASSERT_EQ(r.status, 0) << c.name << r.transcript;
        Sheet s(r.out / "COMPO.XLS");
        EXPECT_EQ(s.cell(8, 6)->value, c.price) << c.name;
    }
}

// "&Ordenar" once: the ungrouped list by code.
TEST(Infpro, OrderedByCode) {
    auto r = run("infpro_codigo", standardStore(), "INFPRO()",
                 {"press &Ordenar", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "producto.xls");
    EXPECT_EQ(row(s, 3, 1), "Ordenado por Codigo");
    EXPECT_EQ(row(s, 7, 2), "1|A1");
    EXPECT_EQ(row(s, 8, 2), "2|A10");
    EXPECT_EQ(row(s, 9, 2), "3|B1");
}

}  // namespace

namespace {

// The provision listing carries its rows onto further pages headed like
// the first; the total follows the last row only.
TEST(Infprov, CarriedOntoFurtherPages) {
    auto store = standardStore();
    for (int i = 1; i <= 70; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "S%03d", i);
        store.products.push_back({{"INV_CODIGO", report_test::T(code)}, {"INV_DESCRI", report_test::T(code)},
                                  {"INV_COSUND", report_test::N(1)}});
        store.lines.push_back({{"MOV_MODULO", report_test::T("4")}, {"MOV_CODIGO", report_test::T(code)},
                               {"MOV_FECHA", report_test::D(2024, 1, 2)}, {"MOV_CANUND", report_test::N(10)},
                               {"MOV_ES", report_test::L(true)}});
    }
    auto r = run("infprov_long", store, "INFPROV()",
                 {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2024", "press &Aceptar", "close-preview",
                  "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = r.dump();
    EXPECT_TRUE(has(d, "--- page 2 ---")) << d;
    EXPECT_TRUE(has(d, "  73 S070")) << d;
    const auto second = d.find("--- page 2 ---");
    EXPECT_TRUE(has(d.substr(second), "F.D.E.")) << d;
    EXPECT_EQ(d.find("TOTAL  ESTA  LISTA"), d.rfind("TOTAL  ESTA  LISTA"));
    EXPECT_GT(d.find("TOTAL  ESTA  LISTA"), d.find("  73 S070"));
}

}  // namespace
