// INFLCOMP: the plain purchase book: the purchase invoices, debit and credit
// notes of a period in the plain sales book's layout (suppliers from QZPRO,
// the sales book's signs); printed with preview or written to "com001.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/tax/infnotae.h"

namespace tax::registers {

void INFLCOMP() {
    kit::CallFrame frame("INFLCOMP");
    static const Variant v{.entry = "INFLCOMP",
                           .title = "Listado de libro de Compras Ordenado Por Fecha",
                           .table = "QZCOM",
                           .alias = "FAC",
                           .order = 3,
                           .job = "Listado de Libro de Compras",
                           .boldTitle = "LIBRO DE Compras",
                           .word = "Compras",
                           .fourthStart = "Nro  FACTURAS    ",
                           .ntRate = 12,
                           .params = ParamLine::Period,
                           .purchases = true,
                           .workbook = "com001.xls",
                           .sheet = SheetKind::Purchases,
                           .sheetTitle = "LIBRO DE Compras ORDENADO POR FECHA",
                           .pageHeader = "Libro de Compras en  Excel"};
    run(v);
}

namespace {
const bool registered = core::registerEntry("INFLCOMP", INFLCOMP, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::registers
