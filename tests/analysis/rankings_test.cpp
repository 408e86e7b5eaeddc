// Party and class rankings, best-selling products and brands, cost of sales
// under a cost basis and the three-year product statistics, end to end on a
// store of their own (working date 15/06/2024; the window is 2024).
#include <gtest/gtest.h>

#include <sstream>

#include "tests/analysis/rankings_fixture.h"
#include "tests/analysis/sheet_row.h"

namespace {

using analysis_test::row;
using report_test::Result;
using report_test::Sheet;
using report_test::T;
using rankings_fixture::run;
using rankings_fixture::standard;
using rankings_fixture::Store;

std::vector<std::string> window(std::vector<std::string> more, const std::string& from = "01/01/2024",
                                const std::string& to = "31/12/2024") {
    std::vector<std::string> s = {"type cRgo_I1 " + from, "type cRgo_F1 " + to};
    s.insert(s.end(), more.begin(), more.end());
    s.push_back("press &Salir");
    return s;
}

// The lines of a dump with every run of blanks made one blank and the ends
// trimmed.
std::vector<std::string> lines(const std::string& dump) {
    std::vector<std::string> out;
    std::istringstream in(dump);
    for (std::string l; std::getline(in, l);) {
        std::string s;
        for (char c : l)
            if (c != ' ' || (!s.empty() && s.back() != ' ')) s += c;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out.push_back(s);
    }
    return out;
}

// The squeezed lines of a dump from the first that begins with `from`.
std::vector<std::string> from(const std::string& dump, const std::string& first, std::size_t count) {
    std::vector<std::string> all = lines(dump), out;
    bool on = false;
    for (const auto& l : all) {
        if (!on && l.rfind(first, 0) == 0) on = true;
        if (on && out.size() < count) out.push_back(l);
    }
    return out;
}

using V = std::vector<std::string>;

// ---- party and class rankings ----------------------------------------------

// The discount taken off (1000 less 10 %), the annulled invoice and the AN
// document counting nothing, equal totals in the order of their first
// document, a customer netting to zero after the positive ones and before
// the negative one; shares of the grand total 1145.
TEST(Infcliv, RankedCustomersPrintedAndSheet) {
    Result r = run("infcliv", standard(), "INFCLIV()", window({"press &Aceptar", "close-preview", "press &Salida a Excel"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(from(r.dump(), "Mejores Clientes.", 1), V{"Mejores Clientes."});
    EXPECT_EQ(from(r.dump(), "SEC CODIGO", 8),
              (V{"SEC CODIGO NOMBRE DEL CLIENTE. VENTAS BS % TOTAL",
                 "1 00000004 DELTA 900.00 78.60",
                 "2 00000001 ALFA 100.00 8.73",
                 "3 00000002 BETA 100.00 8.73",
                 "4 00000003 GAMMA 70.00 6.11",
                 "5 00000005 EPSILON 0.00 0.00",
                 "6 00000006 ZETA -25.00 -2.18",
                 "TOTAL VENTAS ESTA LISTA: 1,145.00 100.00"}));
    Sheet s(r.out / "cliente.xls");
    EXPECT_EQ(row(s, 2, 2), "|VENTAS DE LOS MEJORES CLIENTES");
    EXPECT_EQ(row(s, 3, 5), "|Desde: 01/01/2024 Hasta: 31/12/2024|||Detalle Reporte");
    EXPECT_EQ(row(s, 4, 6), "|SEC.|CODIGO|NOMBRE CLIENTE|VENTAS|% TOTALES");
    EXPECT_EQ(row(s, 5, 5), "|1|00000004|DELTA|900");
    EXPECT_EQ(row(s, 10, 5), "|6|00000006|ZETA|-25");
    EXPECT_EQ(row(s, 11, 6), "|||TOTALES ESTA LISTA:|[SUM(E5:E10)]|[SUM(F5:F10)]");
    EXPECT_EQ(row(s, 13, 6), "|||TOTALES GENERAL:|1145|100");
    EXPECT_EQ(s.header(), "&CMejores Clientes en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
    EXPECT_DOUBLE_EQ(s.width(4), 31.86);
}

// The whole page as printed.
TEST(Infcliv, WholePage) {
    Result r = run("infcliv_page", standard(), "INFCLIV()", window({"press &Aceptar", "close-preview"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string expected =
        "--- page 1 ---\n"
        "Empresa Rankings                                       Fecha:TODAY\n"
        "                                                       Hora :HH:MM:SS\n"
        "Mejores Clientes.\n"
        "Pagina          1\n"
        "\n"
        "Desde: 01/01/2024 Hasta: 31/12/2024\n"
        "               DETALLE DEL REPORTES\n"
        "\n"
        "   SEC CODIGO   NOMBRE DEL CLIENTE.                             VENTAS BS   % TOTAL\n"
        "     1 00000004 DELTA                                              900.00    78.60\n"
        "     2 00000001 ALFA                                               100.00     8.73\n"
        "     3 00000002 BETA                                               100.00     8.73\n"
        "     4 00000003 GAMMA                                               70.00     6.11\n"
        "     5 00000005 EPSILON                                              0.00     0.00\n"
        "     6 00000006 ZETA                                               -25.00    -2.18\n"
        "                                 TOTAL VENTAS ESTA LISTA:        1,145.00   100.00\n"
        "\n";
    EXPECT_EQ(report_test::masked(r.dump()), expected);
}

// N = 3 lists three rows and ends; N above the number of rows lists all.
TEST(Infcliv, TopN) {
    Result r = run("infcliv_n3", standard(), "INFCLIV()", window({"type cRgo_C1 3", "press &Salida a Excel"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "cliente.xls");
    EXPECT_EQ(row(s, 7, 5), "|3|00000002|BETA|100");
    EXPECT_EQ(row(s, 8, 6), "|||TOTALES ESTA LISTA:|[SUM(E5:E7)]|[SUM(F5:F7)]");
    EXPECT_EQ(row(s, 10, 6), "|||TOTALES GENERAL:|1145|100");
    Result all = run("infcliv_n99", standard(), "INFCLIV()", window({"type cRgo_C1 99", "press &Salida a Excel"}));
    ASSERT_EQ(all.status, 0) << all.transcript;
    EXPECT_EQ(row(Sheet(all.out / "cliente.xls"), 10, 3), "|6|00000006");
}

// An empty window prints no page (the preview shows an empty job); the sheet has its heads with the totals
// right below them.
TEST(Infcliv, EmptyWindow) {
    Result r = run("infcliv_empty", standard(), "INFCLIV()",
                   window({"press &Aceptar", "close-preview", "press &Salida a Excel"}, "01/01/2020", "31/12/2020"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("0 page(s)"), std::string::npos) << r.transcript;
    Sheet s(r.out / "cliente.xls");
    EXPECT_EQ(row(s, 5, 6), "|||TOTALES ESTA LISTA:|[SUM(E4:E5)]|[SUM(F4:F5)]");
    EXPECT_EQ(row(s, 7, 6), "|||TOTALES GENERAL:|0|100");
}

// Seventy-six ranked rows: the second page goes on numbering and its
// totals line runs over the rows of both pages.
TEST(Infcliv, RunningTotalsOverPages) {
    Store st = standard();
    st.extraCustomers = 70;
    Result r = run("infcliv_pages", st, "INFCLIV()", window({"press &Aceptar", "close-preview"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = r.dump();
    ASSERT_NE(d.find("--- page 2 ---"), std::string::npos);
    const auto page2 = d.substr(d.find("--- page 2 ---"));
    EXPECT_EQ(from(page2, "Pagina", 1), V{"Pagina 2"});
    // 70 customers of 2000 down to 1931 (137,585) and the six of the
    // standard store (1145): the last page's total is the grand total.
    EXPECT_EQ(from(page2, "TOTAL VENTAS ESTA LISTA:", 1), V{"TOTAL VENTAS ESTA LISTA: 138,730.00 100.00"});
    EXPECT_EQ(from(page2, "76 00000006", 1), V{"76 00000006 ZETA -25.00 -0.02"});
}

// Suppliers: the annulled purchase counts nothing; the debit note adds.
TEST(Infmejp, AnnulledCountsNothing) {
    Result r = run("infmejp", standard(), "INFMEJP()", window({"press &Aceptar", "close-preview", "press &Salida a Excel"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(from(r.dump(), "SEC CODIGO", 5),
              (V{"SEC CODIGO NOMBRE DEL PROVEEDOR COMPRAS BS % TOTAL", "1 00000011 PROV UNO 250.00 62.50",
                 "2 00000012 PROV DOS 100.00 25.00", "3 00000013 PROV TRES 50.00 12.50",
                 "TOTAL COMPRA ESTA LISTA: 400.00 100.00"}));
    Sheet s(r.out / "Proveem.xls");
    EXPECT_EQ(row(s, 2, 2), "|COMPRAS DE LOS MEJORES PROVEEDORES");
    EXPECT_EQ(row(s, 4, 5), "|SEC.|CODIGO|NOMBRE PROVEEDOR|COMPRAS");
    EXPECT_EQ(s.header(), "&CMejores Proveedores en  Excel&");
}

// Sub-groups: the customers' sales (annulled nothing, no discount) per
// sub-group; a customer without sub-group makes a blank one.
TEST(Infclgru, SubGroups) {
    Result r = run("infclgru", standard(), "INFCLGRU()", window({"press &Aceptar"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("shell open: GRUPOCL.xls"), std::string::npos);
    Sheet s(r.out / "GRUPOCL.xls");
    EXPECT_EQ(row(s, 4, 4), "|SEC.|CODIGO|NOMBRE GRUPO");
    // 0002: 1000 + 0 - 25; 0001: 100 + 100; blank: 70.
    EXPECT_EQ(row(s, 5, 5), "|1|0002|BODEGAS|975");
    EXPECT_EQ(row(s, 6, 5), "|2|0001|FARMACIAS|200");
    EXPECT_EQ(row(s, 7, 5), "|3|||70");
    EXPECT_EQ(row(s, 10, 5), "|||TOTALES GENERAL:|1245");
}

// No sales in the window: the sheet is completed with its heads and zero
// totals and nothing is opened.
TEST(Infclgru, EmptyWindowOpensNothing) {
    Result r = run("infclgru_empty", standard(), "INFCLGRU()",
                   window({"press &Salida a Excel"}, "01/01/2020", "31/12/2020"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(r.transcript.find("shell open"), std::string::npos);
    Sheet s(r.out / "GRUPOCL.xls");
    EXPECT_EQ(row(s, 4, 4), "|SEC.|CODIGO|NOMBRE GRUPO");
    EXPECT_EQ(row(s, 7, 6), "|||TOTALES GENERAL:|0|100");
}

// Purchases per supplier class: net of taxes, debit notes and annulled
// purchases left out, "X" and "XY" two classes, a blank class its own row.
TEST(Infcompc, ClassesOnOnePage) {
    Result r = run("infcompc", standard(), "INFCOMPC()", window({"press &Aceptar", "close-preview", "press &Salida a Excel"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(from(r.dump(), "NRO CODIGO", 8),
              (V{"NRO CODIGO CLASIFICACION CLI. COMPRAS % TOTALES", "", "1 X CLASE X 200.00 57.14",
                 "2 100.00 28.57", "3 XY CLASE XY 50.00 14.29", "TOTAL COMPRAS ESTA LISTA: 350.00 100.00", "",
                 "TOTALES : COMPRAS GENERALES 350.00 100.00%"}));
    Sheet s(r.out / "Pclasi.xls");
    EXPECT_EQ(row(s, 2, 2), "|COMPRAS POR CLASIFICACION");
    EXPECT_EQ(row(s, 7, 5), "|3|XY|CLASE XY|50");
    EXPECT_EQ(s.footer(), "Realizado por Qzx");
}

// An empty window still prints its one page with zero totals.
TEST(Infcompc, EmptyWindowPrintsTheHeads) {
    Result r = run("infcompc_empty", standard(), "INFCOMPC()",
                   window({"press &Aceptar", "close-preview"}, "01/01/2020", "31/12/2020"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(from(r.dump(), "TOTALES :", 1), V{"TOTALES : COMPRAS GENERALES 0.00 100.00%"});
}

// Sales per customer class: a blank class and a class QZCLICLA lacks are
// rows of their own; annulled documents count nothing; the class name is
// converted from CP850.
TEST(Infclav, Classes) {
    Result r = run("infclav", standard(), "INFCLAV()", window({"press &Aceptar"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "clasific.xls");
    EXPECT_EQ(row(s, 5, 5), "|1|A|CLASE \xC3\x91|1075");
    EXPECT_EQ(row(s, 6, 5), "|2|||100");
    EXPECT_EQ(row(s, 7, 5), "|3|B||70");
    EXPECT_EQ(s.header(), "&CMejores en Clasificacion en  Excel&");
}

// Empty document and line tables: every entry ends normally with its heads
// and zero totals.
TEST(Rankings, EmptyTables) {
    Store st = standard();
    st.documents.clear();
    st.purchases.clear();
    st.lines.clear();
    for (const std::string& e : {"INFCLIV()", "INFPROD1()", "INFGANA()", "INFCOSTOV()"}) {
        Result r = run("rankings_empty", st, e, window({"press &Salida a Excel"}));
        ASSERT_EQ(r.status, 0) << e << "\n" << r.transcript;
    }
    Result c = run("rankings_empty_inf", st, "INFCOMPC()", window({"press &Aceptar", "close-preview"}));
    ASSERT_EQ(c.status, 0) << c.transcript;
    EXPECT_EQ(from(c.dump(), "TOTALES :", 1), V{"TOTALES : COMPRAS GENERALES 0.00 100.00%"});
    Result s = run("rankings_empty_esta", st, "INFESTA()", {"type cRgo_C2 2024", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(s.status, 0) << s.transcript;
    EXPECT_EQ(row(Sheet(s.out / "Estadist.xls"), 6, 4), "|||TOTALES ESTA LISTA:");
}

// ---- products and brands ---------------------------------------------------------

// By amount ("B"): sales less returns, modules 1 and 7 never counted; "AB",
// "ABC" and the empty code three rows; equal amounts in the order of their
// first line.
TEST(Infprod1, ByAmount) {
    Result r = run("infprod1_b", standard(), "INFPROD1()", window({"press &Aceptar", "close-preview", "press &Salida a Excel"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(from(r.dump(), "SEC CODIGO", 8),
              (V{"SEC CODIGO PRODUCTO DESCRIPCION DEL PRODUCTO. UNIDADES VENTAS BS % TOTALES",
                 "1 ABC PROD ABC 3.00 60.00 33.90", "2 AB PROD AB 4.00 40.00 22.60",
                 "3 P1 PROD P1 4.00 40.00 22.60", "4 P9 2.00 30.00 16.95", "5 1.00 7.00 3.95",
                 "6 Z1 PROD Z1 2.00 0.00 0.00", "TOTALES.: 16.00 177.00 100.00"}));
    Sheet s(r.out / "VTAS_MAS.xls");
    EXPECT_EQ(row(s, 4, 7), "|SEC.|CODIGO|NOMBRE PRODUCTO|UNIDAD|VENTAS Bs.|% TOTALES");
    EXPECT_EQ(row(s, 5, 6), "|1|ABC|PROD ABC|3|60");
    EXPECT_EQ(row(s, 11, 7), "|||TOTAL DE MERCANCIA VENDIDA.|[SUM(E5:E10)]|[SUM(F5:F10)]|[SUM(G5:G10)]");
    EXPECT_EQ(s.footer(), "Realizado para la Gerencia");
}

// By units ("U") with N = 3: unit shares.
TEST(Infprod1, ByUnitsTopThree) {
    Result r = run("infprod1_u", standard(), "INFPROD1()",
                   window({"type cRgo_C1 3", "type cRgo_C2 U", "press &Aceptar", "close-preview"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(from(r.dump(), "1 AB", 4),
              (V{"1 AB PROD AB 4.00 40.00 25.00", "2 P1 PROD P1 4.00 40.00 25.00",
                 "3 ABC PROD ABC 3.00 60.00 18.75", "TOTALES.: 11.00 140.00 68.75"}));
}

// A list longer than the page goes on onto a second page headed like the
// first; the totals come once, after the last row.
TEST(Infprodv, RowsCarriedOntoAnotherPage) {
    Store st = standard();
    st.extraProducts = 70;
    Result r = run("infprodv_pages", st, "INFPRODV()", window({"press &Aceptar", "close-preview"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = r.dump();
    ASSERT_NE(d.find("--- page 2 ---"), std::string::npos);
    const std::string first = d.substr(0, d.find("--- page 2 ---"));
    EXPECT_EQ(first.find("TOTALES.:"), std::string::npos);
    EXPECT_EQ(from(d, "76 ", 1), V{"76 1.00 7.00 0.01"});
    EXPECT_EQ(from(d, "TOTALES.:", 1).size(), 1u);
}

// Profit at today's unit cost, ranked; a product missing from QZINV costs
// nothing; the cost reads the rows' units.
TEST(Infgana, Profit) {
    Result r = run("infgana", standard(), "INFGANA()", window({"press &Aceptar", "close-preview", "press &Salida a Excel"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(from(r.dump(), "SEC CODIGO", 7),
              (V{"SEC CODIGO PRODUCTO DESCRIPCION DEL PRODUCTO. VENTAS BS COSTOS BS GANANCIA BS",
                 "1 ABC PROD ABC 60.00 9.00 51.00", "2 AB PROD AB 40.00 8.00 32.00", "3 P9 30.00 0.00 30.00",
                 "4 7.00 0.00 7.00", "5 P1 PROD P1 40.00 40.00 0.00", "6 Z1 PROD Z1 0.00 2.00 -2.00"}));
    Sheet s(r.out / "GANANCIA.xls");
    EXPECT_EQ(row(s, 5, 7), "|1|ABC|PROD ABC|60|9|[E5-F5]");
    EXPECT_EQ(row(s, 11, 4), "|||TOTALES ....Bs");
}

// Brands by amount; a product missing from QZINV under a blank brand; a
// brand sold at 0 shows a margin of 0.
TEST(Infmarcv, Brands) {
    Result r = run("infmarcv", standard(), "INFMARCV()", window({"press &Salida a Excel"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "MARCAVT1.xls");
    EXPECT_EQ(row(s, 4, 9), "|SEC.|CODIGO|NOMBRE MARCAS|UNIDAD|VENTAS Bs.|COSTO Bs.|% Marg.Brt|% TOTALES");
    EXPECT_EQ(row(s, 5, 8), "|1|000001|POLAR|7|100|17|17");
    EXPECT_EQ(row(s, 6, 8), "|2|000002|CAMPINA|4|40|40|100");
    EXPECT_EQ(row(s, 7, 7), "|3|||3|37|0");
    EXPECT_EQ(row(s, 8, 8), "|4|000003|CERO|2|0|2|0");
    EXPECT_EQ(s.formula(9, 8), "G9/F9*100");
}

// A missing QZMARCA is a run-time error naming it.
TEST(Infmarcv, MissingBrandTable) {
    Store st = standard();
    st.brands = false;
    Result r = run("infmarcv_nobrands", st, "INFMARCV()", {"type cRgo_I1 01/01/2024", "type cRgo_F1 31/12/2024",
                                                          "press &Salida a Excel", "answer quit"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.transcript.find("QZMARCA"), std::string::npos) << r.transcript;
}

// ---- cost of sales --------------------------------------------------------------------

// Code order, units sold in the window (no returns), unit cost and weight;
// the empty code first; rows with no units passed over.
TEST(Infcostov, UnitCost) {
    Result r = run("infcostov", standard(), "INFCOSTOV()", window({"press &Aceptar"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "COSVTASP.xls");
    EXPECT_EQ(row(s, 2, 2), "|COSTO DE VENTAS..");
    EXPECT_EQ(row(s, 4, 8), "|SEC.|CODIGO|NOMBRE PRODUCTO|VENTAS.|COSTO|TOTAL.|TOTAL PESO");
    EXPECT_EQ(row(s, 6, 8), "|1|||1|0|0|0");
    EXPECT_EQ(row(s, 7, 8), "|2|AB|PROD AB|5|2|10|2.5");
    EXPECT_EQ(row(s, 8, 8), "|3|ABC|PROD ABC|3|3|9|3");
    EXPECT_EQ(row(s, 11, 8), "|6|Z1|PROD Z1|2|1|2|2");
    EXPECT_EQ(row(s, 12, 8), "|||TOTAL ESTA LISTA DE MERCANCIA VENDIDA.|[SUM(E5:E11)]||[SUM(G5:G11)]|[SUM(H5:H11)]");
    EXPECT_EQ(s.header(), "&CCOSTO DE VENTAS + PESO  EN  EXCEL&");
}

// The cost bases change only the unit cost and the total; "Otra Moneda"
// with rate 4.5 takes INV_COSOTR x 4.5, with rate 0 nothing.
TEST(Infcostov, CostBasesAndRate) {
    struct Case {
        std::string basis, rate, ab;
    };
    for (const Case& c : {Case{"Promedio", "0", "|2|AB|PROD AB|5|4|20|2.5"},
                          Case{"Mercado", "0", "|2|AB|PROD AB|5|6|30|2.5"},
                          Case{"Agrupado", "0", "|2|AB|PROD AB|5|8|40|2.5"},
                          Case{"Otra Moneda", "4.5", "|2|AB|PROD AB|5|4.5|22.5|2.5"},
                          Case{"Otra Moneda", "0", "|2|AB|PROD AB|5|0|0|2.5"}}) {
        Result r = run("infcostov_basis", standard(), "INFCOSTOV()",
                       window({"choose #1 " + c.basis, "type cRgo_C3 " + c.rate, "press &Salida a Excel"}));
        ASSERT_EQ(r.status, 0) << r.transcript;
        EXPECT_EQ(row(Sheet(r.out / "COSVTASP.xls"), 7, 8), c.ab) << c.basis << " " << c.rate;
    }
}

// A customer typed as 15 is looked up and filtered on as 00000015; the
// title names it.
TEST(Infcostov, CustomerTypedAsNumber) {
    Result r = run("infcostov_cli", standard(), "INFCOSTOV()",
                   window({"type cRgo_C1 15", "tab", "press &Aceptar"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "COSVTASP.xls");
    EXPECT_EQ(row(s, 2, 2), "|COSTO DE VENTAS.. DEL CLIENTE:00000015: QUINCE");
    EXPECT_EQ(row(s, 6, 5), "|1|P9||2");
    EXPECT_EQ(row(s, 7, 4), "|||TOTAL ESTA LISTA DE MERCANCIA VENDIDA.");
}

// An empty customer whose list is cancelled stays empty (all customers).
TEST(Infcostov, EmptyCustomerListCancelled) {
    Result r = run("infcostov_blank", standard(), "INFCOSTOV()",
                   window({"type cRgo_C1 \"\"", "tab", "cancel", "press &Aceptar"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "COSVTASP.xls");
    EXPECT_EQ(row(s, 2, 2), "|COSTO DE VENTAS..");
    EXPECT_EQ(row(s, 7, 5), "|2|AB|PROD AB|5");
}

// An unknown code: No keeps the focus; Yes opens the list and takes the
// chosen customer.
TEST(Infcostov, UnknownCustomer) {
    Result r = run("infcostov_999", standard(), "INFCOSTOV()",
                   window({"type cRgo_C1 999", "tab", "answer no", "expect-focus cRgo_C1", "type cRgo_C1 999",
                           "tab", "answer yes", "pick 1", "expect-text cRgo_C1 00000001"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("El Codigo del Cliente: 00000999 No Existe"), std::string::npos) << r.transcript;
}

// Returns: only module "5" lines, as positive units; a one-row head.
TEST(Infcostodv, Returns) {
    Result r = run("infcostodv", standard(), "INFCOSTODV()", window({"press &Aceptar"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "COSDVVSP.xls");
    EXPECT_EQ(row(s, 2, 2), "|COSTO DEVOLUIONES DE VENTAS.");
    EXPECT_EQ(row(s, 5, 8), "|1|AB|PROD AB|1|2|2|0.5");
    EXPECT_EQ(row(s, 6, 4), "|||TOTAL ESTA LISTA DE MERCANCIA DEVUELTA.");
    EXPECT_EQ(s.header(), "&CCOSTO DE DEVOLUCION DE VENTAS + PESO  EN  EXCEL&");
}

// Without the weight column.
TEST(Infcos1, NoWeight) {
    Result r = run("infcos1", standard(), "INFCOS1()", window({"press &Aceptar"}));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "COSVTAS.xls");
    EXPECT_EQ(row(s, 4, 8), "|SEC.|CODIGO|NOMBRE PRODUCTO|VENTAS.|COSTO|TOTAL.");
    EXPECT_EQ(row(s, 7, 8), "|2|AB|PROD AB|5|2|10");
    Result d = run("infcos2", standard(), "INFCOS2()", window({"press &Aceptar"}));
    ASSERT_EQ(d.status, 0) << d.transcript;
    EXPECT_EQ(row(Sheet(d.out / "COSDVVS.xls"), 5, 8), "|1|AB|PROD AB|1|2|2");
}

// ---- product statistics --------------------------------------------------------------

// n = 3, 2, 1 for 2024: AB sold 9, 7, 5 in 2022 to 2024, its stock 79 from
// every line up to 2024 (the purchase, the return and the 2021 sale
// included, the 2025 line not); PF (lines after 2024 only) and the codes
// missing from QZINV have no row; a negative stock gives negative
// rotations.
TEST(Infesta, ThreeYears) {
    struct Case {
        std::string n, shown, average, maximum;
    };
    for (const Case& c : {Case{"3", "|1|AB|PROD AB|9|0.1139|7|0.0886|5|0.0632", "7", "14"},
                          Case{"2", "|1|AB|PROD AB|0|0|7|0.0886|5|0.0632", "6", "12"},
                          Case{"1", "|1|AB|PROD AB|0|0|0|0|5|0.0632", "5", "10"}}) {
        Result r = run("infesta", standard(), "INFESTA()",
                       {"type cRgo_C1 " + c.n, "type cRgo_C2 2024", "press &Salida a Excel", "press &Salir"});
        ASSERT_EQ(r.status, 0) << r.transcript;
        Sheet s(r.out / "Estadist.xls");
        // The rotations cut to four decimals.
        std::string shown;
        for (int col = 1; col <= 10; ++col) {
            const auto* cell = s.cell(6, col);
            std::string v = cell ? cell->value : "";
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            while (!v.empty() && v.back() == ' ') v.pop_back();
            if ((col == 6 || col == 8 || col == 10) && v.size() > 6) v = v.substr(0, 6);
            shown += (col > 1 ? "|" : "") + v;
        }
        EXPECT_EQ(shown, c.shown) << c.n;
        EXPECT_EQ(s.cell(6, 11)->value, c.average);
        EXPECT_EQ(s.cell(6, 12)->value, "79");
        EXPECT_EQ(s.cell(6, 13)->value, c.maximum);
        EXPECT_EQ(row(s, 5, 9), "||||2022||2023||2024");
        EXPECT_EQ(row(s, 9, 3), "|4|Z1");
        EXPECT_EQ(row(s, 10, 5), "|||TOTALES ESTA LISTA:|[SUM(E6:E9)]");
    }
}

TEST(Infesta, PrintedPage) {
    Result r = run("infesta_inf", standard(), "INFESTA()",
                   {"type cRgo_C2 2024", "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(from(r.dump(), "1 AB", 2),
              (V{"1 AB PROD AB 9.00 0.11 7.00 0.09 5.00 0.06 7.00 79.00 14.00",
                 "2 ABC PROD ABC 0.00 0.00 0.00 0.00 3.00 -0.06 1.00 -53.00 2.00"}));
    EXPECT_EQ(from(r.dump(), "TOTAL ESTA LISTA", 1), V{"TOTAL ESTA LISTA .........: 9.00 7.00 14.00 20.00"});
}

// The dialog refuses a number of years outside 1 to 3 and a year outside
// 1981 to this year.
TEST(Infesta, RefusedCriteria) {
    Result r = run("infesta_refused", standard(), "INFESTA()",
                   {"type cRgo_C1 4", "tab", "expect-focus cRgo_C1", "type cRgo_C1 2", "type cRgo_C2 1980", "tab",
                    "expect-focus cRgo_C2", "type cRgo_C2 2999", "tab", "expect-focus cRgo_C2", "press &Salir"});
    EXPECT_EQ(r.status, 0) << r.transcript;
}

}  // namespace
