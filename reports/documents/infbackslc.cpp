// INFBACKSLC: pending purchase quotation requests of suppliers ("BackSoliCt.xls"), a member of the
// backorder family (infback.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/documents/infback.h"

namespace documents::infbackslc {

namespace {

// Describes INFBACKSLC, which hands one fixed Member to backorder::run and lets the shared
// backorder code do all of the work. The Member names the quotation request header table QZCOTC
// (alias SLC), its lines in QZMOVIZ (alias MSC) of module "2", and the work table XNSOLICT keyed
// by NUMERO_SLC and dated by FECHA_SLC. It also supplies the supplier flag and the workbook, sheet
// and page texts.
const backorder::Member kMember{.title = "Backorder de Solicitud de Cotizcacion",
                                .headerTable = "QZCOTC",
                                .headerAlias = "SLC",
                                .lineTable = "QZMOVIZ",
                                .lineAlias = "MSC",
                                .module = "2",
                                .workTable = "XNSOLICT",
                                .numberField = "NUMERO_SLC",
                                .dateField = "FECHA_SLC",
                                .supplier = true,
                                .workbook = "BackSoliCt.xls",
                                .sheetTitle = "Backorder de Solicitud de cotizacion de compra.",
                                .pageHeader = "Backorder de Solicitud de Cotizacion en Compra",
                                .repeatHead = "PEDIDIDA",
                                .headingLabel = ""};

void INFBACKSLC() {
    kit::CallFrame frame("INFBACKSLC");
    backorder::run(kMember);
}

// The entry is registered while this file's statics are initialised; the flag is file-local and is
// not read anywhere in this file.
const bool registered = core::registerEntry("INFBACKSLC", INFBACKSLC);

}  // namespace

}  // namespace documents::infbackslc
