// COTXLS: the quotation handed over in COTENC and COTDET as the workbook
// "FORMACOT.xls": the issuing firm's heading, the customer, the lines, the
// taxable base as the sum of the line amounts (a formula), the stored tax
// and total, and the firm's fixed offer terms.
#include <string>

#include "core/helpers.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xls/workbook.h"
#include "reports/documents/quotation.h"

namespace documents::cotxls {

using xb::Value;
namespace q = documents::quotation;

namespace {

std::string dtoc(const Value& d) { return d.isDate() ? xb::date::dtoc(d.day()) : std::string(10, ' '); }

}  // namespace

bool COTXLS() {
    kit::CallFrame frame("COTXLS");
    const q::Header h = q::open();
    dbf::Table& det = dbf::workspace().area("DET");

    // 1. Counters, formats, fonts, the file and its columns.
    core::RowCounter NROW("NROW", 10), NC13("NC13", 1), NROWACTIVIDAD("NROWACTIVIDAD", 0);
    const auto fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    const int money = xls::XLSFORMAT("#,##0.00");
    const int fTitle = xls::XLSFONT("Arial", 10, true);
    const int fBold = xls::XLSFONT("Arial", 9, true);
    const int fText = xls::XLSFONT("Arial", 8);
    (void)fmt;
    core::WorkbookSheet wb("FORMACOT.xls");
    wb.widths({{1, 0.57}, {2, 10.71}, {3, 34.29}, {4, 10.41}, {5, 10.41}, {6, 15.14}, {7, 22.43}});

    // 2. The issuer.
    wb.text(1, 2, "BRANTAVELOS C.A. ", {.font = fTitle});
    wb.text(2, 2, "RIF : J-281736495-7  NIT : 0093517428", {.font = fText});

    // 3. The quotation.
    wb.text(3, 7, "Cotizacion No:" + xb::cp::cp850To1252(h.numero), {.font = fTitle});
    wb.text(4, 7, "FECHA..:" + dtoc(h.fecha), {.font = fText});

    // 4. The customer.
    wb.text(3, 2, "CLIENTE: " + xb::alltrim(h.codcli) + " " + h.nombre, {.font = fBold});
    int row = 4;
    for (const std::string* t : {&h.dir1, &h.dir2, &h.rif, &h.tel1, &h.tel2})
        wb.text(row++, 2, *t, {.font = fText});

    // 5. Column heads.
    wb.heads2(9, 2, {"ITEM", "Descripcion ", "CANTIDAD", "PRECIO", "Precio", "T. ENTREGA"},
              {"producto", "Producto", "", "UNITARIO", "TOTAL", "OBSERVACION"}, fBold);

    // 6. The lines.
    dbf::Field lotes = det.field("MOV_LOTES"), descri = det.field("INV_DESCRI"),
               canund = det.field("MOV_CANUND"), pvp = det.field("MOV_PVP"), total = det.field("MOV_TOTAL"),
               memo = det.field("MEM_MEMO");
    const xls::Style text{.font = fText, .border = xls::kAllEdges};
    const xls::Style amount{.font = fText, .format = money, .border = xls::kAllEdges};
    for (det.goTop(); !det.eof(); det.skip()) {
        const int r = NC13 + NROW;
        wb.text(r, 2, q::shown(lotes.value()), text);
        wb.text(r, 3, q::shown(descri.value()), text);
        wb.cell(r, 4, canund.value(), amount);
        wb.cell(r, 5, pvp.value(), amount);
        wb.cell(r, 6, total.value(), amount);
        wb.text(r, 7, q::shown(memo.value()), {.font = fBold, .border = xls::kAllEdges});
        ++NC13;
    }

    // 7. One blank row, then the base (the sum of the line amounts), the
    // stored tax and the stored total.
    ++NC13;
    const int R = NC13 + NROW;
    const xls::Style label{.font = fBold, .border = xls::kAllEdges};
    const xls::Style sum{.font = fBold, .format = money, .border = xls::kAllEdges};
    wb.text(R, 6, "Base Imponible", label);
    wb.formula(R, 7, "_SUM(5,6,nrow+NC13-1,6)", sum);
    wb.text(R + 1, 6, "Impuesto 12% IVA", label);
    wb.number(R + 1, 7, h.impto, sum);
    wb.text(R + 2, 6, "Total Cotizacion", label);
    wb.number(R + 2, 7, h.neto, sum);

    // 8. The offer terms.
    const std::string terms[] = {
        "LAS CONDICIONES DE OFERTA PARA LA SOLICITUD EN REFERENCIA SON:",
        "MODALIDA DE PAGO :  " + h.conpag,
        "VALIDEZ DEL LA OFERTA HASTA: " + dtoc(h.fechav),
        "PRECIO SUJETOS A CAMBIO SIN PREVIO AVISO",
        "MATERIALES COTIZADOS SON EN ACERO AL CARBONO",
        "EN NORMAL Y GRADO BW EN A243 WP",
        "EL ORIGEN Y MARCA DE LOS MATERIALES DE CONEXIONES ASTM A234 WPB COTIZADOS SON: ",
        "CODOS Y TEES MARCA KORVELL, ORIGEN ALDERIA",
        "REDUCCIONES Y TAPONES MARCA TUBESSA, ORIGEN NORVANIA",
        "BRIDAS Y NIPLES MARCA FITRALCO, ORIGEN SURMEDIA",
    };
    row = R + 3;
    for (const auto& t : terms) wb.text(row++, 2, t, {.font = fText});

    // 9. Gridlines, no page header, the credit line; finished and opened.
    (void)NROWACTIVIDAD;
    return wb.finish("", "Realizado por Veltrasino", true, 0.6);
}

namespace {
void entry() { COTXLS(); }
const bool registered = core::registerEntry("COTXLS", entry);
}  // namespace

}  // namespace documents::cotxls
