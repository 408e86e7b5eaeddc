// INFSALDO: for each product that moved in a date range, its balance before
// the range, its entries and exits in the range (of one kind of operation,
// one warehouse) and its final balance, in units or in groups of units
// ("SALDMOVI.xls"). The head of the movement-balance family: INFSALD1 runs
// the same steps per product and season (infsald1.cpp).
#include "reports/inventory/infsaldo.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/movements.h"
#include "core/paths.h"
#include "core/validate.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"

namespace inventory::saldos {

using xb::Value;

// ---- what the movement family shares --------------------------------------------------------

const std::vector<std::string>& operationItems() {
    static const std::vector<std::string> items = {
        "Todos (*)",         "Inventario (Inv)", "Facturas (FC)",  "N/Entrega (N/E)",
        "D/Ventas (DV)",     "Tranferencia (TR)", "Compras (COM) ", "N/Repcecion (N/R)",
        "D/Compras (D/C)"};
    return items;
}

LineTests LineTests::fromSlots() {
    LineTests t;
    t.item = xb::alltrim(core::slot("CRGO_C2").str());
    t.ioType = xb::alltrim(core::slot("CRGO_C3").str());
    t.warehouse = xb::alltrim(core::slot("CRGO_C1").str());
    return t;
}

bool LineTests::all() const { return item.empty() || xb::textContains(item, "Todos (*) "); }

// The line's origin is cut to three characters and tested by textContains against the first three
// characters of the chosen item, upper-cased; only the "INV" item also compares a typed "Tipo E/S"
// with the trimmed MOV_OPERAC through textEquals.
bool LineTests::operation(const core::MoveLine& l) const {
    if (all()) return true;
    const std::string origin3 = xb::left(l.origen.str(), 3);
    if (!xb::textContains(xb::upper(xb::left(item, 3)), origin3)) return false;
    if (xb::upper(xb::left(item, 3)) == "INV" && !ioType.empty())
        return xb::textEquals(ioType, xb::alltrim(l.operac.str()));
    return true;
}

// No typed warehouse accepts every line; otherwise a line whose MOV_ALMACE is blank never passes,
// and the rest must pass textEquals against the typed code.
bool LineTests::warehouseOk(const core::MoveLine& l) const {
    if (warehouse.empty()) return true;
    const std::string alm = xb::alltrim(l.almace.str());
    return !alm.empty() && xb::textEquals(warehouse, alm);
}

// Only the from-bound is tested for emptiness: when it is filled, both compareText tests must
// hold, whatever the to-bound holds.
bool inRange(std::string_view value, const std::string& from, const std::string& to) {
    if (from.empty()) return true;
    return xb::compareText(value, from) >= 0 && xb::compareText(value, to) <= 0;
}

// Every slot is reset before the rows are added, so the dialog opens with empty ranges: 15
// characters for the product and lot bounds, 6 for group and brand.
void cardRanges(core::ParamDialog& dlg) {
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    for (const char* s : {"CRGO_I2", "CRGO_F2", "CRGO_I5", "CRGO_F5"})
        core::setSlot(s, Value::text(std::string(15, ' ')));
    for (const char* s : {"CRGO_I3", "CRGO_F3", "CRGO_I4", "CRGO_F4"})
        core::setSlot(s, Value::text(std::string(6, ' ')));
    dlg.range(core::dateRange("Fecha:"));
    dlg.range(core::lookupRange("C\xF3" "digo Producto", 1, "", 2));
    dlg.range(core::lookupRange("C\xF3" "digo Grupo", 3, "", 4));
    dlg.range(core::lookupRange("C\xF3" "digo Marca", 5, "", 6));
    dlg.range(core::textRange("C\xF3" "digo Lote", ""));
}

// The typed warehouse is checked by VENTANA_I with type 7 against the criterion's slot and field.
core::CriterionRow warehouseCriterion() {
    return core::critField("Almacen", "").check(
        [](core::FieldCtx& c) { return core::VENTANA_I(7, c.slot, c.field); });
}

// The field is enabled only while the first character of CRGO_C2 is "I", which among the combo's
// items is "Inventario (Inv)".
core::CriterionRow ioTypeCriterion() {
    core::CriterionRow io = core::critField("Tipo E/S", "");
    io.when = [](core::FieldCtx&) { return xb::left(core::slot("CRGO_C2").str(), 1) == "I"; };
    return io;
}

// The tests run one after another with no else, so the last match names the line; for example "TR"
// with enters true gives "Entrada Por Tranferencia", and a code that matches none gives an empty
// label.
std::string operationLabel(std::string_view code, bool enters) {
    const std::string c(code);
    std::string label;
    if (xb::left(c, 1) == "E") label = "Entrada Ajuste Inventario";
    if (xb::left(c, 1) == "S") label = "Salida Ajuste Inventario ";
    if (xb::left(c, 1) == "F") label = "Facturacion de Ventas    ";
    if (xb::left(c, 1) == "C") label = "Facturacion de Compras   ";
    if (xb::left(c, 3) == "D/V") label = "Devolucion de Ventas    ";
    if (xb::left(c, 3) == "D/C") label = "Devolucion de Compras   ";
    if (xb::left(c, 3) == "N/E") label = "Nota de Entrega  ";
    if (xb::left(c, 3) == "N/R") label = "Nota de Recepcion   ";
    if (xb::left(c, 1) == "T") label = enters ? "Entrada Por Tranferencia" : "Salida Por Tranferencia";
    return label;
}

// For example a figure of 24 with INV_CXGRU 12 gives 2 under "G"; a divisor of 0 gives 0 instead
// of dividing.
double perUnitKind(double figure, bool grouped, double cxgru) {
    if (!grouped) return figure;
    return cxgru == 0 ? 0 : figure / cxgru;
}

namespace {

// ---- the work table -------------------------------------------------------------------

// TEMPOSLD + the user code: one row per product and season.
core::NtxWorkTable workTable(const char* key) {
    // The user code in the name gives each user a separate file in the temporary folder; the key
    // passed in sets the index that EXCEL walks.
    return core::NtxWorkTable{.name = "TEMPOSLD" + core::USU(),
                              .place = core::WorkPlace::Temp,
                              .structure = {{"CODIGO", 'C', 20, 0},
                                            {"SALDO_INI", 'N', 16, 2},
                                            {"SALDO_FIN", 'N', 16, 2},
                                            {"CONTAMOV", 'N', 16, 2},
                                            {"GRUPO", 'C', 6, 0},
                                            {"MARCA", 'C', 6, 0},
                                            {"temporada", 'C', 5, 0},
                                            {"ENTRA", 'N', 13, 2},
                                            {"SALE", 'N', 13, 2}},
                              .key = key};
}

// Column positions in the same order as the structure above, used with WorkRows::put and add.
enum { CODIGO, SALDO_INI, SALDO_FIN, CONTAMOV, GRUPO, MARCA, TEMPORADA, ENTRA, SALE };

struct Product {
    std::string descri, marca;
    double cxgru = 0;
};
using Products = std::unordered_map<std::string, Product>;

// Keyed by the trimmed INV_CODIGO; emplace keeps the first record when a code appears twice.
Products readProducts() {
    Products p;
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 0);
    dbf::Field codigo = inv.field("INV_CODIGO"), descri = inv.field("INV_DESCRI"),
               marca = inv.field("INV_CODMAR"), cxgru = inv.field("INV_CXGRU");
    for (inv.goTop(); !inv.eof(); inv.skip())
        p.emplace(xb::trim(codigo.raw()), Product{descri.str(), marca.str(), cxgru.num()});
    return p;
}

// Entries and exits of a product recounted over all its lines in the range
// that pass the operation, "Tipo E/S" and warehouse tests and, under every
// operation, the stock rule.
struct Recount {
    double entra = 0, sale = 0;
};

// The amounts of one line, kept aside for lines without a season: such a
// line joins the product's first row, which is known only once every line
// has been read.
struct Amounts {
    // SALDO_FIN, SALDO_INI, CONTAMOV, ENTRA and SALE for the product's unseasoned lines, built up
    // by addTo.
    double ini = 0, fin = 0, conta = 0, entra = 0, sale = 0;
    // The first stamp starts very high and the last very low, so the first line read replaces
    // both.
    core::WorkRows::Stamp first{1e300, 0}, last{-1e300, 0};
    Value grupo;
};

// What the fill keeps per product: the recount, the place and season of
// its first line, and what its lines without a season add.
struct ProductState {
    Recount recount;
    core::WorkRows::Stamp first{1e300, 0};
    std::string firstSeason;
    // Set when at least one line had an empty season; only such products get the second pass
    // below.
    bool unseasonedLines = false;
    Amounts unseasoned;
};

struct Fill {
    // TextHash with std::equal_to<> lets find() take the string_view of a trimmed code without
    // building a std::string.
    std::unordered_map<std::string, ProductState, core::TextHash, std::equal_to<>> products;
};

// The fill, reading QZMOVI once in record order on behalf of its date order.
Fill TEMPORAL(const Member& m, const Products& products, dbf::Table& t) {
    Fill out;
    const LineTests tests = LineTests::fromSlots();
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    // The season range exists only for the seasons member, and it filters only when a from-season
    // was typed.
    const std::string seasonFrom = m.seasons ? xb::alltrim(core::slot("CRGO_I5").str()) : std::string();
    const std::string seasonTo = m.seasons ? xb::alltrim(core::slot("CRGO_F5").str()) : std::string();
    const bool bySeason = !seasonFrom.empty();

    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    // Mirrors, for a line held aside, what the loop writes into a row: every line adds to the
    // final balance, lines before the range to the initial balance, lines in the range to the
    // count and to ENTRA or SALE, each sum rounded to 2 decimals.
    auto addTo = [](Amounts& a, const core::MoveLine& l, double q, bool within, bool before) {
        a.fin = xb::round(a.fin + q, 2);
        if (before) a.ini = xb::round(a.ini + q, 2);
        if (within) {
            a.conta += 1;
            if (l.enters()) a.entra = xb::round(a.entra + l.qty(), 2);
            else a.sale = xb::round(a.sale + l.qty(), 2);
        }
    };

    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
    const core::MoveLine l(mov);
    std::string key;
    // A single pass in record order; the stamps below restore date order where first and last
    // lines matter.
    for (mov.goTop(); !mov.eof(); mov.skip()) {
        const std::string_view season = core::seasonView(l.equiv.raw());
        // Under a season range, a line outside it, or one the stock rule rejects, is skipped
        // entirely.
        if (bySeason && (!inRange(season, seasonFrom, seasonTo) || !core::countsInStock(l))) continue;
        if (!tests.warehouseOk(l)) continue;
        // A line after the range is neither within nor before, so it reaches only the final
        // balance; for a range from the 1st to the 31st, a line on the 5th of the next month adds
        // to SALDO_FIN alone.
        const xb::DayNumber d = l.date();
        const bool within = d >= from && d <= to;
        const bool before = d < from;
        const std::string_view code = xb::trimView(l.codigo.raw());
        // Day number, then record number, so two lines on the same day are ordered by their place
        // in QZMOVI.
        const core::WorkRows::Stamp stamp{static_cast<double>(d), mov.recno()};
        auto pit = out.products.find(code);
        if (pit == out.products.end()) pit = out.products.emplace(std::string(code), ProductState{}).first;
        ProductState& ps = pit->second;
        // The recount counts only lines in the range that pass the operation test; under every
        // operation it also needs the stock rule, whatever the season.
        if (within && tests.operation(l) && (!tests.all() || core::countsInStock(l))) {
            if (l.enters()) ps.recount.entra += l.qty();
            else ps.recount.sale += l.qty();
        }
        // The earliest line fixes the season that unseasoned lines join later, and that season may
        // itself be empty.
        if (stamp < ps.first) {
            ps.first = stamp;
            ps.firstSeason = season;
        }
        const double q = l.signedQty();
        // Unseasoned lines are not written now, because the product's first line is known only
        // after the whole file has been read.
        if (season.empty()) {
            ps.unseasonedLines = true;
            Amounts& a = ps.unseasoned;
            addTo(a, l, q, within, before);
            if (stamp < a.first) a.first = stamp;
            // The group of the latest unseasoned line is the one written later with putLast.
            if (a.last < stamp) {
                a.last = stamp;
                a.grupo = l.grupo.value();
            }
            continue;
        }
        // The raw, padded code, a byte 1 as separator, then the season, so a code and a season
        // cannot run together into another key.
        key.assign(l.codigo.raw()).append(1, '\x01').append(season);
        // When row() reports the key as new, the identifying columns are written once; later lines
        // only add to the sums.
        if (!rows.row(key, stamp)) {
            rows.put(CODIGO, l.codigo.value());
            rows.put(TEMPORADA, Value::text(std::string(season)));
            const auto p = products.find(std::string(code));
            rows.put(MARCA, Value::text(p == products.end() ? std::string() : p->second.marca));
        }
        rows.putLast(GRUPO, l.grupo.raw());
        rows.add(SALDO_FIN, q);
        if (before) rows.add(SALDO_INI, q);
        if (within) {
            rows.add(CONTAMOV, 1);
            rows.add(l.enters() ? ENTRA : SALE, l.qty());
        }
    }
    // Lines without a season join the row of the product's first line.
    std::vector<std::string> codes;
    for (const auto& [code, ps] : out.products)
        if (ps.unseasonedLines) codes.push_back(code);
    std::sort(codes.begin(), codes.end());
    for (const std::string& code : codes) {
        const ProductState& ps = out.products.at(code);
        const Amounts& a = ps.unseasoned;
        const std::string& season = ps.firstSeason;
        std::string padded = code;
        // The code is padded to the field's length so the key matches those built from the raw
        // field; for a length of 20, "A1" gets 18 spaces.
        padded.resize(static_cast<std::size_t>(l.codigo.info().length), ' ');
        // row() is called with the first and then the last stamp of the unseasoned lines, so the
        // row takes both ends of their span before putLast writes the group. When the first season
        // is empty, the key ends in the separator alone, and the row holds only these lines.
        rows.row(padded + '\x01' + season, a.first);
        rows.row(padded + '\x01' + season, a.last);
        rows.put(CODIGO, Value::text(padded));
        rows.put(TEMPORADA, Value::text(season));
        const auto p = products.find(code);
        rows.put(MARCA, Value::text(p == products.end() ? std::string() : p->second.marca));
        rows.putLast(GRUPO, a.grupo);
        rows.add(SALDO_FIN, a.fin);
        rows.add(SALDO_INI, a.ini);
        rows.add(CONTAMOV, a.conta);
        rows.add(ENTRA, a.entra);
        rows.add(SALE, a.sale);
    }
    // QZMOVI is closed before the buffered rows are written with flush().
    dbf::workspace().close("MOV");
    rows.flush();
    return out;
}

// Indexed by the order choice minus 1: season, code or group first.
const char* const kOrderKeys[] = {"TEMPORADA+GRUPO+CODIGO", "CODIGO+TEMPORADA", "GRUPO+CODIGO+TEMPORADA"};

}  // namespace

// ---- the order of INFSALD1, kept for the run -------------------------------------------------

namespace {

// 1 "&Temporada", 2 "&Codigo", 3 "&Grupo"; not reset by the entry.
Value ORDEN = Value::number(1);

// Any value outside 1 to 3 falls back to the season order.
int orderChoice() {
    const int c = static_cast<int>(ORDEN.num());
    return c >= 1 && c <= 3 ? c : 1;
}

// EXCEL: the sheet.
void EXCEL(const Member& m) {
    kit::CallFrame frame("EXCEL");
    // Empty dates are filled with the current month before any reading, so TEMPORAL and the header
    // see the same range.
    core::fillEmptyDates(1, core::MonthOf::Today);
    const Products products = readProducts();
    // Season subtotals are written only for the seasons member with the "&Temporada" order.
    const bool seasonOrder = m.seasons && orderChoice() == 1;
    const core::NtxWorkTable w = workTable(m.seasons ? kOrderKeys[orderChoice() - 1] : "CODIGO");
    // The table is created, filled and only then indexed, so the loop below walks it in key order.
    dbf::Table& created = w.create();
    const Fill fill = TEMPORAL(m, products, created);
    dbf::Table& t = w.index();

    const LineTests tests = LineTests::fromSlots();
    const std::string operationItem = core::slot("CRGO_C2").str();
    const std::string unitKind = core::slot("CRGO_C4").str();
    const bool grouped = xb::alltrim(unitKind) == "G";
    // With a season range, the row's own ENTRA and SALE are shown; otherwise the product's recount
    // is shown.
    const bool bySeason = m.seasons && !xb::alltrim(core::slot("CRGO_I5").str()).empty();
    auto bound = [](const char* s) { return xb::alltrim(core::slot(s).str()); };
    const std::string codeFrom = bound("CRGO_I2"), codeTo = bound("CRGO_F2"),
                      groupFrom = bound("CRGO_I3"), groupTo = bound("CRGO_F3"),
                      brandFrom = bound("CRGO_I4"), brandTo = bound("CRGO_F4");

    // NROW holds the 5 header rows, NC13 the rows written below them, and FILAINI the first row of
    // the current subtotal block; the formula texts name them by these registered names.
    core::RowCounter NROW("NROW", 5), NC13("NC13", 0), FILAINI("FILAINI", 1);
    const auto fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::A);
    const int bold = font[0], detail = font[2], detailBold = font[3];

    core::WorkbookSheet wb(m.workbook);
    wb.widths({{1, 4.29}, {2, 5.57}, {3, 11.0}, {4, 12.14}, {5, 35.57}, {6, 10.71}, {7, 10.57},
               {8, 10.57}, {9, 10.57}, {10, 10.57}});
    wb.text(1, 1, core::EMPRESA(), {.font = bold});
    wb.text(1, 7, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = detail, .align = xls::kAlignRight});
    wb.text(2, 7, "Hora :" + xb::time(), {.font = detail, .align = xls::kAlignRight});
    wb.text(2, 1, "Saldos de Movimientos de Productos. ( " + operationItem + " )", {.font = bold});
    wb.text(3, 1,
            "Desde: " + xb::date::dtoc(core::slot("CRGO_I1").day()) +
                " Hasta: " + xb::date::dtoc(core::slot("CRGO_F1").day()),
            {.font = detailBold});
    wb.text(3, 6,
            "Detalle Reporte -->" + unitKind + (m.seasons ? std::string() : " ALM:" + core::slot("CRGO_C1").str()),
            {.font = bold});
    wb.heads2(4, 1,
              {"Sec.", "Grupo", m.seasons ? "Temporada" : "Marca", "Codigo", "Decripcion del", "Saldo",
               "Entrada", "Salida", "Saldo"},
              {"", "", "", "Producto", "Producto", "Anterior", "Inventario", "Inventario", "Final"}, bold);

    const xls::Style cell{.font = detail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style cellBold{.font = detailBold, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style label{.font = bold, .border = xls::kAllEdges, .align = xls::kAlignRight};
    dbf::Field codigo = t.field("CODIGO"), ini = t.field("SALDO_INI"), conta = t.field("CONTAMOV"),
               grupo = t.field("GRUPO"), marca = t.field("MARCA"), temporada = t.field("temporada"),
               entra = t.field("ENTRA"), sale = t.field("SALE");
    int seq = 0;
    bool first = true;
    std::string season;
    for (t.goTop(); !t.eof(); t.skip()) {
        // A row with no line in the range is left out, even when it has a balance.
        if (conta.num() == 0) continue;
        const std::string code = codigo.str();
        if (!inRange(code, codeFrom, codeTo) || !inRange(grupo.str(), groupFrom, groupTo) ||
            !inRange(marca.str(), brandFrom, brandTo))
            continue;
        const auto pit = products.find(xb::trim(code));
        const Product p = pit == products.end() ? Product{} : pit->second;
        double in = 0, out = 0;
        // Without a season range, every season row of the same product shows that product's full
        // recount.
        if (bySeason) {
            in = entra.num();
            out = sale.num();
        } else if (const auto r = fill.products.find(xb::trim(code)); r != fill.products.end()) {
            in = r->second.recount.entra;
            out = r->second.recount.sale;
        }
        if (seasonOrder) {
            const std::string s = temporada.str();
            if (first) {
                season = s;
            } else if (s != season) {
                ++NC13;
                const int r = NC13 + NROW;
                wb.text(r, 5, "TOTALES * " + season, label);
                for (int c = 6; c <= 8; ++c)
                    wb.formula(r, c, "_SUM(filaini," + std::to_string(c) + ",nrow+NC13-1," + std::to_string(c) + ")",
                               cellBold);
                // Column 9 of a subtotal adds columns 6 to 8 of its own row, the exits already
                // being negative.
                wb.formula(r, 9, "_CELL(NC13+NROW,6)+_CELL(NC13+NROW,7)+_CELL(NC13+NROW,8)", cellBold);
                ++NC13;
                FILAINI = NC13 + NROW;
                season = s;
            }
            first = false;
        }
        const int r = NC13 + NROW + 1;
        wb.number(r, 1, ++seq, cell);
        wb.text(r, 2, grupo.str(), cell);
        wb.text(r, 3, m.seasons ? temporada.str() : marca.str(), cell);
        wb.text(r, 4, code, cell);
        wb.text(r, 5, xb::cp::cp850To1252(p.descri), cell);
        wb.number(r, 6, perUnitKind(ini.num(), grouped, p.cxgru), cell);
        wb.number(r, 7, perUnitKind(in, grouped, p.cxgru), cell);
        // Exits are written negated, so column 9 is initial plus entries minus exits.
        wb.number(r, 8, -perUnitKind(out, grouped, p.cxgru), cell);
        if (m.seasons)
            wb.formula(r, 9, "_CELL(NC13+NROW+1,6)+_CELL(NC13+NROW+1,7)+_CELL(NC13+NROW+1,8)", cellBold);
        else
            wb.formula(r, 9, "_CELL(NC13+NROW+1,6)+(_CELL(NC13+NROW+1,7)+_CELL(NC13+NROW+1,8))", cell);
        ++NC13;
    }
    // The closing row sums FILAINI through the row just above it: the whole sheet without season
    // order, or only the last season under it.
    const int r = NC13 + NROW + 1;
    wb.text(r, 5, seasonOrder ? "TOTALES " + season : std::string("TOTAL GENERAL "), label);
    for (int c = 6; c <= 8; ++c)
        wb.formula(r, c, "_SUM(filaini," + std::to_string(c) + ",nrow+NC13," + std::to_string(c) + ")", cellBold);
    wb.formula(r, 9, "_CELL(NC13+NROW+1,6)+_CELL(NC13+NROW+1,7)+_CELL(NC13+NROW+1,8)", cellBold);
    wb.finish(m.pageHeader, "Realizado por KVR", false);
    dbf::workspace().close(w.alias());
}

}  // namespace

void run(const Member& m) {
    xb::PrivateFrame vars;
    // Every run starts with blank slots; CRGO_I5 and CRGO_F5 are set only for the seasons member,
    // the only one that reads them.
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    for (const char* s : {"CRGO_I2", "CRGO_F2"}) core::setSlot(s, Value::text(std::string(15, ' ')));
    for (const char* s : {"CRGO_I3", "CRGO_F3", "CRGO_I4", "CRGO_F4"})
        core::setSlot(s, Value::text(std::string(6, ' ')));
    if (m.seasons)
        for (const char* s : {"CRGO_I5", "CRGO_F5"}) core::setSlot(s, Value::text(std::string(15, ' ')));
    core::setSlot("CRGO_C1", Value::text(std::string(2, ' ')));
    core::setSlot("CRGO_C2", Value::text(std::string(3, ' ')));
    core::setSlot("CRGO_C3", Value::text(std::string(3, ' ')));
    // The unit kind defaults to "U" for the seasons member and to "G" otherwise.
    core::setSlot("CRGO_C4", Value::text(m.seasons ? "U" : "G"));

    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    core::ParamDialog dlg(m.title, o);
    dlg.range(core::dateRange("Fecha:"));
    dlg.range(core::lookupRange("C\xF3" "digo Producto", 1, "", 2));
    dlg.range(core::lookupRange("C\xF3" "digo Grupo", 3, "", 4));
    // Only the brand lookup has the "@!" picture.
    dlg.range(core::lookupRange("C\xF3" "digo Marca", 5, "@!", 6));
    if (m.seasons) dlg.range(core::textRange("C\xF3" "digo Temporada", ""));
    dlg.criterion(warehouseCriterion());
    dlg.criterion(core::critCombo("Operacion", operationItems(), m.seasons ? 7.8 : 7.1, 8.8)
                      .titleOnChange("Saldo de Movimientos de Producto por temporada : "));
    dlg.criterion(ioTypeCriterion());
    dlg.criterion(core::critField("Tipo", "").check(core::memberOf("UG")));
    // Both buttons run EXCEL with the same member; the lambdas keep a reference to m, which points
    // to a namespace-level constant.
    dlg.buttons({core::accept([&m] { EXCEL(m); }), core::exitButton("&Salir"), core::rangeButton("&Rango"),
                 core::criterionButton(), core::workbookButton([&m] { EXCEL(m); }, "&Salida a Excel"),
                 core::printerButton()});
    // The radio is bound to ORDEN, so the chosen order survives from one run to the next.
    if (m.seasons)
        dlg.radio(9, 34, {"&Temporada", "&Codigo", "&Grupo"}, kit::ref(ORDEN), 60, 10, "nOrden");
    dlg.run();
}

namespace {

const Member kSaldos{.title = "Saldo de Movimientos de Productos.",
                     .workbook = "SALDMOVI.xls",
                     .pageHeader = "Saldos de Movimientos de Productos   Excel"};

void INFSALDO() {
    kit::CallFrame frame("INFSALDO");
    run(kSaldos);
}

// The entry is registered during static initialisation, when the bool is set.
const bool registered = core::registerEntry("INFSALDO", INFSALDO);

}  // namespace

}  // namespace inventory::saldos
