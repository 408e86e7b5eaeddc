// SUBCLI: the month-by-month matrix of MARMESC for the customers of one customer
// sub-group (or all), in brand blocks; workbook "MxResum.XLS".
#include "reports/analysis/marmesc.h"

#include "core/helpers.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

namespace {

CustomerMatrix subcli() {
    CustomerMatrix m;
    m.entry = "SUBCLI";
    m.walk = Walk::SubGroups;
    m.brands = true;
    m.firstLineDate = true;
    m.detailName = "MMESC";
    m.summaryName = "MTMESC";
    m.detailTags = {{"TEMZUMIR1", "CODIGO"}, {"TEMZUMIR2", "CODCLI+CODIGO"}};
    m.summaryTag = {"TEMZUMIR1", "CODCLI+MARCA"};
    m.tags = CustomerMatrix::Tags::WhenMissing;
    m.file = "MxResum.XLS";
    m.sheetTitle = "Listado de grupo de clientes";
    m.pageTitle = "Clientes mes a mes con marcas en  Excel";
    return m;
}

void EXCEL() {
    const CustomerMatrix m = subcli();
    createTables(m);
    customerWorkbook(m, core::slot("CRGO_I1").str());
    dbf::workspace().closeAll();
}

}  // namespace

void SUBCLI() {
    kit::CallFrame frame("SUBCLI");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", xb::Value::text(std::string(4, ' ')));
    customerDialog("Listado de Ventas Por Mes a Mes", "C\xF3" "digo del Sub Grupo de Cliente", subGroupCheck(), false, [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("SUBCLI", SUBCLI);
}  // namespace

}  // namespace analysis::mesames
