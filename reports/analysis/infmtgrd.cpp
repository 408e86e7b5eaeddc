// INFMTGRD: the units sold to each customer (or one) per product group, month by
// month, with the amounts per customer; workbook "GrupoDET.XLS".
#include "reports/analysis/marmesc.h"

#include "core/helpers.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

namespace {

CustomerMatrix infmtgrd() {
    CustomerMatrix m;
    m.entry = "INFMTGRD";
    m.walk = Walk::Customers;
    m.brands = false;
    m.groups = true;
    m.firstLineDate = false;
    m.detailName = "UMESC";
    m.summaryName = "UTMESC";
    m.detailTags = {{"TEMZUMIR1", "CODIGO"}, {"TEMZUMIR2", "CODCLI+CODIGO"}};
    m.summaryTag = {"TEMZUMIR1", "CODCLI"};
    m.tags = CustomerMatrix::Tags::WhenMissing;
    m.file = "GrupoDET.XLS";
    m.sheetTitle = "Listado de Ventas Anual x Grupo    CLIENTES DETALLADOS";
    m.pageTitle = "Clientes mes a mes x grupo  en  Excel";
    m.boldTotals = false;
    return m;
}

void EXCEL() {
    const CustomerMatrix m = infmtgrd();
    createTables(m);
    customerWorkbook(m, core::slot("CRGO_I1").str());
    dbf::workspace().closeAll();
}

}  // namespace

void INFMTGRD() {
    kit::CallFrame frame("INFMTGRD");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", xb::Value::text(std::string(8, ' ')));
    customerDialog("Listado de Ventas Anual x Grupo Detallado", "C\xF3" "digo del Cliente", EVALCLI23(), false, [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("INFMTGRD", INFMTGRD);
}  // namespace

}  // namespace analysis::mesames
