// INFCOS1: the units sold in a date window per product at the unit cost of a chosen basis, as the workbook "COSVTAS.xls" (no weight).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infcostov.h"

namespace analysis::costos {

void INFCOS1() {
    kit::CallFrame frame("INFCOS1");
    xb::PrivateFrame vars;
    dialog({.returns = false, .weight = false, .table = "TABLA53", .file = "COSVTAS.xls", .check = "VCLI15"});
}

namespace {
const bool registered = core::registerEntry("INFCOS1", INFCOS1);
}  // namespace

}  // namespace analysis::costos
