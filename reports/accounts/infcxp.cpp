// INFCXP: overdue supplier documents at a cut-off date, by supplier or by
// document type, with their balance in foreign currency and revalued at the
// current exchange rate; printed with preview or written to "cxp.XLS". The
// overdue-receivables steps serve, over the purchase documents.
#include <string>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/accounts/infvenc.h"

namespace accounts::cxp {

using xb::Value;
namespace v = accounts::vencidos;

namespace {

// false "Orden por Proveedor" (order 2), true "Orden por Documentos" (order 1).
core::OrderToggle ORDEN = core::orders::documentsSupplier();

v::Family payables() {
    v::Family f;
    f.documents = "QZCOM";
    f.parties = "QZPRO";
    f.amounts = v::Amounts::Aged;
    f.printSigns = f.sheetSigns = "AN,CR,DV";
    f.job = "Listado de Documentos CxP Vencidos";
    f.title = "Documentos (Cuenta por Pagar) Vencidos";
    f.docHead1 =
        "CODIGO    NOMBRE DEL Proveedor   NUMERO     FECHA  DIAS FECHA DE   DIAS            MONTO   EN "
        "  MONEDA  MONTO REVALUADO EN";
    f.docHead2 =
        "Proveedor                       DOCUMENT  EMISION   CRE VENCIMIENT VENC          VENCIDO    "
        "EXTRANJERA     MONEDA NACIONAL";
    f.licenceName = false;
    f.sheetNameSuffix = " ";
    f.partyWord = "Proveedor";
    f.workbook = "cxp.XLS";
    f.sheetTitle = "Documentos (Cuentas por Pagar) Vencidos";
    f.sheetHeader = "Documentos Vencidos en  Excel";
    return f;
}

v::Params params() { return v::cutoffParams(payables(), ORDEN.on()); }

}  // namespace

void INFCXP() {
    kit::CallFrame frame("INFCXP");
    xb::PrivateFrame vars;
    v::rangeSlots();
    v::cutoffSlots();
    ORDEN.reset();

    const double codeWidth = v::codeWidth();
    core::ParamDialog dlg("Listado de Documentos Vencidos cxp");
    dlg.range(core::textRange("Nro Documentos:").fixedWidth(codeWidth));
    dlg.range(core::lookupRange("C\xF3" "digo del Proveedor", 10).fixedWidth(codeWidth));
    dlg.range(core::dateRange("Fecha de Emisi\xF3n"));
    dlg.range(core::lookupRange("C\xF3" "d de Vendedor", 11).fixedWidth(codeWidth));
    v::cutoffCriteria(dlg, "Proveedor");
    v::runDialog(dlg, ORDEN, params);
}

namespace {
const bool registered = core::registerEntry("INFCXP", INFCXP);
}  // namespace

}  // namespace accounts::cxp
