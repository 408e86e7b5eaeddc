// SUBVTASM: the units sold in each month of the working year per product,
// over the customers of one customer sub-group or all, printed with
// preview and written to the workbook "MResume.XLS" in brand blocks (the
// tables and sheet of MARVTASM).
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

// EVALCLI15: the sub-group check.
core::FieldCheck EVALCLI15() { return subGroupCheck(); }

// The value of the dialog's field, kept by the module.
xb::Value CODE;

ProductMatrix subvtasm() {
    ProductMatrix m;
    m.walk = Walk::SubGroups;
    m.firstLineDate = true;
    m.amounts = true;
    m.brands = true;
    m.detailName = "MASM";
    m.summaryName = "MTASM";
    m.detailTag = "MZUMIR1";
    return m;
}

std::string who(const std::string& found, const char* all) {
    return xb::trim(CODE.str()).empty() ? all : "Grupo : " + CODE.str() + " " + found;
}

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    const ProductMatrix m = subvtasm();
    const std::string found = fillProducts(m, CODE.str());
    dbf::workspace().select(m.summaryAlias);
    productListing("Listado de Ventas Por Mes clasificado por marcas ", who(found, "Todos Los Clientes"));
}

void EXCEL() {
    const ProductMatrix m = subvtasm();
    const std::string found = fillProducts(m, CODE.str());
    brandProductSheet(m, {.file = "MResume.XLS",
                          .title = "Listado de Ventas por Mes clasificado por marcas",
                          .who = who(found, "Todos los Clientes"),
                          .pageTitle = "Listado de Ventas por Mes clasificado por marcas en  Excel"});
}

}  // namespace

void SUBVTASM() {
    kit::CallFrame frame("SUBVTASM");
    xb::PrivateFrame vars;
    CODE = xb::Value::text(std::string(4, ' '));
    core::DialogOptions o;
    o.extra = 7.5;
    o.criterionCaption = "Procesando:";
    o.fromHead = " :   ";
    o.toHead = "";
    core::ParamDialog dlg(".Listado de Ventas Mes a Mes clasificado por marcas", o);
    dlg.range(core::validatedRange("C\xF3" "digo del Sub Grupo de Cliente", EVALCLI15())
                  .singleField()
                  .slots(core::SlotRef::module("cRgo_I1", CODE), core::SlotRef::module("cRgo_F1", CODE))
                  .fixedWidth(core::dialog_layout::kK + 7 * xb::MN(10, CODE)));
    dlg.buttons({core::accept([] { ACEPTAR(); }), core::exitButton(), core::rangeButton(),
                 core::workbookButton([] { EXCEL(); })});
    dlg.run();
}

namespace {
const bool registered = core::registerEntry("SUBVTASM", SUBVTASM);
}  // namespace

}  // namespace analysis::mesames
