// The reorder family's shared steps: dialog, work-table fill and sheet frame.
#include "reports/inventory/reorder.h"

#include <string>
#include <utility>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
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

namespace inventory::reorder {

using xb::Value;

namespace {

// The default year in the dialog and the latest year it accepts.
int todayYear() { return xb::date::toYmd(xb::date::today()).year; }

// Field numbers (0-based) of the work tables, in their order.
enum { CODIGO, VENTA, VENTA1, VENTA2, VENTA3, EXIST, PEDIDO, ORDENC };

// The six fixed fields come first. PEDIDO and ORDENC are appended only with orderFields, so their
// enum numbers 6 and 7 match real fields only then, and fill writes them only under that flag.
dbf::Structure structureOf(const Fill& f) {
    dbf::Structure s = {{"CODIGO", 'C', 20, 0}, {"VENTA", 'N', 14, 2}, {"VENTA1", 'N', 14, 2},
                        {"VENTA2", 'N', 14, 2}, {"VENTA3", 'N', 14, 2}, {"EXIST", 'N', 14, 2}};
    if (f.orderFields) {
        s.push_back({"PEDIDO", 'N', 14, 2});
        s.push_back({"ORDENC", 'N', 14, 2});
    }
    return s;
}

// Every line of an order table: its pending quantity (ordered less
// invoiced, no test of state, warehouse or date) into `field`.
void pendingOrders(core::WorkRows& rows, const char* table, int field) {
    // Opens the order table under the alias MOVO and closes it again at the end, so a second call
    // can open the other order table under the same alias.
    auto& ws = dbf::workspace();
    dbf::Table& t = core::useTable("MOVO", core::BD(table), 0);
    const dbf::Field codigo = t.field("MOV_CODIGO"), canund = t.field("MOV_CANUND"),
                     factur = t.field("MOV_FACTUR");
    for (t.goTop(); !t.eof(); t.skip()) {
        // The code is trimmed on the right only. CODIGO is written only when row() reports the
        // code as not yet present in the table.
        if (!rows.row(xb::trim(codigo.raw()))) rows.put(CODIGO, codigo.value());
        // Ordered 10 and invoiced 4 adds 6; a line invoiced beyond its order adds a negative
        // amount.
        rows.add(field, canund.num() - factur.num());
    }
    ws.close("MOVO");
}

}  // namespace

// The warehouse is trimmed, and the year is taken from the numeric slot as a whole number.
Criteria readCriteria(bool withType) {
    Criteria c;
    c.warehouse = xb::alltrim(core::slot("CRGO_C1").str());
    c.year = static_cast<int>(core::slot("CRGO_C2").num());
    if (withType) {
        const std::string t = core::slot("CRGO_C3").str();
        // An empty CRGO_C3 gives ' ', which monthMode counts as month mode just like 'M'. Without
        // withType the type stays 'A', which means annual mode.
        c.type = t.empty() ? ' ' : t[0];
    }
    return c;
}

// Counts months as year * 12 + month − 1 so that stepping back can cross a year boundary. In March
// of year Y, k = 12Y + 2; for i = 3 this gives 12Y − 1, which is month 12 of year Y − 1.
YearMonth monthOfBucket(int i) {
    const xb::Ymd t = xb::date::toYmd(xb::date::today());
    const int m = t.year * 12 + (t.month - 1) - i;
    return {m / 12, m % 12 + 1};
}

// The work table goes to the temporary folder. The order tables are summed first, then QZMOVI is
// read in a single pass.
dbf::Table& fill(const Fill& f, const Criteria& c) {
    const core::NtxWorkTable w{.name = f.table + core::USU(),
                               .place = core::WorkPlace::Temp,
                               .structure = structureOf(f),
                               .key = "CODIGO"};
    dbf::Table& t = w.create();
    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    if (f.orderFields && f.salesOrders) pendingOrders(rows, "QZMOVIP", PEDIDO);
    if (f.orderFields && f.purchaseOrders) pendingOrders(rows, "QZMOVIO", ORDENC);

    // The months of the buckets in month mode, as year * 12 + month - 1.
    int monthKey[4];
    // The four month keys are worked out once, before the movement loop, from today's date.
    for (int i = 0; i < 4; ++i) {
        const YearMonth ym = monthOfBucket(i);
        monthKey[i] = ym.year * 12 + ym.month - 1;
    }
    auto& ws = dbf::workspace();
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
    const core::MoveLine l(mov);
    // The raw warehouse field is compared with the trimmed slot text, so a field with padding
    // never matches.
    const bool byWarehouse = !c.warehouse.empty();
    // Record order on behalf of the date order: the lines of years after Y
    // (which end the ordered read) are passed over.
    for (mov.goTop(); !mov.eof(); mov.skip()) {
        const xb::Ymd d = xb::date::toYmd(l.date());
        // The year test holds in month mode too, so a month after year Y never gets a bucket.
        if (d.year > c.year) continue;
        if (byWarehouse && l.almace.raw() != c.warehouse) continue;
        int bucket = -1;
        if (c.monthMode()) {
            const int k = d.year * 12 + d.month - 1;
            for (int i = 0; i < 4; ++i)
                if (d.year > 0 && k == monthKey[i]) bucket = i;
        } else if (c.year - d.year >= 0 && c.year - d.year <= 3) {
            // In annual mode, a line in year Y − 2 goes to VENTA2; lines older than Y − 3 get no
            // bucket but still count towards stock.
            bucket = c.year - d.year;
        }
        // Every line that passes the filters creates its product's row, even when it falls into no
        // bucket.
        if (!rows.row(l.code())) rows.put(CODIGO, l.codigo.value());
        // The line's module decides the sign of its quantity in the sales bucket.
        if (bucket >= 0) rows.add(VENTA + bucket, core::salesSign(l.modulo.raw()) * l.qty());
        // Only the lines that countsInStock accepts move EXIST, which therefore holds the stock at
        // the end of year Y.
        if (core::countsInStock(l)) rows.add(EXIST, l.signedQty());
    }
    ws.close("MOV");
    rows.flush();
    return w.index();
}

const std::vector<std::pair<int, double>> kWorksheetWidths = {
    {1, 0.25}, {2, 3.29},  {3, 11.71}, {4, 29.86}, {5, 8.86},  {6, 8.86},  {7, 8.86},
    {8, 8.86}, {9, 8.86}, {10, 8.86}, {11, 8.86}, {12, 8.86}, {13, 8.86}, {14, 8.86}};

// In annual mode the lower head is the year Y − bucket, written as a number; in month mode it is
// the name of the bucket's month.
Column salesColumn(const Criteria& c, int col, int bucket, const char* field) {
    Column k{col, "VENT.UNID", "", Column::Work, field};
    if (c.monthMode())
        k.low = xb::mes(monthOfBucket(bucket).month);
    else
        k.lowNumber = c.year - bucket;
    return k;
}

std::string warehouseLine(const Criteria& c) {
    return "ALMACEN: " + (c.warehouse.empty() ? std::string("TODOS") : c.warehouse) + "    " +
           " HASTA EL A\xD1O: " + std::to_string(c.year);
}

std::string stockHead(const Criteria& c) {
    return c.warehouse.empty() ? std::string() : "ALMC " + c.warehouse;
}

// The heads fill rows 1 to 5, and NROW is set to 5 only after them, so the detail rows start at
// row 6.
void writeSheet(const Sheet& s, dbf::Table& work, const std::string& workAlias) {
    core::RowCounter NROW("NROW", 0), NC13("NC13", 0);
    const auto fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFonts(
        {{"Arial", 8, true}, {"Times New Roman", 8, false}, {"Times New Roman", 8, true}});
    const int bold = font[0], detail = font[1], detailBold = font[2];

    core::WorkbookSheet wb(s.file);
    for (const auto& [col, width] : s.widths) wb.widths({{col, width}});
    wb.text(1, 2, core::EMPRESA(), {.font = bold});
    wb.text(1, s.dateColumn, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = detail});
    wb.text(2, s.dateColumn, "Hora :" + xb::time(), {.font = detail});
    wb.text(2, 2, s.title, {.font = bold});
    wb.text(3, 2, s.row3, {.font = bold});
    for (const auto& [col, text] : s.row3More) wb.text(3, col, text, {.font = bold});

    const xls::Style upper{.font = bold, .border = core::kHeadUpper, .align = xls::kCentre};
    const xls::Style lower{.font = bold, .border = core::kHeadLower, .align = xls::kCentre};
    for (const Column& c : s.columns) {
        wb.text(4, c.col, c.up, upper);
        if (c.lowNumber)
            wb.number(5, c.col, *c.lowNumber, lower);
        else
            wb.text(5, c.col, c.low, lower);
    }
    NROW = 5;

    auto& ws = dbf::workspace();
    // QZINV is opened with order 1, and the sheet follows that order.
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    const dbf::Field codigo = inv.field("INV_CODIGO");
    const xls::Style cell{.font = detail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style cellBold{.font = bold, .format = fmt.money, .border = xls::kAllEdges};
    for (inv.goTop(); !inv.eof(); inv.skip()) {
        // Every product gets a row: one with no work row shows 0 in its Work columns. A work code
        // missing from QZINV gets no row at all.
        const bool found = work.seek(codigo.value());
        // NC13 grows before the row is written, so the first product is numbered 1 and lands on
        // row 6.
        ++NC13;
        const int row = NC13 + NROW;
        for (const Column& c : s.columns) {
            const xls::Style& st = c.bold ? cellBold : cell;
            switch (c.what) {
            case Column::Seq:
                wb.text(row, c.col, core::strWhole(static_cast<double>(NC13.get()), 6), st);
                break;
            case Column::InvText:
                wb.text(row, c.col, xb::cp::cp850To1252(inv.get(c.source).str()), st);
                break;
            case Column::InvNumber:
                wb.number(row, c.col, inv.get(c.source).num(), st);
                break;
            case Column::Work:
                wb.number(row, c.col, found ? work.get(c.source).num() : 0.0, st);
                break;
            case Column::Blank:
                wb.text(row, c.col, "", st);
                break;
            case Column::Formula:
                wb.formula(row, c.col, c.source, st);
                break;
            }
        }
    }
    // With N products the last one sits on row N + 5 and the totals on row N + 6. For N = 3, rows
    // 6 to 8 are filled and the sums cover rows 6 to 8.
    const int row = NC13 + NROW + 1;
    wb.text(row, 4, "TOTALES ESTA LISTA:", {.font = bold, .border = xls::kAllEdges});
    for (int c : s.totals) {
        const std::string n = std::to_string(c);
        wb.formula(row, c, "_SUM(6," + n + ",nrow+NC13," + n + ")",
                   {.font = detailBold, .format = fmt.money, .border = xls::kAllEdges});
    }
    // QZINV and the work table are closed before the workbook is finished and opened.
    ws.close("INV");
    ws.close(workAlias);
    wb.finish(s.pageTitle, "Realizado por KVR", true);
}

// The year defaults to today's year, and the type, when asked, defaults to "M".
void dialog(const char* title, bool withType, std::function<void()> exportSheet) {
    xb::PrivateFrame vars;
    core::setSlot("CRGO_C1", Value::text(std::string(3, ' ')));
    core::setSlot("CRGO_C2", Value::number(todayYear(), 4, 0));
    if (withType) core::setSlot("CRGO_C3", Value::text("M"));

    core::DialogOptions o;
    o.extra = 9;
    o.rangeCaption = "Criterio:";
    o.criterionCaption = "Procesando:";
    core::ParamDialog dlg(title, o);
    dlg.criterion(core::critField("Almacen:", "999").at(20));
    dlg.criterion(core::critField("A\xF1o:", "9999").at(30).check([](core::FieldCtx& ctx) {
        const double y = ctx.slot.get().num();
        // Only years from 1981 to the current year are accepted.
        return y > 1980 && y <= todayYear();
    }));
    if (withType)
        dlg.criterion(core::critField("Tipo(Anual/Mensual)", "@!").at(70).check(core::memberOf("AM")));
    // A copy is taken because exportSheet is moved into the accept button; both buttons then run
    // the same export.
    std::function<void()> again = exportSheet;
    dlg.buttons({core::accept(std::move(exportSheet)),
                 core::workbookButton(std::move(again), "&Salida a Excel"),
                 core::exitButton("&Salir"), core::criterionFirstButton(), core::printerButton()});
    dlg.run();
}

}  // namespace inventory::reorder
