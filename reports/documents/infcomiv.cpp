// INFCOMIV: commissions at the percentage stored on each line ("Compv001.xls"); a member of the
// commission family (infcomi.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/documents/infcomi.h"

namespace documents::infcomiv {

namespace {

using comisiones::Rule;

const comisiones::Member kMember{.title = "Comisiones por vendedor en porcentaje",
                                 .workPrefix = "PCOMI",
                                 .tag = "PTABLA1",
                                 .rule = Rule::LinePercent,
                                 .workbook = "Compv001.xls",
                                 .sheetTitle = "Comisiones de cobranzas por porcentaje.",
                                 .setsArchivo = true};

// The seller check of this module's field.
bool VALINFCOMI02(core::FieldCtx& c) { return comisiones::sellerCheck(c); }

void INFCOMIV() {
    kit::CallFrame frame("INFCOMIV");
    comisiones::run(kMember, core::SlotRef::var("CRGO_C1"), VALINFCOMI02);
}

const bool registered = core::registerEntry("INFCOMIV", INFCOMIV);

}  // namespace

}  // namespace documents::infcomiv
