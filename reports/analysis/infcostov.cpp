// INFCOSTOV: the units sold in a date window per product, valued at the
// unit cost of a chosen basis, with their weight, optionally for one
// customer, as the workbook "COSVTASP.xls"; and the engine of its family
// (infcostov.h).
#include "reports/analysis/infcostov.h"

#include <string>
#include <vector>

#include "core/costbasis.h"
#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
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
#include "reports/analysis/ranking.h"

namespace analysis::costos {

using xb::Value;

namespace {

// This is one row per product code with the units of the window in DV (returns) or VENTA (sales),
// indexed on CODIGO so the workbook lists by code.
core::NtxWorkTable workTable(const Member& m) {
    return ranking::workTable(m.table, {{"CODIGO", 'C', 20, 0}, {m.returns ? "DV" : "VENTA", 'N', 14, 2}}, "CODIGO",
                              false);
}

// The chosen customer: the code as its check leaves it (eight digits), or
// "" for all customers.
std::string customer() {
    // CRGO_C1 starts as ten spaces, so an untouched field gives "" and every customer is counted.
    const std::string typed = xb::alltrim(core::slot("CRGO_C1").str());
    // A typed code is normalised to 8 characters, as its check does, so it compares equal to
    // MOV_CODCLI.
    return typed.empty() ? typed : core::CodeValidator::normalise(typed, 8);
}

// TEMPORAL and C_TABLA1: every line up to the end of the window (of the
// chosen customer) makes its product's row; the units of the window's sales
// (returns) lines are added; the index on the code built.
void TEMPORAL(const Member& m) {
    kit::CallFrame frame("TEMPORAL");
    auto& ws = dbf::workspace();
    const core::NtxWorkTable w = workTable(m);
    dbf::Table& tab = w.create();
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    // Read from the top and stopped at the first line past the window's end, so this relies on MOV
    // being in date order.
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 3);
    dbf::Field mModulo = mov.field("MOV_MODULO"), mFecha = mov.field("MOV_FECHA"),
               mCanund = mov.field("MOV_CANUND"), mCodigo = mov.field("MOV_CODIGO"),
               mCodcli = mov.field("MOV_CODCLI");
    const std::string who = customer();
    const std::string module = m.returns ? "5" : "3";
    core::WorkRows rows(tab, core::WorkRows::Mode::Buffered);
    // Reading starts at the first line, not at the window's start. A product whose only lines come
    // before the window still gets a row with 0 units, and EXCEL skips that row.
    for (mov.goTop(); !mov.eof(); mov.skip()) {
        const xb::DayNumber d = mFecha.day();
        if (d > to) break;
        // Lines of other customers are skipped when one is chosen; MOV_CODCLI is trimmed before
        // the comparison.
        if (!who.empty() && xb::alltrim(mCodcli.raw()) != who) continue;
        // Only lines of module "5" (returns) or "3" (sales) dated inside the window add units;
        // every other line adds 0 but still makes its product's row.
        const double units = xb::alltrim(mModulo.raw()) == module && d >= from ? mCanund.num() : 0;
        const std::string code(mCodigo.raw());
        rows.row(ranking::rowKey(code));
        rows.put(0, Value::text(code));
        rows.add(1, units);
    }
    rows.flush();
    ws.close("MOV");
    w.index();
}

void EXCEL(const Member& m) {
    kit::CallFrame frame("EXCEL");
    auto& ws = dbf::workspace();
    // Empty window dates are filled before TEMPORAL reads them.
    core::fillEmptyDates(1, core::MonthOf::Today);
    TEMPORAL(m);
    const core::NtxWorkTable w = workTable(m);
    dbf::Table& tab = ws.area(w.alias());
    dbf::Field tCodigo = tab.field("CODIGO"), tUnits = tab.field(m.returns ? "DV" : "VENTA");
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    dbf::Field iDescri = inv.field("INV_DESCRI"), iPeso = inv.field("INV_IMPPAT");
    // cost.of reads the INV record left current by the seek in the row loop, so each seek must
    // come before the cost is asked for.
    const core::UnitCost cost(inv, core::costBases::salesCost());
    // basis is the cost type chosen in the combo, and rate is the value typed in the currency
    // field; both are passed as they are to cost.of.
    const std::string basis = core::slot("CRGO_C2").str();
    const double rate = core::slot("CRGO_C3").num();

    // The title names the chosen customer.
    std::string who = " ";
    // The customer's code and name are added to the title only when the code is found in QZCLI;
    // otherwise the title keeps a single space.
    if (!customer().empty()) {
        dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
        if (cli.seek(Value::text(customer())))
            who = " DEL CLIENTE:" + std::string(cli.field("CLI_CODIGO").raw()) + ": " +
                  xb::cp::cp850To1252(cli.field("CLI_NOMBRE").raw());
        ws.close("CLI");
    }

    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    const std::vector<int> font = core::registerFontSet(core::FontSet::A);
    const int f1 = font[0], f2 = font[2], f3 = font[3];
    core::RowCounter NROW("NROW", 0), NC13("NC13", 0);

    core::WorkbookSheet wb(m.file);
    if (m.returns)
        wb.widths({{1, 0.15}, {2, 5.14}, {3, 11.29}, {4, 40.14}, {5, 12.57}, {6, 14}, {7, 14}});
    else
        wb.widths({{1, 0.15}, {2, 5.14}, {3, 11.29}, {4, 40.14}, {5, 12}, {6, 14.57}, {7, 14.57}});
    // The weight column is added only for the members that carry weight.
    if (m.weight) wb.widths({{8, 16.57}});
    wb.text(1, 2, core::EMPRESA(), {.font = f1});
    wb.text(1, 7, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = f2});
    wb.text(2, 7, "Hora :" + xb::time(), {.font = f2});
    wb.text(2, 2, (m.returns ? "COSTO DEVOLUIONES DE VENTAS." : "COSTO DE VENTAS..") + who, {.font = f1});
    wb.text(3, 2, ranking::windowLine(), {.font = f3});
    wb.text(3, 5, "Detalle Reporte", {.font = f1});
    std::vector<std::string> heads = {"SEC.", "CODIGO", "NOMBRE PRODUCTO", m.returns ? "DEVOLUCION." : "VENTAS.",
                                      "COSTO", "TOTAL."};
    if (m.weight) heads.push_back("TOTAL PESO");
    for (std::size_t i = 0; i < heads.size(); ++i)
        wb.text(4, 2 + static_cast<int>(i), heads[i], {.font = f1, .border = core::kHeadUpper, .align = xls::kCentre});
    NROW = 5;
    // Sales: a second head row of blank bordered cells, the rows from row 6.
    NC13 = m.returns ? 0 : 1;
    if (!m.returns)
        for (int c = 2; c < 2 + static_cast<int>(heads.size()); ++c) wb.text(5, c, "", {.border = core::kHeadLower});

    const xls::Style cell{.font = f2, .format = fmt.money, .border = xls::kAllEdges};
    int seq = 0;
    for (tab.goTop(); !tab.eof(); tab.skip()) {
        const double units = tUnits.num();
        // Rows with 0 units (products that only had lines outside the window) and rows with
        // negative units are not listed.
        if (units <= 0) continue;
        const int r = NROW + NC13;
        const std::string code(tCodigo.raw());
        const bool found = inv.seek(Value::text(code));
        const double unit = cost.of(basis, rate);
        // seq numbers only the listed rows, so skipped products leave no gap.
        wb.text(r, 2, core::strWhole(++seq, 8), {.font = f2, .border = xls::kAllEdges});
        wb.text(r, 3, code, cell);
        wb.text(r, 4, found ? xb::cp::cp850To1252(iDescri.raw()) : "", cell);
        wb.number(r, 5, units, cell);
        wb.number(r, 6, unit, cell);
        wb.number(r, 7, units * unit, cell);
        // The weight is the units times INV_IMPPAT, or 0 for a product not found in QZINV.
        if (m.weight) wb.number(r, 8, found ? units * iPeso.num() : 0, cell);
        ++NC13;
    }
    const int r = NROW + NC13;
    const xls::Style sum{.font = f3, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(r, 4, m.returns ? "TOTAL ESTA LISTA DE MERCANCIA DEVUELTA." : "TOTAL ESTA LISTA DE MERCANCIA VENDIDA.",
            {.font = f1, .border = xls::kAllEdges});
    // The units, the total and the weight are summed; the unit cost column is not. For example, c
    // = 7 gives "_SUM(5,7,nrow+NC13-1,7)".
    for (int c : m.weight ? std::vector<int>{5, 7, 8} : std::vector<int>{5, 7})
        wb.formula(r, c, "_SUM(5," + std::to_string(c) + ",nrow+NC13-1," + std::to_string(c) + ")", sum);
    wb.finish(m.returns ? "COSTO DE DEVOLUCION DE VENTAS + PESO  EN  EXCEL" : "COSTO DE VENTAS + PESO  EN  EXCEL",
              "Realizado por KVR", true);
    // The work table and QZINV stay open through the whole sheet and are closed only at the end.
    ws.close(w.alias());
    ws.close("INV");
}

// VCLI15 / VCLI16: the customer typed as a number is zero-padded to eight
// digits and looked up; an unknown one is asked about; an empty one opens
// the list at once and stays empty (all customers) when it is cancelled.
core::CodeValidator customerCheck() {
    // These rules read QZCLI under the alias "CLI", match on CLI_CODIGO, and pad a typed code to
    // 8; an empty field opens the list and may stay empty.
    core::ValidatorRules r;
    r.table = "QZCLI";
    r.alias = "CLI";
    r.codeField = "CLI_CODIGO";
    r.pickType = "CLI";
    r.labelFrom = "El Codigo del Cliente: ";
    r.question = "\xBF" "Desea Seleccionar del Catalogo de Cliente?";
    r.pad = 8;
    r.blankFrom = core::ValidatorRules::Blank::PickOrBlank;
    return core::CodeValidator(r);
}

}  // namespace

// The slots are reset on each opening: an empty window, a blank customer, the "Unitario" basis and
// a rate of 0.
void dialog(const Member& m) {
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_C2", Value::text("Unitario"));
    core::setSlot("CRGO_C3", Value::number(0.0, 10, 1));
    core::DialogOptions o;
    o.extra = 9;
    o.criterionCaption = "Procesando:";
    core::ParamDialog dlg(m.returns ? "Costo Devolucion de Ventas" : "Costo de Ventas  ", o);
    dlg.range(core::dateRange("Fecha:"));
    const core::CodeValidator check = customerCheck();
    const std::string name = m.check;
    // Each check runs inside a call frame named after the member's check (VCLI15 or VCLI16).
    dlg.criterion(core::critField("Clientes:", "").check([check, name](core::FieldCtx& c) {
        kit::CallFrame frame(name);
        return check.check(c.slot, c.field, 1);
    }));
    // The cost types offered are the sales cost bases; the one chosen ends up in CRGO_C2 for
    // EXCEL.
    dlg.criterion(core::critCombo(m.returns ? "Tipo de Costo:" : "Tipo de Costo",
                                  core::choices(core::costBases::salesCost()), 5, 9.23)
                      .titleOnChange(m.returns ? "Costo de Devolucion de Ventas   : " : "Costo de Ventas   : "));
    dlg.criterion(core::critField(m.returns ? "Valor Otra Mon.:" : "Costo Moneda", ""));
    // Both "&Aceptar" and the Excel button write the workbook; this family has no printed listing.
    dlg.buttons({core::accept([m] { EXCEL(m); }), core::exitButton(), core::rangeButton(),
                 core::criterionFirstButton(), core::workbookButton([m] { EXCEL(m); }, "&Salida a Excel")});
    dlg.run();
}

void INFCOSTOV() {
    kit::CallFrame frame("INFCOSTOV");
    xb::PrivateFrame vars;
    dialog({.returns = false, .weight = true, .table = "TABL_753", .file = "COSVTASP.xls", .check = "VCLI15"});
}

namespace {
// Registers the entry under its name at static initialisation.
const bool registered = core::registerEntry("INFCOSTOV", INFCOSTOV);
}  // namespace

}  // namespace analysis::costos
