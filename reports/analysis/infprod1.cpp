// INFPROD1: the best-selling products of a date window, ranked by units or
// by amount as the "U/B" criterion says, on one legal page (rows past its
// bound carried onto further pages) or as the workbook "VTAS_MAS.xls"; and
// the engine of its family (infprod1.h).
#include "reports/analysis/infprod1.h"

#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/ranking.h"

namespace analysis::productos {

using xb::Value;

namespace {

// Ranked by units: INFPRODV always, INFPROD1 when "U" is typed.
bool byUnits(Kind k) {
    // INFPROD1 ranks by units only when the criterion, trimmed and uppercased, is "U". Any other
    // value ranks by amount. INFGANA and INFMARCV never rank by units.
    if (k == Kind::Units) return true;
    if (k != Kind::Chosen) return false;
    return xb::upper(xb::alltrim(core::slot("CRGO_C2").str())) == "U";
}

// Each kind has its own table and index key. For profit the key is COSTOS, the column that ends up
// holding the profit. Columns 3 and 4 mean different things per kind, and TEMPORAL writes them by
// position.
core::NtxWorkTable workTable(Kind k) {
    switch (k) {
    case Kind::Profit:
        return ranking::workTable("TABLA65",
                                  {{"CODIGO", 'C', 20, 0}, {"VENTA", 'N', 14, 2}, {"VENTABS", 'N', 16, 2},
                                   {"GANA", 'N', 18, 2}, {"COSTOS", 'N', 18, 2}},
                                  "COSTOS", true);
    case Kind::Brand:
        return ranking::workTable("TABLA59",
                                  {{"CODIGO", 'C', 20, 0}, {"VENTA", 'N', 14, 2}, {"VENTABS", 'N', 16, 2},
                                   {"MARCA", 'C', 6, 0}, {"COSTOU", 'N', 16, 2}},
                                  "VENTABS", true);
    default:
        return ranking::workTable("TABLA53",
                                  {{"CODIGO", 'C', 20, 0}, {"VENTA", 'N', 14, 2}, {"VENTABS", 'N', 16, 2}},
                                  byUnits(k) ? "VENTA" : "VENTABS", true);
    }
}

// The signed units and amounts of every counted line. They are the denominators of the shares.
struct Totals {
    double units = 0, amount = 0;
};

// TEMPORAL and C_TABLA1: the sales ("3") and sales-return ("5") lines of
// the window totalled per product (per brand), the index built.
Totals TEMPORAL(Kind k) {
    kit::CallFrame frame("TEMPORAL");
    auto& ws = dbf::workspace();
    const core::NtxWorkTable w = workTable(k);
    dbf::Table& tab = w.create();
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 3);
    dbf::Field mModulo = mov.field("MOV_MODULO"), mFecha = mov.field("MOV_FECHA"),
               mCanund = mov.field("MOV_CANUND"), mTotal = mov.field("MOV_TOTAL"),
               mCodigo = mov.field("MOV_CODIGO");
    // Only profit and brand need the unit cost, and brand also needs the brand code. For the other
    // kinds, inv stays null.
    const bool needsInv = k == Kind::Profit || k == Kind::Brand;
    dbf::Table* inv = needsInv ? &core::useTable("INV", core::BD("QZINV"), 1) : nullptr;
    dbf::Field iCosund, iCodmar;
    if (inv) {
        iCosund = inv->field("INV_COSUND");
        iCodmar = inv->field("INV_CODMAR");
    }
    core::WorkRows rows(tab, core::WorkRows::Mode::Buffered);
    const int codigo = 0, venta = 1, ventabs = 2;
    // -1 marks a column this kind's table does not have.
    const int gana = k == Kind::Profit ? 3 : -1, costos = k == Kind::Profit ? 4 : -1;
    const int marca = k == Kind::Brand ? 3 : -1, costou = k == Kind::Brand ? 4 : -1;

    Totals t;
    // The profit reads from the first line (a line before the window still
    // makes its product's row); the others from the window's first day.
    if (k == Kind::Profit)
        mov.goTop();
    else
        mov.seek(Value::date(from), true);
    for (; !mov.eof(); mov.skip()) {
        const xb::DayNumber d = mFecha.day();
        // Stops at the first line dated after the window. This assumes order 3 keeps MOV in date
        // order.
        if (d > to) break;
        const std::string_view modulo = mModulo.raw();
        // A line whose module is not found in "3,5" is skipped, so only sales and sales-return
        // lines take part.
        if (xb::at(modulo, "3,5") == 0) continue;
        const bool inWindow = d >= from;
        if (!inWindow && k != Kind::Profit) continue;
        // Returns count against sales. For example, a return of 2 units for 50 adds -2 and -50.
        const double sign = xb::alltrim(modulo) == "5" ? -1 : 1;
        // For profit, a line before the window adds 0 but still creates its product's row.
        const double units = inWindow ? mCanund.num() * sign : 0;
        const double amount = inWindow ? mTotal.num() * sign : 0;
        const std::string code(mCodigo.raw());
        // Brand rows are keyed by the brand code. A product missing from QZINV falls under an
        // empty brand with a unit cost of 0. COSTOU builds up as units times today's unit cost.
        if (k == Kind::Brand) {
            const bool found = inv->seek(Value::text(code));
            const double unitCost = found ? iCosund.num() : 0;
            const std::string brand = found ? std::string(iCodmar.raw()) : "";
            rows.row(ranking::rowKey(brand));
            rows.put(marca, Value::text(brand));
            rows.add(costou, units * unitCost);
        } else {
            rows.row(ranking::rowKey(code));
        }
        // On a brand row, CODIGO keeps the code of the last line added.
        rows.put(codigo, Value::text(code));
        if (inWindow) {
            rows.add(venta, units);
            rows.add(ventabs, amount);
            if (gana >= 0) rows.add(gana, amount - units);
        }
        // The totals take every counted line. Lines before the window add 0.
        t.units += units;
        t.amount += amount;
    }
    rows.flush();
    // The profit of each product at today's unit cost (the cost does not
    // change during the run, so the last line's figure is the row's).
    if (costos >= 0) {
        dbf::Field tCodigo = tab.field("CODIGO"), tVenta = tab.field("VENTA"), tVentabs = tab.field("VENTABS"),
                   tCostos = tab.field("COSTOS");
        for (tab.goTop(); !tab.eof(); tab.skip()) {
            const double unitCost = inv->seek(Value::text(std::string(tCodigo.raw()))) ? iCosund.num() : 0;
            // Each record is locked before its write, and all the writes are committed together
            // after the loop.
            tab.lockRecord();
            // For example, VENTABS 500, VENTA 10 and a unit cost of 30 give a profit of 200. A
            // product not in QZINV gets its whole amount as profit.
            tCostos.put(Value::number(xb::round(tVentabs.num() - tVenta.num() * unitCost, 2)));
        }
        tab.commit();
    }
    ws.close("MOV");
    if (inv) ws.close("INV");
    // The index is built after the source tables close. Rows then reopens the table by the same
    // alias.
    w.index();
    return t;
}

struct Texts {
    std::string job, title, detailHead, heads, file, sheetTitle, pageHeader, credit, totalsLabel;
    std::vector<std::string> sheetHeads;
};

// The captions per kind. The number of sheetHeads decides how many heading cells EXCEL writes.
Texts texts(Kind k) {
    const std::string productHeads =
        "  SEC  CODIGO PRODUCTO   DESCRIPCION  DEL  PRODUCTO.                                 UNIDADES         "
        "VENTAS BS        % TOTALES  ";
    switch (k) {
    case Kind::Chosen:
    case Kind::Units:
        return {" Producto mas Vendido", "Producto mas Vendidos.", "  DETALLE DEL REPORTE  ", productHeads,
                k == Kind::Chosen ? "VTAS_MAS.xls" : "VTAS.xls", "Producto Mas Vendido.",
                k == Kind::Chosen ? "&CProducto Mas Vendido Ordenado por Unidades o Bolivares en Excel&"
                                  : "&CProducto Mas Vendido  en  Excel&",
                k == Kind::Chosen ? "Realizado para la Gerencia" : "Realizado por KVR",
                "TOTAL DE MERCANCIA VENDIDA.",
                {"SEC.", "CODIGO", "NOMBRE PRODUCTO", "UNIDAD", "VENTAS Bs.", "% TOTALES"}};
    case Kind::Profit:
        return {" Ganancia Por Producto ", "Ganancias por Producto Vendidos.", "  DETALLE DEL REPORTES  ",
                "  SEC CODIGO PRODUCTO DESCRIPCION  DEL  PRODUCTO.             VENTAS BS         COSTOS BS"
                "        GANANCIA BS  ",
                "GANANCIA.xls", "Ganancias por Producto Vendidos.", "&CGanancias por Producto Vendidos en  Excel&",
                "Realizado por KVR", "TOTALES ....Bs",
                {"SEC.", "CODIGO", "NOMBRE PRODUCTO", "VENTAS Bs.", "COSTOS Bs.", "GANANCIAS"}};
    case Kind::Brand:
        return {" marcas de Producto mas Vendido", "marcas de Producto mas Vendidos.", "  DETALLE DEL REPORTE  ",
                "  SEC  CODIGO MARCAS    DESCRIPCION  DEL  PRODUCTO.                                 UNIDADES"
                "         VENTAS BS        % TOTALES  ",
                "MARCAVT1.xls", "marca de Producto Mas Vendido.", "&CMarcas de Producto Mas Vendido  en  Excel&",
                "Realizado por KVR", "TOTALES.......",
                {"SEC.", "CODIGO", "NOMBRE MARCAS ", "UNIDAD", "VENTAS Bs.", "COSTO Bs.", "% Marg.Brt",
                 "% TOTALES"}};
    }
    // Reached only by a Kind value that none of the cases handle.
    return {};
}

// The ranked rows as the outputs read them: the code and name shown (the
// product, or the brand), the amounts, the share and the profit's cost.
class Rows {
public:
    // For brand, code() reads MARCA and names come from QZMARCA. For every other kind, names and
    // the unit cost come from QZINV.
    Rows(Kind k, const Totals& t) : k_(k), t_(t), w_(workTable(k)), tab_(dbf::workspace().area(w_.alias())) {
        codigo_ = tab_.field(k == Kind::Brand ? "MARCA" : "CODIGO");
        venta_ = tab_.field("VENTA");
        ventabs_ = tab_.field("VENTABS");
        if (k == Kind::Profit) costos_ = tab_.field("COSTOS");
        if (k == Kind::Brand) costou_ = tab_.field("COSTOU");
        units_ = byUnits(k);
        if (k == Kind::Brand) {
            names_ = &core::useTable("MAR", core::BD("QZMARCA"), 1);
            name_ = names_->field("MAR_DESCRI");
        } else {
            names_ = &core::useTable("INV", core::BD("QZINV"), 1);
            name_ = names_->field("INV_DESCRI");
            cost_ = names_->field("INV_COSUND");
        }
    }
    ~Rows() {
        auto& ws = dbf::workspace();
        ws.close(w_.alias());
        ws.close(k_ == Kind::Brand ? "MAR" : "INV");
    }
    dbf::Table& table() { return tab_; }
    // The listing rule's test: units above 0.
    bool listed() const { return venta_.num() > 0; }
    std::string code() const { return std::string(codigo_.raw()); }
    // The name of the current row's product or brand (blank when missing).
    std::string name() {
        // found_ is state shared with cost(). Every row must call name() first so that cost() uses
        // this row's lookup.
        found_ = names_->seek(Value::text(code()));
        return xb::cp::cp850To1252(found_ ? std::string(name_.raw()) : std::string(name_.info().length, ' '));
    }
    double units() const { return venta_.num(); }
    double amount() const { return ventabs_.num(); }
    double profit() const { return costos_.num(); }
    double brandCost() const { return costou_.num(); }
    // INFGANA's cost: today's unit cost times the units (after name()).
    double cost() const { return found_ ? cost_.num() * units() : 0; }
    // The share is measured against the same measure the ranking uses, units or amount.
    double share() const {
        return units_ ? ranking::share(units(), t_.units) : ranking::share(amount(), t_.amount);
    }

private:
    Kind k_;
    Totals t_;
    core::NtxWorkTable w_;
    dbf::Table& tab_;
    dbf::Field codigo_, venta_, ventabs_, costos_, costou_, name_, cost_;
    dbf::Table* names_ = nullptr;
    bool units_ = false, found_ = false;
};

// The "Mejores" criterion, which the dialog starts at 0.
int topN() { return static_cast<int>(core::slot("CRGO_C1").num()); }
std::string money(double v) { return xb::transform(Value::number(v), "9,999,999,999.99"); }
std::string bigMoney(double v) { return xb::transform(Value::number(v), "99,999,999,999.99"); }

// Runs before TEMPORAL in both outputs, so the window that TEMPORAL reads has its dates set.
void fillEmpty() { core::fillEmptyDates(1, core::MonthOf::Today); }

// INF15 (INFGANA: INF): one legal page, rows past its bound carried onto
// further pages headed like the first.
void INF15(Kind k) {
    // The frame name differs for profit. The body is the same for every kind.
    kit::CallFrame frame(k == Kind::Profit ? "INF" : "INF15");
    fillEmpty();
    const Totals t = TEMPORAL(k);
    const Texts tx = texts(k);
    Rows rows(k, t);
    core::ListingOptions o{.job = tx.job, .legal = true, .lines = 50, .carry = true};
    o.fonts("MS MINCHO", -10);
    core::Listing lst(o);
    // Walks the indexed table, passing in the topN count and the listed() test.
    ranking::Walk walk(rows.table(), topN(), [&] { return rows.listed(); });
    double s1 = 0, s2 = 0, s3 = 0;
    ranking::onePage(
        lst, [&] { return walk.done(); },
        [&] {
            lst.nudge(10);
            lst.line(core::EMPRESA(), true);
            lst.sayAt(50, "Fecha:" + xb::date::dtoc(xb::date::today()));
            lst.advance();
            lst.sayAt(50, "Hora :" + xb::time());
            lst.advance();
            lst.line(tx.title, true);
            lst.line("Pagina " + xb::str(lst.page(), 10, 0));
            lst.advance();
            lst.line(ranking::windowLine());
            lst.sayAtPixel(780, tx.detailHead, lst.normal());
            lst.advance(2);
            lst.sayAt(0, tx.heads, lst.underline());
            lst.advance();
        },
        [&] {
            // The name is taken first, so the profit branch's cost() sees this row's lookup.
            const std::string code = rows.code(), name = rows.name();
            if (k == Kind::Profit) {
                lst.line(core::strWhole(walk.seq(), 5) + " " + code + " " + xb::left(name, 32) + " " +
                         money(rows.amount()) + "  " + money(rows.cost()) + "   " + money(rows.profit()));
                s1 += rows.amount();
                s2 += rows.cost();
                s3 += rows.profit();
            } else {
                lst.line(core::strWhole(walk.seq(), 5) + "   " + code + "   " + name + " " + money(rows.units()) +
                         "  " + money(rows.amount()) + "  " +
                         xb::transform(Value::number(rows.share()), "999,999,999.99"));
                s1 += rows.units();
                s2 += rows.amount();
                // The share column adds up to the shares of the rows listed.
                s3 += rows.share();
            }
            walk.next();
        },
        [&] {
            if (k == Kind::Profit) {
                lst.line(xb::space(24) + "    TOTALES.:                 " + bigMoney(s1) + " " + bigMoney(s2) + "  " +
                         bigMoney(s3));
                lst.sayAt(0, xb::space(111), lst.underline());
            } else {
                lst.line(xb::space(24) + "                          TOTALES.:                 " + bigMoney(s1) + " " +
                         bigMoney(s2) + "  " + xb::transform(Value::number(s3), "999,999,999.99"));
                lst.sayAt(0, xb::space(130), lst.underline());
            }
            lst.advance(2);
        });
    lst.end();
}

void EXCEL(Kind k) {
    kit::CallFrame frame("EXCEL");
    fillEmpty();
    const Totals t = TEMPORAL(k);
    const Texts tx = texts(k);
    Rows rows(k, t);
    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    const std::vector<int> font = core::registerFontSet(core::FontSet::A);
    const int f1 = font[0], f2 = font[2], f3 = font[3];
    core::RowCounter NROW("NROW", 0), NC13("NC13", 0);

    core::WorkbookSheet wb(tx.file);
    wb.widths({{1, 0.15}, {2, 4.71}, {3, 9.14}, {4, 30.71}, {5, 11.43}, {6, 14.71}, {7, 14.29}});
    wb.text(1, 2, core::EMPRESA(), {.font = f1});
    wb.text(1, 7, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = f2});
    wb.text(2, 7, "Hora :" + xb::time(), {.font = f2});
    wb.text(2, 2, tx.sheetTitle, {.font = f1});
    wb.text(3, 2, ranking::windowLine(), {.font = f3});
    wb.text(3, 5, "Detalle Reporte", {.font = f1});
    for (std::size_t i = 0; i < tx.sheetHeads.size(); ++i)
        wb.text(4, 2 + static_cast<int>(i), tx.sheetHeads[i],
                {.font = f1, .border = core::kHeadUpper, .align = xls::kCentre});
    NROW = 5;
    NC13 = 0;
    const xls::Style cell{.font = f2, .format = fmt.money, .border = xls::kAllEdges};
    for (ranking::Walk walk(rows.table(), topN(), [&] { return rows.listed(); }); !walk.done(); walk.next()) {
        // Here the row number is taken before NC13 goes up, so the first row is 5. For example,
        // with 3 rows the data is on rows 5 to 7, NC13 ends at 3, and the totals go on row 8.
        const int r = NROW + NC13;
        const std::string name = rows.name();
        wb.text(r, 2, core::strWhole(walk.seq(), 8), {.font = f2, .border = xls::kAllEdges});
        wb.text(r, 3, rows.code(), cell);
        wb.text(r, 4, name, cell);
        switch (k) {
        case Kind::Profit:
            wb.number(r, 5, rows.amount(), cell);
            wb.number(r, 6, rows.cost(), cell);
            // The sheet computes the profit itself, as the amount minus the cost in this row,
            // rather than storing the table's COSTOS.
            wb.formula(r, 7, "_CELL(NC13+NROW,5)-_CELL(NC13+NROW,6)", cell);
            break;
        case Kind::Brand:
            wb.number(r, 5, rows.units(), cell);
            wb.number(r, 6, rows.amount(), cell);
            wb.number(r, 7, rows.brandCost(), cell);
            // The margin is the cost as a percent of the amount, and 0 when the amount is 0. For
            // example, a cost of 300 on 400 gives 75.
            wb.number(r, 8, rows.amount() == 0 ? 0.0 : rows.brandCost() / rows.amount() * 100, cell);
            wb.number(r, 9, rows.share(), cell);
            break;
        default:
            wb.number(r, 5, rows.units(), cell);
            wb.number(r, 6, rows.amount(), cell);
            wb.number(r, 7, rows.share(), cell);
        }
        ++NC13;
    }
    const int r = NROW + NC13;
    const xls::Style sum{.font = f3, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(r, 4, tx.totalsLabel, {.font = f1, .border = xls::kAllEdges});
    // Sums from row 5 to the last data row. For brand, the margin column is left out because a sum
    // of percentages means nothing.
    for (int c : k == Kind::Brand ? std::vector<int>{5, 6, 7, 9} : std::vector<int>{5, 6, 7})
        wb.formula(r, c, "_SUM(5," + std::to_string(c) + ",nrow+NC13-1," + std::to_string(c) + ")", sum);
    // The brand total's margin is computed from the summed cost and amount on this row.
    if (k == Kind::Brand) wb.formula(r, 8, "_CELL(NC13+nrow,7) /_CELL(nc13+Nrow,6)*100", sum);
    wb.finishPage(tx.pageHeader, tx.credit, false);
}

}  // namespace

// Clears the window and the top count on each call. Only INFPROD1 gets the U/B criterion, with a
// default of "B", which ranks by amount.
void dialog(Kind k) {
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::number(0));
    if (k == Kind::Chosen) core::setSlot("CRGO_C2", Value::text("B"));
    core::DialogOptions o;
    o.extra = 9;
    const char* title = k == Kind::Profit ? "Ganancias por Producto Vendidos"
                      : k == Kind::Brand  ? "Marcas de Producto Mas Vendido"
                                          : "Producto Mas Vendido";
    core::ParamDialog dlg(title, o);
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField(k == Kind::Brand ? "Mejores Marcas:" : "Mejores Productos:", "999"));
    if (k == Kind::Chosen)
        dlg.criterion(core::critField("Ordenado Por Unidades / Bolivares (U/B)", "@!").check(core::memberOf("UB")));
    // The kind is captured by value, so each button runs the output of the kind this dialog was
    // opened for.
    dlg.buttons({core::accept([k] { INF15(k); }), core::exitButton(), core::rangeButton(),
                 core::workbookButton([k] { EXCEL(k); }, "&Salida a Excel"), core::printerButton()});
    dlg.run();
}

void INFPROD1() {
    kit::CallFrame frame("INFPROD1");
    xb::PrivateFrame vars;
    dialog(Kind::Chosen);
}

namespace {
// Registers INFPROD1 under its name during static initialisation.
const bool registered = core::registerEntry("INFPROD1", INFPROD1);
}  // namespace

}  // namespace analysis::productos
