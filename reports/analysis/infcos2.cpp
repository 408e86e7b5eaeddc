// INFCOS2: the units returned in a date window per product at the unit cost of a chosen basis, as the workbook "COSDVVS.xls" (no weight).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infcostov.h"

namespace analysis::costos {

void INFCOS2() {
    kit::CallFrame frame("INFCOS2");
    xb::PrivateFrame vars;
    dialog({.returns = true, .weight = false, .table = "TABLA54", .file = "COSDVVS.xls", .check = "VCLI16"});
}

namespace {
const bool registered = core::registerEntry("INFCOS2", INFCOS2);
}  // namespace

}  // namespace analysis::costos
