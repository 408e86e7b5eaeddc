// SUBCLI: the month-by-month matrix of MARMESC for the customers of one customer
// sub-group (or all), in brand blocks; workbook "MxResum.XLS".
#include "reports/analysis/marmesc.h"

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

namespace {

void EXCEL() { customerExcel(customerMatrix("SUBCLI")); }

}  // namespace

void SUBCLI() {
    kit::CallFrame frame("SUBCLI");
    xb::PrivateFrame vars;
    customerDialog(customerMatrix("SUBCLI"), subGroupCheck(), [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("SUBCLI", SUBCLI);
}  // namespace

}  // namespace analysis::mesames
