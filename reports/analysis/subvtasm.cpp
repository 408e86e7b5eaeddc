// SUBVTASM: the units sold in each month of the working year per product,
// over the customers of one customer sub-group or all, printed with
// preview and written to the workbook "MResume.XLS" in brand blocks (the
// tables and sheet of MARVTASM).
#include <string>

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "platform/xbase/value.h"
#include "reports/analysis/marmesc.h"

namespace analysis::mesames {

namespace {

// EVALCLI15: the sub-group check.
core::FieldCheck EVALCLI15() { return subGroupCheck(); }

// The value of the dialog's field, kept by the module.
xb::Value CODE;

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    productPrint(productEntry("SUBVTASM"), CODE.str());
}

void EXCEL() { productExcel(productEntry("SUBVTASM"), CODE.str()); }

}  // namespace

void SUBVTASM() {
    kit::CallFrame frame("SUBVTASM");
    xb::PrivateFrame vars;
    productDialog(productEntry("SUBVTASM"), CODE, EVALCLI15(), [] { ACEPTAR(); }, [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("SUBVTASM", SUBVTASM);
}  // namespace

}  // namespace analysis::mesames
