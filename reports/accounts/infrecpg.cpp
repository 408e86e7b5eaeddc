// INFRECPG: supplier payment receipts over a date range, in date or number
// order; printed with preview in the customer receipts' frame or written to
// "RECIPAG.xls" (without the summaries).
#include <string>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "reports/accounts/infrecin.h"

namespace accounts::recpg {

using xb::Value;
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

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    r::INF(paymentReceipts(), order());
}

}  // namespace

void INFRECPG() {
    kit::CallFrame frame("INFRECPG");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_I2", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_C1", Value::text(" "));
    core::setSlot("CRGO_C2", Value::number(0));
    ORDEN.reset();

    const r::Book b = paymentReceipts();
    // Two criterion rows shown, the height and frames of three.
    core::ParamDialog dlg("Listado de Recibo de Pago Ordenado Por:" + ORDEN.caption(),
                          {.countedCriteria = 3});
    dlg.range(core::dateRange("Fecha:"));
    dlg.range(core::validatedRange("C\xF3" "digo del Proveedor", r::EVALCLI55(b)).widthKPlus7());
    dlg.criterion(core::critField("Estado:", "@!").check(core::memberOf("APC")));
    dlg.criterion(core::critField("Forma Pag:", "9").widthLimit(1).check([](core::FieldCtx& c) {
        return c.slot.get().num() <= 4;
    }));
    dlg.buttons({core::accept([] { ACEPTAR(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(),
                 core::workbookButton([] { r::EXCEL(paymentReceipts(), order()); }),
                 core::orderButton(ORDEN)});
    dlg.orderLabel(ORDEN, 95, 237);
    dlg.run();
}

namespace {
const bool registered = core::registerEntry("INFRECPG", INFRECPG);
}  // namespace

}  // namespace accounts::recpg
