// UNAVENM: the sales of the working year per product, month by month, of
// one seller or all, as one list paged every 47 rows; workbook
// "VUResum.XLS".
#include <string>

#include "core/helpers.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/marmesc.h"

namespace analysis::mesames {

namespace {

// EVALVE15: the seller check.
core::FieldCheck EVALVE15() { return sellerCheck(); }

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const std::string code = core::slot("CRGO_I1").str();
    const ProductEntry& e = productEntry("UNAVENM");
    const std::string found = fillProducts(e.matrix, code);
    dbf::workspace().select(e.matrix.summaryAlias);
    ProductSheet p = e.sheet;
    p.who = xb::trim(code).empty() ? "Todos los Vendedores" : "Vendedor : " + code + "  " + found;
    pagedProductSheet(p);
}

}  // namespace

void UNAVENM() {
    kit::CallFrame frame("UNAVENM");
    xb::PrivateFrame vars;
    sellerProductDialog(productEntry("UNAVENM"), EVALVE15(), [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("UNAVENM", UNAVENM);
}  // namespace

}  // namespace analysis::mesames
