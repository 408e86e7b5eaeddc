// INFLCOM3: the purchases and payment orders made on behalf of another
// party (an account of TERCEROS, or all), merged by date through the
// per-user work table COM_OP and written to the workbook "compra5.xls" with
// line 35 of the return; there is no printed version.
#include <utility>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/inflcom1.h"
#include "reports/tax/inflvent.h"

namespace tax::lcom3 {

using namespace tax::book;
using namespace tax::purchases;
using xb::Value;

namespace {

// The account description: 30 blanks until an account is found; the last
// one found stays for the run.
std::string description(30, ' ');

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 7);
    const std::string account = xb::alltrim(core::slot("CRGO_C2").str());
    dbf::Table& t = fill({.prefix = "COM_OP", .thirdParties = true, .account = account}, description);
    const xb::BlockPtr filter = workFilter();
    Rows rows(t);

    core::registerUsualFormats();
    const int money3 = xls::XLSFORMAT("#,##0.000");
    const Fonts f = registerFonts();
    core::WorkbookSheet wb("compra5.xls");
    wb.widths({{1, 8}, {2, 9.29}, {3, 12.29}, {4, 25.14}, {5, 10.71}, {6, 10.71}, {7, 14.57},
               {8, 14.57}, {9, 14.57}, {10, 8.29}});
    sheetHeader(wb, f, "COMPRA con Orden Pago A CTAS DE TERCEROS --> " + description, 7);
    wb.heads2(5, 8, {"BASE", "MONTO"}, {"IMPONIBLE", "IVA"}, f.head);
    const xls::Style centred{.font = f.detail, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = f.detail, .border = xls::kAllEdges};
    const xls::Style money{.font = f.detail, .format = money3, .border = xls::kAllEdges};

    // Line 30 (rows without tax), the group of rate 9 and line 35; every
    // row's rate is 9, so the groups above and below it stay empty.
    Summary sum;
    double sTotal = 0, sBase = 0, sTax = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        NROW = 0;
        if (!core::passes(filter)) continue;
        const BookRow w = rows.read();
        const int r = NC13;
        wb.text(r, 1, xb::date::dtoc(w.fecha.day()), centred);
        wb.text(r, 2, w.rif, plain);
        wb.text(r, 3, typeText(w.tipo, true), plain);
        wb.text(r, 4, w.nombre, plain);
        wb.text(r, 5, w.numero, centred);
        wb.text(r, 6, w.numcon, centred);
        wb.number(r, 7, w.total, money);
        wb.number(r, 8, w.base, money);
        wb.number(r, 9, w.tax, money);
        ++NC13;
        sTotal += w.total;
        sBase += w.base;
        sTax += w.tax;
        if (w.tax == 0) sum.line30 += w.total;
        sum.base[0] += w.base;
        sum.tax[0] += w.tax;
        sum.credit += w.tax;
    }
    ++NC13;
    const int tr = NC13;
    wb.text(tr, 6, "Totales..:", plain);
    wb.number(tr, 7, sTotal, money);
    wb.number(tr, 8, sBase, money);
    wb.number(tr, 9, sTax, money);
    writeSummary(wb, f, money3, tr, sum, true);
    wb.pageBreak(NROW);
    dbf::workspace().close("LCOM");
    return wb.finish("Compras a cta de terceros y orden de pago en  Excel", "Realizado por KVR", false);
}

}  // namespace

void INFLCOM3() {
    kit::CallFrame frame("INFLCOM3");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::text(" "));
    core::setSlot("CRGO_C2", Value::text(" "));
    core::ParamDialog dlg("Compras con Orden Pago Beneficiario por cta de terceros");
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("Estado:", "@!")
                      .fixedWidth(core::dialog_layout::kK * 1)
                      .check(core::memberOf("APC")));
    dlg.criterion(core::critField("Cta Terceros:", "@!").fixedWidth((core::dialog_layout::kK + 3) * 1));
    dlg.buttons({core::accept([] {
                     kit::CallFrame frame("ACEPTAR");
                     EXCEL();
                 }),
                 core::exitButton(), core::rangeButton(), core::criterionButton(),
                 core::workbookButton([] { EXCEL(); }, "&Salida a Excel")});
    dlg.run();
}

namespace {
const bool registered = core::registerEntry("INFLCOM3", INFLCOM3, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::lcom3
