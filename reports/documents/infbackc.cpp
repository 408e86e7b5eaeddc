// INFBACKC: pending sales quotations ("Backc002.xls"), a member of the backorder family
// (infback.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/documents/infback.h"

namespace documents::infbackc {

namespace {

// Only the fields shown are set, so supplier and flat keep their false defaults. Parties are
// therefore customers, and the lines are grouped per party rather than listed flat. The quotation
// lines are those of module "1" in QZMOVIC, tied to their QZCOTZ headers through NUMERO_PED and
// FECHA_PED.
const backorder::Member kMember{.title = "Backorder de Cotizaciones de Ventas",
                                .headerTable = "QZCOTZ",
                                .headerAlias = "COT",
                                .lineTable = "QZMOVIC",
                                .lineAlias = "MOV",
                                .module = "1",
                                .workTable = "Xcot",
                                .numberField = "NUMERO_PED",
                                .dateField = "FECHA_PED",
                                .workbook = "Backc002.xls",
                                .sheetTitle = "Backorder de cotizacion de ventas.",
                                .pageHeader = "Backorder de Cotizacion de Ventas",
                                .repeatHead = "COTIZADA",
                                .headingLabel = " NUMERO COTIZACION: "};

void INFBACKC() {
    // The frame is named after the entry and lives until run returns.
    kit::CallFrame frame("INFBACKC");
    backorder::run(kMember);
}

// A namespace-scope constant is initialised at static initialisation, so the entry is registered
// before any call.
const bool registered = core::registerEntry("INFBACKC", INFBACKC);

}  // namespace

}  // namespace documents::infbackc
