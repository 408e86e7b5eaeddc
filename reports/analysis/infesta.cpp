// INFESTA: each product's units sold in a chosen year and in the two years
// before it, against its stock at the end of that year: the rotation of
// each year, the annual average of the chosen number of years and a maximum
// stock of twice the average; one landscape legal page (rows past its bound
// carried onto further pages) or the workbook "Estadist.xls".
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

namespace analysis::estadistica {

using xb::Value;

namespace {

// The one work table that TEMPORAL fills and Rows reopens by its alias. TEMPORAL writes its
// columns by position, 0 to 4, so this column order must stay as it is.
core::NtxWorkTable tabla4() {
    return ranking::workTable("TABLA4",
                              {{"CODIGO", 'C', 20, 0}, {"VENTA", 'N', 14, 2}, {"VENTA2", 'N', 14, 2},
                               {"VENTA1", 'N', 14, 2}, {"EXIST", 'N', 14, 2}},
                              "CODIGO", false);
}

// The dialog's two criteria, read from their slots: the number of years (CRGO_C1) and the last
// year (CRGO_C2). The cast drops any fraction.
int years() { return static_cast<int>(core::slot("CRGO_C1").num()); }
int year() { return static_cast<int>(core::slot("CRGO_C2").num()); }
// Today's calendar year. It is the dialog's default year and the upper bound in validYear.
int thisYear() { return xb::date::toYmd(xb::date::today()).year; }

// TEMPORAL and C_TABLA1: per product of QZINV, its lines up to the end of
// the year: the sales lines' units per year, every line's signed units in
// the stock.
void TEMPORAL() {
    kit::CallFrame frame("TEMPORAL");
    auto& ws = dbf::workspace();
    const core::NtxWorkTable w = tabla4();
    dbf::Table& tab = w.create();
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 2);
    dbf::Field iCodigo = inv.field("INV_CODIGO");
    dbf::Field mCodigo = mov.field("MOV_CODIGO"), mFecha = mov.field("MOV_FECHA"), mModulo = mov.field("MOV_MODULO"),
               mCanund = mov.field("MOV_CANUND"), mEs = mov.field("MOV_ES");
    const int y = year();
    core::WorkRows rows(tab, core::WorkRows::Mode::Buffered);
    const int codigo = 0, venta = 1, venta2 = 2, venta1 = 3, exist = 4;
    for (inv.goTop(); !inv.eof(); inv.skip()) {
        const std::string code = xb::alltrim(iCodigo.raw());
        // Moves to the product's first movement line. A product with no lines gets no row and so
        // never appears in either output.
        if (!mov.seek(Value::text(code))) continue;
        // Reads lines for as long as the code matches. This relies on the lines of one code lying
        // next to each other in MOV's order 2.
        for (; !mov.eof() && xb::alltrim(mCodigo.raw()) == code; mov.skip()) {
            const int ly = xb::date::toYmd(mFecha.day()).year;
            // Lines after the chosen year are dropped. Every earlier line, however old, still
            // counts toward EXIST.
            if (ly > y) continue;
            // Only module "3" lines count as units sold. Every other line adds 0 to the year
            // columns but still moves the stock.
            const double units = xb::alltrim(mModulo.raw()) == "3" ? mCanund.num() : 0;
            // The row key is the product code, so all of a product's lines add into one row. For
            // example, with year 2023, a sales line of 5 dated 2021 goes to VENTA2 and a 2023 line
            // goes to VENTA.
            rows.row(ranking::rowKey(code));
            rows.put(codigo, Value::text(std::string(mCodigo.raw())));
            if (ly == y - 2) rows.add(venta2, units);
            if (ly == y - 1) rows.add(venta1, units);
            if (ly == y) rows.add(venta, units);
            // The stock is signed by MOV_ES: true adds the units and false takes them away, summed
            // over all kept lines.
            rows.add(exist, mCanund.num() * (mEs.log() ? 1 : -1));
        }
    }
    // Writes the buffered rows before the tables close and before the index is built over them.
    rows.flush();
    ws.close("MOV");
    ws.close("INV");
    w.index();
}

// A row's derived values for n years.
struct Derived {
    double v2, v1, v, r2, r1, r, average, exist, maximum;
};

// Reads the current record of the TABLA4 that TEMPORAL built, plus its description from QZINV.
// Both areas stay open for the object's lifetime and are closed by the destructor.
class Rows {
public:
    Rows() : tab_(dbf::workspace().area(tabla4().alias())) {
        codigo_ = tab_.field("CODIGO");
        venta_ = tab_.field("VENTA");
        venta2_ = tab_.field("VENTA2");
        venta1_ = tab_.field("VENTA1");
        exist_ = tab_.field("EXIST");
        inv_ = &core::useTable("INV", core::BD("QZINV"), 1);
        descri_ = inv_->field("INV_DESCRI");
    }
    ~Rows() {
        dbf::workspace().close(tabla4().alias());
        dbf::workspace().close("INV");
    }
    dbf::Table& table() { return tab_; }
    std::string code() const { return std::string(codigo_.raw()); }
    // Looks the code up in QZINV on every call. A missing product shows as blanks the width of
    // INV_DESCRI, which keeps the listing columns aligned.
    std::string name() const {
        return inv_->seek(Value::text(code())) ? xb::cp::cp850To1252(descri_.raw())
                                               : std::string(descri_.info().length, ' ');
    }
    // a and b mask the older years. n=3 keeps all three years, n=2 keeps the last two, and n=1
    // keeps only the chosen year. For example, with n=2, VENTA2=10, VENTA1=20 and VENTA=40: v2
    // becomes 0, the average is 30 and the maximum is 60.
    Derived derived(int n) const {
        const double a = n == 3 ? 1 : 0, b = n == 2 || n == 3 ? 1 : 0;
        Derived d{};
        d.exist = exist_.num();
        d.v2 = venta2_.num() * a;
        d.v1 = venta1_.num() * b;
        d.v = venta_.num();
        d.average = n == 0 ? 0 : (d.v2 + d.v1 + d.v) / n;
        // A year's rotation is its units over the stock. It is 0 when that year is masked out or
        // when the stock is 0, so there is no division by zero.
        d.r2 = a == 0 || d.exist == 0 ? 0 : venta2_.num() / d.exist;
        d.r1 = b == 0 || d.exist == 0 ? 0 : venta1_.num() / d.exist;
        d.r = d.v == 0 || d.exist == 0 ? 0 : d.v / d.exist;
        // Dividing by 0.5 doubles the average.
        d.maximum = d.average / 0.5;
        return d;
    }

private:
    dbf::Table& tab_;
    dbf::Field codigo_, venta_, venta2_, venta1_, exist_, descri_;
    dbf::Table* inv_ = nullptr;
};

std::string yearsLine() {
    return "Cantida de a\xF1os: " + xb::str(core::slot("CRGO_C1")) + " Hasta: " + xb::str(core::slot("CRGO_C2"));
}

// Builds the table, then prints. Rows closes both tables when this function returns.
void INF() {
    kit::CallFrame frame("INF");
    TEMPORAL();
    Rows rows;
    const int n = years(), y = year();
    core::ListingOptions o{.job = " Ventas  ", .landscape = true, .legal = true, .lines = 50, .carry = true};
    o.normal = {"COURIER NEW", -8, false};
    o.bold = {"COURIER NEW", -9, true};
    o.underline = {"COURIER NEW", -9, false, true};
    core::Listing lst(o);
    dbf::Table& tab = rows.table();
    tab.goTop();
    int seq = 0;
    double s2 = 0, s1 = 0, s = 0, se = 0;
    // The callbacks, in the order passed: the end test, the page header, one detail row, and the
    // totals.
    ranking::onePage(
        lst, [&] { return tab.eof(); },
        [&] {
            lst.line(core::EMPRESA(), true);
            lst.sayAt(50, "Fecha:" + xb::date::dtoc(xb::date::today()));
            lst.advance();
            lst.line("ESTADISTICA DE VENTAS.", true);
            lst.sayAt(50, "Hora :" + xb::time());
            lst.advance();
            lst.line("Pagina " + xb::str(lst.page(), 10, 0));
            lst.advance();
            lst.line(yearsLine());
            lst.advance(2);
            lst.sayAtPixel(750, "  DETALLE DEL REPORTES  ", lst.normal());
            lst.advance();
            lst.sayAt(0, xb::space(125), lst.underline());
            lst.advance();
            lst.line("   NRO       CODIGO      NOMBRE DEL PRODUCTO  VENT.UNIDADES ROTA. VENT.UNIDADES ROTA. "
                     "VENT.UNIDADES ROTA.  PROMEDIO  SALDO UNID  EXISTENCIA");
            lst.sayAt(0,
                      "         PRODUCTO                              " + xb::str(y - 2, 4, 0) + "             " +
                          xb::str(y - 1, 4, 0) + "              " + xb::str(y, 4, 0) +
                          "          ANUAL    ACTUAL    MAXIMA    ",
                      lst.underline());
            lst.advance();
        },
        [&] {
            // Takes the derived values of the current record before the skip below moves off it.
            const Derived d = rows.derived(n);
            lst.line(core::strWhole(++seq, 6) + "  " + xb::left(rows.code(), 12) + "   " + rows.name() + " " +
                     xb::str(d.v2, 10, 2) + "  " + xb::str(d.r2, 5, 2) + "  " + xb::str(d.v1, 10, 2) + "  " +
                     xb::str(d.r1, 5, 2) + "   " + xb::str(d.v, 10, 2) + " " + xb::str(d.r, 5, 2) + " " +
                     xb::str(d.average, 11, 2) + " " + xb::str(d.exist, 11, 2) + " " + xb::str(d.maximum, 10, 2));
            // The totals add up the masked values, so a year left out by n adds nothing.
            s2 += d.v2;
            s1 += d.v1;
            s += d.v;
            se += d.exist;
            // The skip is what moves toward eof. Without it, the end test would never become true.
            tab.skip();
        },
        [&] {
            lst.sayAt(0, xb::space(125), lst.underline());
            lst.advance();
            lst.line(xb::space(10) + " TOTAL  ESTA  LISTA .........:        " + xb::str(s2, 10, 2) + xb::space(9) +
                     xb::str(s1, 10, 2) + xb::space(10) + xb::str(s, 10, 2) + xb::space(20) + xb::str(se, 10, 2));
        });
    lst.end();
}

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    TEMPORAL();
    Rows rows;
    const int n = years(), y = year();
    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    const std::vector<int> font = core::registerFontSet(core::FontSet::D);
    const int f1 = font[0], f2 = font[2], f3 = font[3];
    core::RowCounter NROW("NROW", 0), NC13("NC13", 0);

    core::WorkbookSheet wb("Estadist.xls");
    wb.widths({{1, 0.25}, {2, 4.0}, {3, 11.0}, {4, 22.0}, {5, 7.43}, {6, 4.0}, {7, 7.43}, {8, 4.0}, {9, 7.43},
               {10, 4.0}, {11, 7.43}, {12, 7.71}, {13, 7.43}});
    wb.text(1, 2, core::EMPRESA(), {.font = f1});
    wb.text(1, 9, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = f2});
    wb.text(2, 9, "Hora :" + xb::time(), {.font = f2});
    wb.text(2, 2, "ESTADISTICAS DE VENTAS", {.font = f1});
    wb.text(3, 2, yearsLine(), {.font = f3});
    wb.text(3, 5, "Detalle Reporte", {.font = f1});
    const xls::Style up{.font = f1, .border = core::kHeadUpper, .align = xls::kCentre};
    const xls::Style low{.font = f1, .border = core::kHeadLower, .align = xls::kCentre};
    const std::vector<std::string> heads = {"SEC.", "CODIGO", "NOMBRE PRODUCTO", "VENT.UNID", "ROT.", "VENT.UNID",
                                            "ROT.", "VENT.UNID", "ROT.", "PROMED.", "SALDO.", "EXIST."};
    for (std::size_t i = 0; i < heads.size(); ++i) wb.text(4, 2 + static_cast<int>(i), heads[i], up);
    for (int c = 2; c <= 4; ++c) wb.text(5, c, "", low);
    wb.number(5, 5, y - 2, low);
    wb.number(5, 7, y - 1, low);
    wb.number(5, 9, y, low);
    for (int c : {6, 8, 10}) wb.text(5, c, "", {.font = f1});
    wb.text(5, 11, "ANUAL", low);
    wb.text(5, 12, "ACTUAL", low);
    wb.text(5, 13, "MAXIMA", low);
    // NC13 goes up before the row number is taken, so the first product lands on row 6.
    NROW = 5;
    NC13 = 0;
    const xls::Style cell{.font = f2, .format = fmt.money, .border = xls::kAllEdges};
    dbf::Table& tab = rows.table();
    for (tab.goTop(); !tab.eof(); tab.skip()) {
        ++NC13;
        const int r = NROW + NC13;
        const Derived d = rows.derived(n);
        wb.text(r, 2, core::strWhole(NC13.get(), 6), {.font = f2, .border = xls::kAllEdges});
        wb.text(r, 3, rows.code(), cell);
        wb.text(r, 4, rows.name(), cell);
        // The nine figures fill columns 5 to 13 in order, so the stock goes in column 12.
        const double values[] = {d.v2, d.r2, d.v1, d.r1, d.v, d.r, d.average, d.exist, d.maximum};
        for (int i = 0; i < 9; ++i) wb.number(r, 5 + i, values[i], cell);
    }
    // The totals sit one row past the last product. For example, with 3 products the data is on
    // rows 6 to 8 and the totals are on row 9.
    const int r = NROW + NC13 + 1;
    const xls::Style sum{.font = f3, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(r, 4, "TOTALES ESTA LISTA:", {.font = f1, .border = xls::kAllEdges});
    // Sums from row 6 down to the last product row, for the three units columns and the stock
    // column (12).
    for (int c : {5, 7, 9, 12})
        wb.formula(r, c, "_SUM(6," + std::to_string(c) + ",nrow+NC13," + std::to_string(c) + ")", sum);
    wb.finish("Estadisticas de ventas en  Excel", "Realizado por KVR", true);
}

// The number of years: 1 to 3.
bool validYears(core::FieldCtx& c) {
    const double n = c.slot.get().num();
    return n > 0 && n <= 3;
}

// The year: after 1980 and not after this year.
bool validYear(core::FieldCtx& c) {
    const double y = c.slot.get().num();
    return y > 1980 && y <= thisYear();
}

}  // namespace

// Sets the defaults (3 years, the current year) before the dialog shows them. Both buttons rebuild
// TABLA4 on each press.
void INFESTA() {
    kit::CallFrame frame("INFESTA");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_C1", Value::number(3));
    core::setSlot("CRGO_C2", Value::number(thisYear()));
    core::DialogOptions o;
    o.extra = 9;
    o.criteriaOnly = true;
    core::ParamDialog dlg("ESTADISTICAS DE VENTAS DE PRODUCTOS", o);
    dlg.criterion(core::critField("Cantida de a\xF1os:", "999").check(validYears));
    dlg.criterion(core::critField("A\xF1o:", "9999").check(validYear));
    dlg.buttons({core::accept([] { INF(); }), core::exitButton(), core::criterionFirstButton(),
                 core::workbookButton([] { EXCEL(); }, "&Salida a Excel"), core::printerButton()});
    dlg.run();
}

namespace {
// Registers the entry point by name during static initialisation.
const bool registered = core::registerEntry("INFESTA", INFESTA);
}  // namespace

}  // namespace analysis::estadistica
