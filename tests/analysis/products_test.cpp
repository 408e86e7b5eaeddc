// The monthly sales per brand and product (listing and workbook) and per
// seller, end to end on the fixture store (working year 2024).
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/analysis/support.h"

namespace {

using namespace analysis_test;
using analysis_fixture::longStore;
using analysis_fixture::standardStore;

// A number as the picture "999,999.99" shows it.
std::string pic(double n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", n);
    std::string t = buf;
    const auto dot = t.find('.');
    for (int i = static_cast<int>(dot) - 3; i > 0; i -= 3) t.insert(static_cast<std::size_t>(i), ",");
    return std::string(10 - t.size(), ' ') + t;
}

// A listing line of a product: code (8), name (25), twelve months of units.
std::string listed(const std::string& code, const std::string& name, std::vector<double> months) {
    std::string s = (code + std::string(8, ' ')).substr(0, 8) + " " + (name + std::string(25, ' ')).substr(0, 25);
    for (double m : months) s += " " + pic(m);
    return s;
}

std::string totals(std::vector<double> months) {
    std::string s = std::string(21, ' ') + "Total General ";
    for (std::size_t i = 0; i < months.size(); ++i) s += (i ? " " : "") + pic(months[i]);
    return s;
}

const char* const kRule =
    "======== ========================== ========= ========== ========== ========== ========== "
    "========== ========== ========== ========== ========== ========== ==========";
const char* const kHeads =
    "CODIGO   NOMBRE    DE   PRODUCTO        ENERO    FEBRERO      MARZO      ABRIL       MAYO "
    "     JUNIO      JULIO     AGOSTO SEPTIEMBRE    OCTUBRE   NOVIMBRE  DICIEMBRE";

std::vector<std::string> allCustomers(const std::string& button) {
    return {"type cRgo_I1 \"        \"", "press " + button, "cancel"};
}

// The listing of every customer's sales: products once over all customers
// (P9, missing from QZINV, in none), the product of a brand missing from
// QZMARCA listed (the listing has no brand blocks), the totals at the foot.
TEST(Marvtasm, ListingOfAllCustomers) {
    std::vector<std::string> script = allCustomers("&Aceptar");
    script.insert(script.end(), {"close-preview", "press &Salir"});
    Result r = run("marvtasm_inf", standardStore(), "MARVTASM()", script);
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string expected =
        "--- page 1 ---\n"
        "Empresa Ventas                                         Fecha:15/06/2024\n"
        "Listado de Ventas por Mes                              Hora :HH:MM:SS\n"
        "Pagina          1\n"
        "Rango:  2024\n"
        "Todos Los Clientes\n" +
        std::string(kRule) + "\n" + kHeads + "\n" + kRule + "\n" +
        listed("P1", "ASPIRINA", {2, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}) + "\n" +
        listed("P2", "ARROZ", {0, 3, 0, 0, 6, 2, 0, 0, 0, 0, 0, 0}) + "\n" +
        listed("P3", "JABON", {0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + "\n" + kRule + "\n" +
        totals({2, 4, 4, 0, 6, 3, 0, 0, 0, 0, 0, 1}) + "\n";
    EXPECT_EQ(report_test::masked(r.dump()), expected);
}

// Over 50 products the listing goes on to a second page; each page ends
// with the running totals, the last with the year's.
TEST(Marvtasm, ListingPagesWithRunningTotals) {
    std::vector<std::string> script = allCustomers("&Aceptar");
    script.insert(script.end(), {"close-preview", "press &Salir"});
    Result r = run("marvtasm_long", longStore(), "MARVTASM()", script);
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = r.dump();
    const auto page2 = d.find("--- page 2 ---");
    ASSERT_NE(page2, std::string::npos);
    EXPECT_EQ(d.find("--- page 3 ---"), std::string::npos);
    // Page 1: P1, P2, P3 and PX01..PX47 (September: 1 + ... + 47 = 1128).
    EXPECT_NE(d.substr(0, page2).find(listed("PX47", "PRODUCTO 47", {0, 0, 0, 0, 0, 0, 0, 0, 47, 0, 0, 0})),
              std::string::npos);
    EXPECT_NE(d.substr(0, page2).find(totals({2, 4, 4, 0, 6, 3, 0, 0, 1128, 0, 0, 1})), std::string::npos);
    EXPECT_NE(d.substr(page2).find(listed("PX48", "PRODUCTO 48", {0, 0, 0, 0, 0, 0, 0, 0, 48, 0, 0, 0})),
              std::string::npos);
    EXPECT_NE(d.substr(page2).find(totals({2, 4, 4, 0, 6, 3, 0, 0, 1830, 0, 0, 1})), std::string::npos);
}

// The workbook: brand blocks with the units line over the title row and
// the rows, the amounts line, the sheet's amounts at the end; the product of
// a brand missing from QZMARCA in no block and no total.
TEST(Marvtasm, WorkbookBrandBlocks) {
    std::vector<std::string> script = allCustomers("Salida a &Excel");
    script.push_back("press &Salir");
    Result r = run("marvtasm_xls", standardStore(), "MARVTASM()", script);
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "MResume.XLS");
    EXPECT_EQ(row(s, 3, 1), "A\xC3\xB1o: 2024");
    EXPECT_EQ(row(s, 4, 1), "Todos los Clientes");
    EXPECT_EQ(row(s, 10, 2), "|000001 POLAR");
    EXPECT_EQ(row(s, 11, 14), "|||||||||||||Pag:          1");
    EXPECT_EQ(row(s, 14, 15), "P1|ASPIRINA|2|1|0|0|0|1|0|0|0|0|0|1|[SUM(C14:N14)]");
    EXPECT_EQ(row(s, 15, 2), "|Total Cantidad (polar)");
    EXPECT_EQ(s.formula(15, 3), "SUM(C10:C14)");
    EXPECT_EQ(row(s, 16, 15), "|Totales Bs (polar)|40|20|0|0|0|200|0|0|0|0|0|11|271");
    EXPECT_EQ(row(s, 18, 2), "|000002 CAMPINA");
    EXPECT_EQ(row(s, 19, 14), "P2|ARROZ|0|3|0|0|6|2|0|0|0|0|0|0");
    EXPECT_EQ(row(s, 21, 15), "|Totales Bs (campina)|0|60|0|0|120|0|0|0|0|0|0|0|180");
    EXPECT_EQ(row(s, 23, 15), "|Totales General Bs|40|80|0|0|120|200|0|0|0|0|0|11|451");
    EXPECT_EQ(s.lastRow(), 23);
    EXPECT_EQ(s.header(), "&CListado de Ventas por Mes clasificado por marcas en  Excel&");
}

// SUBVTASM: the customers of one sub-group.
TEST(Subvtasm, OneSubGroup) {
    Result r = run("subvtasm", standardStore(), "SUBVTASM()",
                   {"type cRgo_I1 2", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "MResume.XLS");
    EXPECT_EQ(row(s, 4, 1), "Grupo : 0002 BODEGAS");
    EXPECT_EQ(row(s, 14, 14), "P1|ASPIRINA|0|0|0|0|0|1|0|0|0|0|0|0");
}

// UNAVTASM: one list; once a page has counted 47 rows the next product
// starts a page with a break, "Pag: " and the heads again.
TEST(Unavtasm, PagedEvery47Rows) {
    std::vector<std::string> script = allCustomers("Salida a &Excel");
    script.push_back("press &Salir");
    Result r = run("unavtasm", longStore(), "UNAVTASM()", script);
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "UResume.XLS");
    EXPECT_EQ(row(s, 4, 14), "Todos los Clientes|||||||||||||Pag:          1");
    EXPECT_EQ(row(s, 7, 14), "P1|ASPIRINA|2|1|0|0|0|1|0|0|0|0|0|1");
    // The document whose first line is dated off it counts here (August).
    EXPECT_EQ(row(s, 8, 14), "P2|ARROZ|0|3|0|0|6|2|0|7|0|0|0|0");
    EXPECT_EQ(row(s, 52, 1), "PX43");
    EXPECT_EQ(s.breaks(), std::vector<int>({55}));
    EXPECT_EQ(row(s, 55, 14), "|||||||||||||Pag:          2");
    EXPECT_EQ(row(s, 57, 3), "Producto|Producto|Enero");
    EXPECT_EQ(row(s, 58, 1), "PX44");
    EXPECT_EQ(row(s, 74, 1), "PX60");
    EXPECT_EQ(row(s, 77, 2), "|Total General");
    EXPECT_EQ(s.formula(77, 3), "SUM(C3:C75)");
}

// MARVENM refuses a blank seller with the list window and writes nothing.
TEST(Marvenm, BlankSellerRefused) {
    Result r = run("marvenm_blank", standardStore(), "MARVENM()",
                   {"type cRgo_I1 \"    \"", "press Salida a &Excel", "cancel", "answer ok", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("Coloque codigo de vendedor ...no puede esta en Blanco..  "), std::string::npos);
    EXPECT_FALSE(r.hasFile("MVResum.XLS"));
}

// MARVENM for seller 0001: brand blocks, "Total Cantidad" and "Totales Bs"
// for brands that sold, a row more for every brand.
TEST(Marvenm, OneSeller) {
    Result r = run("marvenm", standardStore(), "MARVENM()",
                   {"type cRgo_I1 0001", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "MVResum.XLS");
    EXPECT_EQ(row(s, 4, 1), "Vendedor: ANA");
    EXPECT_EQ(row(s, 5, 2), "C\xC3\xB3" "digo|Nombre");
    EXPECT_EQ(row(s, 7, 2), "|000001 POLAR");
    EXPECT_EQ(row(s, 8, 15), "P1|ASPIRINA|2|1|0|0|0|1|0|0|0|0|0|0|[SUM(C8:N8)]");
    EXPECT_EQ(s.formula(9, 3), "SUM(C7:C8)");
    EXPECT_EQ(row(s, 11, 15), "|Totales Bs (polar)|40|20|0|0|0|200|0|0|0|0|0|0|260");
    EXPECT_EQ(row(s, 14, 14), "P2|ARROZ|0|3|0|0|0|2|0|0|0|0|0|0");
    EXPECT_EQ(row(s, 17, 15), "|Totales Bs (campina)|0|60|0|0|0|0|0|0|0|0|0|0|60");
    EXPECT_EQ(row(s, 19, 15), "|Totales General Bs|40|80|0|0|0|200|0|0|0|0|0|0|320");
}

// UNAVENM for every seller: a product sold under two sellers once.
TEST(Unavenm, AllSellers) {
    Result r = run("unavenm", standardStore(), "UNAVENM()",
                   {"type cRgo_I1 \"    \"", "press Salida a &Excel", "cancel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "VUResum.XLS");
    EXPECT_EQ(row(s, 4, 1), "Todos los Vendedores");
    EXPECT_EQ(row(s, 7, 14), "P1|ASPIRINA|2|1|0|0|0|1|0|0|0|0|0|1");
    EXPECT_EQ(row(s, 8, 14), "P2|ARROZ|0|3|0|0|6|2|0|7|0|0|0|0");
    EXPECT_EQ(s.cell(8, 3)->format, "#,##0.000");
    EXPECT_EQ(s.formula(12, 3), "SUM(C3:C10)");
    EXPECT_EQ(row(s, 13, 15), "|Totales Bs|40|80|40|0|120|200|0|70|0|0|0|11|561");
}

}  // namespace
