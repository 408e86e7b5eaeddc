// INFGANA: the profit per product sold in a date window at today's unit cost, ranked, on one legal page or as the workbook "GANANCIA.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infprod1.h"

namespace analysis::productos {

void INFGANA() {
    kit::CallFrame frame("INFGANA");
    xb::PrivateFrame vars;
    dialog(Kind::Profit);
}

namespace {
const bool registered = core::registerEntry("INFGANA", INFGANA);
}  // namespace

}  // namespace analysis::productos
