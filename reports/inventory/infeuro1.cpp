// INFEURO1: the cost table in dollars and euros, "INV_EURO_nDOL.xls", with
// the stock rule: an invoice line whose goods moved with another document
// does not move the stock.
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/inventory/costtable.h"

namespace inventory::costtable {
namespace {

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const SalesRange r = salesRange();
    dbf::Table& work = fill("TABLAE02", false, Stock::StockRule, r);
    writeEuroSheet("INV_EURO_nDOL.xls", work, false);
}

void INFEURO1() {
    kit::CallFrame frame("INFEURO1");
    dialog("TABLA DE INVENTARIOS (Con Costo $ y Euro) BRANTAVELOS", false, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFEURO1", INFEURO1);

}  // namespace
}  // namespace inventory::costtable
