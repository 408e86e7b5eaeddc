// INFPEDI1: the lines of the pending sales orders as a flat list by order number ("ORDENC.xls"), a
// member of the backorder family (infback.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/documents/infback.h"

namespace documents::infpedi1 {

namespace {

const backorder::Member kMember{.title = "Orden de Compras de Ventas",
                                .headerTable = "QZPEDV",
                                .headerAlias = "PED",
                                .lineTable = "QZMOVIP",
                                .lineAlias = "MOV",
                                .module = "3",
                                .workTable = "XORDECV",
                                .numberField = "NUMERO_PED",
                                .dateField = "FECHA_PED",
                                .flat = true,
                                .workbook = "ORDENC.xls",
                                .sheetTitle = "Orden de Compras de Ventas.",
                                .pageHeader = "Backorder de Pedido de Ventas",
                                .repeatHead = "PEDIDIDA",
                                .headingLabel = ""};

void INFPEDI1() {
    kit::CallFrame frame("INFPEDI1");
    backorder::run(kMember);
}

const bool registered = core::registerEntry("INFPEDI1", INFPEDI1);

}  // namespace

}  // namespace documents::infpedi1
