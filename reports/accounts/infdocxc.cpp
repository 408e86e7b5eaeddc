// INFDOCXC: customer documents with their net, paid and open amounts, by
// customer or by document type, filtered by document state; printed with
// preview or written to "DOC_cxp.XLS" (the file of the supplier list). The
// overdue-documents steps serve, with open amounts instead of aged ones.
#include <string>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/runtime.h"
#include "reports/accounts/infvenc.h"

namespace accounts::docxc {

using xb::Value;
namespace v = accounts::vencidos;

namespace {

core::OrderToggle ORDEN = core::orders::documentsCustomer();

v::Family customerDocuments() {
    v::Family f;
    f.documents = "QZFAC";
    f.parties = "QZCLI";
    f.amounts = v::Amounts::Open;
    f.printSigns = f.sheetSigns = "AN,CR,DV";
    f.job = "Documentos Cuenta por COBRAR";
    f.title = "Documentos (Cuenta por COBRAR) ";
    f.docHead1 =
        "CODIGO    NOMBRE DEL Cliente   NUMERO     FECHA  DIAS FECHA DE   DIAS            MONTO   EN "
        "  MONEDA  MONTO REVALUADO EN";
    f.docHead2 =
        "Cliente                       DOCUMENT  EMISION   CRE VENCIMIENT VENC          VENCIDO    "
        "EXTRANJERA     MONEDA NACIONAL";
    f.licenceName = false;
    f.sheetNameSuffix = " ";
    f.partyWord = "Cliente";
    f.totalsNetPaid = false;  // the balances and two zeros
    f.workbook = "DOC_cxp.XLS";
    f.sheetTitle = "Documentos (Cuentas por COBRAR) ";
    f.sheetHeader = "Documentos CxP en  Excel";
    f.pagColumnParty = f.pagColumnDocs = 11;
    return f;
}

v::Params params() {
    v::Params p;
    p.family = customerDocuments();
    p.byDocuments = ORDEN.on();
    p.nameFragment = core::slot("CRGO_C1").str();
    p.stateSlot = "CRGO_C3";
    p.choice = core::slot("CRGO_C4").str();
    p.workbookDateColumn = p.byDocuments ? 8 : 11;
    return p;
}

}  // namespace

void INFDOCXC() {
    kit::CallFrame frame("INFDOCXC");
    xb::PrivateFrame vars;
    v::rangeSlots();
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C3", Value::text(" "));
    ORDEN.reset();

    const double codeWidth = v::codeWidth();
    // Three criterion rows shown, the height and frames of four.
    core::ParamDialog dlg("Documento Cuenta Por Cobrar", {.countedCriteria = 4});
    dlg.range(core::textRange("Nro Documentos:").fixedWidth(codeWidth));
    dlg.range(core::lookupRange("Cliente :", 8).fixedWidth(codeWidth));
    dlg.range(core::dateRange("Fecha de Emisi\xF3n"));
    dlg.range(core::lookupRange("C\xF3" "d de Vendedor", 11).fixedWidth(codeWidth));
    dlg.criterion(core::critField("Cliente Nombre", "@!").widthFactor(2.0));
    dlg.criterion(core::critField("Estado Doc", "@!")
                      .widthFactor(1.2)
                      .bindTo(core::SlotRef::var("CRGO_C3"))
                      .check(core::memberOf("PCA")));
    dlg.criterion(v::typeCriterion(7.8, 8.8, "Listado de Documentos ").bindTo(core::SlotRef::var("CRGO_C4")));
    v::runDialog(dlg, ORDEN, params);
}

namespace {
const bool registered = core::registerEntry("INFDOCXC", INFDOCXC);
}  // namespace

}  // namespace accounts::docxc
