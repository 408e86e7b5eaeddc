// INFNOTA1: the register of delivery notes of INFNOTAE with the short workbook
// "NOTA1.xls" (date, number, the party of the sub-customer when one is
// given, RIF, amount, state); the printed parameter line has no NIT.
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/tax/infnotae.h"

namespace tax::registers {

void INFNOTA1() {
    kit::CallFrame frame("INFNOTA1");
    static const Variant v = [] {
        Variant n = deliveryNotes();
        n.entry = "INFNOTA1";
        n.params = ParamLine::NoNit;
        n.workbook = "NOTA1.xls";
        n.sheet = SheetKind::Short;
        n.numberHead = n.amountHead = n.pageHeader = "";  // the short sheet has none
        return n;
    }();
    run(v);
}

namespace {
const bool registered = core::registerEntry("INFNOTA1", INFNOTA1);
}  // namespace

}  // namespace tax::registers
