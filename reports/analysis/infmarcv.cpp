// INFMARCV: the brands of a date window ranked by the amount of their products' sales, with their cost and margin, on one legal page or as the workbook "MARCAVT1.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infprod1.h"

namespace analysis::productos {

void INFMARCV() {
    kit::CallFrame frame("INFMARCV");
    xb::PrivateFrame vars;
    dialog(Kind::Brand);
}

namespace {
const bool registered = core::registerEntry("INFMARCV", INFMARCV);
}  // namespace

}  // namespace analysis::productos
