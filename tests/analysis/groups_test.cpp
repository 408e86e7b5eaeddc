// Sales by product group (INFVXG, INFVXG1) and year-on-year customer sales
// (INFVMJ23, INFMJ24) end to end on the fixture store.
#include <gtest/gtest.h>

#include "tests/analysis/support.h"

namespace {

using namespace analysis_test;
using analysis_fixture::standardStore;

std::vector<std::string> period(const std::string& from, const std::string& to, std::vector<std::string> more = {}) {
    std::vector<std::string> s = {"type cRgo_I1 " + from, "type cRgo_F1 " + to};
    s.insert(s.end(), more.begin(), more.end());
    s.insert(s.end(), {"press &Aceptar", "press &Salir"});
    return s;
}

// Sales lines add and return lines subtract (the return still counts as a
// line); quotation and delivery-note lines and lines outside the period
// never count; a group missing from QZGRU has no description.
TEST(Infvxg, GroupsOfTheLines) {
    Result r = run("infvxg", standardStore(), "INFVXG()", period("01/01/2024", "31/12/2024"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "INFVXGP.XLS");
    EXPECT_EQ(row(s, 2, 1), "Ventas por grupos de Productos.");
    EXPECT_EQ(row(s, 3, 4), "Desde: 01/01/2024 Hasta: 31/12/2024|||Detalle Reporte");
    EXPECT_EQ(row(s, 4, 5), "SEC|Codigo|Descripcion|Ventas en|Ventas en");
    EXPECT_EQ(row(s, 6, 5), "1|G1|MEDICINAS|8|340");
    EXPECT_EQ(row(s, 7, 5), "2|G2|ALIMENTOS|17|260");
    EXPECT_EQ(row(s, 8, 5), "3|G9||6|40");
    EXPECT_EQ(row(s, 11, 5), "||TOTALES....|[SUM(D5:D8)]|[SUM(E5:E8)]");
    EXPECT_EQ(s.header(), "&CVentas por Grupos  de Productos  en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
}

// "Codigo Cliente:" selects the lines whose customer code contains the
// text; the group range selects by the line's group.
TEST(Infvxg, CustomerTextAndGroupRange) {
    Result a = run("infvxg_cli", standardStore(), "INFVXG()",
                   period("01/01/2024", "31/12/2024", {"type cRgo_I2 1"}));
    ASSERT_EQ(a.status, 0) << a.transcript;
    Sheet s(a.out / "INFVXGP.XLS");
    EXPECT_EQ(row(s, 6, 5), "1|G1|MEDICINAS|7|140");
    EXPECT_EQ(row(s, 7, 5), "2|G2|ALIMENTOS|3|60");
    EXPECT_EQ(row(s, 8, 5), "");
    Result b = run("infvxg_grp", standardStore(), "INFVXG()",
                   period("01/01/2024", "31/12/2024", {"type cRgo_I3 G2", "type cRgo_F3 G2"}));
    ASSERT_EQ(b.status, 0) << b.transcript;
    Sheet t(b.out / "INFVXGP.XLS");
    EXPECT_EQ(row(t, 6, 5), "1|G2|ALIMENTOS|17|260");
    EXPECT_EQ(row(t, 7, 5), "");
}

// INFVXG1: the product's group ("999999" for a product missing from QZINV,
// with no cost and no weight), the cost under the basis, the margin as a
// formula, the weight and its share of the run's total weight (35).
TEST(Infvxg1, ProductGroupsWithCostAndWeight) {
    Result r = run("infvxg1", standardStore(), "INFVXG1()", period("01/01/2024", "31/12/2024"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "INFVX02.XLS");
    EXPECT_EQ(row(s, 7, 6), "1|999999||1|10|0");
    EXPECT_EQ(row(s, 8, 6), "2|G1|MEDICINAS|8|340|80");
    EXPECT_EQ(s.formula(8, 7), "1-(F8/E8)");
    EXPECT_EQ(s.cell(8, 7)->format, "0.00%");
    EXPECT_EQ(row(s, 8, 8), "2|G1|MEDICINAS|8|340|80|[1-(F8/E8)]|16");
    EXPECT_NEAR(std::stod(s.cell(8, 9)->value), 16.0 / 35, 1e-9);
    EXPECT_EQ(row(s, 9, 6), "3|G2|ALIMENTOS|16|250|80");
    EXPECT_EQ(row(s, 10, 6), "4|G9||6|40|24");
    EXPECT_EQ(s.formula(13, 9), "SUM(I5:I10)");
    EXPECT_EQ(s.footer(), "Realizado por Qzx");
}

// A group without sales amount gets the margin 0 as a value.
TEST(Infvxg1, MarginOfAGroupWithoutAmount) {
    Result r = run("infvxg1_zero", standardStore(), "INFVXG1()", period("01/11/2024", "30/11/2024"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "INFVX02.XLS");
    EXPECT_EQ(row(s, 7, 9), "1|G9||2|0|8|0|1|1");
    EXPECT_EQ(s.formula(7, 7), "");
}

// The group range selects on the product's group; "Otra Moneda" is the
// foreign price times the typed value, and the title follows the choice.
TEST(Infvxg1, GroupRangeAndOtherCurrency) {
    Result r = run("infvxg1_grp", standardStore(), "INFVXG1()",
                   period("01/01/2024", "31/12/2024",
                          {"type cRgo_I3 G1", "type cRgo_F3 G1", "choose cRgo_C1 Otra Moneda",
                           "expect-text title TIPO DE COSTO : Otra Moneda", "type cRgo_C2 100"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "INFVX02.XLS");
    EXPECT_EQ(row(s, 7, 6), "1|G1|MEDICINAS|8|340|800");
    EXPECT_EQ(row(s, 8, 6), "");
}

// INFVMJ23: credit notes subtract, annulled documents and other types
// never count, the discount lowers the amount in either period; every
// customer has a row; a class that is not found is empty.
TEST(Infvmj23, YearAgainstTheYearBefore) {
    Result r = run("infvmj23", standardStore(), "INFVMJ23()", period("01/01/2024", "31/12/2024"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "COMP_CLI.xls");
    EXPECT_EQ(row(s, 3, 10), "|Desde: 01/01/2024 Hasta: 31/12/2024|||Detalle Reporte|||||Anterior: 01/01/2023 Hasta: 31/12/2023");
    EXPECT_EQ(row(s, 4, 10), "|CODIGO|NOMBRE CLIENTE|NOMBRE COMERCIAL|SUB GRUPO|CLASIFICACION|ESTADO|VENDEDOR|VENTAS ACTUAL|VENTAS ANTERIOR");
    EXPECT_EQ(row(s, 5, 10), "|00000001|ALFA C.A.|ALFA|FARMACIAS|CLASE A|CARACAS|ANA|80|80");
    EXPECT_EQ(row(s, 6, 10), "|00000002|BETA S.R.L.||FARMACIAS||MERIDA|LUIS|140|40");
    EXPECT_EQ(row(s, 7, 10), "|00000003|GAMMA||BODEGAS|CLASE A||ANA|250|90");
    EXPECT_EQ(row(s, 8, 10), "|||||||TOTALES:|[SUM(I5:I7)]|[SUM(J5:J7)]");
    EXPECT_EQ(s.header(), "&CVentas Clientes Comparativo en Excel&");
}

// The first N customers of the table, whatever their sales.
TEST(Infvmj23, FirstCustomers) {
    Result r = run("infvmj23_n", standardStore(), "INFVMJ23()",
                   period("01/01/2024", "31/12/2024", {"type cRgo_C1 2"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "COMP_CLI.xls");
    EXPECT_EQ(row(s, 6, 2), "|00000002");
    EXPECT_EQ(row(s, 7, 10), "|||||||TOTALES:|[SUM(I5:I6)]|[SUM(J5:J6)]");
}

// A bound on 29 February takes 28 February of the year before.
TEST(Infvmj23, LeapDayBound) {
    Result r = run("infvmj23_leap", standardStore(), "INFVMJ23()", period("01/02/2024", "29/02/2024"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "COMP_CLI.xls");
    EXPECT_EQ(s.cell(3, 10)->value, "Anterior: 01/02/2023 Hasta: 28/02/2023");
    EXPECT_EQ(row(s, 5, 10), "|00000001|ALFA C.A.|ALFA|FARMACIAS|CLASE A|CARACAS|ANA|-20|0");
    EXPECT_EQ(row(s, 6, 10), "|00000002|BETA S.R.L.||FARMACIAS||MERIDA|LUIS|0|40");
}

// INFMJ24: a start in March still takes the whole year, with its months.
TEST(Infmj24, WholeYearByMonth) {
    Result r = run("infmj24", standardStore(), "INFMJ24()",
                   {"type cRgo_I1 01/03/2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "COMP_MESXM.xls");
    EXPECT_EQ(s.cell(3, 2)->value, "Desde: 01/01/2024 Hasta: 31/12/2024");
    EXPECT_EQ(row(s, 4, 10).substr(row(s, 4, 10).rfind('|') + 1), "MES 2");
    EXPECT_EQ(row(s, 5, 22), "|00000001|ALFA C.A.|ALFA|FARMACIAS|CLASE A|CARACAS|ANA|100|-20|0|0|0|0|0|0|0|0|0|0|80|80");
    EXPECT_EQ(row(s, 6, 22), "|00000002|BETA S.R.L.||FARMACIAS||MERIDA|LUIS|0|0|50|0|90|0|0|0|0|0|0|0|140|40");
    EXPECT_EQ(s.formula(8, 22), "SUM(V5:V7)");
    EXPECT_EQ(s.footer(), "Realizado por Voruzav Morvali");
}

}  // namespace
