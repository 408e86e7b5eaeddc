// INFCOMI2: commissions at the product's amount per unit for the line's price level
// ("CompUES.xls"); its work table is INFCOMVU's; a member of the commission family (infcomi.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/documents/infcomi.h"

namespace documents::infcomi2 {

namespace {

using comisiones::Rule;

const comisiones::Member kMember{.title = "Comisiones por vendedor en unidad",
                                 .workPrefix = "COMIU",
                                 .tag = "TABLA1",
                                 .rule = Rule::LevelUnit,
                                 .workbook = "CompUES.xls",
                                 .sheetTitle = "Comisiones de Cobranzas Por Botellas."};

// The seller code of the dialog, a variable of this module.
xb::Value VENDEDOR;

// The seller check of this module's field.
bool VALINFCOMI88(core::FieldCtx& c) { return comisiones::sellerCheck(c); }

void INFCOMI2() {
    kit::CallFrame frame("INFCOMI2");
    comisiones::run(kMember, core::SlotRef::module("VENDEDOR", VENDEDOR), VALINFCOMI88);
}

const bool registered = core::registerEntry("INFCOMI2", INFCOMI2);

}  // namespace

}  // namespace documents::infcomi2
