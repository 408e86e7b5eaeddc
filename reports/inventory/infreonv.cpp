// INFREONV: reorder worksheet by product for one warehouse, seller,
// customer sub-group or customer, "REORDE1.XLS" (the file name INFREO1
// writes too): four years of units and of amounts, the stock and empty
// columns to fill by hand.
#include <string>

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/inventory/reorder.h"
#include "reports/inventory/reorderby.h"

namespace inventory::reorderby {
namespace {

using C = reorder::Column;

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const Criteria c = readCriteria();
    // false is passed where INFREON1 passes true. A null table stops the report before any sheet
    // is written.
    dbf::Table* t = fill(c, false);
    if (!t) return;
    // The stock heading names the warehouse only when one was chosen.
    const std::string stock = c.warehouse.empty() ? std::string() : "ALMC " + c.warehouse;
    // Columns 5 to 8 hold units and columns 10 to 13 hold amounts, each running from three years
    // back to the chosen year and each passing its year. Column 9 is the stock, columns 14 to 17
    // are left blank, and columns 5 to 13 are totalled.
    reorder::Sheet s{
        .file = "REORDE1.XLS",
        .title = "REORDEN POR CODIGO DE PRODUCTOS",
        .widths = {{1, 0.25}, {2, 3.29}, {3, 11.71}, {4, 29.86}, {5, 8.86}, {6, 8.86}, {7, 8.86},
                   {8, 8.86}, {9, 8.86}, {10, 11.86}, {11, 11.86}, {12, 11.86}, {13, 11.86},
                   {14, 8.86}, {15, 8.86}, {16, 8.86}, {17, 8.86}, {18, 8.86}},
        .row3 = criteriaLine(c),
        .row3More = {{10, "Detalle Reporte"}},
        .columns = {{2, "SEC.", "", C::Seq, ""},
                    {3, "CODIGO", "", C::InvText, "INV_CODIGO"},
                    {4, "NOMBRE PRODUCTO", "", C::InvText, "INV_DESCRI"},
                    {5, "VENT.UNID", "", C::Work, "VENTA3", false, c.year - 3},
                    {6, "VENT.UNID", "", C::Work, "VENTA2", false, c.year - 2},
                    {7, "VENT.UNID", "", C::Work, "VENTA1", false, c.year - 1},
                    {8, "VENT.UNID", "", C::Work, "VENTA", false, c.year},
                    {9, "EXIST.", stock, C::Work, "EXIST"},
                    {10, "VENT.BS.", "", C::Work, "VENTA3BS", false, c.year - 3},
                    {11, "VENT.Bs.", "", C::Work, "VENTA2BS", false, c.year - 2},
                    {12, "VENT.Bs", "", C::Work, "VENTA1BS", false, c.year - 1},
                    {13, "VENT.Bs", "", C::Work, "VENTABS", false, c.year},
                    {14, "TRANSITO.", "", C::Blank, ""},
                    {15, "CON O/C.", "", C::Blank, ""},
                    {16, "PUNTO.", "REORDEN", C::Blank, ""},
                    {17, "PEDIDO", "", C::Blank, ""}},
        .totals = {5, 6, 7, 8, 9, 10, 11, 12, 13},
        .pageTitle = "Reorden por productos  en  Excel"};
    reorder::writeSheet(s, *t, kWorkAlias);
}

void INFREONV() {
    kit::CallFrame frame("INFREONV");
    // Both flags are false here, while INFREON1 passes true for both.
    dialog("REORDEN POR PROUCTOS", false, false, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFREONV", INFREONV);

}  // namespace
}  // namespace inventory::reorderby
