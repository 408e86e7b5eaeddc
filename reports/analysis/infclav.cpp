// INFCLAV: sales of a date window per customer class, as the workbook "clasific.xls" (both buttons).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infcliv.h"

namespace analysis::mejores {

void INFCLAV() {
    kit::CallFrame frame("INFCLAV");
    xb::PrivateFrame vars;
    dialog({.unit = Unit::CustomerClass, .title = "Listado de Venta Por Clasificacion", .critLabel = "", .printed = false});
}

namespace {
const bool registered = core::registerEntry("INFCLAV", INFCLAV);
}  // namespace

}  // namespace analysis::mejores
