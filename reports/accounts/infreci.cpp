// INFRECI: the overdue-receivables listing and workbook of INFVENC from the
// receipt dialog "Recibo de Ingreso": always by customer, cut off at today's
// date, at the configured exchange rate, without a customer-name condition.
// Its "Forma de Pago" choice is printed in the header; documents carry no
// payment form, so the choice selects nothing.
#include <span>
#include <string>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "reports/accounts/infvenc.h"

namespace accounts::reci {

using xb::Value;
namespace v = accounts::vencidos;

namespace {

// The configured exchange rate, read by the entry (not editable).
Value CAMBIO;

v::Params params() {
    v::Params p;
    p.byDocuments = false;
    p.cutoff = Value::date(xb::date::today());
    p.cutoffExpr = "DATE()";
    p.rate = CAMBIO;
    p.choice = core::slot("CRGO_C1").str();
    p.choiceSelectsType = false;
    p.workbookDateColumn = 9;
    return p;
}

void INF() { v::INF(params()); }

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    INF();
}

bool EXCEL() { return v::EXCEL(params()); }

}  // namespace

void INFRECI() {
    kit::CallFrame frame("INFRECI");
    xb::PrivateFrame vars;
    dbf::Table& con = core::useTable("CON", core::DIR4() + "CONFIG.QZ", 0);
    CAMBIO = con.get("CON_CAMBIO");

    core::setSlot("CRGO_I1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_I2", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_I3", Value::emptyDate());
    core::setSlot("CRGO_F3", Value::emptyDate());
    core::setSlot("CRGO_I4", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F4", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_C1", Value::text("Todos (*) "));

    const double codeWidth = core::dialog_layout::kK + 7 * xb::MN(10, core::slot("CRGO_I1"));
    core::ParamDialog dlg("Recibo de Ingreso");
    dlg.range(core::textRange("Nro Documentos:").fixedWidth(codeWidth));
    dlg.range(core::validatedRange("C\xF3" "digo del Cliente", v::EVALCLI55()).fixedWidth(codeWidth));
    dlg.range(core::dateRange("Fecha de Emisi\xF3n"));
    dlg.range(core::validatedRange("C\xF3" "d de Cobrador", v::EVALVE33()).fixedWidth(codeWidth));
    dlg.criterion(core::critCombo("Forma de Pago",
                                  {"Todos (*)", "Efectivo (EF)", "Cheque (Ch)", "Tarjeta (Tj)",
                                   "Depositos (Dp)"},
                                  8.6, 8.8)
                      .listSize(40, 60)
                      .titleOnChange("Forma de Pago: "));
    dlg.buttons({core::accept([] { ACEPTAR(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([] { EXCEL(); })});
    dlg.run();
}

namespace {
const bool registered = core::registerEntry("INFRECI", INFRECI);
}  // namespace

}  // namespace accounts::reci
