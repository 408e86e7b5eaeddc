// INFTECNIC: the doctors' fees with the studies they go with, first of the delivery notes and then
// of the invoices, with the total of both ("ESTUDIOX.xls"); a member of the clinic sheets
// (infmedic.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/documents/infmedic.h"

namespace documents::inftecnic {

namespace {

void INFTECNIC() {
    kit::CallFrame frame("INFTECNIC");
    medicos::run("Honorarios Por estudios Realizados Con Productos      MEDICOS", "COD.MEDICO", 2, "99",
                 [] { medicos::EXCEL(true); });
}

const bool registered = core::registerEntry("INFTECNIC", INFTECNIC);

}  // namespace

}  // namespace documents::inftecnic
