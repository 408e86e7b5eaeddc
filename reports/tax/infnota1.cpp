// INFNOTA1: the register of delivery notes of INFNOTAE with the short workbook
// "NOTA1.xls" (date, number, the party of the sub-customer when one is
// given, RIF, amount, state); the printed parameter line has no NIT.
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/tax/infnotae.h"

namespace tax::registers {

void INFNOTA1() {
    kit::CallFrame frame("INFNOTA1");
    static const Variant v{.entry = "INFNOTA1",
                           .title = "Listado de Nota de entrega Ordenado Por Fecha",
                           .table = "QZNOTAE",
                           .alias = "NTE",
                           .order = 4,
                           .job = "Listado de Nota de entrega",
                           .boldTitle = "NOTA DE ENTREGA ",
                           .word = "NOTA DE ENTREGA",
                           .fourthStart = "Nro  NOTA DE ENTREGA      ",
                           .ntRate = 16,
                           .params = ParamLine::NoNit,
                           .workbook = "NOTA1.xls",
                           .sheet = SheetKind::Short,
                           .sheetTitle = "NOTA DE ENTREGA ORDENADO POR FECHA"};
    run(v);
}

namespace {
const bool registered = core::registerEntry("INFNOTA1", INFNOTA1);
}  // namespace

}  // namespace tax::registers
