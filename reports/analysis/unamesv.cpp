// UNAMESV: the units sold to the customers served by one seller (or all) per
// product, month by month, one block per customer; workbook "UResumV.XLS".
#include "reports/analysis/marmesc.h"

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

namespace {

// VALVEN31: the seller check.
core::FieldCheck VALVEN31() { return sellerCheck(); }

void EXCEL() { customerExcel(customerMatrix("UNAMESV")); }

}  // namespace

void UNAMESV() {
    kit::CallFrame frame("UNAMESV");
    xb::PrivateFrame vars;
    customerDialog(customerMatrix("UNAMESV"), VALVEN31(), [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("UNAMESV", UNAMESV);
}  // namespace

}  // namespace analysis::mesames
