// INFCLGRU: the customer sub-groups of a date window ranked by their sales, as the workbook "GRUPOCL.xls" (both buttons).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infcliv.h"

namespace analysis::mejores {

void INFCLGRU() {
    kit::CallFrame frame("INFCLGRU");
    xb::PrivateFrame vars;
    dialog({.unit = Unit::CustomerGroup, .title = "Listado de los mejores por grupos de Clientes en Venta", .critLabel = "Mejores Clientes:", .printed = false});
}

namespace {
const bool registered = core::registerEntry("INFCLGRU", INFCLGRU);
}  // namespace

}  // namespace analysis::mejores
