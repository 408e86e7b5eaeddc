// INFLCOM2: the VAT purchase book with the payment orders to payees that
// carry VAT, merged by date through the per-user work table LIBCOM; printed
// with preview in the plain book's layout or written to "Lcompra.xls".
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

namespace tax::lcom2 {

using namespace tax::book;
using namespace tax::purchases;
using xb::Value;

namespace {

// LIBCOM leaves thirdParties false, so fill drops orders without VAT, numbers orders by ORD_REFERE
// and filters by no account.
const WorkTable kLibcom{.prefix = "LIBCOM"};
// The account description (unused by this book; the fill fills it).
std::string description;

// The table is filled on every call. The seek on fromKey under DTOS(FECHA) starts the printed book
// at the period's first date, and the filter still decides each row.
void INF() {
    kit::CallFrame frame("INF");
    dbf::Table& t = fill(kLibcom, description);
    const xb::BlockPtr filter = workFilter();
    t.seek(fromKey(), true);
    Rows rows(t);
    PlainListing book({.job = "Libro de Compras y orden pago Modelo Seniat",
                       .title = "Libro de Compras con Orden Pago", .word = "Compras", .ntRate = 12},
                      {periodLine()});
    book.print(t, [&](PlainListing& b) {
        if (!core::passes(filter)) return;
        const BookRow r = rows.read();
        const int day = xb::date::toYmd(r.fecha.day()).day;
        // Every line prints rate 12 and a zero middle column, whatever PORCE the row holds.
        DetailLine l{.day = day, .numero = r.numero, .tipo = xb::padr(r.tipo, 10), .name = r.nombre,
                     .rif = r.rif, .total = r.total, .exoner = r.exoner, .base = r.base,
                     .rate = Value::number(12), .tax = r.tax, .middle = xb::str(0, 12, 2),
                     .taxpayer = true};
        // When a row has an exempt amount, it is signed like the row. Otherwise an untaxed row
        // counts its whole neto as exempt. Example: an untaxed invoice with neto 50 gives exempt
        // 50, base 0 and tax 0.
        const double exempt = r.exoner != 0 ? r.exoner * rowSign(r.tipo) : (r.untaxed ? r.neto : 0);
        b.detail(l.text(), {.total = r.total, .exempt = exempt, .base = r.base, .tax = r.tax});
    });
    // LCOM is closed after the print, so the next fill reopens it.
    dbf::workspace().close("LCOM");
}

// Unlike INF, the scan starts at the top of the table and leaves the period to the filter.
bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 7);
    dbf::Table& t = fill(kLibcom, description);
    const xb::BlockPtr filter = workFilter();
    Rows rows(t);

    const core::UsualFormats fmt = core::registerUsualFormats();
    const Fonts f = registerFonts();
    core::WorkbookSheet wb("Lcompra.xls");
    wb.widths({{1, 8}, {2, 9.29}, {3, 12.29}, {4, 25.14}, {5, 10.71}, {6, 10.71}, {7, 14.57},
               {8, 14.57}, {9, 14.57}, {10, 14.57}, {11, 7}});
    sheetHeader(wb, f, "LIBRO DE COMPRA con Orden Pago", 11, "ALICUOTA");
    const xls::Style centred{.font = f.detail, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = f.detail, .border = xls::kAllEdges};
    const xls::Style money{.font = f.detail, .format = fmt.money, .border = xls::kAllEdges};

    Summary sum;
    double sTotal = 0, sExoner = 0, sBase = 0, sTax = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        NROW = 0;
        if (!core::passes(filter)) continue;
        const BookRow r = rows.read();
        const int row = NC13;
        wb.text(row, 1, xb::date::dtoc(r.fecha.day()), centred);
        wb.text(row, 2, r.rif, plain);
        wb.text(row, 3, typeText(r.tipo, true), plain);
        wb.text(row, 4, r.nombre, plain);
        wb.text(row, 5, r.numero, centred);
        wb.text(row, 6, r.numcon, centred);
        wb.number(row, 7, r.total, money);
        wb.number(row, 8, r.exoner, money);
        wb.number(row, 9, r.base, money);
        wb.number(row, 10, r.tax, money);
        wb.number(row, 11, 12, money);
        ++NC13;
        sTotal += r.total;
        sExoner += r.exoner;
        sBase += r.base;
        sTax += r.tax;
        sum.line30 += r.exoner;
        sum.credit += r.tax;
        sum.band(12, r.base, r.tax);
    }
    ++NC13;
    const int tr = NC13;
    wb.text(tr, 6, "Totales..:", plain);
    wb.number(tr, 7, sTotal, money);
    wb.number(tr, 8, sExoner, money);
    wb.number(tr, 9, sBase, money);
    wb.number(tr, 10, sTax, money);
    writeSummary(wb, f, fmt.money, tr, sum, false);
    wb.pageBreak(NROW);
    return wb.finish("Libro de Compras con orden de pago en  Excel", "Realizado por KVR", false);
}

}  // namespace

// The same dialog runs INF for the printed version and EXCEL for the workbook, with its variables
// scoped to this call by the private frame.
void INFLCOM2() {
    kit::CallFrame frame("INFLCOM2");
    xb::PrivateFrame vars;
    stateDialog("Libro de Compras con Orden Pago Beneficiario Modelo Seniat", [] { INF(); },
                [] { EXCEL(); });
}

namespace {
// Registration tags INFLCOM2 as a statutory book while the file's statics are initialised.
const bool registered = core::registerEntry("INFLCOM2", INFLCOM2, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::lcom2
