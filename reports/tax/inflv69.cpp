// INFLV69: the VAT sales book of INFLV10 with two more columns, the liquor
// tax and the VAT perceived; workbook "IVSENIAT.xls".
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "reports/tax/inflv8.h"

namespace tax::seniat {

void INFLV69() {
    kit::CallFrame frame("INFLV69");
    static const Member m{
        .entry = "INFLV69",
        .workbook = "IVSENIAT.xls",
        .title = "LIBRO DE VENTAS ORDENADO POR FECHA    RIF: ",
        .settledWithholding = false,
        .bands = {{11, 13, "42", "VENTAS INTERNAS GRAVADAS SOLO ALICUOTA GRAL", "43"},
                  {8, 9.5, "442", "VENTAS INTERNAS GRAVADAS SOLO ALICUOTA GRAL MAS ADICIONAL", "452"},
                  {5, 7, "43", "VENTAS INTERNAS GRAVADAS POR ALICUOTAS REDUCIDA", "453"}},
        .earlierMonths = false,
        .line37 = "_SUM(6,19,nc13-1,19)",
        .liquorColumns = true};
    run(m);
}

namespace {
const bool registered = core::registerEntry("INFLV69", INFLV69, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::seniat
