// UNAMESC: the amounts sold to each customer (or one) per product, month by month,
// one block per customer; workbook "UXResum.XLS".
#include "reports/analysis/marmesc.h"

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

namespace {

void EXCEL() { customerExcel(customerMatrix("UNAMESC")); }

}  // namespace

void UNAMESC() {
    kit::CallFrame frame("UNAMESC");
    xb::PrivateFrame vars;
    customerDialog(customerMatrix("UNAMESC"), EVALCLI23(), [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("UNAMESC", UNAMESC);
}  // namespace

}  // namespace analysis::mesames
