// INFPROV: provision for slow-moving stock ("F.D.E."). For every product in
// stock at the end of a date window, its rotation (units sold in the window
// over the stock at its end) gives a depreciation factor by band; the
// slow-moving products are listed with their provision, factor x stock x
// unit cost, printed with preview or written to "FDE.xls".
#include <functional>
#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/movements.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "platform/xls/workbook.h"

namespace inventory::provision {
namespace {

using xb::Value;

// The factor that marks a product without provision; never shown.
constexpr double kNoProvision = 0.51;

// The depreciation factor of a rotation.
double factorOf(double r) {
    // Upper bounds are inclusive. For example, 12 sold against 100 in stock gives 0.12, which is
    // factor 0.9; 30 against 100 gives 0.3, which is factor 0.4; 0.51 or any higher rotation
    // returns kNoProvision.
    if (r <= 0.19) return 0.9;
    if (r <= 0.5) return 0.4;
    return kNoProvision;
}

// The table name carries the suffix from core::USU(). INF and EXCEL rebuild this description only
// to get the alias of the table TEMPORAL opened, so name and key must stay the same between calls.
core::NtxWorkTable workTable() {
    return core::NtxWorkTable{.name = "TABLA3" + core::USU(),
                              .place = core::WorkPlace::Root,
                              .structure = {{"CODIGO", 'C', 20, 0},
                                            {"VENTA", 'N', 14, 2},
                                            {"EXIST", 'N', 14, 2},
                                            {"ROTA", 'N', 7, 3},
                                            {"DEPR", 'N', 7, 3},
                                            {"COSTO", 'N', 7, 3}},
                              .key = "CODIGO"};
}

// Both days are inclusive. from limits only which lines count as sales, while to limits every
// line, stock included.
struct Window {
    xb::DayNumber from, to;
};

// C_TABLA1: units sold in the window and the stock at its end, per product.
// A line's row is the row of its trimmed code (never that of a code it
// merely begins with).
dbf::Table& TEMPORAL(const Window& w) {
    const core::NtxWorkTable wt = workTable();
    dbf::Table& t = wt.create();
    // These indexes follow the first three fields of workTable's structure; moving a field there
    // shifts what put and add write. ROTA, DEPR and COSTO are not filled here and are computed in
    // eachProvision instead.
    enum { CODIGO, VENTA, EXIST };
    // In buffered mode the sums stay in memory until flush, so nothing reaches the table before
    // the loop ends.
    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    auto& ws = dbf::workspace();
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
    const core::MoveLine l(mov);
    // Every movement is read in table order, not by date, so the window is applied line by line
    // below.
    for (mov.goTop(); !mov.eof(); mov.skip()) {
        const xb::DayNumber d = l.date();
        // Lines after the window end are skipped entirely, which leaves EXIST as the balance on
        // the last day of the window.
        if (d > w.to) continue;
        // When row reports the trimmed code as not yet seen, its untrimmed value is stored once in
        // CODIGO; later lines of the same code only add to the sums.
        if (!rows.row(xb::alltrim(l.codigo.raw()), {static_cast<double>(d), mov.recno()}))
            rows.put(CODIGO, l.codigo.value());
        // Only module "3" lines dated on or after from count as sales. A sale the day before from
        // still changes EXIST through signedQty but adds nothing to VENTA.
        if (l.modulo.raw() == "3" && d >= w.from) rows.add(VENTA, l.qty());
        // The signed quantity of every line up to the window end is added, in or out, so the sum
        // is the stock at that day.
        rows.add(EXIST, l.signedQty());
    }
    // MOV is closed before the buffered rows are written with flush.
    ws.close("MOV");
    rows.flush();
    // The table is handed back through its CODIGO key, which gives eachProvision its code order.
    return wt.index();
}

Window readWindow() {
    // Either date the dialog left empty is first filled from the current month; only then are both
    // read as day numbers.
    core::fillEmptyDates("CRGO_I1", "CRGO_F1", core::MonthOf::Today);
    return {core::slot("CRGO_I1").day(), core::slot("CRGO_F1").day()};
}

// A listed row: one with stock whose rotation carries a provision.
struct Row {
    // descri is already converted from code page 850 to 1252, or is blank when the product is
    // missing from INV.
    std::string codigo, descri;  // descri converted for showing
    double venta, exist, rota, factor, costo, provision;
};

// Visits the rows that carry a provision, in code order.
void eachProvision(dbf::Table& t, const std::function<void(const Row&)>& f) {
    // INV is opened with order 1 so that seek finds a product by its code.
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    const dbf::Field invDescri = inv.field("INV_DESCRI"), invCosto = inv.field("INV_COSUND");
    const std::string blank(invDescri.raw().size(), ' ');
    const dbf::Field codigo = t.field("CODIGO"), venta = t.field("VENTA"), exist = t.field("EXIST");
    for (t.goTop(); !t.eof(); t.skip()) {
        const double e = exist.num();
        // Rows with zero or negative stock are dropped before the division, so a rotation is never
        // computed over zero stock.
        if (e <= 0) continue;
        // For example, VENTA 12 and EXIST 100 give a rotation of 0.12.
        const double r = venta.num() / e;
        const double factor = factorOf(r);
        // An exact comparison holds because factorOf returns the constant itself.
        if (factor == kNoProvision) continue;
        const bool found = inv.seek(codigo.value());
        // A code missing from INV is still listed, with cost 0 and so a provision of 0.
        const double costo = found ? invCosto.num() : 0;
        // The provision is factor times stock times cost; for example 0.9 x 100 x 2.50 gives 225.
        f({codigo.str(), xb::cp::cp850To1252(found ? invDescri.str() : blank), venta.num(), e, r,
           factor, costo, factor * e * costo});
    }
    // Only INV is closed here; the work table stays open for the caller to close.
    dbf::workspace().close("INV");
}

std::string windowLine(const Window& w) {
    return "Desde: " + xb::date::dtoc(w.from) + " Hasta: " + xb::date::dtoc(w.to);
}

// INF: the listing, headed once and carried onto further pages when the
// rows pass the body's bound.
void INF() {
    kit::CallFrame frame("INF");
    const Window w = readWindow();
    dbf::Table& t = TEMPORAL(w);
    std::vector<Row> rows;
    // All rows are collected first so that the listing's done-test can compare the position with
    // their count.
    eachProvision(t, [&](const Row& r) { rows.push_back(r); });

    // lines is the body's bound per page. With carry set, rows that pass it go onto a new page
    // that opens with header.
    core::ListingOptions o{.job = " Ventas  ", .landscape = true, .legal = true, .lines = 50};
    o.normal = {"COURIER NEW", -8, false};
    o.bold = {"COURIER NEW", -9, true};
    o.underline = {"COURIER NEW", -9, false, true};
    o.carry = true;
    core::Listing lst(o);
    // header runs on each page, so the page number comes from lst.page() at the time it prints.
    auto header = [&] {
        lst.sayAt(0, core::EMPRESA(), true);
        lst.sayAt(50, "Fecha:" + xb::date::dtoc(xb::date::today()));
        lst.advance();
        lst.sayAt(0, "F.D.E.", true);
        lst.sayAt(50, "Hora :" + xb::time());
        lst.advance();
        lst.line("Pagina " + xb::str(lst.page(), 10));
        lst.advance();
        lst.line(windowLine(w));
        lst.advance(2);
        lst.sayAtPixel(780, "  DETALLE DEL REPORTES  ", lst.normal());
        lst.advance(2);
        lst.sayAtPixel(4,
                       "NRO CODIGO    NOMBRE DEL PRODUC.        VENTAS   EXISTENCIA ROTAC.  DEPR.    "
                       "COSTO      TOTAL  ",
                       lst.underline());
        lst.advance(2);
    };
    // i is the position in rows and, after its increment in the body, the 1-based sequence number
    // that is printed.
    std::size_t i = 0;
    double sumVenta = 0, sumExist = 0, sumProv = 0;
    // started makes the body run at least once. With no rows, the first page, its header and the
    // zero totals still print.
    bool started = false;
    lst.singlePage([&] { return started && i >= rows.size(); }, header,
                   [&] {
                       started = true;
                       if (i >= rows.size()) return;
                       const Row& r = rows[i++];
                       sumVenta += r.venta;
                       sumExist += r.exist;
                       sumProv += r.provision;
                       // xb::substr counts from 1, so this prints the first ten characters of the
                       // code.
                       lst.line(" " + core::strWhole(static_cast<double>(i), 3) + " " + xb::substr(r.codigo, 1, 10) +
                                " " + r.descri + " " + xb::str(r.venta, 10, 2) + "  " +
                                xb::str(r.exist, 10, 2) + " " + xb::str(r.rota, 7, 3) + " " +
                                xb::str(r.factor, 7, 3) + " " + xb::str(r.costo, 10, 2) + " " +
                                xb::str(r.provision, 12, 2));
                   },
                   [&] {
                       // Only sales, stock and provision are summed; the blank run skips the
                       // rotation, factor and cost columns.
                       lst.line(std::string(10, ' ') + " TOTAL  ESTA  LISTA .....:      " +
                                xb::str(sumVenta, 10, 2) + " " + xb::str(sumExist, 11, 2) +
                                std::string(28, ' ') + xb::str(sumProv, 12, 2));
                       // A blank run of 96 characters in the underline font draws the closing rule
                       // under the totals.
                       lst.sayAt(0, std::string(96, ' '), lst.underline());
                       lst.advance();
                   });
    lst.end();
    auto& ws = dbf::workspace();
    // workTable() is rebuilt here only to name the alias of the table TEMPORAL opened.
    ws.close(workTable().alias());
}

// EXCEL: "FDE.xls", the same rows as the listing.
void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const Window w = readWindow();
    dbf::Table& t = TEMPORAL(w);
    // NROW holds the first data row and NC13 the number of products written; each product row is
    // their sum.
    core::RowCounter NROW("NROW", 0), NC13("NC13", 0);
    xls::XLSFORMAT("#,##0");
    // Only the handle of "#,##0.00" is kept, and it formats every numeric cell, rotation and
    // factor included.
    const int fMoney = xls::XLSFORMAT("#,##0.00");
    xls::XLSFORMAT("0.00");
    xls::XLSFORMAT("0.00");
    const std::vector<int> font = core::registerFontSet(core::FontSet::A);
    // f1 is used for headings, f2 for body cells and f3 for the window line and the first two
    // totals.
    const int f1 = font[0], f2 = font[2], f3 = font[3];
    core::WorkbookSheet wb("FDE.xls");
    // Column 1 is a narrow margin; headings and data start in column 2.
    wb.widths({{1, 1}, {2, 5.14}, {3, 16.43}, {4, 24.29}, {5, 7.86}, {6, 7.86}, {7, 6.0}, {8, 6.0},
               {9, 10.43}, {10, 11.43}});
    wb.text(1, 2, core::EMPRESA(), {.font = f1});
    wb.text(1, 9, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = f2});
    wb.text(2, 9, "Hora :" + xb::time(), {.font = f2});
    wb.text(2, 2, "F.D.E.", {.font = f1});
    wb.text(3, 2, windowLine(w), {.font = f3});
    wb.text(3, 5, "Detalle Reporte", {.font = f1});
    const std::vector<std::string> heads = {"SEC.",  "CODIGO", "NOMBRE PRODUCTO", "VENT.", "EXIST.",
                                            "ROT.",  "DEP.",   "COSTO.",          "TOTAL."};
    for (std::size_t c = 0; c < heads.size(); ++c)
        wb.text(4, static_cast<int>(c) + 2, heads[c],
                {.font = f1, .border = core::kHeadUpper, .align = xls::kCentre});
    // With headings in row 4, the first product lands in row 5.
    NROW = 5;
    const xls::Style seq{.font = f2, .border = xls::kAllEdges};
    const xls::Style cell{.font = f2, .format = fMoney, .border = xls::kAllEdges};
    eachProvision(t, [&](const Row& r) {
        // For example, the first product goes to row 5 (5 + 0) and the third to row 7 (5 + 2).
        const int row = NC13 + NROW;
        // The sequence number is 1-based, five characters wide, and written as text rather than as
        // a number.
        wb.text(row, 2, core::strWhole(NC13 + 1.0, 5), seq);
        wb.text(row, 3, r.codigo, cell);
        wb.text(row, 4, r.descri, cell);
        wb.number(row, 5, r.venta, cell);
        wb.number(row, 6, r.exist, cell);
        wb.number(row, 7, r.rota, cell);
        wb.number(row, 8, r.factor, cell);
        wb.number(row, 9, r.costo, cell);
        wb.number(row, 10, r.provision, cell);
        ++NC13;
    });
    // The totals row follows the last product directly; with no products it is row 5.
    const int row = NC13 + NROW;
    wb.text(row, 4, "TOTALES ESTA LISTA:", {.font = f1, .border = xls::kAllEdges});
    // Only sales (column 5), stock (column 6) and provision (column 10) get a formula total.
    wb.formula(row, 5, "_SUM(5,5,nrow+NC13-1,5)", {.font = f3, .format = fMoney, .border = xls::kAllEdges});
    wb.formula(row, 6, "_SUM(5,6,nrow+NC13-1,6)", {.font = f3, .format = fMoney, .border = xls::kAllEdges});
    wb.formula(row, 10, "_SUM(5,10,nrow+NC13-1,10)", {.font = f2, .format = fMoney, .border = xls::kAllEdges});
    // The work table is closed before finish, and the workbook does not read it again.
    dbf::workspace().close(workTable().alias());
    wb.finish("F.D.E en  Excel", "Realizado por KVR", true);
}

void INFPROV() {
    kit::CallFrame frame("INFPROV");
    xb::PrivateFrame vars;
    // Both dates start empty, so readWindow falls back to the current month unless the range in
    // the dialog sets them.
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::number(0));
    core::DialogOptions o;
    o.extra = 9;
    o.criterionCaption = "Procesando:";
    core::ParamDialog dlg("Fondo de Depreciacion de existencia", o);
    dlg.range(core::dateRange("Fecha:"));
    // Each button re-reads the window and rebuilds the work table, so the listing and the workbook
    // can both run from one dialog.
    dlg.buttons({core::accept([] { INF(); }), core::exitButton(), core::rangeButton(),
                 core::workbookButton([] { EXCEL(); }, "&Salida a Excel"), core::printerButton()});
    dlg.run();
}

// Registration happens during static initialisation, under the entry name "INFPROV".
const bool registered = core::registerEntry("INFPROV", INFPROV);

}  // namespace
}  // namespace inventory::provision
