// MARMESV: the month-by-month matrix of the customers served by one seller (or
// all), in brand blocks; workbook "m1ResumV.XLS".
#include "reports/analysis/marmesc.h"

#include "core/helpers.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

namespace {

// VALVEN31: the seller check.
core::FieldCheck VALVEN31() { return sellerCheck(); }

CustomerMatrix marmesv() {
    CustomerMatrix m;
    m.entry = "MARMESV";
    m.walk = Walk::Sellers;
    m.brands = true;
    m.seller = true;
    m.firstLineDate = true;
    m.detailName = "m1MESV";
    m.summaryName = "m1TMSV";
    m.detailTags = {{"UNVKAR1", "CODIGO"}, {"UNVKAR2", "CODVEN+CODCLI+CODIGO"}};
    m.summaryTag = {"UNVKAR1", "CODCLI+MARCA"};
    m.tags = CustomerMatrix::Tags::SellerRun;
    m.file = "m1ResumV.XLS";
    m.pageTitle = "Clientes en  Excel";
    m.units3 = true;
    return m;
}

void EXCEL() {
    const CustomerMatrix m = marmesv();
    createTables(m);
    customerWorkbook(m, core::slot("CRGO_C1").str());
}

}  // namespace

void MARMESV() {
    kit::CallFrame frame("MARMESV");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_C1", xb::Value::text(std::string(4, ' ')));
    customerDialog("Listado de Ventas Por Mes a Mes", "C\xF3" "digo del Vendedor:", VALVEN31(), true, [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("MARMESV", MARMESV);
}  // namespace

}  // namespace analysis::mesames
