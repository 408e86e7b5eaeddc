// INFMJ24: each customer's sales of the whole calendar year of the chosen
// start date, month by month, against the year before; workbook
// "COMP_MESXM.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infvmj23.h"

namespace analysis::comparativo {

void INFMJ24() {
    kit::CallFrame frame("INFMJ24");
    xb::PrivateFrame vars;
    dialog({.yearly = true});
}

namespace {
const bool registered = core::registerEntry("INFMJ24", INFMJ24);
}  // namespace

}  // namespace analysis::comparativo
