// INFPRODV: the best-selling products of a date window ranked by units, on one legal page or as the workbook "VTAS.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infprod1.h"

namespace analysis::productos {

void INFPRODV() {
    kit::CallFrame frame("INFPRODV");
    xb::PrivateFrame vars;
    dialog(Kind::Units);
}

namespace {
const bool registered = core::registerEntry("INFPRODV", INFPRODV);
}  // namespace

}  // namespace analysis::productos
