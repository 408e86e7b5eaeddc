// Delivered-not-invoiced balances (INFBACKG) and the clinic's quantities per
// unit kind (INFNOTA4) end to end, period 01/03/2024 to 31/03/2024.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/documents/support.h"

namespace {

using namespace documents_test;

// The module is "7" for delivery-note lines (origin N/E) and "3" otherwise. Only P3 gets group G2.
// By default the customer is 00000001 and the warehouse is 01.
Row note(const char* code, xb::Value fecha, double canund, double factur, const char* lot = "",
         const char* origin = "N/E", const char* cli = "00000001", const char* wh = "01") {
    return with(line(origin == std::string("N/E") ? "7" : "3", cli, "00000300", code, canund, factur),
                {{"MOV_FECHA", fecha},
                 {"MOV_ORIGEN", T(origin)},
                 {"MOV_LOTES", T(lot)},
                 {"MOV_ALMACE", T(wh)},
                 {"MOV_GRUPO", T(code == std::string("P3") ? "G2" : "G1")}});
}

// The catalogues the code checks reopen, and the delivery-note lines.
Store store() {
    // The catalogues are present but empty. Two warehouses, two customers and two sellers give the
    // criteria something to match.
    Store s;
    for (const char* t : {"QZGRU", "QZMARCA", "QZPRO", "QZSUBGRU"}) s.tables[t] = {};
    s.tables["QZALM"] = {{{"ALM_CODIGO", T("01")}}, {{"ALM_CODIGO", T("02")}}};
    s.tables["QZCLI"] = {party("00000001", "ALFA C.A."), party("00000002", "BETA S.R.L.")};
    s.tables["QZVEN"] = {seller("05", "DRA. RONDON"), seller("12", "DR. BRICENO")};
    s.tables["QZINV"] = {with(product("P1", "ACEITE"), {{"INV_CODMAR", T("M1")}}),
                         with(product("P2", "ARROZ"), {{"INV_CODMAR", T("M2")}}),
                         with(product("P3", "AZUCAR"), {{"INV_CODMAR", T("M1")}})};
    s.tables["QZMOVI"] = {
        note("P1", D(2024, 2, 15), 10, 4),           // before: previous balance 6
        note("P1", D(2024, 3, 5), 8, 3, "L1"),
        note("P1", D(2024, 3, 6), 2, 1, "L2"),
        note("P1", D(2024, 3, 7), 50, 0, "", "FAC"),  // an invoice line never counts
        note("P2", D(2024, 2, 10), 5, 0),            // only before: not listed
        note("P3", D(2024, 3, 8), 4, 4),             // delivered and invoiced cancel
        note("P3", D(2024, 3, 9), 1, 0, "", "N/E", "00000002", "02"),
        note("P1", D(2024, 4, 1), 7, 0),             // after the period
    };
    return s;
}

// The widths match the product-code and lot fields, so padded cells compare whole.
const std::string kP1 = pad("P1", 20), kP3 = pad("P3", 20), kBlankLot = pad("", 15);

TEST(Delivered, BalancesPerProductAndFormulas) {
    Result r = run("Delivered.Products", store(), "INFBACKG()", period({}, "press &Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "SALDnte.xls");
    EXPECT_EQ(s.row(2, 1), "Producto entregado  ");
    EXPECT_EQ(s.row(3, 6), "Desde: 01/03/2024 Hasta: 31/03/2024 |||||Detalle Reporte");
    EXPECT_EQ(s.cell(1, 7)->align, 3);
    // Each head spans two rows, row 4 and row 5.
    EXPECT_EQ(s.row(4, 10), "Sec.|Grupo|Marca|Lotes|Codigo|Decripcion del|Saldo|Inventario|Inventario|Saldo");
    EXPECT_EQ(s.row(5, 10), "||||Producto|Producto|Anterior|Entregado|Facturado|Final");
    EXPECT_EQ(s.cell(5, 2)->font, "Arial,10,0");
    // P1: 6 before, 10 delivered and 4 invoiced in the period (the invoice
    // line and the April note do not count); P3 cancels out; P2 has lines
    // before the period only.
    EXPECT_EQ(s.row(6, 9), "1|" + pad("G1", 6) + "|" + pad("M1", 6) + "|" + kBlankLot + "|" + kP1 + "|" +
                               pad("ACEITE", 45) + "|6|10|-4");
    // The final balance is left as a formula for the spreadsheet to compute, not written as a
    // value.
    EXPECT_EQ(s.formula(6, 10), "G6+(H6+I6)");
    EXPECT_EQ(s.cell(6, 7)->format, "#,##0.00");
    // For P3, 4 + 1 = 5 are delivered and 4 invoiced, with no earlier balance: 0 + 5 − 4 = 1.
    EXPECT_EQ(s.row(7, 9), "2|" + pad("G2", 6) + "|" + pad("M1", 6) + "|" + kBlankLot + "|" + kP3 + "|" +
                               pad("AZUCAR", 45) + "|0|5|-4");
    // The totals always sit at row 11, leaving blank rows after the products.
    EXPECT_EQ(s.row(8, 10), "");
    EXPECT_EQ(s.cell(11, 6)->value, "TOTALES....");
    EXPECT_EQ(s.formula(11, 7), "SUM(G6:G7)");
    EXPECT_EQ(s.formula(11, 9), "SUM(I6:I7)");
    EXPECT_EQ(s.formula(11, 10), "G11+H11+I11");
    EXPECT_EQ(s.lastRow(), 11);
    EXPECT_EQ(s.header(), "&Cproducto entregado  en  Excel&");
    // The work table is left behind on the drive after the run.
    EXPECT_TRUE(std::filesystem::exists(r.out.parent_path() / "drive" / "VURUZORE" / "TABLANTE00.DBF"));

    const auto cells = recomputed(r.out / "SALDnte.xls");
    // An empty result means LibreOffice did not recompute, and then these checks are skipped.
    if (!cells.empty()) {
        ASSERT_GE(cells.size(), 11u);
        EXPECT_EQ(cells[5][9], "12");   // 6 + 10 - 4
        EXPECT_EQ(cells[6][9], "1");
        // The totals are 6 previous, 10 + 5 = 15 delivered and 4 + 4 = 8 invoiced, giving 13.
        EXPECT_EQ(cells[10][9], "13");  // 6 + 15 - 8
    }
}

TEST(Delivered, TwoLotsGiveTwoRows) {
    // The lot range L1 to L2 splits P1 by lot. The February note, with a blank lot, adds nothing
    // to either row.
    Result r = run("Delivered.Lots", store(), "INFBACKG()",
                   period({"type cRgo_I5 L1", "type cRgo_F5 L2"}, "press &Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "SALDnte.xls");
    EXPECT_EQ(s.row(6, 9), "1|" + pad("G1", 6) + "|" + pad("M1", 6) + "|" + pad("L1", 15) + "|" + kP1 + "|" +
                               pad("ACEITE", 45) + "|0|8|-3");
    EXPECT_EQ(s.row(7, 9), "2|" + pad("G1", 6) + "|" + pad("M1", 6) + "|" + pad("L2", 15) + "|" + kP1 + "|" +
                               pad("ACEITE", 45) + "|0|2|-1");
    EXPECT_EQ(s.lastRow(), 11);
}

TEST(Delivered, WarehouseAndCustomer) {
    // Warehouse 02 together with customer 00000002 matches only the 9 March note: P3, quantity 1.
    Result r = run("Delivered.Criteria", store(), "INFBACKG()",
                   period({"type cRgo_C1 02", "tab", "type cRgo_C2 00000002", "tab"}, "press &Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "SALDnte.xls");
    // Choosing a customer appends its code and padded name to the title.
    EXPECT_EQ(s.row(2, 1), "Producto entregado  00000002:" + pad("BETA S.R.L.", 40));
    EXPECT_EQ(s.row(3, 1), "Desde: 01/03/2024 Hasta: 31/03/2024 Almacen :02");
    EXPECT_EQ(s.cell(6, 5)->value, kP3);
    EXPECT_NEAR(num(s, 6, 8), 1, 1e-9);
    EXPECT_EQ(s.row(7, 10), "");
}

// ---- the clinic member ---------------------------------------------------------------

Store clinicStore() {
    // The clinic store reuses the base catalogues and replaces only the products and the lines.
    // Each service line carries its unit kind, its total and a seller.
    Store s = store();
    auto service = [](const char* code, const char* unit, double canund, double total, const char* ven,
                      const char* origin = "N/E") {
        return with(line("7", "00000001", "00000400", code, canund),
                    {{"MOV_FECHA", D(2024, 3, 10)}, {"MOV_ORIGEN", T(origin)}, {"MOV_UNIDAD", T(unit)},
                     {"MOV_TOTAL", N(total)}, {"MOV_CODVEN", T(ven)}, {"MOV_GRUPO", T("SM")}});
    };
    s.tables["QZINV"] = {product("X1", "RADIOGRAFIA"), product("X2", "HONORARIOS")};
    // The FAC line, with 9 units for 999, is an invoice and must never count.
    s.tables["QZMOVI"] = {service("X1", "ESTUDIO", 1, 300, "05"), service("X2", "HONORA", 1, 120, "05"),
                          service("X1", "ESTUDIO", 2, 600, "12"), service("X1", "ESTUDIO", 9, 999, "05", "FAC")};
    return s;
}

TEST(Delivered, ClinicQuantitiesOfOneDoctor) {
    // Doctor 05 keeps the X1 line at 300 and the X2 line at 120. Doctor 12's line and the invoice
    // line drop out.
    Result r = run("Delivered.Clinic", clinicStore(), "INFNOTA4()",
                   period({"type cRgo_C1 05", "tab"}, "press &Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "SALDnte.xls");
    EXPECT_EQ(s.row(2, 1), "Productos Facturados  ");
    EXPECT_EQ(s.row(3, 1), "Desde: 01/03/2024 Hasta: 31/03/2024 MEDICO :05 " + pad("DRA. RONDON", 40));
    EXPECT_EQ(s.row(4, 7), "Sec.|Grupo|UNIDAD|Codigo|Decripcion del|Productos|Facturado");
    EXPECT_EQ(s.row(6, 7), "1|" + pad("SM", 6) + "|" + pad("ESTUDIO", 15) + "|" + pad("X1", 20) + "|" +
                               pad("RADIOGRAFIA", 45) + "|1|300");
    EXPECT_EQ(s.row(7, 7), "2|" + pad("SM", 6) + "|" + pad("HONORA", 15) + "|" + pad("X2", 20) + "|" +
                               pad("HONORARIOS", 45) + "|1|120");
    EXPECT_EQ(s.formula(11, 6), "SUM(F6:F7)");
    EXPECT_EQ(s.formula(11, 7), "SUM(G6:G7)");
    EXPECT_EQ(s.header(), "");
    EXPECT_EQ(s.footer(), "");
}

TEST(Delivered, ClinicUnitRange) {
    Result r = run("Delivered.ClinicUnits", clinicStore(), "INFNOTA4()",
                   period({"type cRgo_I5 ESTUDIO", "type cRgo_F5 ESTUDIO"}, "press &Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "SALDnte.xls");
    EXPECT_EQ(s.cell(6, 3)->value, pad("ESTUDIO", 15));
    EXPECT_NEAR(num(s, 6, 6), 3, 1e-9);
    EXPECT_NEAR(num(s, 6, 7), 900, 1e-9);
    EXPECT_EQ(s.row(7, 7), "");
}

}  // namespace
