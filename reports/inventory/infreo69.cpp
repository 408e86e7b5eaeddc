// INFREO69: reorder worksheet "REORDE69.XLS" by year or by the last four
// months: the four sales columns, their sum and a reorder quantity that
// adds it.
#include <string>

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/inventory/reorder.h"

namespace inventory::reorder {
namespace {

using C = Column;

const char* const kTitle = "REORDEN ANUAL O ULTIMOS 4 MESES";

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    // true lets the criteria carry a type; 'M' selects the headings for the last four months
    // instead of the annual ones.
    const Criteria c = readCriteria(true);
    dbf::Table& t = fill({.table = "TABLAR69"}, c);
    const bool monthly = c.type == 'M';
    // Column 13 sums the four sales columns; for example, 10 + 12 + 8 + 20 gives 50. Column 14
    // adds the minimum stock to that sum, subtracts the stock, adds pending sales and subtracts
    // purchase orders; for example, 30 + 50 - 40 + 5 - 10 gives 35.
    Sheet s{.file = "REORDE69.XLS",
            .title = kTitle,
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
                        {13, "STOCK.PRO", monthly ? "VENT.MENS" : "VENT.ANUAL", C::Formula,
                         "_CELL(nc13+nrow,5) + _CELL(nc13+nrow,6)+ _CELL(nc13+nrow,7)+ "
                         "_CELL(nc13+nrow,8)"},
                        {14, monthly ? "CANTIDAD" : "CAN.ANUAL", "REPOSICION", C::Formula,
                         "_CELL(nc13+nrow,12)+_CELL(nc13+nrow,13)  - _CELL(nc13+nrow,9)+"
                         "_CELL(nc13+nrow,10) -_CELL(nc13+nrow,11)",
                         true}},
            .totals = {5, 6, 7, 8, 9},
            .pageTitle = "REORDEN ANUAL O ULTIMOS 4 MESES en  Excel"};
    writeSheet(s, t, "BD1T");
}

void INFREO69() {
    kit::CallFrame frame("INFREO69");
    // The true passed here matches the readCriteria(true) in EXCEL.
    dialog(kTitle, true, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFREO69", INFREO69);

}  // namespace
}  // namespace inventory::reorder
