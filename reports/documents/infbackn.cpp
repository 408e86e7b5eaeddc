// INFBACKN: pending delivery notes ("BacN001.xls"), a member of the backorder family (infback.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/documents/infback.h"

namespace documents::infbackn {

namespace {

// Only the fields shown are set, so parties are customers and lines are grouped per party. The
// lines are those of module "7" in QZMOVI, tied to QZNOTAE headers through NUMERO_NTE and
// FECHA_NTE.
const backorder::Member kMember{.title = "Backorder de nota de entrega",
                                .headerTable = "QZNOTAE",
                                .headerAlias = "NTE",
                                .lineTable = "QZMOVI",
                                .lineAlias = "MOV",
                                .module = "7",
                                .workTable = "XNOTAE1",
                                .numberField = "NUMERO_NTE",
                                .dateField = "FECHA_NTE",
                                .workbook = "BacN001.xls",
                                .sheetTitle = "Backorder de NOTA DE ENTREGAs de ventas.",
                                .pageHeader = "Backorder de NOTA DE ENTREGA de Ventas",
                                .repeatHead = "PEDIDIDA",
                                .headingLabel = " NUMERO NOTA DE ENTREGA: "};

void INFBACKN() {
    // The frame is named after the entry and lives until run returns.
    kit::CallFrame frame("INFBACKN");
    backorder::run(kMember);
}

// A namespace-scope constant is initialised at static initialisation, so the entry is registered
// before any call.
const bool registered = core::registerEntry("INFBACKN", INFBACKN);

}  // namespace

}  // namespace documents::infbackn
