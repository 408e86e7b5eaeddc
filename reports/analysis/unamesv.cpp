// UNAMESV: the units sold to the customers served by one seller (or all) per
// product, month by month, one block per customer; workbook "UResumV.XLS".
#include "reports/analysis/marmesc.h"

#include "core/helpers.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

namespace {

// VALVEN31: the seller check.
core::FieldCheck VALVEN31() { return sellerCheck(); }

CustomerMatrix unamesv() {
    CustomerMatrix m;
    m.entry = "UNAMESV";
    m.walk = Walk::Sellers;
    m.brands = false;
    m.seller = true;
    m.firstLineDate = false;
    m.detailName = "UMESV";
    m.summaryName = "UTMESV";
    m.detailTags = {{"UNVKAR1", "CODIGO"}, {"UNVKAR2", "CODVEN+CODCLI+CODIGO"}};
    m.summaryTag = {"UNVKAR1", "CODCLI"};
    m.tags = CustomerMatrix::Tags::SellerRun;
    m.file = "UResumV.XLS";
    m.pageTitle = "Clientes en  Excel";
    m.boldTotals = false;
    return m;
}

void EXCEL() {
    const CustomerMatrix m = unamesv();
    createTables(m);
    customerWorkbook(m, core::slot("CRGO_C1").str());
}

}  // namespace

void UNAMESV() {
    kit::CallFrame frame("UNAMESV");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_C1", xb::Value::text(std::string(4, ' ')));
    customerDialog("Listado de Ventas Por Mes a Mes", "C\xF3" "digo del Vendedor:", VALVEN31(), true, [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("UNAMESV", UNAMESV);
}  // namespace

}  // namespace analysis::mesames
