// INFREO3: reorder worksheet "REORDE3.XLS": four years of unit sales, the
// stock at the end of the year, pending sales and purchase orders, the
// minimum stock and the reorder quantity the sheet computes.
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
    dbf::Table& t = fill({.table = "TABLAR3"}, c);
    Sheet s{.file = "REORDE3.XLS",
            .title = "REORDEN",
            .widths = kWorksheetWidths,
            .row3 = warehouseLine(c),
            .columns = {{2, "SEC.", "", C::Seq, ""},
                        {3, "CODIGO", "", C::InvText, "INV_CODIGO"},
                        {4, "NOMBRE PRODUCTO", "", C::InvText, "INV_DESCRI"},
                        salesColumn(c, 5, 3, "VENTA3"),
                        salesColumn(c, 6, 2, "VENTA2"),
                        salesColumn(c, 7, 1, "VENTA1"),
                        salesColumn(c, 8, 0, "VENTA"),
                        {9, "EXIST.", stockHead(c), C::Work, "EXIST"},
                        {10, "PEDIDO DE", "VENTA", C::Work, "PEDIDO"},
                        {11, "ORDEN DE", "COMPRA", C::Work, "ORDENC"},
                        {12, "STOCK", "MINIMO", C::InvNumber, "INV_EXIMIN"},
                        {13, "CANTIDAD", "REPOSICION", C::Formula,
                         "_CELL(nc13+nrow,12) - _CELL(nc13+nrow,9)+_CELL(nc13+nrow,10) "
                         "-_CELL(nc13+nrow,11)",
                         true}},
            .totals = {5, 6, 7, 8, 9},
            .pageTitle = "Reorden en  Excel"};
    writeSheet(s, t, "BD1T");
}

void INFREO3() {
    kit::CallFrame frame("INFREO3");
    dialog("REORDEN", false, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFREO3", INFREO3);

}  // namespace
}  // namespace inventory::reorder
