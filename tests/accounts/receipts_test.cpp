// The receipts listings end to end: INFRECIN on receipts of every payment
// form (0 to 5), states A, P and C, with and without VAT withheld, two
// sellers whose codes share a prefix, a customer missing from QZCLI and one
// without RIF, over the 10th to the 12th of March 2024 and a day of
// February; INFRECPG and INFPAGB on an empty store.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/accounts/support.h"

namespace {

using namespace accounts_test;

Row receipt(const char* numero, xb::Value fecha, int forma, double pagado, const char* cli,
            const char* estado, double retiva, const char* ven) {
    return {{"FAC_NUMERO", T(numero)}, {"FAC_TIPO", T("FC")},     {"FAC_CODCLI", T(cli)},
            {"FAC_FECHA", fecha},      {"FAC_FECHAP", fecha},      {"FAC_FORMA", N(forma)},
            {"FAC_PAGADO", N(pagado)}, {"FAC_NETO", N(pagado)},    {"FAC_BRUTO", N(pagado)},
            {"FAC_IMPTO", N(0)},       {"FAC_RETIVA", N(retiva)},  {"FAC_ESTADO", T(estado)},
            {"FAC_CODVEN", T(ven)}};
}

void writeStore(const std::filesystem::path& root, bool empty = false) {
    report_test::writeBase(root);
    report_test::writeTable("QZCLI", {{{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("ALFA")},
                                       {"CLI_RIF", T("J-1")}},
                                      {{"CLI_CODIGO", T("00000002")}, {"CLI_NOMBRE", T("BETA")}}});
    report_test::writeTable("QZPRO", {});
    report_test::writeTable("QZBEN", {});
    report_test::writeTable("QZORD", {});
    report_test::writeTable("QZRECP", {});
    if (empty) {
        report_test::writeTable("QZRECC", {});
        return;
    }
    report_test::writeTable(
        "QZRECC", {receipt("00000008", D(2024, 3, 13), 1, 7, "00000001", "C", 0, "V1"),
                   receipt("00000001", D(2024, 3, 10), 1, 100, "00000001", "C", 0, "V1"),
                   receipt("00000002", D(2024, 3, 10), 2, 100, "00000001", "P", 5, "V12"),
                   receipt("00000003", D(2024, 3, 10), 3, 100, "00000002", "A", 0, "V12"),
                   receipt("00000004", D(2024, 3, 10), 4, 50, "00000001", "C", 0, "V12"),
                   receipt("00000005", D(2024, 3, 11), 5, 10, "00000009", "C", 0, "V12"),
                   receipt("00000006", D(2024, 3, 12), 0, 20, "00000002", "C", 0, "V12"),
                   receipt("00000007", D(2024, 2, 10), 1, 999, "00000001", "C", 0, "V1")});
}

Result runRecin(const std::string& name, const char* from, std::vector<std::string> middle) {
    std::vector<std::string> s = {std::string("type cRgo_I1 ") + from, "type cRgo_F1 12/03/2024"};
    s.insert(s.end(), middle.begin(), middle.end());
    s.push_back("press &Salir");
    return report_test::run(name, [](const auto& root) { writeStore(root); }, "INFRECIN()", s);
}

// Forms 1, 2 and 3 of 100 each on the 10th: 100 in each summary line and in
// the 10th's day row; the deposit of 50 is listed and counted in the
// "RECIBIDO" total only; form 5 shows no form code.
TEST(Recin, WorkbookRowsAndSummaries) {
    Result r = runRecin("Recin.Workbook", "10/03/2024", {"press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "RECIING.xls");
    EXPECT_EQ(s.row(2, 2), "|Recibo de Ingreso Ordenado Por Fecha.");
    EXPECT_EQ(s.row(4, 14), "DIA|Nro RECIBO.|NOMBRE O RAZON SOCIAL|R.I.F|PAG IMPUESTO|RET IVA|RET.MUNIC.|"
                            "RET.ISRL|RECIBIDO|COB|FOR|No CH/TA/DE|NOMBRE BCO/TARJ|ES");
    EXPECT_EQ(s.row(5, 11), "10|00000001|ALFA" + std::string(36, ' ') + "|J-1" + std::string(12, ' ') +
                                "|0|0|0|0|100|V1  |EF");
    EXPECT_EQ(s.row(8, 11).substr(0, 12), "10|00000004|");
    EXPECT_EQ(s.cell(8, 11)->value, "DP");
    EXPECT_EQ(s.row(9, 4), "11|00000005|NO EXISTE EL CLIENTE|NO TIENE RIF");
    EXPECT_EQ(s.cell(9, 11)->value, "");
    EXPECT_EQ(s.cell(10, 4)->value, "00000002");  // no RIF: the code
    EXPECT_EQ(s.row(12, 9), "|||Totales..:|[SUM(E3:E11)]|[SUM(F3:F11)]|[SUM(G3:G11)]|[SUM(H3:H11)]|"
                            "[SUM(I3:I11)]");
    EXPECT_EQ(s.row(13, 3), "||RESUMEN GENERAL");
    EXPECT_EQ(s.row(14, 4), "||FORMA DE PAGO|MONTO BS.");
    EXPECT_EQ(s.row(15, 4), "||EFECTIVO|100");
    EXPECT_EQ(s.row(16, 4), "||CHEQUE|100");
    EXPECT_EQ(s.row(17, 4), "||TARJETA.|100");
    EXPECT_EQ(s.row(18, 4), "||TOTAL GENERAL Bs.|[SUM(D13:D17)]");
    EXPECT_EQ(s.row(21, 5), "||||RESUMEN DIARIO");
    EXPECT_EQ(s.row(22, 8), "|||FECHA|EFECTIVO|CHEQUE|TARJETA|TOTAL");
    EXPECT_EQ(s.row(23, 8), "|||10/03/2024|100|100|100|[SUM(E23:G23)]");
    EXPECT_EQ(s.row(24, 8), "|||11/03/2024|0|0|0|[SUM(E24:G24)]");
    EXPECT_EQ(s.row(25, 8), "|||12/03/2024|0|0|0|[SUM(E25:G25)]");
    EXPECT_EQ(s.lastRow(), 25);
    EXPECT_EQ(s.header(), "&CRecibo de Ingreso en  Excel&");
}

// A range over two months: each day row shows the receipts of its own date.
TEST(Recin, DayRowsShowTheirOwnDate) {
    Result r = runRecin("Recin.TwoMonths", "10/02/2024", {"press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "RECIING.xls");
    const int first = 24;  // the 10th of February
    EXPECT_EQ(s.row(first, 5), "|||10/02/2024|999");
    EXPECT_EQ(s.row(first + 29, 5), "|||10/03/2024|100");
}

const std::vector<std::string> kPrint = {"press &Aceptar", "close-preview"};

TEST(Recin, ListingOrdersAndCriteria) {
    struct Case {
        std::vector<std::string> middle;
        std::vector<std::string> listed;
    } cases[] = {
        {kPrint, {"00000001", "00000002", "00000003", "00000004", "00000005", "00000006"}},
        // Number order from the lowest number; the dates still apply.
        {{"press &Ordenar", "press &Aceptar", "close-preview"},
         {"00000001", "00000002", "00000003", "00000004", "00000005", "00000006"}},
        {{"type cRgo_C3 S", "press &Aceptar", "close-preview"}, {"00000002"}},
        {{"type cRgo_C3 n", "press &Aceptar", "close-preview"},
         {"00000001", "00000002", "00000003", "00000004", "00000005", "00000006"}},
        // Whole trimmed seller codes: V1 is not V12.
        {{"type cRgo_C4 V1", "press &Aceptar", "close-preview"}, {"00000001"}},
        {{"type cRgo_C1 A", "press &Aceptar", "close-preview"}, {"00000003"}},
        {{"type cRgo_C2 4", "press &Aceptar", "close-preview"}, {"00000004"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        Result r = runRecin("Recin.Listing" + std::to_string(++n), "10/03/2024", c.middle);
        ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
        const std::string d = r.dump();
        std::vector<std::string> listed;
        for (const char* k : {"00000001", "00000002", "00000003", "00000004", "00000005", "00000006",
                              "00000007", "00000008"})
            if (d.find(std::string(" ") + k + " FC") != std::string::npos) listed.push_back(k);
        EXPECT_EQ(listed, c.listed) << n << "\n" << d;
    }
}

// The page foot: totals of FC receipts (total = net), taxes 0; the mark
// said at the foot's first column before it stays in front of it.
TEST(Recin, PageFootRepeatsTheRunningTotals) {
    Result r = runRecin("Recin.Foot", "10/03/2024", kPrint);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_NE(d.find("\n.   Totales:" + std::string(41, ' ') + "      380.00         0.00         0.00       "
                     "380.00        " "        0.00         0.00       380.00        " "        0.00"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find(" TOTAL IMPUESTOS:         0.00"), std::string::npos);
}

// Empty receipt tables: the heads and zero totals; no page when nothing is
// there to read.
TEST(Recin, EmptyReceipts) {
    Result r = report_test::run("Recin.Empty", [](const auto& root) { writeStore(root, true); },
                                "INFRECIN()", {"press Salida a &Excel", "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "RECIING.xls");
    EXPECT_EQ(s.cell(4, 1)->value, "DIA");
    EXPECT_EQ(s.row(6, 5), "|||Totales..:|[SUM(E3:E5)]");
    EXPECT_NE(r.transcript.find("print job [Listado de Recibo de Ingreso]: 0 page(s)"), std::string::npos)
        << r.transcript;
}

TEST(Recpg, AndPagbOnEmptyTables) {
    for (const char* entry : {"INFRECPG()", "INFPAGB()"}) {
        Result r = report_test::run(std::string("Recpg.") + entry[3] + entry[4],
                                    [](const auto& root) { writeStore(root); }, entry,
                                    {"press Salida a &Excel", "press &Salir"});
        ASSERT_EQ(r.status, 0) << entry << r.stderrText << r.transcript;
        Sheet s(r.out / (std::string(entry) == "INFPAGB()" ? "ORDENP.xls" : "RECIPAG.xls"));
        EXPECT_EQ(s.cell(6, 2)->value, "Totales..:") << entry;
    }
}

// Sixty receipts of 10: 49 detail lines on the first page, whose foot shows
// 490.00; the second page's foot the cumulative 600.00.
TEST(Recin, SecondPageFootCarriesTheCumulativeTotals) {
    auto store = [](const std::filesystem::path& root) {
        report_test::writeBase(root);
        report_test::writeTable("QZCLI", {{{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("ALFA")}}});
        std::vector<Row> rows;
        char num[16];
        for (int i = 1; i <= 60; ++i) {
            std::snprintf(num, sizeof num, "%08d", i);
            rows.push_back(receipt(num, D(2024, 3, 10), 1, 10, "00000001", "C", 0, "V1"));
        }
        report_test::writeTable("QZRECC", rows);
    };
    Result r = report_test::run("Recin.TwoPages", store, "INFRECIN()",
                                {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024", "press &Aceptar",
                                 "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    const auto page2 = d.find("--- page 2 ---");
    ASSERT_NE(page2, std::string::npos);
    const std::string p1 = d.substr(0, page2), p2 = d.substr(page2);
    EXPECT_NE(p1.find(" 10 00000049 FC"), std::string::npos);
    EXPECT_EQ(p1.find(" 10 00000050 FC"), std::string::npos);
    EXPECT_NE(p1.find("\n.   Totales:" + std::string(41, ' ') + "      490.00"), std::string::npos) << p1;
    EXPECT_NE(p2.find("Pagina          2"), std::string::npos);
    EXPECT_NE(p2.find("\n.   Totales:" + std::string(41, ' ') + "      600.00"), std::string::npos) << p2;
}

// "Forma Pag:" above 4 keeps the focus; "Estado:" outside APC too.
TEST(Recin, CriterionChecks) {
    Result r = report_test::run("Recin.Checks", [](const auto& root) { writeStore(root); }, "INFRECIN()",
                                {"type cRgo_C2 5", "tab", "expect-focus cRgo_C2", "type cRgo_C2 4", "tab",
                                 "type cRgo_C1 X", "tab", "expect-focus cRgo_C1", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
}

// The payment orders' listing: one line per order with its payee, withheld
// tax and amount; the page foot sums both.
TEST(Pagb, Listing) {
    auto store = [](const std::filesystem::path& root) {
        writeStore(root);
        report_test::writeTable("QZBEN", {{{"BEN_CODIGO", T("00000001")}, {"BEN_NOMBRE", T("PAGO UNO")},
                                           {"BEN_RIF", T("V-1")}}});
        auto order = [](const char* n, const char* ben, double monto, double ret, int forma) {
            return Row{{"ORD_NUMERO", T(n)},   {"ORD_CODIGO", T(ben)},  {"ORD_FECHA", D(2024, 3, 11)},
                       {"ORD_FORMA", N(forma)}, {"ORD_MONTO", N(monto)}, {"ORD_MTORET", N(ret)},
                       {"ORD_ESTADO", T("C")},  {"ORD_USUARI", T("U1")}};
        };
        report_test::writeTable("QZORD", {order("00000001", "00000001", 200, 4, 2),
                                          order("00000002", "00000002", 50, 0, 1)});
    };
    Result r = report_test::run("Pagb.Listing", store, "INFPAGB()",
                                {"type cRgo_I1 10/03/2024", "type cRgo_F1 12/03/2024", "press &Aceptar",
                                 "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_NE(d.find("Movimiento de caja"), std::string::npos);
    EXPECT_NE(d.find(" 11 00000001 PAGO UNO                V-1                  4.00       200.00 U1         CH"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find(" 11 00000002 No registrado           J-0000000000         0.00        50.00 U1         EF"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("    Totales:" + std::string(38, ' ') + "        4.00       250.00"), std::string::npos) << d;
}

}  // namespace
