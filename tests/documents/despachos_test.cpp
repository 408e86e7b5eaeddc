// Sales, returns and delivery movements by product (INFDESX) end to end,
// period 01/03/2024 to 31/03/2024.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/documents/support.h"

namespace {

using namespace documents_test;

// A line of module `modulo` (origin FAC, D/V, N/E or INV) of product `code`.
Row mov(const char* modulo, const char* origin, const char* doc, const char* code, xb::Value fecha,
        double cajas, double total, const char* cli = "00000001") {
    return with(line(modulo, cli, doc, code, cajas),
                {{"MOV_FECHA", fecha},
                 {"MOV_ORIGEN", T(origin)},
                 {"MOV_CAJAS", N(cajas)},
                 {"MOV_PVP", N(cajas ? total / cajas : 0)},
                 {"MOV_TOTAL", N(total)},
                 {"MOV_ALMACE", T("01")},
                 {"MOV_GRUPO", T("G1")},
                 {"MOV_CODVEN", T("V1")},
                 {"MOV_UNIDAD", T("CAJA")}});
}

Store store(bool withInvoices = true) {
    Store s;
    for (const char* t : {"QZGRU", "QZMARCA", "QZPRO", "QZSUBGRU", "QZVEN"}) s.tables[t] = {};
    s.tables["QZALM"] = {{{"ALM_CODIGO", T("01")}}};
    s.tables["QZCLI"] = {party("00000001", "ALFA C.A.")};
    s.tables["QZINV"] = {product("P1", "ACEITE"), product("P2", "ARROZ"), product("P3", "AZUCAR")};
    auto& m = s.tables["QZMOVI"];
    if (withInvoices) {
        // An invoice line that came from a delivery note: its operation cell is bold.
        m.push_back(with(mov("3", "FAC", "00000100", "P1", D(2024, 3, 5), 10, 100),
                         {{"MOV_ASOTIP", T("NE")}, {"MOV_ASODOC", T("00000050")}}));
        m.push_back(mov("3", "FAC", "00000101", "P1", D(2024, 3, 6), 2, 20, "00000009"));  // no such customer
        m.push_back(mov("3", "FAC", "00000102", "P2", D(2024, 2, 6), 4, 40));  // before: P2 not listed
    }
    m.push_back(mov("4", "FAC", "00000103", "P1", D(2024, 3, 7), 99, 990));  // module 4: skipped
    m.push_back(mov("5", "D/V", "00000104", "P1", D(2024, 3, 8), -1, -10));  // a return, its sign kept
    m.push_back(mov("6", "FAC", "00000105", "P3", D(2024, 3, 9), 99, 990));  // module 6: skipped
    m.push_back(mov("7", "N/E", "00000106", "P3", D(2024, 3, 10), 3, 30));
    return s;
}

std::vector<std::string> script(std::vector<std::string> middle = {}) {
    std::vector<std::string> s = {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024"};
    s.insert(s.end(), middle.begin(), middle.end());
    s.push_back("press &Salida a Excel");
    s.push_back("press &Salir");
    return s;
}

TEST(Despachos, LinesPerProductWithTotals) {
    Result r = run("Despachos.Lines", store(), "INFDESX()", script());
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_TRUE(std::filesystem::exists(r.out / ".." / "drive" / "VURUZORE" / "KVRTEM" / "TABL12100.DBF"));
    Sheet s(r.out / "despx.xls");
    EXPECT_EQ(s.row(3, 5), "Desde: 01/03/2024 Hasta: 31/03/2024||||Detalle Reporte");
    EXPECT_EQ(s.row(4, 13), "Numero|Nombre|Tip|Id|Id|Id|Fecha|Id|U|Unid.|Cantidad|Precio|Total");
    // P1: heading at row 8, its invoice lines and the return, then its total.
    EXPECT_EQ(s.row(8, 3), "|       1|" + pad("P1", 20) + " " + pad("ACEITE", 45));
    EXPECT_EQ(s.row(9, 13), "00000100|" + pad("ALFA C.A.", 40) + "|FAC|" + pad("01", 2) + "|" +
                                pad("G1", 6) + "|" + pad("V1", 4) + "|05/03/2024|" + pad("", 10) + "|" +
                                pad("", 3) + "|" + pad("CAJA", 10) + "|10|10|100");
    EXPECT_EQ(s.cell(9, 3)->font, "Times New Roman,10,1");  // from another document
    EXPECT_EQ(s.cell(10, 3)->font, "Times New Roman,10,0");
    EXPECT_EQ(s.cell(10, 2)->value, "NO EXISTE EL CLIENTE");
    EXPECT_EQ(s.cell(11, 1)->value, "00000104");  // the return after the skipped module "4" line
    EXPECT_EQ(s.cell(11, 13)->value, "-10");
    EXPECT_EQ(s.formula(12, 11), "SUM(K7:K11)");
    EXPECT_EQ(s.cell(12, 10)->value, "Total : ");
    // P3's delivery note after the skipped module "6" line; P2 is not listed.
    EXPECT_EQ(s.row(15, 3), "|       2|" + pad("P3", 20) + " " + pad("AZUCAR", 45));
    EXPECT_EQ(s.cell(16, 1)->value, "00000106");
    EXPECT_EQ(s.cell(17, 10)->value, "Total : ");
    EXPECT_EQ(s.cell(18, 9)->value, "Total Bulto");
    EXPECT_EQ(s.cell(18, 11)->value, "14");
    EXPECT_EQ(s.cell(19, 13)->value, "140");
    EXPECT_EQ(s.header(), "&CDespacho de Productos  en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
}

TEST(Despachos, OriginCriterionAndStoreWithoutInvoiceLines) {
    // Only delivery notes: P3 alone.
    Result r = run("Despachos.Notes", store(), "INFDESX()", script({"type cRgo_C5 N/E"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "despx.xls");
    EXPECT_EQ(s.cell(8, 3)->value, pad("P3", 20) + " " + pad("AZUCAR", 45));
    EXPECT_EQ(s.cell(9, 1)->value, "00000106");
    EXPECT_EQ(s.cell(11, 11)->value, "3");

    // Without any module "3" line the returns and delivery notes are still read.
    Result n = run("Despachos.NoInvoices", store(false), "INFDESX()", script());
    ASSERT_EQ(n.status, 0) << n.stderrText << n.transcript;
    Sheet t(n.out / "despx.xls");
    EXPECT_EQ(t.cell(8, 3)->value, pad("P1", 20) + " " + pad("ACEITE", 45));
    EXPECT_EQ(t.cell(9, 1)->value, "00000104");
    EXPECT_EQ(t.row(13, 3), "|       2|" + pad("P3", 20) + " " + pad("AZUCAR", 45));
}

}  // namespace
