// UNAMESC: the amounts sold to each customer (or one) per product, month by month,
// one block per customer; workbook "UXResum.XLS".
#include "reports/analysis/marmesc.h"

#include "core/helpers.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

namespace {

CustomerMatrix unamesc() {
    CustomerMatrix m;
    m.entry = "UNAMESC";
    m.walk = Walk::Customers;
    m.brands = false;
    m.firstLineDate = false;
    m.detailName = "UMESC";
    m.summaryName = "UTMESC";
    m.detailTags = {{"TEMZUMIR1", "CODIGO"}, {"TEMZUMIR2", "CODCLI+CODIGO"}};
    m.summaryTag = {"TEMZUMIR1", "CODCLI"};
    m.tags = CustomerMatrix::Tags::WhenMissing;
    m.file = "UXResum.XLS";
    m.pageTitle = "Clientes mes a mes  en  Excel";
    m.rowsShowAmounts = true;
    m.boldTotals = false;
    return m;
}

void EXCEL() {
    const CustomerMatrix m = unamesc();
    createTables(m);
    customerWorkbook(m, core::slot("CRGO_I1").str());
    dbf::workspace().closeAll();
}

}  // namespace

void UNAMESC() {
    kit::CallFrame frame("UNAMESC");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", xb::Value::text(std::string(8, ' ')));
    customerDialog("Listado de Ventas Por Mes a Mes", "C\xF3" "digo del Cliente", EVALCLI23(), false, [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("UNAMESC", UNAMESC);
}  // namespace

}  // namespace analysis::mesames
