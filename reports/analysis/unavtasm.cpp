// UNAVTASM: the units sold in each month of the working year per product,
// over one customer or all, printed with preview and written to the
// workbook "UResume.XLS" as one list paged every 47 rows.
#include <string>

#include "core/dialog.h"
#include "core/helpers.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/marmesc.h"

namespace analysis::mesames {

namespace {

// EVALCLI15: the customer check (as the matrices' EVALCLI23).
core::FieldCheck EVALCLI15() { return EVALCLI23(); }

// The value of the dialog's field, kept by the module.
xb::Value CODE;

ProductMatrix unavtasm() {
    ProductMatrix m;
    m.walk = Walk::Customers;
    m.firstLineDate = false;
    m.amounts = false;
    m.brands = false;
    m.detailName = "UTASM";
    m.summaryName = "TUTASM";
    m.detailTag = "MZUMIR1";
    return m;
}

std::string who(const std::string& found, const char* all) {
    return xb::trim(CODE.str()).empty() ? all : "Cliente : " + CODE.str() + " " + found;
}

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    const ProductMatrix m = unavtasm();
    const std::string found = fillProducts(m, CODE.str());
    dbf::workspace().select(m.summaryAlias);
    productListing("Listado de Ventas Por Mes ", who(found, "Todos Los Clientes"));
}

void EXCEL() {
    const ProductMatrix m = unavtasm();
    const std::string found = fillProducts(m, CODE.str());
    dbf::workspace().select(m.summaryAlias);
    pagedProductSheet({.file = "UResume.XLS",
                       .title = "Listado de Ventas por Mes",
                       .who = who(found, "Todos los Clientes"),
                       .pageTitle = "Listado de Ventas por Mes en  Excel"});
}

}  // namespace

void UNAVTASM() {
    kit::CallFrame frame("UNAVTASM");
    xb::PrivateFrame vars;
    CODE = xb::Value::text(std::string(8, ' '));
    core::DialogOptions o;
    o.extra = 7.5;
    o.criterionCaption = "Procesando:";
    o.fromHead = " :   ";
    o.toHead = "";
    core::ParamDialog dlg("Listado de Ventas Por Mes a Mes", o);
    dlg.range(core::validatedRange("C\xF3" "digo del Cliente", EVALCLI15())
                  .singleField()
                  .slots(core::SlotRef::module("cRgo_I1", CODE), core::SlotRef::module("cRgo_F1", CODE))
                  .fixedWidth(core::dialog_layout::kK + 7 * xb::MN(10, CODE)));
    dlg.buttons({core::accept([] { ACEPTAR(); }), core::exitButton(), core::rangeButton(),
                 core::workbookButton([] { EXCEL(); })});
    dlg.run();
}

namespace {
const bool registered = core::registerEntry("UNAVTASM", UNAVTASM);
}  // namespace

}  // namespace analysis::mesames
