// INFREO4: "STOCK.XLS", the stock, the quantity pending on sales orders,
// the available stock and the price of level A of every product.
#include <string>

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/inventory/reorder.h"

namespace inventory::reorder {
namespace {

using C = Column;

const char* const kTitle = "STOCK DISPONIBLE + LISTA DE PRECIO";

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const Criteria c = readCriteria(false);
    // Purchase orders are turned off, so the work table supplies EXIST and PEDIDO but not ORDENC,
    // which no column here reads.
    dbf::Table& t = fill({.table = "TABLAR4", .purchaseOrders = false}, c);
    // The stock heading is plain "EXIST" when no warehouse is chosen. Column 7 subtracts the
    // pending sales from the stock on each row; for example, 40 in stock and 15 pending give 25.
    // The totals include the unit-price column 8.
    Sheet s{.file = "STOCK.XLS",
            .title = kTitle,
            .dateColumn = 8,
            .widths = {{1, 0.25}, {2, 3.29}, {3, 11.71}, {4, 34.86}, {5, 11.86}, {6, 11.86},
                       {7, 11.86}, {8, 12.86}},
            .row3 = warehouseLine(c),
            .columns = {{2, "SEC.", "", C::Seq, ""},
                        {3, "CODIGO", "", C::InvText, "INV_CODIGO"},
                        {4, "NOMBRE PRODUCTO", "", C::InvText, "INV_DESCRI"},
                        {5, "STOCK", c.warehouse.empty() ? std::string("EXIST") : stockHead(c),
                         C::Work, "EXIST"},
                        {6, "PEDIDO DE", "VENTA", C::Work, "PEDIDO"},
                        {7, "STOCK", "DISPONIBLE", C::Formula,
                         "_CELL(nc13+nrow,5) - _CELL(nc13+nrow,6)"},
                        {8, "PRECIO", "UNITARIO (A)", C::InvNumber, "INV_PVPUA"}},
            .totals = {5, 6, 7, 8},
            .pageTitle = "LISTA DE PRECIO  en  Excel"};
    writeSheet(s, t, "BD1T");
}

void INFREO4() {
    kit::CallFrame frame("INFREO4");
    // kTitle is shared by the dialog and the sheet title.
    dialog(kTitle, false, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFREO4", INFREO4);

}  // namespace
}  // namespace inventory::reorder
