// INFVINV1: stock value at a cut-off date with the stock's weight
// ("VINV1.xls"). Every line up to the cut-off counts with its signed
// quantity (invoice lines tied to another document included), and the work
// table sums the unit value of the chosen basis per line.
#include <string>
#include <unordered_map>
#include <vector>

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
#include "reports/inventory/infval1.h"

namespace inventory::valor {

namespace {

using xb::Value;

// The title of the dialog window and of its parameter panel.
const char* const kTitle = "VALOR DE INVENTARIO CON PESO";

// The combo items in the order shown; basis() falls back to the first when the slot matches none,
// and only "Otra Moneda" multiplies its field by the rate typed in the dialog.
const std::vector<Basis> kBases = {{"Unitario", "INV_COSUND"}, {"Promedio", "INV_COSPRO"},
                                   {"Mercado", "INV_COSMER"},  {"CIF", "INV_COSOTR"},
                                   {"FOB", "INV_COSFOB"},      {"Otra Moneda", "INV_PREOTR", true}};

// TABLA9 + the user code, in the data root.
core::NtxWorkTable workTable() {
    // One row per product code, named with the user code so each user has a table of their own,
    // and kept in the data root rather than in the temporary folder.
    return core::NtxWorkTable{.name = "TABLA9" + core::USU(),
                              .place = core::WorkPlace::Root,
                              .structure = {{"CODIGO", 'C', 20, 0},
                                            {"EXIST", 'N', 16, 2},
                                            {"COSTO", 'N', 16, 3}},
                              .key = "CODIGO"};
}

// A product as QZINV gives it: its description, its unit value on the chosen basis (already times
// the rate when the basis asks) and its unit weight from INV_IMPPAT.
struct Product {
    std::string descri;
    double value = 0, peso = 0;
};

// Compares the trimmed CRGO_I3 text with each item name, so "Promedio  " picks INV_COSPRO; a blank
// or unknown text gives "Unitario".
const Basis& basis() {
    const std::string chosen = xb::alltrim(core::slot("CRGO_I3").str());
    for (const Basis& b : kBases)
        if (chosen == b.item) return b;
    return kBases.front();
}

// Reads QZINV once, keyed by the trimmed code; emplace keeps the first record when a code repeats.
// With "Otra Moneda", a field of 2.5 and a rate of 40 give a unit value of 100; a rate of 0 gives
// 0.
std::unordered_map<std::string, Product> readProducts(const Basis& b, double rate) {
    std::unordered_map<std::string, Product> p;
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 0);
    dbf::Field codigo = inv.field("INV_CODIGO"), descri = inv.field("INV_DESCRI"),
               value = inv.field(b.field), peso = inv.field("INV_IMPPAT");
    for (inv.goTop(); !inv.eof(); inv.skip())
        p.emplace(xb::alltrim(codigo.raw()),
                  Product{descri.str(), b.timesRate ? value.num() * rate : value.num(), peso.num()});
    return p;
}

// Fills the work table from QZMOVI in record order: every line dated on or before the cut-off, and
// in the typed warehouse when one is given, adds to its product's row. It returns the table
// indexed on CODIGO.
dbf::Table& TEMPORAL(const std::unordered_map<std::string, Product>& products) {
    const core::NtxWorkTable w = workTable();
    dbf::Table& t = w.create();
    enum { CODIGO, EXIST, COSTO };
    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    const xb::DayNumber cutoff = core::slot("CRGO_F1").day();
    const std::string warehouse = core::slot("CRGO_F2").str();
    const bool byWarehouse = !xb::alltrim(warehouse).empty();
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
    const core::MoveLine l(mov);
    for (mov.goTop(); !mov.eof(); mov.skip()) {
        // An empty cut-off would pass no line, which is why EXCEL fills the slot before it calls
        // this.
        if (l.date() > cutoff) continue;
        // The raw field is compared with the slot text as typed, padding included, so the two must
        // have the same width to match.
        if (byWarehouse && l.almace.raw() != warehouse) continue;
        const std::string_view code = xb::alltrimView(l.codigo.raw());
        const auto it = products.find(std::string(code));
        rows.row(code, {static_cast<double>(l.date()), mov.recno()});
        rows.putLast(CODIGO, l.codigo.value());
        rows.add(EXIST, l.signedQty());
        // COSTO gains the unit value once per counted line: three lines of a product worth 10
        // leave 30. Codes missing from QZINV add 0.
        rows.add(COSTO, it == products.end() ? 0 : it->second.value);
    }
    // MOV is closed before the buffered rows are written out and the index is built.
    dbf::workspace().close("MOV");
    rows.flush();
    return w.index();
}

// The export that both the accept button and the workbook button run. The cut-off is settled
// first, then the products, because TEMPORAL reads both.
void EXCEL() {
    kit::CallFrame frame("EXCEL");
    // An empty cut-off becomes the last day of today's month.
    if (xb::empty(core::slot("CRGO_F1")))
        core::setSlot("CRGO_F1", Value::date(xb::finmes(xb::date::today())));
    const Basis& b = basis();
    const double rate = core::slot("CRGO_I4").num();
    const auto products = readProducts(b, rate);
    dbf::Table& t = TEMPORAL(products);
    const std::string warehouse = core::slot("CRGO_F2").str();

    // Data rows sit at NC13 + NROW, so the first product lands on row 6, under the head rows 4 and
    // 5. The cell formulas name these counters.
    core::RowCounter NROW("NROW", 5), NC13("NC13", 1);
    // The public unit weight that the weight formula names.
    xb::rt().declareGlobal("PESO1", Value::number(0));
    const auto fmt = core::registerUsualFormats();
    const int f10 = xls::XLSFONT("Arial", 10, true), f9 = xls::XLSFONT("Arial", 9, true),
              f8 = xls::XLSFONT("Arial", 8);

    core::WorkbookSheet wb("VINV1.xls");
    wb.widths({{1, 0.75}, {2, 4.14}, {3, 12.86}, {4, 28.86}, {5, 7.43}, {6, 10.86}, {7, 14.57},
               {8, 12.86}});
    sheetHead(wb, "VALOR DE INVENTARIO CON PESO    ALMACEN: ", 8, warehouse, f10, f9, f8);
    wb.heads2(4, 2, {"SEC.", "CODIGO", "DESCRIPCION", "EXIST.", "COSTO", "TOTAL", "PESO"},
              {"", "", "", "", b.item, "", ""}, f9);

    const xls::Style cell{.font = f8, .format = fmt.money, .border = xls::kAllEdges};
    dbf::Field codigo = t.field("CODIGO"), exist = t.field("EXIST");
    for (t.goTop(); !t.eof(); t.skip()) {
        // Products whose summed stock is exactly zero get no row; negative stock is still listed.
        if (exist.num() == 0) continue;
        const std::string code = codigo.str();
        const auto it = products.find(xb::alltrim(code));
        // A code that is in the movements but not in QZINV is listed with a blank description and
        // zero value and weight.
        const Product p = it == products.end() ? Product{} : it->second;
        const int row = NC13 + NROW;
        wb.text(row, 2, core::strWhole(static_cast<double>(NC13.get()), 5), cell);
        wb.text(row, 3, code, cell);
        wb.text(row, 4, xb::cp::cp850To1252(p.descri), cell);
        wb.number(row, 5, exist.num(), cell);
        wb.number(row, 6, p.value, cell);
        // TOTAL is worked out by the sheet as EXIST × COSTO, e.g. 12 × 2.5 = 30.
        wb.formula(row, 7, "_Cell(nc13+nrow,5) * _Cell(nc13+nrow,6)", cell);
        // PESO1 must hold this product's unit weight before the next formula is written, because
        // that formula multiplies PESO1 by the stock in column 5.
        xb::rt().set("PESO1", Value::number(p.peso));
        wb.formula(row, 8, "PESO1*_CELL(NC13+NROW,5)", cell);
        ++NC13;
    }
    // NC13 has already moved one past the last product, so this is the first free row. With 3
    // products, rows 6 to 8 are filled, the totals go on row 9, and the sums run from row 5 to row
    // 8.
    const int row = NC13 + NROW;
    const xls::Style total{.font = f9, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(row, 4, "TOTALES ESTA LISTA:", {.font = f9, .border = xls::kAllEdges});
    wb.formula(row, 5, "_SUM(5,5,nrow+NC13-1,5)", total);
    wb.text(row, 6, "", {.border = xls::kAllEdges});
    wb.formula(row, 7, "_SUM(5,7,nrow+NC13-1,7)", total);
    wb.formula(row, 8, "_SUM(5,8,nrow+NC13-1,8)", total);
    wb.finish("Valor de Inventario con peso en  Excel", "Realizado por KVR", true);
    // The work table stays open while the sheet is written and is closed by its alias only after
    // the workbook is finished.
    dbf::workspace().close(workTable().alias());
}

// Sets the slot defaults before the dialog: an empty cut-off (EXCEL fills it later), two blanks
// for the warehouse (meaning every warehouse), "Unitario" as the basis and a rate of 0.
void INFVINV1() {
    kit::CallFrame frame("INFVINV1");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_F2", Value::text(std::string(2, ' ')));
    core::setSlot("CRGO_I3", Value::text("Unitario"));
    core::setSlot("CRGO_I4", Value::number(0));

    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    o.criterionCaption = "Procesando:";
    o.fromHead = "Hasta:   ";
    o.toHead = "";
    core::ParamDialog dlg(kTitle, o);
    const core::SlotRef fecha = core::SlotRef::var("CRGO_F1");
    const core::SlotRef almacen = core::SlotRef::var("CRGO_F2");
    const core::SlotRef tasa = core::SlotRef::var("CRGO_I4");
    // Both ends of the range point at the same slot, so the dialog asks for a single cut-off date.
    dlg.range(core::singleRange("Fecha:", "99/99/9999").widthKPlus7().slots(fecha, fecha));
    dlg.range(core::singleRange("Almacen:", "").slots(almacen, almacen));
    std::vector<std::string> items;
    for (const Basis& b : kBases) items.push_back(b.item);
    // The combo is built from kBases in the same order, so the item it stores in CRGO_I3 is one
    // that basis() can find by name.
    dlg.range(core::rangeCombo("Tipo de Costo:", items, 3.5, 8.75).titleOnChange("VALOR DE INVENTARIO : "));
    dlg.range(core::singleRange("Valor Otro Costo", "999,999,999.99").slots(tasa, tasa));
    dlg.say(30, 70, "Almacen:   ");
    dlg.buttons({core::accept([] { EXCEL(); }), core::exitButton("&Salir"), core::rangeButton("&Rango"),
                 core::workbookButton([] { EXCEL(); }, "&Salida a Excel"), core::printerButton()});
    dlg.run();
}

const bool registered = core::registerEntry("INFVINV1", INFVINV1);

}  // namespace

}  // namespace inventory::valor
