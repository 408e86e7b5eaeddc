// UNAVTASM: the units sold in each month of the working year per product,
// over one customer or all, printed with preview and written to the
// workbook "UResume.XLS" as one list paged every 47 rows.
#include <string>

#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "platform/xbase/value.h"
#include "reports/analysis/marmesc.h"

namespace analysis::mesames {

namespace {

// EVALCLI15: the customer check (as the matrices' EVALCLI23).
core::FieldCheck EVALCLI15() { return EVALCLI23(); }

// The value of the dialog's field, kept by the module.
xb::Value CODE;

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    productPrint(productEntry("UNAVTASM"), CODE.str());
}

void EXCEL() { productExcel(productEntry("UNAVTASM"), CODE.str()); }

}  // namespace

void UNAVTASM() {
    kit::CallFrame frame("UNAVTASM");
    xb::PrivateFrame vars;
    productDialog(productEntry("UNAVTASM"), CODE, EVALCLI15(), [] { ACEPTAR(); }, [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("UNAVTASM", UNAVTASM);
}  // namespace

}  // namespace analysis::mesames
