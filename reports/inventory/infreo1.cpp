// INFREO1: reorder worksheet "REORDE1.XLS": sales of the chosen year, the
// stock, unit cost and weight, the minimum stock and columns to fill by
// hand (with prompts for the purchase document in row 3).
#include <string>

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/inventory/reorder.h"

namespace inventory::reorder {
namespace {

using C = Column;

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const Criteria c = readCriteria(false);
    dbf::Table& t = fill({.table = "TABLAR1", .salesOrders = false, .purchaseOrders = false,
                          .orderFields = false},
                         c);
    Sheet s{.file = "REORDE1.XLS",
            .title = "REORDEN",
            .widths = {{1, 0.25}, {2, 3.29}, {3, 11.71}, {4, 29.86}, {5, 8.86}, {6, 8.86},
                       {7, 8.86}, {8, 8.86}, {9, 8.86}, {10, 8.86}, {11, 8.86}, {12, 8.86},
                       {13, 8.86}, {14, 8.86}},
            .row3 = warehouseLine(c),
            .row3More = {{5, "No Doc.-->"}, {7, "N control>"}, {9, "Prove-->"}, {11, "Fecha>"}},
            .columns = {{2, "SEC.", "", C::Seq, ""},
                        {3, "CODIGO", "", C::InvText, "INV_CODIGO"},
                        {4, "NOMBRE PRODUCTO", "", C::InvText, "INV_DESCRI"},
                        {5, "VENT.UNID", "", C::Work, "VENTA", false, c.year},
                        {6, "EXIST.", stockHead(c), C::Work, "EXIST"},
                        {7, "COSTO", "UNITARIO", C::InvNumber, "INV_COSUND"},
                        {8, "PESO", "", C::InvNumber, "INV_IMPPAT"},
                        {9, "CON O/C.", "", C::Blank, ""},
                        {10, "PUNTO.", "REORDEN", C::Blank, ""},
                        {11, "MAX.", "", C::InvNumber, "INV_EXIMIN"},
                        {12, "PEDIDO", "", C::Blank, ""}},
            .totals = {5, 6, 7, 8, 9},
            .pageTitle = "Reorden en  Excel"};
    writeSheet(s, t, "BD1T");
}

void INFREO1() {
    kit::CallFrame frame("INFREO1");
    dialog("REORDEN", false, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFREO1", INFREO1);

}  // namespace
}  // namespace inventory::reorder
