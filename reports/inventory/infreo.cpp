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
    const Criteria c = readCriteria(false);
    dbf::Table& t = fill({.table = "TABLARE", .salesOrders = false, .purchaseOrders = false,
                          .orderFields = false},
                         c);
    Sheet s{.file = "REORDEN.XLS",
            .title = "REORDEN",
            .widths = {{1, 0.25}, {2, 3.29}, {3, 11.71}, {4, 29.86}, {5, 8.86}, {6, 8.86},
                       {7, 8.86}, {8, 8.86}, {9, 8.86}, {10, 8.86}, {11, 8.86}, {12, 8.86},
                       {13, 8.86}, {14, 8.86}},
            .row3 = warehouseLine(c),
            .row3More = {{5, "Detalle Reporte"}},
            .columns = {{2, "SEC.", "", C::Seq, ""},
                        {3, "CODIGO", "", C::InvText, "INV_CODIGO"},
                        {4, "NOMBRE PRODUCTO", "", C::InvText, "INV_DESCRI"},
                        {5, "VENT.UNID", "", C::Work, "VENTA3", false, c.year - 3},
                        {6, "VENT.UNID", "", C::Work, "VENTA2", false, c.year - 2},
                        {7, "VENT.UNID", "", C::Work, "VENTA1", false, c.year - 1},
                        {8, "VENT.UNID", "", C::Work, "VENTA", false, c.year},
                        {9, "EXIST.", stockHead(c), C::Work, "EXIST"},
                        {10, "TRANSITO.", "", C::Blank, ""},
                        {11, "CON O/C.", "", C::Blank, ""},
                        {12, "PUNTO.", "REORDEN", C::Blank, ""},
                        {13, "MAX.", "", C::InvNumber, "INV_EXIMIN"},
                        {14, "PEDIDO", "", C::Blank, ""}},
            .totals = {5, 6, 7, 8, 9},
            .pageTitle = "Reorden en  Excel"};
    writeSheet(s, t, "BD1T");
}

void INFREO() {
    kit::CallFrame frame("INFREO");
    dialog("REORDEN", false, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFREO", INFREO);

}  // namespace
}  // namespace inventory::reorder
