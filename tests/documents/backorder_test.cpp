// Pending documents (INFBACK and its members, INFPEDI1) and the purchase
// order register (INFORDENC) end to end on small fixture stores; the rows
// of each sheet are worked out by hand from the fixture.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/documents/support.h"

namespace {

using namespace documents_test;

// Padded to the widths the sheets show: names 40, codes 20, descriptions 45.
const std::string kAlfa = pad("ALFA C.A.", 40);
const std::string kNandu = pad("PANADERIA \xC3\x91" "ANDU", 40);  // stored in CP850 as 0xA5
const std::string kP1 = pad("P1", 20), kP2 = pad("P2", 20), kP9 = pad("P9", 20);
const std::string kAceite = pad("ACEITE", 45), kArroz = pad("ARROZ", 45);

// Sales orders around March 2024: pending ones, numbers "12" and "123",
// a voided and a settled order, one without lines, one whose customer and
// product are missing, one after the period.
Store ordersStore() {
    // QZCLI lacks 00000009 and QZINV lacks P9, so order 16 has neither its customer nor its
    // product. Order 15 has no lines. Order 17 falls after March, 13 is voided (A) and 14 settled
    // (C).
    Store s;
    s.tables["QZCLI"] = {party("00000001", "ALFA C.A."), party("00000002", "PANADERIA \xA5" "ANDU"),
                         party("00000003", "GAMMA")};
    s.tables["QZINV"] = {product("P1", "ACEITE"), product("P2", "ARROZ")};
    s.tables["QZPEDV"] = {
        header("PD", "00000012", "00000001", D(2024, 3, 5), "P", "V1"),
        header("PD", "00000123", "00000001", D(2024, 3, 10), "P"),
        header("PD", "00000013", "00000001", D(2024, 3, 10), "A"),
        header("PD", "00000014", "00000002", D(2024, 3, 10), "C"),
        header("PD", "00000015", "00000002", D(2024, 3, 20), "P"),
        header("PD", "00000016", "00000009", D(2024, 3, 21), "P"),
        header("PD", "00000017", "00000001", D(2024, 4, 20), "P"),
    };
    // The two numbers come out in the sheet as the ordered and invoiced quantities, and their
    // difference is what remains to invoice. Order 13's line is present, but its order is not
    // listed.
    s.tables["QZMOVIP"] = {
        line("3", "00000001", "00000012", "P1", 10, 4), line("3", "00000001", "00000012", "P2", 5, 5),
        line("3", "00000001", "00000123", "P1", 3, 5),  line("3", "00000001", "00000013", "P1", 7, 0),
        line("3", "00000009", "00000016", "P9", 2, 0),  line("3", "00000001", "00000017", "P2", 1, 0),
    };
    return s;
}

// Types the March 2024 period, then the given steps, then the export button, then exits. The
// register uses a different button label, passed as the second argument.
std::vector<std::string> script(std::vector<std::string> middle, const char* button = "press &Salida a Excel") {
    std::vector<std::string> s = {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024"};
    s.insert(s.end(), middle.begin(), middle.end());
    s.push_back(button);
    s.push_back("press &Salir");
    return s;
}

TEST(Backorder, PendingOrdersGroupedByCustomer) {
    Result r = run("Backorder.Orders", ordersStore(), "INFBACK()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // s.row(r, n) joins the first n cells of row r with "|". A leading "|" therefore means an
    // empty first column.
    Sheet s(r.out / "Back001.xls");
    EXPECT_EQ(s.row(1, 6), "|Empresa Prueba||||Fecha:" + report_test::today());
    EXPECT_EQ(s.row(2, 2), "|Backorder de Pedidos de ventas.");
    EXPECT_EQ(s.row(3, 6), "|Desde: 01/03/2024 Hasta: 31/03/2024||Detalle Reporte");
    EXPECT_EQ(s.row(4, 6), "|CODIGO.|NOMBRE DEL PRODUCTO|CANT.|CANT.|TOTAL CANT.");
    EXPECT_EQ(s.row(5, 6), "|||PEDIDA|FACTURADA|X FACTURAR");
    EXPECT_EQ(s.cell(4, 4)->border, "1110");
    EXPECT_EQ(s.cell(5, 4)->border, "1101");
    EXPECT_EQ(s.cell(4, 4)->font, "Arial,10,1");

    // "12" and "123" are two orders; the voided, the settled and the later
    // orders are not listed; the order without lines keeps its heading.
    EXPECT_EQ(s.row(6, 6), "| NUMERO PEDIDO: 00000012  CLIENTE:  " + kAlfa + " FECHA:05/03/2024");
    EXPECT_EQ(s.cell(6, 2)->border, "0000");
    // 10 ordered minus 4 invoiced leaves 6.
    EXPECT_EQ(s.row(7, 6), "|" + kP1 + "|" + kAceite + "|10|4|6");
    EXPECT_EQ(s.cell(7, 2)->font, "Times New Roman,10,0");
    EXPECT_EQ(s.cell(7, 4)->border, "1111");
    EXPECT_EQ(s.row(8, 6), "|" + kP2 + "|" + kArroz + "|5|5|0");
    EXPECT_EQ(s.row(9, 6), "");
    EXPECT_EQ(s.row(10, 6), "| NUMERO PEDIDO: 00000123  CLIENTE:  " + kAlfa + " FECHA:10/03/2024");
    // Invoicing more than was ordered gives a negative remainder: 3 - 5 = -2.
    EXPECT_EQ(s.row(11, 6), "|" + kP1 + "|" + kAceite + "|3|5|-2");
    // The customer subtotal sums its orders: 10+5+3 = 18 ordered, 4+5+5 = 14 invoiced and 6+0-2 =
    // 4 pending.
    EXPECT_EQ(s.row(13, 6), "|Cod: 00000001|Cliente: " + kAlfa + "|18|14|4");
    EXPECT_EQ(s.cell(13, 2)->font, "Arial,10,1");
    EXPECT_EQ(s.cell(13, 4)->border, "1111");
    // The heads repeat for the next customer, "PEDIDIDA" in the lower row.
    EXPECT_EQ(s.row(16, 6), "|||Detalle Reporte");
    EXPECT_EQ(s.row(17, 6), "|CODIGO.|NOMBRE DEL PRODUCTO|CANT.|CANT.|TOTAL CANT.");
    EXPECT_EQ(s.row(18, 6), "|||PEDIDIDA|FACTURADA|X FACTURAR");
    EXPECT_EQ(s.row(19, 6), "| NUMERO PEDIDO: 00000015  CLIENTE:  " + kNandu + " FECHA:20/03/2024");
    EXPECT_EQ(s.row(20, 6), "");
    // An order without lines gives a subtotal of zeros.
    EXPECT_EQ(s.row(21, 6), "|Cod: 00000002|Cliente: " + kNandu + "|0|0|0");
    EXPECT_EQ(s.row(26, 6), "|||PEDIDIDA|FACTURADA|X FACTURAR");
    // A missing customer and a missing product leave blank cells.
    EXPECT_EQ(s.row(27, 6), "| NUMERO PEDIDO: 00000016  CLIENTE:  " + pad("", 40) + " FECHA:21/03/2024");
    // Unknown product P9 keeps its code but leaves a blank description, with 2 - 0 = 2 pending.
    EXPECT_EQ(s.row(28, 6), "|" + kP9 + "|" + pad("", 45) + "|2|0|2");
    EXPECT_EQ(s.row(30, 6), "|Cod: " + pad("", 8) + "|Cliente: " + pad("", 40) + "|2|0|2");
    // No heads after the last subtotal.
    EXPECT_EQ(s.lastRow(), 30);

    EXPECT_EQ(s.width(2), 14.29);
    EXPECT_EQ(s.header(), "&CBackorder de Pedido de Ventas&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
    // The work table takes the user code at the end of its fixed name.
    const auto drive = r.out.parent_path() / "drive" / "VURUZORE";
    EXPECT_TRUE(std::filesystem::exists(drive / "XPED00.DBF"));
    EXPECT_TRUE(std::filesystem::exists(drive / "XPED00.CDX"));
    EXPECT_FALSE(std::filesystem::exists(drive / "XPED.DBF"));
}

TEST(Backorder, CustomerCriterionPaddedAndWithoutPendingOrders) {
    // "2" becomes 00000002: that customer's order and one subtotal.
    Result r = run("Backorder.Criterion", ordersStore(), "INFBACK()", script({"type cRgo_C1 2"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "Back001.xls");
    EXPECT_EQ(s.row(6, 6), "| NUMERO PEDIDO: 00000015  CLIENTE:  " + kNandu + " FECHA:20/03/2024");
    EXPECT_EQ(s.row(8, 6), "|Cod: 00000002|Cliente: " + kNandu + "|0|0|0");
    EXPECT_EQ(s.lastRow(), 8);

    // A customer without pending orders: the heads only.
    Result g = run("Backorder.CriterionEmpty", ordersStore(), "INFBACK()", script({"type cRgo_C1 3"}));
    ASSERT_EQ(g.status, 0) << g.stderrText << g.transcript;
    // Rows 1 to 5 are the heads, so a last row of 5 means nothing was listed.
    EXPECT_EQ(Sheet(g.out / "Back001.xls").lastRow(), 5);
}

TEST(Backorder, UnknownCustomerIsAskedAbout) {
    // The unknown code is padded to 00000123. Answering no returns focus to the field, and the
    // sheet is never exported.
    Result r = run("Backorder.Unknown", ordersStore(), "INFBACK()",
                   {"type cRgo_C1 123", "tab", "answer no", "expect-focus cRgo_C1", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.transcript.find("El Codigo del Cliente: 00000123 No Existe"), std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("Error en Captura"), std::string::npos);
}

TEST(Backorder, FlatOrderLinesByNumber) {
    Result r = run("Backorder.Flat", ordersStore(), "INFPEDI1()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ORDENC.xls");
    // Here s.row(r, 7) joins seven cells, one more than in the backorder sheets.
    EXPECT_EQ(s.row(4, 7), "|No|N Orden|CLIENTE.|ITEM.|DESCRIPCION.|CANTIDA.");
    EXPECT_EQ(s.row(5, 7), "|ORDEN|Cliente|||PRODUCTOS|ORDEN");
    EXPECT_EQ(s.cell(5, 2)->font, "Arial,10,0");
    // The rows follow the padded order number as text: 00000012, 00000016, then 00000123. Orders
    // 15 (no lines), 13 (voided) and 17 (after March) are absent.
    EXPECT_EQ(s.row(6, 7), "|00000012|00000001|" + kAlfa + "|" + kP1 + "|" + kAceite + "|10");
    EXPECT_EQ(s.row(7, 7), "|00000012|00000001|" + kAlfa + "|" + kP2 + "|" + kArroz + "|5");
    EXPECT_EQ(s.row(8, 7), "|00000016|" + pad("", 8) + "|" + pad("", 40) + "|" + kP9 + "|" + pad("", 45) + "|2");
    EXPECT_EQ(s.row(9, 7), "|00000123|00000001|" + kAlfa + "|" + kP1 + "|" + kAceite + "|3");
    EXPECT_EQ(s.lastRow(), 9);
}

TEST(Backorder, QuotationsOneRowPerNumberAndCotizadaHeads) {
    Store st = ordersStore();
    // Number 00000050 appears twice, with the 1st and 2nd of March as dates.
    st.tables["QZCOTZ"] = {header("CT", "00000050", "00000001", D(2024, 3, 1), "P"),
                           header("CT", "00000050", "00000001", D(2024, 3, 2), "P"),
                           header("CT", "00000051", "00000002", D(2024, 3, 3), "P")};
    // Quotation lines use module "1": 4 quoted, 1 invoiced, 3 pending.
    st.tables["QZMOVIC"] = {line("1", "00000001", "00000050", "P1", 4, 1)};
    Result r = run("Backorder.Quotations", st, "INFBACKC()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "Backc002.xls");
    // The number read twice gives one row holding the last one's date.
    EXPECT_EQ(s.row(6, 6), "| NUMERO COTIZACION: 00000050  CLIENTE:  " + kAlfa + " FECHA:02/03/2024");
    EXPECT_EQ(s.row(7, 6), "|" + kP1 + "|" + kAceite + "|4|1|3");
    EXPECT_EQ(s.row(9, 6), "|Cod: 00000001|Cliente: " + kAlfa + "|4|1|3");
    EXPECT_EQ(s.row(14, 6), "|||COTIZADA|FACTURADA|X FACTURAR");
    EXPECT_EQ(s.row(15, 6), "| NUMERO COTIZACION: 00000051  CLIENTE:  " + kNandu + " FECHA:03/03/2024");
}

TEST(Backorder, PurchaseRequestsOfSuppliers) {
    Store st = ordersStore();
    st.tables["QZPRO"] = {party("00000501", "PROV UNO")};
    st.tables["QZCOTC"] = {with(header("SC", "00000070", "00000501", D(2024, 3, 4), "P"),
                                {{"FAC_TIPMON", T("DOLARES")}})};
    // Supplier request lines use module "2": 8 requested, 3 invoiced, 5 pending.
    st.tables["QZMOVIZ"] = {line("2", "00000501", "00000070", "P2", 8, 3)};
    Result r = run("Backorder.Requests", st, "INFBACKSLC()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "BackSoliCt.xls");
    EXPECT_EQ(s.row(6, 6), "| No.Documento: 00000070 Tipo de Moneda: DOLARES    Proveedor: PROV UNO "
                           "FECHA:04/03/2024");
    EXPECT_EQ(s.row(7, 6), "|" + kP2 + "|" + kArroz + "|8|3|5");
    EXPECT_EQ(s.row(9, 6), "|Cod: 00000501|PROVEEDOR: " + pad("PROV UNO", 40) + "|8|3|5");
    EXPECT_EQ(s.header(), "&CBackorder de Solicitud de Cotizacion en Compra&");
}

TEST(Backorder, MissingLineTableIsReported) {
    Store st = ordersStore();
    st.tables.erase("QZMOVIP");
    Result r = run("Backorder.MissingLines", st, "INFBACK()", script({}));
    // A missing line table makes the run end with status 1, and the error log names the missing
    // table.
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.hasFile("error.log")) << r.transcript;
    std::ifstream in(r.out / "error.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("QZMOVIP"), std::string::npos) << log;
}

TEST(Backorder, EmptyHeaderTableGivesTheHeadsOnly) {
    Store st = ordersStore();
    // With both tables empty, the report still exits normally and writes only the heads.
    st.tables["QZNOTAE"] = {};
    st.tables["QZMOVI"] = {};
    Result r = run("Backorder.EmptyNotes", st, "INFBACKN()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "BacN001.xls");
    EXPECT_EQ(s.row(2, 2), "|Backorder de NOTA DE ENTREGAs de ventas.");
    EXPECT_EQ(s.row(5, 6), "|||PEDIDA|FACTURADA|X FACTURAR");
    EXPECT_EQ(s.lastRow(), 5);
}

// ---- the purchase-order register ----------------------------------------------------

Store purchaseStore() {
    Store s;
    s.tables["QZPRO"] = {party("00000501", "PROV \xA5" "U", "J-501")};
    // Builds an OC header with its net, gross and tax set: net = gross + tax, e.g. 116 = 100 + 16.
    auto order = [](const char* num, const char* sup, xb::Value d, const char* estado, double neto,
                    double bruto, double impto) {
        return with(header("OC", num, sup, d, estado),
                    {{"FAC_NETO", N(neto)}, {"FAC_BRUTO", N(bruto)}, {"FAC_IMPTO", N(impto)}});
    };
    // 200 falls before the period and 203 after it. 201 is pending from the known supplier. 202 is
    // annulled and names a supplier QZPRO does not have.
    s.tables["QZORDC"] = {order("00000200", "00000501", D(2024, 2, 20), "P", 58, 50, 8),
                          order("00000201", "00000501", D(2024, 3, 1), "P", 116, 100, 16),
                          order("00000202", "00000599", D(2024, 3, 5), "A", 232, 200, 32),
                          order("00000203", "00000501", D(2024, 4, 10), "C", 11.6, 10, 1.6)};
    return s;
}

TEST(PurchaseOrders, RegisterByDateWithTotalFormulas) {
    Result r = run("PurchaseOrders.Register", purchaseStore(), "INFORDENC()", script({}, "press &Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ORDENCO.xls");
    EXPECT_EQ(s.row(1, 8), "|Empresa Prueba||||||Fecha:15/03/2024");
    EXPECT_EQ(s.cell(1, 2)->font, "Arial,14,1");
    EXPECT_EQ(s.row(2, 2), "|Orden de Compras ORDENADO POR FECHA");
    EXPECT_EQ(s.row(3, 2), "|Desde: 01/03/2024 Hasta: 31/03/2024");
    EXPECT_EQ(s.row(4, 9), "Sec.|Fecha|Nro ORDEN.|NOMBRE O RAZON SOCIAL|R.I.F|ORDEN + IMPTOS|BASE|IMPUESTO|E");
    EXPECT_EQ(s.cell(4, 1)->border, "1111");
    // The annulled order is listed (no state given); the unknown supplier
    // is named so; the order after the end date is read but not written.
    EXPECT_EQ(s.row(5, 9), "1|01/03/2024|00000201|" + pad("PROV \xC3\x91U", 40) + "|" + pad("J-501", 15) +
                               "|116|100|16|P");
    EXPECT_EQ(s.cell(5, 6)->format, "#,##0.00");
    EXPECT_EQ(s.row(6, 9), "2|05/03/2024|00000202|NO EXISTE EL CLIENTE|NO TIENE RIF|232|200|32|A");
    // One blank row separates the listed orders from the totals row.
    EXPECT_EQ(s.row(7, 9), "");
    EXPECT_EQ(s.cell(8, 5)->value, "Totales..:");
    // The total is a formula over the written rows 5 to 6 rather than a stored number.
    EXPECT_EQ(s.formula(8, 6), "SUM(F5:F6)");
    EXPECT_EQ(s.formula(8, 8), "SUM(H5:H6)");
    EXPECT_EQ(s.lastRow(), 8);
    EXPECT_EQ(s.header(), "&COrden de Compras en  Excel&");

    // The cells are checked only when recomputed returns any. Indices are zero-based, so [7][5] is
    // F8: 116 + 232 = 348, and [7][7] is H8: 16 + 32 = 48.
    const auto cells = recomputed(r.out / "ORDENCO.xls");
    if (!cells.empty()) {
        ASSERT_GE(cells.size(), 8u);
        EXPECT_EQ(cells[7][5], "348");
        EXPECT_EQ(cells[7][7], "48");
    }
}

TEST(PurchaseOrders, StateCriterion) {
    Result r = run("PurchaseOrders.State", purchaseStore(), "INFORDENC()",
                   script({"type cRgo_C1 P"}, "press Salida a &Excel"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ORDENCO.xls");
    // Criterion P keeps only order 201, since 200 is before the period and 202 is in state A.
    EXPECT_EQ(s.cell(5, 3)->value, "00000201");
    EXPECT_EQ(s.row(6, 9), "");
    // With one data row, the blank row is row 6, and the totals at row 7 sum only F5.
    EXPECT_EQ(s.formula(7, 6), "SUM(F5:F5)");
}

TEST(PurchaseOrders, PeriodWithNothingInIt) {
    Store st = purchaseStore();
    Result r = run("PurchaseOrders.Nothing", st, "INFORDENC()",
                   {"type cRgo_I1 01/06/2024", "type cRgo_F1 30/06/2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ORDENCO.xls");
    // With no orders in June, row 5 is the blank row and the totals follow at row 6.
    EXPECT_EQ(s.row(5, 9), "");
    EXPECT_EQ(s.cell(6, 5)->value, "Totales..:");
    EXPECT_EQ(s.lastRow(), 6);
}

}  // namespace
