// INFSALD1: movement balances per product and season, in season, code or
// group order, with a subtotal per season in season order
// ("SALDTEMP.xls"); a member of the movement-balance family (infsaldo.h).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/inventory/infsaldo.h"

namespace inventory::saldos {

namespace {

const Member kTemporadas{.title = "*** Saldo de Movimientos de Productos por Temporadas ****",
                         .seasons = true,
                         .workbook = "SALDTEMP.xls",
                         .pageHeader = "Saldos de Movimientos de Productos  en Temporada  Excel"};

void INFSALD1() {
    kit::CallFrame frame("INFSALD1");
    run(kTemporadas);
}

const bool registered = core::registerEntry("INFSALD1", INFSALD1);

}  // namespace

}  // namespace inventory::saldos
