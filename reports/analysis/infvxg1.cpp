// INFVXG1: the sales of a date range per group of the products sold, with
// the cost of the units under a chosen cost basis, the margin, the weight
// sold and each group's share of it; workbook "INFVX02.XLS".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infvxg.h"

namespace analysis::grupos {

void INFVXG1() {
    kit::CallFrame frame("INFVXG1");
    xb::PrivateFrame vars;
    dialog({.byProduct = true, .file = "INFVX02.XLS", .credit = "Realizado por Qzx"});
}

namespace {
const bool registered = core::registerEntry("INFVXG1", INFVXG1);
}  // namespace

}  // namespace analysis::grupos
