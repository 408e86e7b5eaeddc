// INFRECPG: supplier payment receipts over a date range, in date or number
// order; printed with preview in the customer receipts' frame or written to
// "RECIPAG.xls" (without the summaries).
#include <string>

#include "core/dialog.h"
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/accounts/infrecin.h"

namespace accounts::recpg {

namespace r = accounts::recibos;

namespace {

core::OrderToggle ORDEN = core::orders::numberDate();

r::Book paymentReceipts() {
    r::Book b;
    b.records = "QZRECP";
    b.alias = "RPT";
    b.parties = "QZPRO";
    b.partyAlias = "PRO";
    b.job = "Listado de Recibo de Pago";
    b.title = "Recibo de Pago";
    b.headWord = "Pago";
    b.sellerParam = false;
    b.workbook = "RECIPAG.xls";
    b.sheetTitle = "Recibo de Pago ";
    b.sheetHeader = "Recibo de Pago en  Excel";
    b.missingParty = "NO EXISTE EL Proveedor";
    b.totalsColumn = 2;
    b.summaries = false;
    return b;
}

r::Order order() { return {ORDEN.on(), ORDEN.caption()}; }

}  // namespace

void INFRECPG() {
    kit::CallFrame frame("INFRECPG");
    xb::PrivateFrame vars;
    r::dialogSlots();
    ORDEN.reset();

    // Two criterion rows shown, the height and frames of three.
    core::ParamDialog dlg("Listado de Recibo de Pago Ordenado Por:" + ORDEN.caption(),
                          {.countedCriteria = 3});
    r::dialogRows(dlg, "C\xF3" "digo del Proveedor", r::EVALCLI55(paymentReceipts()));
    r::runDialog(
        dlg, ORDEN, [] { r::INF(paymentReceipts(), order()); }, [] { r::EXCEL(paymentReceipts(), order()); });
}

namespace {
const bool registered = core::registerEntry("INFRECPG", INFRECPG);
}  // namespace

}  // namespace accounts::recpg
