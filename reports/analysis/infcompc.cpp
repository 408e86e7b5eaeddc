// INFCOMPC: purchases of a date window net of taxes per supplier class, on one legal page or as the workbook "Pclasi.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/infcliv.h"

namespace analysis::mejores {

void INFCOMPC() {
    kit::CallFrame frame("INFCOMPC");
    xb::PrivateFrame vars;
    dialog({.unit = Unit::SupplierClass, .title = "Listado de COMPRA Por Clasificacion", .critLabel = "", .printed = true});
}

namespace {
const bool registered = core::registerEntry("INFCOMPC", INFCOMPC);
}  // namespace

}  // namespace analysis::mejores
