// INFNOTA4: a clinic's products and services per unit kind ("ESTUDIO", "HONORA") of one doctor,
// from the delivery-note lines ("SALDnte.xls"); a member of INFBACKG's pair (infbackg.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/documents/infbackg.h"

namespace documents::infnota4 {

namespace {

void INFNOTA4() {
    kit::CallFrame frame("INFNOTA4");
    saldonte::run(true);
}

const bool registered = core::registerEntry("INFNOTA4", INFNOTA4);

}  // namespace

}  // namespace documents::infnota4
