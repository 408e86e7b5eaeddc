// INFVXG: units and amounts of the sales lines of a date range per group of
// the line, workbook "INFVXGP.XLS"; and the engine it shares with INFVXG1
// (infvxg.h).
#include "reports/analysis/infvxg.h"

#include <string>
#include <vector>

#include "core/costbasis.h"
#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"

namespace analysis::grupos {

using xb::Value;

namespace {

using core::dtoc;

// In the by-product layout CODIGO holds the product's INV_GRUPO, 6 wide; otherwise it holds the
// line's MOV_GRUPO, 20 wide. Only the by-product layout adds COSTO and PESO. The name is the same
// for both layouts.
core::NtxWorkTable tablagru(bool byProduct) {
    core::NtxWorkTable w;
    w.name = "TABLAGRU" + core::USU();
    w.place = core::WorkPlace::Root;
    w.structure = {{"CODIGO", 'C', byProduct ? 6 : 20, 0},
                   {"VENTAS", 'N', 16, 2},
                   {"CANTIDA", 'N', 16, 2},
                   {"CONTAMOV", 'N', 16, 2}};
    if (byProduct) {
        w.structure.push_back({"COSTO", 'N', 16, 2});
        w.structure.push_back({"PESO", 'N', 16, 2});
    }
    w.key = "CODIGO";
    return w;
}

// TEMPORAL and C_TABLA1: the work table created, filled from the sales and
// return lines of the period, indexed. Returns the total weight sold.
double TEMPORAL(const Params& p) {
    kit::CallFrame frame("TEMPORAL");
    const core::NtxWorkTable w = tablagru(p.byProduct);
    dbf::Table& tab = w.create();

    // The customer filter and the group filter (on the line's group, or on
    // the product's, held in GRUPOPRO).
    xb::PrivateFrame vars;
    // GRUPOPRO is a private variable so the compiled group filter can read it by name. Each line
    // sets it before that filter is evaluated.
    vars.declare("GRUPOPRO", Value::text(""));
    core::FilterText customer, group;
    // With a customer entered, a line passes when that trimmed text occurs anywhere in its trimmed
    // MOV_CODCLI, so a partial code can match several customers. A blank entry adds no test.
    customer.addIf(!xb::empty(core::slot("CRGO_I2")),
                   "at(alltrim(cRgo_I2),alltrim(MOV->MOV_CODCLI))>0 ");
    // The group range applies only when its start is non-blank. Both trimmed bounds are compared
    // as text and both are inclusive.
    const bool groupRange = !xb::empty(core::slot("CRGO_I3"));
    if (p.byProduct)
        group.addIf(groupRange, "GRUPOPRO >=alltrim(cRgo_I3).and.GRUPOPRO <=alltrim(cRgo_F3)");
    else
        group.addIf(groupRange, "MOV->MOV_GRUPO >=alltrim(cRgo_I3).and.MOV->MOV_GRUPO <=alltrim(cRgo_F3)");
    const xb::BlockPtr customerOk = customer.compile(), groupOk = group.compile();

    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 3);
    dbf::Field mModulo = mov.field("MOV_MODULO"), mFecha = mov.field("MOV_FECHA"),
               mEs = mov.field("MOV_ES"), mCanund = mov.field("MOV_CANUND"),
               mTotal = mov.field("MOV_TOTAL"), mGrupo = mov.field("MOV_GRUPO"),
               mCodigo = mov.field("MOV_CODIGO");
    dbf::Table* inv = nullptr;
    dbf::Field iGrupo, iPeso;
    std::unique_ptr<core::UnitCost> cost;
    // CRGO_C1 is the cost basis chosen in the dialog and CRGO_C2 the value typed for the other
    // cost. Both go to the unit cost of every line.
    const std::string basis = core::slot("CRGO_C1").str();
    const double rate = core::slot("CRGO_C2").num();
    if (p.byProduct) {
        inv = &core::useTable("INV", core::BD("QZINV"), 1);
        iGrupo = inv->field("INV_GRUPO");
        iPeso = inv->field("INV_IMPPAT");
        cost = std::make_unique<core::UnitCost>(*inv, core::costBases::groupSales());
    }

    // One row per group (its trimmed code compared whole), summed in memory
    // and written once.
    core::WorkRows rows(tab, core::WorkRows::Mode::Buffered);
    const int wCodigo = tab.fieldIndex("CODIGO"), wVentas = tab.fieldIndex("VENTAS"),
              wCantida = tab.fieldIndex("CANTIDA"), wContamov = tab.fieldIndex("CONTAMOV"),
              wCosto = tab.fieldIndex("COSTO"), wPeso = tab.fieldIndex("PESO");
    double totalWeight = 0;
    // The lines in date order from the first day of the period (the lines
    // before it and after it are never taken).
    mov.seek(Value::date(from), true);
    for (; !mov.eof(); mov.skip()) {
        const xb::DayNumber d = mFecha.day();
        if (d > to) break;
        if (d < from) continue;
        if (!core::passes(customerOk)) continue;
        const std::string_view modulo = mModulo.raw();
        // Only lines whose MOV_MODULO is "3" or "5" are taken.
        if (modulo != "3" && modulo != "5") continue;
        std::string grupo;
        if (p.byProduct) {
            const bool found = inv->seek(Value::text(mCodigo.str()));
            // A product missing from INV is grouped under "999999". INV is then at eof, which
            // later makes that line's weight 0.
            grupo = found ? iGrupo.str() : "999999";
            xb::rt().set("GRUPOPRO", Value::text(grupo));
        } else {
            grupo = mGrupo.str();
        }
        // This runs after GRUPOPRO is set, so in the by-product layout it tests this line's
        // product group.
        if (!core::passes(groupOk)) continue;
        // A line with MOV_ES true subtracts. A line of 4 units with MOV_TOTAL 200 adds -4 and
        // -200, while CONTAMOV still counts it as 1.
        const double sign = mEs.log() ? -1 : 1;
        const double units = mCanund.num() * sign;
        if (!rows.row(xb::trim(grupo))) rows.put(wCodigo, Value::text(grupo));
        rows.add(wVentas, mTotal.num() * sign);
        rows.add(wCantida, units);
        rows.add(wContamov, 1);
        if (p.byProduct) {
            const double weight = inv->eof() ? 0 : iPeso.num() * units;
            // The cost is the current INV record's unit cost under the chosen basis times the
            // signed units. The weight is INV_IMPPAT times the units, and the total weight is the
            // base of the weight-share column.
            rows.add(wCosto, cost->of(basis, rate) * units);
            rows.add(wPeso, weight);
            totalWeight += weight;
        }
    }
    rows.flush();
    w.index();
    return totalWeight;
}

}  // namespace

void EXCEL(const Params& p) {
    kit::CallFrame frame("EXCEL");
    auto& ws = dbf::workspace();
    core::fillEmptyDates(1, core::MonthOf::Today);
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 0);
    const double totalWeight = TEMPORAL(p);
    // TEMPORAL leaves the indexed table open. It is found here by the alias rebuilt from
    // byProduct.
    dbf::Table& tab = ws.area(tablagru(p.byProduct).alias());
    dbf::Field tCodigo = tab.field("CODIGO"), tVentas = tab.field("VENTAS"), tCantida = tab.field("CANTIDA");
    dbf::Field tCosto = p.byProduct ? tab.field("COSTO") : dbf::Field(),
               tPeso = p.byProduct ? tab.field("PESO") : dbf::Field();
    dbf::Table& gru = core::useTable("GRU", core::BD("QZGRU"), 1);
    dbf::Field gDescri = gru.field("GRU_DESCRI");

    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.000");
    // The percent format is registered only for the by-product layout, the only one with percent
    // columns.
    const int percent = p.byProduct ? xls::XLSFORMAT("0.00%") : 0;
    const std::vector<int> font = core::registerFontSet(core::FontSet::A);
    const int arialB = font[0], times = font[2], timesB = font[3];

    core::WorkbookSheet wb(p.file);
    if (p.byProduct)
        wb.widths({{1, 6}, {2, 10}, {3, 28.57}, {4, 17.43}, {5, 17.43}, {6, 17.43}, {7, 11.86}, {8, 12.14}});
    else
        wb.widths({{1, 6}, {2, 10}, {3, 28.57}, {4, 17.43}, {5, 17.43}});
    // The date and time go in the last column of each layout.
    const int dateColumn = p.byProduct ? 9 : 5;
    wb.text(1, 1, core::EMPRESA(), {.font = arialB});
    wb.text(1, dateColumn, "Fecha:" + xb::date::dtoc(xb::date::today()),
            {.font = times, .align = xls::kAlignRight});
    wb.text(2, dateColumn, "Hora :" + xb::time(), {.font = times, .align = xls::kAlignRight});
    wb.text(2, 1, "Ventas por grupos de Productos. ", {.font = arialB});
    wb.text(3, 1, "Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + dtoc(core::slot("CRGO_F1")),
            {.font = timesB});
    wb.text(3, 4, "Detalle Reporte", {.font = arialB});
    // heads2 writes the two header rows starting at NROW-1. Because NC13 starts at 1, the first
    // group lands on row NROW+1.
    NROW = p.byProduct ? 6 : 5;

    std::vector<std::string> up = {"SEC", "Codigo", "Descripcion", "Ventas en", "Ventas en"};
    std::vector<std::string> low = {"", "Grupo", "Grupo", "Unidad", "Bolivares"};
    if (p.byProduct) {
        up.insert(up.end(), {"Costo de Venta", "Margen", "Peso de Vtas", "% Peso "});
        low.insert(low.end(), {"Neto", "Bruto", "Neto", "Venta Neto"});
    }
    wb.heads2(NROW - 1, 1, up, low, arialB);

    const xls::Style plain{.font = arialB};
    const xls::Style money{.font = arialB, .format = fmt.money};
    const xls::Style pct{.font = arialB, .format = percent};
    NC13 = 1;
    for (tab.goTop(); !tab.eof(); tab.skip()) {
        const int r = NROW + NC13;
        const std::string code = tCodigo.str();
        // The SEC column is the running count NC13, right-aligned in a width of 8.
        wb.text(r, 1, core::strWhole(NC13.get(), 8), {.font = arialB, .align = xls::kAlignRight});
        wb.text(r, 2, code, plain);
        // The description comes from GRU by the trimmed code, converted for the workbook. It is
        // blank when the code is not found.
        wb.text(r, 3, gru.seek(Value::text(xb::trim(code))) ? xb::cp::cp850To1252(gDescri.str()) : "", plain);
        wb.number(r, 4, tCantida.num(), plain);
        wb.number(r, 5, tVentas.num(), money);
        if (p.byProduct) {
            // Column 6 is the cost the margin formula divides by. A cost of 80 against an amount
            // of 100 gives 1-(80/100), shown as 20.00%.
            wb.number(r, 6, tCosto.num(), money);
            // The margin: one minus cost over amount, 0 for a group without
            // sales amount.
            if (tVentas.num() == 0)
                wb.number(r, 7, 0, pct);
            else
                wb.formula(r, 7, "1-( _Cell(nc13+nrow,6) / _Cell(nc13+nrow,5))", pct);
            wb.number(r, 8, tPeso.num(), money);
            // The group's share of the total weight: 25 out of 200 shows 12.50%. It is 0 when
            // nothing was weighed.
            wb.number(r, 9, totalWeight == 0 ? 0 : tPeso.num() / totalWeight, pct);
        }
        ++NC13;
    }
    // NC13 is already one past the last group, so the totals go two rows below the last data row.
    // They sum from row 5 to nrow+NC13-1.
    const int t = NROW + NC13 + 2;
    wb.text(t, 3, "TOTALES....", {.font = arialB, .border = xls::kAllEdges});
    const int last = p.byProduct ? 9 : 5;
    for (int c = 4; c <= last; ++c) {
        // Columns 7 and 9 take the percent format and the rest take money.
        const bool isPct = c == 7 || c == 9;
        wb.formula(t, c, "_SUM(5," + std::to_string(c) + ",nrow+NC13-1," + std::to_string(c) + ")",
                   {.font = timesB, .format = isPct ? percent : fmt.money, .border = xls::kAllEdges});
    }
    wb.finish("Ventas por Grupos  de Productos  en  Excel", p.credit, false);
    ws.close(tablagru(p.byProduct).alias());
    ws.close("GRU");
}

// The slots are reset each time the dialog opens. The text inputs start as 10 blanks, and by
// product the cost basis starts as "Unitario" with a value of 0.
void dialog(const Params& p) {
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_I2", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_I3", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F3", Value::text(std::string(10, ' ')));
    if (p.byProduct) {
        core::setSlot("CRGO_C1", Value::text("Unitario"));
        core::setSlot("CRGO_C2", Value::number(0.0));
    }
    core::DialogOptions o;
    o.extra = 9;
    o.criterionCaption = "Procesando:";
    core::ParamDialog dlg("Ventas por Grupos de Productos", o);
    dlg.range(core::dateRange("Fecha:"));
    dlg.range(core::singleRange("Codigo Cliente:", "").fixedWidth(70));
    dlg.range(core::textRange("Grupo", "").fixedWidth(70));
    if (p.byProduct) {
        // The combo lists the same cost bases that TEMPORAL builds its UnitCost with, so the
        // chosen text is one of them.
        dlg.criterion(core::critCombo("Tipo de Costo:", core::choices(core::costBases::groupSales()), 5, 9.23)
                          .titleOnChange("TIPO DE COSTO : "));
        dlg.criterion(core::critField("Valor Otro Costo", "").fixedWidth(35));
    }
    dlg.buttons({core::accept([p] { EXCEL(p); }, "&Aceptar  "), core::exitButton("&Salir    "),
                 core::rangeButton("&Rango    "), core::workbookButton([p] { EXCEL(p); }, "&Salida a Excel"),
                 core::printerButton()});
    dlg.run();
}

void INFVXG() {
    kit::CallFrame frame("INFVXG");
    xb::PrivateFrame vars;
    // INFVXG groups by each line's own group and writes its workbook without cost, weight or
    // percent columns.
    dialog({.byProduct = false, .file = "INFVXGP.XLS", .credit = "Realizado por KVR"});
}

namespace {
const bool registered = core::registerEntry("INFVXG", INFVXG);
}  // namespace

}  // namespace analysis::grupos
