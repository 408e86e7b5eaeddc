// INFVAL1: stock value at a cut-off date in dollars, at a chosen cost or
// price with an optional profit margin ("COSVAL1.xls"); the head of the
// valuation family (infval1.h), whose member INFVAL5 passes its own list.
#include "reports/inventory/infval1.h"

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

namespace inventory::valor {

using xb::Value;

namespace {

// TABLAX9 + the user code, in the temporary folder.
core::NtxWorkTable workTable() {
    // GRUPO is 5 characters wide, matching the left(..., 5) applied when a row is first written.
    return core::NtxWorkTable{.name = "TABLAX9" + core::USU(),
                              .place = core::WorkPlace::Temp,
                              .structure = {{"CODIGO", 'C', 20, 0},
                                            {"EXIST", 'N', 16, 2},
                                            {"COSTO", 'N', 16, 3},
                                            {"GRUPO", 'C', 5, 0}},
                              .key = "CODIGO"};
}

// What a product contributes: its group, description and the unit value
// under the chosen basis.
struct Product {
    std::string grupo, descri;
    // value is the number in the INV field named by the chosen basis.
    double value = 0, cxgru = 0;
};

// The trimmed CRGO_C1 is compared with each item; for example "Promedio" picks INV_COSPRO. When
// nothing matches, the member's first basis is used.
const Basis& basisOf(const Member& m) {
    const std::string chosen = xb::alltrim(core::slot("CRGO_C1").str());
    for (const Basis& b : m.bases)
        if (chosen == b.item) return b;
    return m.bases.front();
}

// Keyed by the trimmed INV_CODIGO; emplace keeps the first record when a code repeats.
std::unordered_map<std::string, Product> readProducts(const Basis& b) {
    std::unordered_map<std::string, Product> p;
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 0);
    dbf::Field codigo = inv.field("INV_CODIGO"), grupo = inv.field("INV_GRUPO"),
               descri = inv.field("INV_DESCRI"), value = inv.field(b.field),
               cxgru = inv.field("INV_CXGRU");
    for (inv.goTop(); !inv.eof(); inv.skip())
        p.emplace(xb::trim(codigo.raw()),
                  Product{grupo.str(), descri.str(), value.num(), cxgru.num()});
    return p;
}

// The fill: every line up to the cut-off that the warehouse filter and the
// stock rule keep, per product code.
dbf::Table& TEMPORAL(const std::unordered_map<std::string, Product>& products) {
    const core::NtxWorkTable w = workTable();
    dbf::Table& t = w.create();
    enum { CODIGO, EXIST, COSTO, GRUPO };
    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    const xb::DayNumber cutoff = core::slot("CRGO_F1").day();
    // The warehouse is compared untrimmed with the raw MOV_ALMACE, and only when it is not blank.
    const std::string warehouse = core::slot("CRGO_F2").str();
    const bool byWarehouse = !xb::alltrim(warehouse).empty();
    auto& ws = dbf::workspace();
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
    const core::MoveLine l(mov);
    for (mov.goTop(); !mov.eof(); mov.skip()) {
        // Only the cut-off bounds the lines; every earlier line counts toward the stock.
        if (l.date() > cutoff) continue;
        if (byWarehouse && l.almace.raw() != warehouse) continue;
        if (!core::countsInStock(l)) continue;
        // One row per raw product code, stamped by date and record number; its group is written
        // only when the row is new.
        if (!rows.row(l.codigo.raw(), {static_cast<double>(l.date()), mov.recno()})) {
            const auto it = products.find(l.code());
            rows.put(CODIGO, l.codigo.value());
            rows.put(GRUPO, Value::text(it == products.end() ? std::string() : xb::left(it->second.grupo, 5)));
        }
        // EXIST is the signed sum of quantities, and COSTO the sum of the lines' costs.
        rows.add(EXIST, l.signedQty());
        rows.add(COSTO, l.costo.num());
    }
    ws.close("MOV");
    rows.flush();
    // The index is built after flush(), so EXCEL reads the rows in code order.
    return w.index();
}

// EXCEL: "COSVAL1.xls".
void EXCEL(const Member& m) {
    kit::CallFrame frame("EXCEL");
    // An empty cut-off becomes the last day of the current month.
    if (xb::empty(core::slot("CRGO_F1")))
        core::setSlot("CRGO_F1", Value::date(xb::finmes(xb::date::today())));
    const Basis& basis = basisOf(m);
    const auto products = readProducts(basis);
    dbf::Table& t = TEMPORAL(products);
    const double rate = core::slot("CRGO_C2").num();
    // The margin is read only for members that offer it; otherwise it stays 0.
    const double margin = m.margin ? core::slot("CRGO_C3").num() : 0;
    const std::string groupFrom = xb::alltrim(core::slot("CRGO_I3").str());
    const std::string groupTo = xb::alltrim(core::slot("CRGO_F3").str());
    const std::string warehouse = core::slot("CRGO_F2").str();

    core::RowCounter NROW("NROW", 5), NC13("NC13", 1);
    const auto fmt = core::registerUsualFormats();
    const int f10 = xls::XLSFONT("Arial", 10, true), f9 = xls::XLSFONT("Arial", 9, true),
              f8 = xls::XLSFONT("Arial", 8);

    core::WorkbookSheet wb("COSVAL1.xls");
    wb.widths({{1, 0.75}, {2, 4.14}, {3, 14.43}, {4, 38.43}, {5, 9.71}, {6, 10.86}, {7, 14.57}});
    sheetHead(wb, "VALOR DE INVENTARIO      ALMACEN: ", 7, warehouse, f10, f9, f8);
    if (m.rateInHeader) {
        wb.text(3, 5, "Tasa", {.font = f10, .align = xls::kCentre});
        wb.number(3, 6, rate, {.font = f10, .align = xls::kCentre});
    }
    const bool price = std::string(basis.item).starts_with("Precio");
    wb.heads2(4, 2, {"SEC.", "CODIGO", "DESCRIPCION", "EXIST.", price ? "Ultimo" : "COSTO", "TOTAL"},
              {"", "", "", "", basis.item, ""}, f9);

    const xls::Style cell{.font = f8, .format = fmt.money, .border = xls::kAllEdges};
    dbf::Field codigo = t.field("CODIGO"), exist = t.field("EXIST"), grupo = t.field("GRUPO");
    for (t.goTop(); !t.eof(); t.skip()) {
        // Rows with no stock are left out; an empty from-group accepts every group.
        if (exist.num() == 0) continue;
        const std::string g = xb::alltrim(grupo.str());
        if (!groupFrom.empty() &&
            !(xb::compareText(g, groupFrom) >= 0 && xb::compareText(g, groupTo) <= 0))
            continue;
        const std::string code = codigo.str();
        const auto it = products.find(xb::trim(code));
        const Product p = it == products.end() ? Product{} : it->second;
        // For example a value of 10 at a rate of 35 gives 350, and a margin of 20 raises it to
        // 420.
        double value = basis.timesRate ? p.value * rate : p.value;
        if (margin > 0) value *= 1 + margin / 100;
        // Grouped bases divide the stock by INV_CXGRU, so 24 units with 12 per group give 2; a
        // divisor of 0 gives 0.
        const double qty = basis.grouped ? (p.cxgru == 0 ? 0 : exist.num() / p.cxgru) : exist.num();
        // NC13 starts at 1, so the first product lands in row 6.
        const int row = NC13 + NROW;
        wb.text(row, 2, core::strWhole(static_cast<double>(NC13.get()), 5), cell);
        wb.text(row, 3, code, cell);
        wb.text(row, 4, xb::cp::cp850To1252(p.descri), cell);
        wb.number(row, 5, qty, cell);
        wb.number(row, 6, value, cell);
        // The line total is quantity times value, read back from columns 5 and 6 of the same row.
        wb.formula(row, 7, "_Cell(nc13+nrow,5) * _Cell(nc13+nrow,6)", cell);
        ++NC13;
    }
    const int row = NC13 + NROW;
    const xls::Style total{.font = f9, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(row, 4, "TOTALES ESTA LISTA:", {.font = f9, .border = xls::kAllEdges});
    // The sums run from row 5 down to the last product row.
    wb.formula(row, 5, "_SUM(5,5,nrow+NC13-1,5)", total);
    wb.text(row, 6, "", {.border = xls::kAllEdges});
    wb.formula(row, 7, "_SUM(5,7,nrow+NC13-1,7)", total);
    wb.finish("Valor de Inventario en  Excel", m.credit, true);
    // workTable() is rebuilt only to get the alias of the table that TEMPORAL opened.
    dbf::workspace().close(workTable().alias());
}

}  // namespace

void sheetHead(core::WorkbookSheet& wb, const std::string& title, int dateColumn, const std::string& warehouse,
               int f10, int f9, int f8) {
    wb.text(1, 2, core::EMPRESA(), {.font = f10});
    wb.text(1, dateColumn, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = f8});
    wb.text(2, dateColumn, "Hora :" + xb::time(), {.font = f8});
    wb.text(2, 2, title + (xb::alltrim(warehouse).empty() ? std::string("TODOS") : warehouse), {.font = f9});
    wb.text(3, 2, " Hasta: " + xb::date::dtoc(core::slot("CRGO_F1").day()), {.font = f9});
    wb.text(3, 4, "Detalle Reporte", {.font = f10, .align = xls::kCentre});
}

void run(const Member& m) {
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_F2", Value::text(std::string(2, ' ')));
    core::setSlot("CRGO_I3", Value::text(std::string(5, ' ')));
    core::setSlot("CRGO_F3", Value::text(std::string(5, ' ')));
    // The basis defaults to the item "Unitario", and the rate and margin default to 0.
    core::setSlot("CRGO_C1", Value::text("Unitario"));
    core::setSlot("CRGO_C2", Value::number(0));
    if (m.margin) core::setSlot("CRGO_C3", Value::number(0));

    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    o.criterionCaption = "Criterios:";
    o.fromHead = "Hasta:   ";
    o.toHead = "";
    core::ParamDialog dlg(m.title, o);
    const core::SlotRef fecha = core::SlotRef::var("CRGO_F1");
    const core::SlotRef almacen = core::SlotRef::var("CRGO_F2");
    // Each single range binds both of its ends to one slot, so it shows a single value.
    dlg.range(core::singleRange("Fecha:", "99/99/9999").widthKPlus7().slots(fecha, fecha));
    dlg.range(core::singleRange("Almacen:", "").slots(almacen, almacen));
    dlg.range(core::textRange("Grupo", "99!99"));
    std::vector<std::string> items;
    for (const Basis& b : m.bases) items.push_back(b.item);
    // The combo lists the member's bases in order, matching the search in basisOf.
    dlg.criterion(core::critCombo("Tipo de Costo:", items, 5.0, 9.23)
                      .titleOnChange("VALOR DE INVENTARIO : "));
    dlg.criterion(core::critField(m.rateLabel, ""));
    if (m.margin) dlg.criterion(core::critField("Utilidad para los costo $", ""));
    dlg.say(30, 70, "Almacen:   ");
    dlg.buttons({core::accept([&m] { EXCEL(m); }), core::exitButton("&Salir"),
                 core::rangeButton("&Rango"), core::criterionFirstButton(),
                 core::workbookButton([&m] { EXCEL(m); }, "&Salida a Excel")});
    dlg.run();
}

namespace {

// Each basis pairs the combo item with the INV field that readProducts reads.
const Member kDolares{
    .entry = "INFVAL1",
    .title = "VALOR DE INVENTARIO dolares",
    .bases = {{"Unitario", "INV_COSUND"},
              {"Promedio", "INV_COSPRO"},
              {"Mercado", "INV_COSMER"},
              {"Otra Moneda", "INV_COSOTR", true},
              {"CIF", "INV_PVPOG"},
              {"FOB", "INV_COSFOB"},
              {"Precio A", "INV_PVPUA"},
              {"Precio B", "INV_PVPUB"},
              {"Precio C", "INV_PVPUC"},
              {"Precio D", "INV_PVPUD"}},
    .rateLabel = "Valor Tasa Dolar",
    .margin = true,
    .rateInHeader = true,
    .credit = "Realizado por Qzx"};

void INFVAL1() {
    kit::CallFrame frame("INFVAL1");
    run(kDolares);
}

const bool registered = core::registerEntry("INFVAL1", INFVAL1);

}  // namespace

}  // namespace inventory::valor
