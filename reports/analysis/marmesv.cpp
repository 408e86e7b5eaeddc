// MARMESV: the month-by-month matrix of the customers served by one seller (or
// all), in brand blocks; workbook "m1ResumV.XLS".
#include "reports/analysis/marmesc.h"

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

namespace {

// VALVEN31: the seller check.
core::FieldCheck VALVEN31() { return sellerCheck(); }

void EXCEL() { customerExcel(customerMatrix("MARMESV")); }

}  // namespace

void MARMESV() {
    kit::CallFrame frame("MARMESV");
    xb::PrivateFrame vars;
    customerDialog(customerMatrix("MARMESV"), VALVEN31(), [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("MARMESV", MARMESV);
}  // namespace

}  // namespace analysis::mesames
