// INFLVE2: the plain VAT sales book by numbering series of INFLVE1, read in
// type and number order; the workbook is "IVACC.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/tax/inflve1.h"

namespace tax::model {

void INFLVE2() {
    kit::CallFrame frame("INFLVE2");
    static const Variant v{.entry = "INFLVE2",
                           .title = "Listado de libro de ventas ",
                           .order = 1,
                           .workbook = "IVACC.xls"};
    run(v);
}

namespace {
const bool registered = core::registerEntry("INFLVE2", INFLVE2, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::model
