// INFREO: reorder worksheet "REORDEN.XLS": four years of unit sales, the
// stock, the minimum stock and empty columns to fill by hand.
#include <string>

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/inventory/reorder.h"

namespace inventory::reorder {
namespace {

using C = Column;

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    // false is passed here; INFREO69 passes true and is the one that reads c.type.
    const Criteria c = readCriteria(false);
    // Sales orders, purchase orders and order fields are all turned off, and no column of this
    // sheet reads PEDIDO or ORDENC.
    dbf::Table& t = fill({.table = "TABLARE", .salesOrders = false, .purchaseOrders = false,
                          .orderFields = false},
                         c);
    // Each column gives its sheet column, two heading lines, kind and source field. The sales
    // columns run from three years back in column 5 to the chosen year in column 8, and the Blank
    // columns are left empty.
    Sheet s{.file = "REORDEN.XLS",
            .title = "REORDEN",
            .widths = kWorksheetWidths,
            .row3 = warehouseLine(c),
            .row3More = {{5, "Detalle Reporte"}},
            .columns = {{2, "SEC.", "", C::Seq, ""},
                        {3, "CODIGO", "", C::InvText, "INV_CODIGO"},
                        {4, "NOMBRE PRODUCTO", "", C::InvText, "INV_DESCRI"},
                        salesColumn(c, 5, 3, "VENTA3"),
                        salesColumn(c, 6, 2, "VENTA2"),
                        salesColumn(c, 7, 1, "VENTA1"),
                        salesColumn(c, 8, 0, "VENTA"),
                        {9, "EXIST.", stockHead(c), C::Work, "EXIST"},
                        {10, "TRANSITO.", "", C::Blank, ""},
                        {11, "CON O/C.", "", C::Blank, ""},
                        {12, "PUNTO.", "REORDEN", C::Blank, ""},
                        {13, "MAX.", "", C::InvNumber, "INV_EXIMIN"},
                        {14, "PEDIDO", "", C::Blank, ""}},
            .totals = {5, 6, 7, 8, 9},
            .pageTitle = "Reorden en  Excel"};
    // The sheet totals columns 5 to 9, the four sales years and the stock.
    writeSheet(s, t, "BD1T");
}

void INFREO() {
    kit::CallFrame frame("INFREO");
    dialog("REORDEN", false, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFREO", INFREO);

}  // namespace
}  // namespace inventory::reorder
