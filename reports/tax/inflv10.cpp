// INFLV10: the VAT sales book in the tax authority's layout, with the VAT
// withheld computed from the customer's withholding percentage and without
// the earlier months' withholdings; workbook "IVSENIAT.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/tax/inflv8.h"

namespace tax::seniat {

void INFLV10() {
    kit::CallFrame frame("INFLV10");
    static const Member m{
        .entry = "INFLV10",
        .workbook = "IVSENIAT.xls",
        .title = "LIBRO DE VENTAS ORDENADO POR FECHA    RIF: ",
        .settledWithholding = false,
        .bands = {{11.6, 13, "42", "VENTAS INTERNAS GRAVADAS SOLO ALICUOTA GRAL 12%", "43"},
                  {8, 9.5, "442",
                   "VENTAS INTERNAS GRAVADAS SOLO ALICUOTA GRAL MAS ADICIONAL O TOTAL VENTAS 9%", "452"},
                  {6.6, 7.5, "43",
                   "VENTAS INTERNAS GRAVADAS POR ALICUOTAS REDUCIDA O VENTAS GENERAL AL 7%", "453"}},
        .earlierMonths = false,
        .line37 = "_SUM(6,19,nc13-1,19)",
        .liquorColumns = false};
    run(m);
}

namespace {
const bool registered = core::registerEntry("INFLV10", INFLV10, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::seniat
