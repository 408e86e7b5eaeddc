// UNAVENM: the sales of the working year per product, month by month, of
// one seller or all, as one list paged every 47 rows; workbook
// "VUResum.XLS".
#include <string>

#include "core/dialog.h"
#include "core/helpers.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/marmesc.h"

namespace analysis::mesames {

using xb::Value;

namespace {

// EVALVE15: the seller check.
core::FieldCheck EVALVE15() { return sellerCheck(); }

ProductMatrix unavenm() {
    ProductMatrix m;
    m.walk = Walk::Sellers;
    m.firstLineDate = false;
    m.amounts = true;
    m.seller = true;
    m.brands = false;
    m.detailName = "UENM";
    m.summaryName = "TUENM";
    m.detailTag = "TEMZUMIR1";
    m.detailAlias = "UEN";
    m.summaryAlias = "TUE";
    return m;
}

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const std::string code = core::slot("CRGO_I1").str();
    const ProductMatrix m = unavenm();
    const std::string found = fillProducts(m, code);
    dbf::workspace().select(m.summaryAlias);
    pagedProductSheet({.file = "VUResum.XLS",
                       .title = "Listado de Ventas por Vendedores",
                       .who = xb::trim(code).empty() ? "Todos los Vendedores"
                                                     : "Vendedor : " + code + "  " + found,
                       .pageTitle = "Ventas por Vendedor en  Excel",
                       .unitsFormat3 = true,
                       .amountsLine = true});
}

}  // namespace

void UNAVENM() {
    kit::CallFrame frame("UNAVENM");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::text(std::string(4, ' ')));
    core::DialogOptions o;
    o.extra = 7.5;
    o.criterionCaption = "Procesando:";
    o.fromHead = "Criterio:   ";
    o.toHead = "";
    core::ParamDialog dlg("Listado de Ventas Por Vendedor", o);
    dlg.range(core::validatedRange("C\xF3" "digo del Vendedor", EVALVE15())
                  .singleField()
                  .fixedWidth(core::dialog_layout::kK + 3 * xb::MN(5, core::slot("CRGO_I1"))));
    dlg.buttons({core::accept([] {}), core::exitButton(), core::rangeButton(),
                 core::workbookButton([] { EXCEL(); })});
    dlg.run();
}

namespace {
const bool registered = core::registerEntry("UNAVENM", UNAVENM);
}  // namespace

}  // namespace analysis::mesames
