// INFCOMVU: commissions at the amount per unit stored on each line ("Comvu001.xls"); a member of
// the commission family (infcomi.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/documents/infcomi.h"

namespace documents::infcomvu {

namespace {

using comisiones::Rule;

const comisiones::Member kMember{.title = "Comisiones por vendedor en unidad",
                                 .workPrefix = "COMIU",
                                 .tag = "TABLA1",
                                 .rule = Rule::LineUnit,
                                 .workbook = "Comvu001.xls",
                                 .sheetTitle = "Comisiones de Cobranzas Por Botellas."};

// The seller code of the dialog, a variable of this module.
xb::Value VENDEDOR;

// The seller check of this module's field.
bool VALINFCOMI99(core::FieldCtx& c) { return comisiones::sellerCheck(c); }

void INFCOMVU() {
    kit::CallFrame frame("INFCOMVU");
    comisiones::run(kMember, core::SlotRef::module("VENDEDOR", VENDEDOR), VALINFCOMI99);
}

const bool registered = core::registerEntry("INFCOMVU", INFCOMVU);

}  // namespace

}  // namespace documents::infcomvu
