// INFREON1: reorder worksheet month by month, "REORD22.XLS": the months of
// the chosen year and the year before side by side, in units or amounts,
// the two year totals, the stock and empty columns to fill by hand.
#include <string>
#include <vector>

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "reports/inventory/reorder.h"
#include "reports/inventory/reorderby.h"

namespace inventory::reorderby {
namespace {

using C = reorder::Column;

// The list is indexed by month minus 1, and the names are also part of the work-table field names.
const char* const kMonths[12] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                 "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const Criteria c = readCriteria();
    dbf::Table* t = fill(c, true);
    // When fill returns null, no sheet is written.
    if (!t) return;
    // 'B' switches headings, widths and source fields from units to amounts.
    const bool amounts = c.unit == 'B';
    const std::string kind = amounts ? "BS" : "UNID";
    // The stock heading stays empty unless a warehouse was chosen.
    const std::string stock = c.warehouse.empty() ? std::string() : "ALMC " + c.warehouse;
    reorder::Sheet s{.file = "REORD22.XLS",
                     .title = "REORDEN POR MES COMPARATIVO",
                     .row3 = criteriaLine(c),
                     .row3More = {{9, "Detalle Reporte"}},
                     .pageTitle = "Reorden por mes  en  Excel"};
    s.widths = {{1, 0.25}, {2, 3.29}, {3, 11.71}, {4, 29.86}};
    // Columns 5 to 28 are the 24 month columns; their width depends on whether units or amounts
    // are shown.
    for (int col = 5; col <= 28; ++col) s.widths.push_back({col, amounts ? 8.43 : 8.14});
    for (int col = 29; col <= 56; ++col) s.widths.push_back({col, 11.86});
    s.columns = {{2, "SEC.", "", C::Seq, ""},
                 {3, "CODIGO", "", C::InvText, "INV_CODIGO"},
                 {4, "NOMBRE DE PRODUCTO", "", C::InvText, "INV_DESCRI"}};
    const std::string before = xb::str(c.year - 1, 4), year = xb::str(c.year, 4);
    const std::string units = amounts ? "VENTBS" : "VENTA";
    // Month m takes columns 3+2m and 4+2m: January 5 and 6, December 27 and 28. The year before is
    // on the left and the chosen year on the right. The field is the prefix, the digit 1 or 0 for
    // the year and the month name, for example VENTA1ENE or VENTBS0DIC.
    for (int m = 1; m <= 12; ++m) {
        const std::string mon = kMonths[m - 1];
        s.columns.push_back({3 + 2 * m, "VENT." + kind, mon + " " + before, C::Work, units + "1" + mon});
        s.columns.push_back({4 + 2 * m, "VENT." + kind, mon + " " + year, C::Work, units + "0" + mon});
    }
    // The two year totals also pass their year, year - 1 and year, as the extra column value.
    s.columns.push_back({29, "VENTAS.TOT." + kind, "", C::Work, amounts ? "VENTA1BS" : "VENTA1",
                         false, c.year - 1.0});
    s.columns.push_back({30, "VENTAS.TOT." + kind, "", C::Work, amounts ? "VENTABS" : "VENTA",
                         false, static_cast<double>(c.year)});
    s.columns.push_back({31, "EXIST.", stock, C::Work, "EXIST"});
    s.columns.push_back({32, "MAX.", "", C::Blank, ""});
    s.columns.push_back({33, "TRANSITO.", "", C::Blank, ""});
    s.columns.push_back({34, "CON O/C.", "", C::Blank, ""});
    s.columns.push_back({35, "PUNTO.", "REORDEN", C::Blank, ""});
    s.columns.push_back({36, "PEDIDO", "", C::Blank, ""});
    // Columns 5 through 29 are totalled, that is all month columns and the year-before total.
    for (int col = 5; col <= 29; ++col) s.totals.push_back(col);
    reorder::writeSheet(s, *t, kWorkAlias);
}

void INFREON1() {
    kit::CallFrame frame("INFREON1");
    dialog("REORDEN POR MES COMPARATIVO --->PRODUCTOS", true, true, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFREON1", INFREON1);

}  // namespace
}  // namespace inventory::reorderby
