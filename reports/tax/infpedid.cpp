// INFPEDID: the register of sales orders of a period in the plain sales
// book's layout; printed with preview or written to "PEDIDO.xls", whose rows
// carry a sequence number and the date.
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/tax/infnotae.h"

namespace tax::registers {

void INFPEDID() {
    kit::CallFrame frame("INFPEDID");
    static const Variant v{.entry = "INFPEDID",
                           .title = "Listado de Pedido de ventas Ordenado Por Fecha",
                           .table = "QZPEDV",
                           .alias = "PED",
                           .order = 3,
                           .job = "Listado de Pedido de Ventas",
                           .boldTitle = "PEDIDO DE VENTAS",
                           .word = "PEDIDO",
                           .fourthStart = "Nro  PEDIDO      ",
                           .ntRate = 12,
                           .params = ParamLine::Full,
                           .workbook = "PEDIDO.xls",
                           .sheet = SheetKind::Order,
                           .sheetTitle = "PEDIDO DE VENTAS ORDENADO POR FECHA",
                           .numberHead = "Nro PEDV.",
                           .amountHead = "PEDIDO+IMPTOS",
                           .pageHeader = "Pedido de Ventas en  Excel"};
    run(v);
}

namespace {
const bool registered = core::registerEntry("INFPEDID", INFPEDID);
}  // namespace

}  // namespace tax::registers
