// INFMTGRD: the units sold to each customer (or one) per product group, month by
// month, with the amounts per customer; workbook "GrupoDET.XLS".
#include "reports/analysis/marmesc.h"

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

namespace {

void EXCEL() { customerExcel(customerMatrix("INFMTGRD")); }

}  // namespace

void INFMTGRD() {
    kit::CallFrame frame("INFMTGRD");
    xb::PrivateFrame vars;
    customerDialog(customerMatrix("INFMTGRD"), EVALCLI23(), [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("INFMTGRD", INFMTGRD);
}  // namespace

}  // namespace analysis::mesames
