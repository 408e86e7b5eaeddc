// INFCOMI3: commissions at the seller's collection percentage of the amount paid without VAT
// ("CmxCob002.xls"); a member of the commission family (infcomi.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/documents/infcomi.h"

namespace documents::infcomi3 {

namespace {

using comisiones::Rule;

const comisiones::Member kMember{.title = "Comisiones por vendedor en porcentaje",
                                 .workPrefix = "X1COM",
                                 .tag = "TABLA1",
                                 .rule = Rule::Collected,
                                 .workbook = "CmxCob002.xls",
                                 .sheetTitle = "Comisiones por Cobranzas."};

// The seller code of the dialog, a variable of this module.
xb::Value VENDEDOR;

// The seller check of this module's field.
bool VALINFCOMI77(core::FieldCtx& c) { return comisiones::sellerCheck(c); }

void INFCOMI3() {
    kit::CallFrame frame("INFCOMI3");
    comisiones::run(kMember, core::SlotRef::module("VENDEDOR", VENDEDOR), VALINFCOMI77);
}

const bool registered = core::registerEntry("INFCOMI3", INFCOMI3);

}  // namespace

}  // namespace documents::infcomi3
