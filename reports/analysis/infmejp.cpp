// INFMEJP: the best suppliers of a date window by the amount of their purchase documents, printed page by page, or as the workbook "Proveem.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infcliv.h"

namespace analysis::mejores {

void INFMEJP() {
    kit::CallFrame frame("INFMEJP");
    xb::PrivateFrame vars;
    dialog({.unit = Unit::Supplier, .title = "Listado de los mejores Proveedores", .critLabel = "Mejores Provedores:", .printed = true});
}

namespace {
const bool registered = core::registerEntry("INFMEJP", INFMEJP);
}  // namespace

}  // namespace analysis::mejores
