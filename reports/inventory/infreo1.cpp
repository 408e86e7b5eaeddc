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
            .widths = kWorksheetWidths,
            .row3 = warehouseLine(c),
            .row3More = {{5, "No Doc.-->"}, {7, "N control>"}, {9, "Prove-->"}, {11, "Fecha>"}},
            .columns = {{2, "SEC.", "", C::Seq, ""},
                        {3, "CODIGO", "", C::InvText, "INV_CODIGO"},
                        {4, "NOMBRE PRODUCTO", "", C::InvText, "INV_DESCRI"},
                        salesColumn(c, 5, 0, "VENTA"),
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
