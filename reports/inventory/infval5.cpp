// INFVAL5: stock value at a cut-off date at a chosen cost or price, with
// the "Agrupado" basis in groups of units ("COSVAL1.xls", as INFVAL1).
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/inventory/infval1.h"

namespace inventory::valor {

namespace {

const Member kValor{.entry = "INFVAL5",
                    .title = "VALOR DE INVENTARIO",
                    .bases = {{"Unitario", "INV_COSUND"},
                              {"Promedio", "INV_COSPRO"},
                              {"Mercado", "INV_COSMER"},
                              {"Otra Moneda", "INV_COSOTR", true},
                              {"Agrupado", "INV_COSGRU", false, true},
                              {"Precio A", "INV_PVPUA"},
                              {"Precio B", "INV_PVPUB"},
                              {"Precio C", "INV_PVPUC"},
                              {"Precio D", "INV_PVPUD"}},
                    .rateLabel = "Valor Otro Costo",
                    .credit = "Realizado por KVR"};

void INFVAL5() {
    kit::CallFrame frame("INFVAL5");
    run(kValor);
}

const bool registered = core::registerEntry("INFVAL5", INFVAL5);

}  // namespace

}  // namespace inventory::valor
