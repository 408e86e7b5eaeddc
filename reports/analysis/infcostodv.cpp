// INFCOSTODV: the units returned in a date window per product, valued at the unit cost of a chosen basis, with their weight, as the workbook "COSDVVSP.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infcostov.h"

namespace analysis::costos {

void INFCOSTODV() {
    kit::CallFrame frame("INFCOSTODV");
    xb::PrivateFrame vars;
    dialog({.returns = true, .weight = true, .table = "TABL_654", .file = "COSDVVSP.xls", .check = "VCLI16"});
}

namespace {
const bool registered = core::registerEntry("INFCOSTODV", INFCOSTODV);
}  // namespace

}  // namespace analysis::costos
