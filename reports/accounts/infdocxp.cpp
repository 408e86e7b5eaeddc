// INFDOCXP: supplier documents with their net, paid and open amounts, by
// supplier or by document type, filtered by supplier class and document
// state; printed with preview or written to "DOC_cxp.XLS". The
// overdue-documents steps serve, with open amounts instead of aged ones.
#include <string>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/runtime.h"
#include "reports/accounts/infvenc.h"

namespace accounts::docxp {

using xb::Value;
namespace v = accounts::vencidos;

namespace {

core::OrderToggle ORDEN = core::orders::documentsSupplier();

v::Family supplierDocuments() {
    v::Family f;
    f.documents = "QZCOM";
    f.parties = "QZPRO";
    f.amounts = v::Amounts::Open;
    // One sign set for both outputs: advances, debit notes and returns
    // lower what is owed to the supplier.
    f.printSigns = f.sheetSigns = "AN,DB,DV";
    f.job = "Documentos Cuenta por Pagar";
    f.title = "Documentos (Cuenta por Pagar) ";
    f.docHead1 =
        "CODIGO    NOMBRE DEL Proveedor   NUMERO     FECHA  DIAS FECHA DE   DIAS            MONTO   EN "
        "  MONEDA  MONTO REVALUADO EN";
    f.docHead2 =
        "Proveedor                       DOCUMENT  EMISION   CRE VENCIMIENT VENC          VENCIDO    "
        "EXTRANJERA     MONEDA NACIONAL";
    f.licenceName = false;
    f.sheetNameSuffix = " ";
    f.partyWord = "Proveedor";
    f.totalsNetPaid = true;
    f.workbook = "DOC_cxp.XLS";
    f.sheetTitle = "Documentos (Cuentas por Pagar) ";
    f.sheetHeader = "Documentos CxP en  Excel";
    f.pagColumnParty = 10;
    f.pagColumnDocs = 12;
    return f;
}

v::Params params() {
    v::Params p;
    p.family = supplierDocuments();
    p.byDocuments = ORDEN.on();
    p.nameFragment = core::slot("CRGO_C1").str();
    p.classSlot = "CRGO_C2";
    p.stateSlot = "CRGO_C3";
    p.choice = core::slot("CRGO_C4").str();
    p.workbookDateColumn = p.byDocuments ? 8 : 11;
    return p;
}

}  // namespace

void INFDOCXP() {
    kit::CallFrame frame("INFDOCXP");
    xb::PrivateFrame vars;
    v::rangeSlots();
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C2", Value::text(std::string(4, ' ')));
    core::setSlot("CRGO_C3", Value::text(" "));
    ORDEN.reset();

    const double codeWidth = v::codeWidth();
    core::ParamDialog dlg("Documento Cuenta Por Pagar");
    dlg.range(core::textRange("Nro Documentos:").fixedWidth(codeWidth));
    dlg.range(core::lookupRange("Proveedor :", 10).fixedWidth(codeWidth));
    dlg.range(core::dateRange("Fecha de Emisi\xF3n"));
    dlg.range(core::lookupRange("C\xF3" "d de Vendedor", 11).fixedWidth(codeWidth));
    dlg.criterion(core::critField("Proveedor Nombre", "@!").widthFactor(2.0));
    dlg.criterion(core::critField("Clasifica.Proveedor", "@!").widthFactor(1.2));
    // A blank state selects every state.
    dlg.criterion(core::critField("Estado Doc", "@!").widthFactor(1.2).check(core::memberOf("PCA")));
    dlg.criterion(v::typeCriterion(8.46, 8.8, "Listado de Documentos "));
    v::runDialog(dlg, ORDEN, params);
}

namespace {
const bool registered = core::registerEntry("INFDOCXP", INFDOCXP);
}  // namespace

}  // namespace accounts::docxp
