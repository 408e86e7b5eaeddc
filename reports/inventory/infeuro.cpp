// INFEURO: cost table in dollars and euros, "INV_EURO_DOLAR.xls": every
// line up to the end of the sales range moves the stock.
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/inventory/costtable.h"

namespace inventory::costtable {
namespace {

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const SalesRange r = salesRange();
    dbf::Table& work = fill("TABLAEUR", false, Stock::EveryLine, r);
    writeEuroSheet("INV_EURO_DOLAR.xls", work, true);
}

void INFEURO() {
    kit::CallFrame frame("INFEURO");
    dialog("TABLA DE INVENTARIOS (Con Costo $ y Euro)", false, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFEURO", INFEURO);

}  // namespace
}  // namespace inventory::costtable
