// INFEXIST: stock of every product at a cut-off date, optionally for one
// warehouse, a product, group and lot range and one brand; one row per
// product (per product and lot under a lot range), printed on one listing
// with preview or written to "ExiT.xls". The head of the stock family:
// the dialog, the line selection and the row selection are shared with
// INFEXIST2 (infexist.h).
#include "reports/inventory/infexist.h"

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

namespace inventory::existencia {

using xb::Value;

namespace {

// Slot text with both ends trimmed, as the criteria compare it.
std::string trimmedSlot(const char* name) { return xb::alltrim(core::slot(name).str()); }

// Text bounds as the stock reports compare them: between the trimmed bounds, each
// compared only as far as the bound reaches.
bool between(std::string_view v, const std::string& from, const std::string& to) {
    // Both bounds are inclusive.
    return xb::compareText(v, from) >= 0 && xb::compareText(v, to) <= 0;
}

}  // namespace

// When the cut-off slot is empty, it is set to the last day of the current month and CRGO_I1 to
// the first. Codes, groups, brand and lots are trimmed, but the warehouse is kept as stored,
// because it is compared raw against each line's field.
Criteria readCriteria() {
    if (xb::empty(core::slot("CRGO_F1"))) {
        const xb::DayNumber today = xb::date::today();
        core::setSlot("CRGO_F1", Value::date(xb::finmes(today)));
        core::setSlot("CRGO_I1", Value::date(xb::inimes(today)));
    }
    Criteria c;
    c.cutoff = core::slot("CRGO_F1");
    c.warehouse = core::slot("CRGO_F2").str();
    c.codeFrom = trimmedSlot("CRGO_I3");
    c.codeTo = trimmedSlot("CRGO_F3");
    c.groupFrom = trimmedSlot("CRGO_I4");
    c.groupTo = trimmedSlot("CRGO_F4");
    c.brand = trimmedSlot("CRGO_I5");
    c.lotFrom = trimmedSlot("CRGO_I6");
    c.lotTo = trimmedSlot("CRGO_F6");
    return c;
}

// Maps each trimmed product code to its description, reading QZINV in record order (order 0).
// Lines and rows of codes missing here are dropped or left without a description.
Products readProducts() {
    Products p;
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 0);
    dbf::Field codigo = inv.field("INV_CODIGO"), descri = inv.field("INV_DESCRI");
    for (inv.goTop(); !inv.eof(); inv.skip()) p.emplace(xb::trim(codigo.raw()), descri.str());
    return p;
}

// Walks every QZMOVI record in record order and calls count for each line that passes all the
// tests below. MOV is closed at the end.
void scanCounted(const Criteria& c, const Products& products,
                 const std::function<void(const core::MoveLine&)>& count) {
    auto& ws = dbf::workspace();
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
    const core::MoveLine l(mov);
    const xb::DayNumber cutoff = c.cutoff.day();
    // The default slot is two blanks, which counts as empty, so every warehouse is taken.
    const bool byWarehouse = !xb::empty(Value::text(c.warehouse));
    for (mov.goTop(); !mov.eof(); mov.skip()) {
        if (l.date() > cutoff) continue;
        // The comparison is raw, so the warehouse must match the stored field exactly, blanks
        // included.
        if (byWarehouse && l.almace.raw() != c.warehouse) continue;
        const std::string_view code = xb::trimView(l.codigo.raw());
        if (!products.contains(code)) continue;
        if (!c.codeFrom.empty() && !between(xb::alltrim(code), c.codeFrom, c.codeTo)) continue;
        // The lot range applies only under a lot range, and it is compared on the trimmed lot
        // text.
        if (c.byLot() && !between(xb::alltrim(l.lotes.str()), c.lotFrom, c.lotTo)) continue;
        if (!core::countsInStock(l)) continue;
        // The brand is tested on each movement line's trimmed brand field, with textEquals.
        if (!c.brand.empty() && !xb::textEquals(xb::alltrim(l.multma.str()), c.brand)) continue;
        count(l);
    }
    ws.close("MOV");
}

// Applies the code and group ranges to a work-table row. An empty from bound turns its test off.
bool listed(const Criteria& c, const std::string& codigo, const std::string& grupo) {
    if (!c.codeFrom.empty() && !between(codigo, c.codeFrom, c.codeTo)) return false;
    if (!c.groupFrom.empty() && !between(grupo, c.groupFrom, c.groupTo)) return false;
    return true;
}

std::string todayText() { return xb::date::dtoc(xb::date::today()); }

// Seeds the slots: empty dates, a 2-character warehouse, 15-character code and lot bounds, and
// 6-character group and brand fields. The single date and warehouse rows bind both ends to one
// slot.
void dialog(const char* title, std::function<void()> accept, std::function<void()> excel) {
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_F2", Value::text(std::string(2, ' ')));
    for (const char* s : {"CRGO_I3", "CRGO_F3", "CRGO_I6", "CRGO_F6"})
        core::setSlot(s, Value::text(std::string(15, ' ')));
    for (const char* s : {"CRGO_I4", "CRGO_F4", "CRGO_I5"})
        core::setSlot(s, Value::text(std::string(6, ' ')));

    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    o.criterionCaption = "Procesando:";
    o.fromHead = "Hasta:   ";
    o.toHead = "";
    core::ParamDialog dlg(title, o);
    const core::SlotRef fecha = core::SlotRef::var("CRGO_F1");
    const core::SlotRef almacen = core::SlotRef::var("CRGO_F2");
    dlg.range(core::singleRange("Fecha:", "99/99/9999").widthKPlus7().slots(fecha, fecha));
    dlg.range(core::singleRange("Almac\xE9n:", "").slots(almacen, almacen));
    dlg.range(core::lookupRange("C\xF3" "digo Producto", 1, "", 2));
    dlg.range(core::lookupRange("C\xF3" "digo Grupo", 3, "", 4));
    core::RangeRow marca = core::lookupRange("C\xF3" "digo Marca", 5, "");
    // A single field: only CRGO_I5 is read as the brand.
    marca.single = true;
    dlg.range(marca);
    dlg.range(core::textRange("C\xF3" "digo Lote", ""));
    dlg.say(30, 70, "Almacen:   ");
    dlg.buttons({core::accept(std::move(accept)), core::exitButton("&Salir"),
                 core::rangeButton("&Rango"), core::workbookButton(std::move(excel), "&Salida a Excel"),
                 core::printerButton()});
    dlg.run();
}

namespace {

// ---- INFEXIST -------------------------------------------------------------------------------

const char* const kTitle = "RESUMEN DE EXISTENCIA";

// TABL5A9 + the user code: one row per product, or per product and lot.
core::NtxWorkTable workTable() {
    // The name carries the user code, so users with different codes get different work tables.
    return core::NtxWorkTable{.name = "TABL5A9" + core::USU(),
                              .place = core::WorkPlace::Temp,
                              .structure = {{"CODIGO", 'C', 20, 0},
                                            {"EXIST", 'N', 16, 2},
                                            {"COSTO", 'N', 16, 3},
                                            {"GRUPO", 'C', 6, 0},
                                            {"MARCA", 'C', 6, 0},
                                            {"LOTES", 'C', 15, 0}},
                              .key = "CODIGO"};
}

// The work table created and filled from the counted lines, then indexed.
dbf::Table& TEMPORAL(const Criteria& c, const Products& products) {
    const core::NtxWorkTable w = workTable();
    dbf::Table& t = w.create();
    enum { CODIGO, EXIST, COSTO, GRUPO, MARCA, LOTES };
    // Rows in the order the product-order walk meets their first lines:
    // products in code order (the index sees to it), one product's lines in
    // record order; "of the last line" is the last such line.
    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    const bool byLot = c.byLot();
    std::string key;
    scanCounted(c, products, [&](const core::MoveLine& l) {
        key.assign(l.codigo.raw());
        // Under a lot range the key appends '\x01' and the raw lot, so one code with two lots
        // makes two rows. Without a lot range, all lots of a code share one row.
        if (byLot) key.append(1, '\x01').append(l.lotes.raw());
        // Code and lot are written only when the row is new. Quantity and cost add up over every
        // counted line.
        if (!rows.row(key, {0, l.table->recno()})) {
            rows.put(CODIGO, l.codigo.value());
            if (byLot) rows.put(LOTES, l.lotes.value());
        }
        rows.add(EXIST, l.signedQty());
        rows.add(COSTO, l.costo.num());
        // Group and brand take the value of the last counted line; the brand reads "TODAS" when no
        // brand was chosen.
        rows.putLast(GRUPO, l.grupo.raw());
        rows.putLast(MARCA, c.brand.empty() ? std::string_view("TODAS") : l.multma.raw());
    });
    // Buffered rows are written before the table is indexed on CODIGO, and the eachListed walk
    // runs in that order.
    rows.flush();
    return w.index();
}

// One listed row of the work table, with its product's description.
struct Row {
    std::string codigo, grupo, marca, lotes, descri;
    double exist = 0;
};

// Visits the listed rows in CODIGO order.
void eachListed(dbf::Table& t, const Criteria& c, const Products& products,
                const std::function<void(const Row&)>& f) {
    dbf::Field codigo = t.field("CODIGO"), exist = t.field("EXIST"), grupo = t.field("GRUPO"),
               marca = t.field("MARCA"), lotes = t.field("LOTES");
    for (t.goTop(); !t.eof(); t.skip()) {
        Row r{codigo.str(), grupo.str(), marca.str(), lotes.str(), {}, exist.num()};
        if (!listed(c, r.codigo, r.grupo)) continue;
        const auto it = products.find(xb::trim(r.codigo));
        // A code missing from QZINV gets 40 blanks, which keeps the columns aligned.
        r.descri = it == products.end() ? std::string(40, ' ') : xb::cp::cp850To1252(it->second);
        f(r);
    }
}

std::string cutoffText(const Criteria& c) { return xb::date::dtoc(c.cutoff.day()); }

// INF: the listing, one page headed once, rows carried onto further pages
// when they pass the body's bound.
void INF() {
    kit::CallFrame frame("INF");
    const Criteria c = readCriteria();
    const Products products = readProducts();
    dbf::Table& t = TEMPORAL(c, products);

    core::ListingOptions o{.job = " Ventas  ", .legal = true, .lines = 50};
    o.fonts("MS MINCHO", -10);
    o.carry = true;
    core::Listing lst(o);
    const std::string head =
        "  SEC GRUPO MARCA LOTES  CODIGO          DESCRIPCION  DEL  PRODUCTO.                 "
        "                      EXISTENCIA ";
    auto header = [&] {
        lst.advance();
        lst.sayAt(0, core::EMPRESA(), true);
        lst.sayAt(core::headerDateColumn(45), "Fecha:" + todayText());
        lst.advance();
        lst.sayAt(0, "Resumen de Existencia", true);
        lst.sayAt(core::headerDateColumn(45), "Hora :" + xb::time());
        lst.advance();
        lst.line(core::pageLine(lst.page()));
        lst.advance();
        lst.line(" Hasta: " + cutoffText(c));
        lst.sayAtPixel(250, "  DETALLE DEL REPORTES  ", lst.normal());
        lst.advance();
        lst.advance();
        lst.sayAt(0, head, lst.underline());
        lst.advance();
        lst.advance();
    };
    // The rows are gathered first so that the page loop can ask for the end.
    std::vector<Row> rows;
    eachListed(t, c, products, [&](const Row& r) { rows.push_back(r); });
    std::size_t i = 0;
    double total = 0;
    // With no rows at all, only lst.end runs.
    if (t.recCount() > 0 || !rows.empty()) {
        bool started = false;
        // started holds off the end until the first body call. With rows but none listed, the
        // header and a zero total still print.
        lst.singlePage([&] { return started && i >= rows.size(); },
                       [&] { header(); },
                       [&] {
                           started = true;
                           if (i >= rows.size()) return;
                           const Row& r = rows[i++];
                           total += r.exist;
                           // i has already been incremented, so rows are numbered from 1.
                           lst.line(core::strWhole(static_cast<double>(i), 5) + " " + r.grupo +
                                    " " + r.marca + " " + r.lotes + " " + r.codigo + " " + r.descri +
                                    " " + xb::transform(Value::number(r.exist), "99,999,999,999.99") +
                                    "  ");
                       },
                       [&] {
                           lst.line(std::string(50, ' ') + "  TOTALES.:               " +
                                    xb::transform(Value::number(total), "9999,999,999,999.99") + " ");
                           lst.sayAt(0, std::string(100, ' '), lst.underline());
                           lst.advance();
                       });
    }
    lst.end();
    auto& ws = dbf::workspace();
    // Closes the work table, MOV and the product table.
    ws.close(workTable().alias());
    ws.close("MOV");
    ws.close("INV");
}

// EXCEL: "ExiT.xls".
void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const Criteria c = readCriteria();
    const Products products = readProducts();
    dbf::Table& t = TEMPORAL(c, products);

    // Data row = NC13 + NROW. With NROW 5 and NC13 starting at 1, the first row is 6, just below
    // the two head rows 4 and 5.
    core::RowCounter NROW("NROW", 0), NC13("NC13", 1);
    const auto fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::A);
    const int bold = font[0], detail = font[2], detailBold = font[3];

    core::WorkbookSheet wb("ExiT.xls");
    wb.widths({{1, 1}, {2, 5.43}, {3, 9.0}, {4, 9.0}, {5, 9.0}, {6, 13.86}, {7, 34.29}, {8, 16.71}});
    wb.text(1, 2, core::EMPRESA(), {.font = bold});
    wb.text(1, 8, "Fecha:" + todayText(), {.font = detail});
    wb.text(2, 8, "Hora :" + xb::time(), {.font = detail});
    wb.text(2, 2, "EXISTENCIA ALMACEN: " + (xb::alltrim(c.warehouse).empty() ? std::string("TODOS")
                                                                                : c.warehouse),
            {.font = bold});
    wb.text(3, 2, " Hasta: " + cutoffText(c), {.font = detailBold});
    wb.text(3, 6, "Detalle Reporte", {.font = bold, .align = xls::kCentre});
    wb.heads2(4, 2, {"SEC.", "GRUPO", "MARCA", "LOTE", "CODIGO", "NOMBRE PRODUCTO", "EXISTENCIA."},
              {"", "", "", "", "", "", ""}, bold);
    NROW = 5;

    const xls::Style text{.font = detail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style seq{.font = detail, .border = xls::kAllEdges};
    eachListed(t, c, products, [&](const Row& r) {
        const int row = NC13 + NROW;
        wb.text(row, 2, core::strWhole(static_cast<double>(NC13.get()), 5), seq);
        wb.text(row, 3, r.grupo, text);
        wb.text(row, 4, r.marca, text);
        wb.text(row, 5, r.lotes, text);
        wb.text(row, 6, r.codigo, text);
        wb.text(row, 7, r.descri, text);
        wb.number(row, 8, r.exist, text);
        ++NC13;
    });
    const int row = NC13 + NROW;
    wb.text(row, 7, "TOTALES ESTA LISTA:", {.font = bold, .border = xls::kAllEdges});
    // The sum runs from row 5 to NROW+NC13-1, the last data row. With three rows, the data sits on
    // rows 6 to 8, the total on row 9, and the sum covers rows 5 to 8, where row 5 is the empty
    // second head row.
    wb.formula(row, 8, "_SUM(5,8,nrow+NC13-1,8)",
               {.font = detailBold, .format = fmt.money, .border = xls::kAllEdges});
    wb.finish("Existencia en  Excel", "Realizado por KVR", false);
    auto& ws = dbf::workspace();
    ws.close(workTable().alias());
    // Unlike INF, this closes the work table and MOV but leaves INV open.
    ws.close("MOV");
}

// Both buttons read the criteria afresh and build the work table again.
void INFEXIST() {
    kit::CallFrame frame("INFEXIST");
    dialog(kTitle, [] { INF(); }, [] { EXCEL(); });
}

// The report is registered under its name during static initialisation.
const bool registered = core::registerEntry("INFEXIST", INFEXIST);

}  // namespace

}  // namespace inventory::existencia
