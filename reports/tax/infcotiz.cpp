// INFCOTIZ: the register of sales quotations of a period in the plain sales
// book's layout; printed with preview or written to "Cotiza.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/tax/infnotae.h"

namespace tax::registers {

// The Variant is a function-local static, so it is built on the first call only and every later
// call hands the same settings to run.
void INFCOTIZ() {
    kit::CallFrame frame("INFCOTIZ");
    // The settings select the QZCOTZ table under alias COT in order 3, with the sales book's
    // captions changed to quotations, a fixed rate of 12, the full parameter line, and the
    // register sheet written to "Cotiza.xls".
    static const Variant v{.entry = "INFCOTIZ",
                           .title = "Listado de Cotizacion de ventas Ordenado Por Fecha",
                           .table = "QZCOTZ",
                           .alias = "COT",
                           .order = 3,
                           .job = "Listado de Cotizacion de Ventas",
                           .boldTitle = "Cotizacion DE VENTAS",
                           .word = "Cotizacion",
                           .fourthStart = "Nro  Cotizacion      ",
                           .ntRate = 12,
                           .params = ParamLine::Full,
                           .workbook = "Cotiza.xls",
                           .sheet = SheetKind::Register,
                           .sheetTitle = "Cotizacion DE VENTAS ORDENADO POR FECHA",
                           .numberHead = "Nro COTIZ.",
                           .amountHead = "COTIZA+IMPTOS",
                           .pageHeader = "Cotizacion de Ventas en  Excel"};
    run(v);
}

namespace {
// Initialising this namespace-scope constant calls registerEntry while the file's statics are
// initialised, which binds the name "INFCOTIZ" to the function; the constant itself is never read.
const bool registered = core::registerEntry("INFCOTIZ", INFCOTIZ);
}  // namespace

}  // namespace tax::registers
