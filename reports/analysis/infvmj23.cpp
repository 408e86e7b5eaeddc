// INFVMJ23: each customer's sales of a date range against the same period
// one year earlier, workbook "COMP_CLI.xls"; and the engine it shares with
// INFMJ24 (infvmj23.h).
#include "reports/analysis/infvmj23.h"

#include <string>
#include <vector>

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

namespace analysis::comparativo {

using xb::Value;

// An empty date reads as year 0 and comes back as the empty date instead of being shifted, so an
// unset bound stays unset. Any other date keeps its month and day and only the year drops by one.
int previousYearDay(int day) {
    const xb::Ymd d = xb::date::toYmd(day);
    if (d.year == 0) return xb::kEmptyDate;
    const int dd = (d.month == 2 && d.day == 29) ? 28 : d.day;
    return xb::date::fromYmd(d.year - 1, d.month, dd);
}

namespace {

std::string dtoc(int d) { return xb::date::dtoc(d); }
std::string shown(const std::string& s) { return xb::cp::cp850To1252(s); }

// The description depends only on p. EXCEL and TEMPORAL each build it and so reach the same table
// name and alias: EXCEL creates the table and TEMPORAL fills it.
core::NtxWorkTable table(const Params& p) {
    core::NtxWorkTable w;
    w.name = (p.yearly ? "TABLAXC3" : "TABLAXC2") + core::USU();
    w.place = core::WorkPlace::Root;
    w.structure = {{"CODIGO", 'C', 8, 0},    {"VENTA", 'N', 14, 2},     {"VENTA1", 'N', 14, 2},
                   {"CLASIF", 'C', 30, 0},   {"VENDEDOR", 'C', 30, 0},  {"SUBGRUPO", 'C', 30, 0},
                   {"CIUDAD", 'C', 30, 0},   {"NOMBREC", 'C', 50, 0}};
    // The twelve month fields follow the eight fixed ones, in order and zero-padded (month 3 gives
    // VENTA03). EXCEL reads them as the index of VENTA01 plus an offset, so they must stay
    // contiguous.
    if (p.yearly)
        for (int m = 1; m <= 12; ++m)
            w.structure.push_back({std::string("VENTA") + (m < 10 ? "0" : "") + std::to_string(m), 'N', 14, 2});
    w.key = "CODIGO";
    return w;
}

// The catalogues the fill and the sheet look names up in.
struct Catalogues {
    dbf::Table &cli, &cla, &ven, &sub;
    dbf::Field cCodigo, cNombre, cNomcom, cCla, cVen, cSub, cCiudet, aNombre, vNombre, sNombre;
    // Each catalogue is opened on order 1, so seek looks a record up by its code. The field
    // handles are taken once and always read the current record of their table.
    Catalogues()
        : cli(core::useTable("CLI", core::BD("QZCLI"), 1)),
          cla(core::useTable("CLA", core::BD("QZCLICLA"), 1)),
          ven(core::useTable("VEN", core::BD("QZVEN"), 1)),
          sub(core::useTable("SUB", core::BD("QZSUBGRU"), 1)) {
        cCodigo = cli.field("CLI_CODIGO");
        cNombre = cli.field("CLI_NOMBRE");
        cNomcom = cli.field("CLI_NOMCOM");
        cCla = cli.field("CLI_CLICLA");
        cVen = cli.field("CLI_CODVEN");
        cSub = cli.field("CLI_SUB");
        cCiudet = cli.field("CLI_CIUDET");
        aNombre = cla.field("CLI_CLANOM");
        vNombre = ven.field("VEN_NOMBRE");
        sNombre = sub.field("SUB_NOMBRE");
    }
    // The names of the current customer's class, seller and sub-group
    // (empty when not found).
    std::string className() { return cla.seek(Value::text(cCla.str())) ? aNombre.str() : ""; }
    std::string sellerName() { return ven.seek(Value::text(cVen.str())) ? vNombre.str() : ""; }
    std::string subName() { return sub.seek(Value::text(cSub.str())) ? sNombre.str() : ""; }
};

// The period and its one-year-earlier counterpart, as day numbers. EXCEL fills all four before
// TEMPORAL reads them.
struct Period {
    int from = 0, to = 0, prevFrom = 0, prevTo = 0;
};

// TEMPORAL and C_TABLA1 (the table just created in area E).
void TEMPORAL(const Params& p, const Period& per, Catalogues& cat) {
    kit::CallFrame frame("TEMPORAL");
    const core::NtxWorkTable w = table(p);
    // EXCEL has already created and opened the table, so here it is only fetched by its alias.
    dbf::Table& tab = dbf::workspace().area(w.alias());
    dbf::Table& fac = core::useTable("FAC", core::BD("QZFAC"), 3);
    dbf::Field fTipo = fac.field("FAC_TIPO"), fFecha = fac.field("FAC_FECHA"), fBruto = fac.field("FAC_BRUTO"),
               fDescue = fac.field("FAC_DESCUE"), fEstado = fac.field("FAC_ESTADO"),
               fCodcli = fac.field("FAC_CODCLI");
    // Only documents of this year feed the month columns. In yearly mode EXCEL has set the period
    // to this whole year.
    const int year = xb::date::toYmd(per.from).year;
    // One row per customer (its trimmed code compared whole), summed in
    // memory and written once.
    core::WorkRows rows(tab, core::WorkRows::Mode::Buffered);
    const int wCodigo = tab.fieldIndex("CODIGO");
    const auto add = [&](const std::string& field, double amount) { rows.add(tab.fieldIndex(field), amount); };
    const auto put = [&](const char* field, const std::string& text) {
        rows.put(tab.fieldIndex(field), Value::text(text));
    };

    // A soft seek on order 3 reaches the first document on or after the previous period's start,
    // using the date as a dtos string. One forward pass then covers both periods, up to the break
    // at the current period's end.
    fac.seek(Value::text(xb::date::dtos(per.prevFrom)), true);
    for (; !fac.eof(); fac.skip()) {
        const int d = fFecha.day();
        if (d > per.to) break;  // every later document is after the period too
        const std::string_view tipo = fTipo.raw();
        // Only CR, FC and DB documents count, and a document whose FAC_ESTADO is "A" is skipped. A
        // CR counts negative: a CR of 500 adds -500.
        const bool counted = tipo == "CR" || tipo == "FC" || tipo == "DB";
        if (!counted || fEstado.raw() == "A") continue;
        const double sign = tipo == "CR" ? -1 : 1;
        // Each amount is non-zero only inside its own window. A document lying between the
        // previous end and the current start gets 0 in both and is dropped below.
        double current = (d >= per.from && d <= per.to) ? fBruto.num() * sign : 0;
        double previous = (d >= per.prevFrom && d <= per.prevTo) ? fBruto.num() * sign : 0;
        // The discount lowers the document's amount in either period.
        if (fDescue.num() > 0) {
            // Bruto 1000 in the current period with FAC_DESCUE 10 gives 1000 - 100 = 900. The side
            // that is 0 stays 0.
            current -= current * fDescue.num() / 100;
            previous -= previous * fDescue.num() / 100;
        }
        // Skips documents that fall in neither window or carry no amount, so no customer row is
        // made for them.
        if (current + previous == 0) continue;
        const std::string codcli(fCodcli.raw());
        // row selects or creates the buffered row keyed by the trimmed code and tells whether it
        // existed. The untrimmed code is stored only when the row is new.
        const bool had = rows.row(xb::trim(codcli));
        if (!had) rows.put(wCodigo, Value::text(codcli));
        add("VENTA", current);
        add("VENTA1", previous);
        // A month column gets only the current amount. In yearly mode, documents of the previous
        // year add to VENTA1 but to no month.
        if (p.yearly && xb::date::toYmd(d).year == year) {
            const int m = xb::date::toYmd(d).month;
            add(std::string("VENTA") + (m < 10 ? "0" : "") + std::to_string(m), current);
        }
        // Names are filled once, on a customer's first counted document, and only when its code is
        // found in CLI. Otherwise those columns stay blank.
        if (!had && cat.cli.seek(Value::text(codcli))) {
            put("CLASIF", cat.className());
            put("VENDEDOR", cat.sellerName());
            put("SUBGRUPO", cat.subName());
            put("CIUDAD", cat.cCiudet.str());
            put("NOMBREC", cat.cNombre.str());
        }
    }
    // flush writes every summed row in one go. index then builds the CODIGO key that EXCEL seeks
    // on, so both must finish before the sheet is written.
    rows.flush();
    w.index();
}

}  // namespace

void EXCEL(const Params& p) {
    kit::CallFrame frame("EXCEL");
    auto& ws = dbf::workspace();
    core::fillEmptyDates(1, core::MonthOf::Today);
    if (p.yearly) {
        // Takes the start year after empty dates are filled. Both bounds are then overwritten with
        // 1 January and 31 December of that year, whatever end was typed.
        const int y = xb::date::toYmd(core::slot("CRGO_I1").day()).year;
        core::setSlot("CRGO_I1", Value::date(xb::date::fromYmd(y, 1, 1)));
        core::setSlot("CRGO_F1", Value::date(xb::date::fromYmd(y, 12, 31)));
    }
    Period per;
    per.from = core::slot("CRGO_I1").day();
    per.to = core::slot("CRGO_F1").day();
    // Each bound is shifted on its own, so a range ending on 29 February is compared with one
    // ending on 28 February.
    per.prevFrom = previousYearDay(per.from);
    per.prevTo = previousYearDay(per.to);

    // The counters carry the names the totals formulas use, nrow and NC13.
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 0);
    // The work table is created first: it takes work area E.
    const core::NtxWorkTable w = table(p);
    w.create();
    Catalogues cat;
    TEMPORAL(p, per, cat);
    dbf::Table& tab = ws.area(w.alias());
    dbf::Field tVenta = tab.field("VENTA"), tVenta1 = tab.field("VENTA1");
    // The index of VENTA01 is the base for the twelve month fields. Outside yearly mode it is -1
    // and never read.
    const int tMes = p.yearly ? tab.fieldIndex("VENTA01") : -1;

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::E);
    const int a16 = font[0], a12 = font[1], t12 = font[2], t12b = font[3];

    core::WorkbookSheet wb(p.yearly ? "COMP_MESXM.xls" : "COMP_CLI.xls");
    wb.widths({{1, 1}, {2, 10.29}, {3, 52.29}, {4, 39.86}, {5, 26.29}, {6, 31.57}, {7, 19.86}, {8, 27.0}});
    if (p.yearly) {
        for (int c = 9; c <= 20; ++c) wb.widths({{c, 11.71}});
        wb.widths({{21, 26.29}, {22, 26.29}});
    } else {
        wb.widths({{9, 26.29}, {10, 26.29}});
    }
    const std::string title = p.yearly ? "VENTAS CLIENTES COMPARATIVO ANUAL" : "VENTAS CLIENTES COMPRATIVO";
    wb.text(1, 2, core::EMPRESA(), {.font = a16});
    wb.text(1, 6, "Fecha:" + dtoc(xb::date::today()), {.font = t12});
    wb.text(2, 2, title, {.font = a12});
    wb.text(2, 6, "Hora :" + xb::time(), {.font = t12});
    wb.text(3, 2, "Desde: " + dtoc(per.from) + " Hasta: " + dtoc(per.to), {.font = t12b});
    wb.text(3, 10, "Anterior: " + dtoc(per.prevFrom) + " Hasta: " + dtoc(per.prevTo), {.font = t12b});
    wb.text(3, 5, "Detalle Reporte", {.font = a16});
    // Headers go on row 4. Data starts on row 5, since each row is NC13 + NROW with NC13 starting
    // at 0.
    NROW = 5;

    std::vector<std::string> heads = {"CODIGO", "NOMBRE CLIENTE", "NOMBRE COMERCIAL", "SUB GRUPO",
                                      "CLASIFICACION", "ESTADO", "VENDEDOR"};
    if (p.yearly)
        for (int m = 1; m <= 12; ++m) heads.push_back("MES " + std::to_string(m));
    heads.push_back("VENTAS ACTUAL");
    heads.push_back("VENTAS ANTERIOR");
    for (std::size_t i = 0; i < heads.size(); ++i)
        wb.text(4, 2 + static_cast<int>(i), heads[i],
                {.font = a12, .border = core::kHeadUpper, .align = xls::kCentre});

    const xls::Style text{.font = t12, .border = xls::kAllEdges};
    const xls::Style money{.font = t12, .format = fmt.money, .border = xls::kAllEdges};
    // CRGO_C1 caps how many customers are written, in CLI order; 0 or below writes all of them.
    // With 50, the first 50 codes are listed and the loop stops.
    const int limit = static_cast<int>(core::slot("CRGO_C1").num());
    int written = 0;
    // Every catalogue customer gets a row, including one with no counted documents: its amounts
    // print as 0.
    for (cat.cli.goTop(); !cat.cli.eof(); cat.cli.skip()) {
        if (limit > 0 && written >= limit) break;
        ++written;
        const int r = NC13 + NROW;
        wb.text(r, 2, cat.cCodigo.str(), text);
        wb.text(r, 3, shown(cat.cNombre.str()), text);
        wb.text(r, 4, shown(cat.cNomcom.str()), text);
        wb.text(r, 5, shown(cat.subName()), text);
        wb.text(r, 6, shown(cat.className()), text);
        wb.text(r, 7, shown(cat.cCiudet.str()), text);
        wb.text(r, 8, shown(cat.sellerName()), text);
        // The seek uses the raw, untrimmed code, as TEMPORAL stored it.
        const bool has = tab.seek(Value::text(std::string(cat.cCodigo.raw())));
        int c = 9;
        if (p.yearly)
            for (int m = 0; m < 12; ++m) wb.number(r, c++, has ? tab.field(tMes + m).num() : 0, money);
        wb.number(r, c++, has ? tVenta.num() : 0, money);
        wb.number(r, c, has ? tVenta1.num() : 0, money);
        ++NC13;
    }
    // The totals row sits right below the last customer. Each formula sums from row 5 to
    // nrow+NC13-1: with three customers, rows 5 to 7 are summed and the totals land on row 8.
    const int t = NC13 + NROW;
    wb.text(t, 8, "TOTALES: ", {.font = a12});
    // The last money column is 22 in yearly mode (twelve months plus current and previous) and 10
    // otherwise.
    const int last = p.yearly ? 22 : 10;
    for (int c = 9; c <= last; ++c)
        wb.formula(t, c, "_SUM(5," + std::to_string(c) + ",nrow+NC13-1," + std::to_string(c) + ")",
                   {.font = t12b, .format = fmt.money});
    wb.finish(p.yearly ? "Ventas Clientes Comparativos anual en Excel" : "Ventas Clientes Comparativo en Excel",
              p.yearly ? "Realizado por Voruzav Morvali" : "Realizado por KVR", false);
    for (const char* alias : {"FAC", "CLI", "CLA", "VEN", "SUB"}) ws.close(alias);
    ws.close(w.alias());
}

// The period and limit slots are reset each time the dialog opens, so one run's values never carry
// into the next.
void dialog(const Params& p) {
    xb::rt().set("KSAY", Value::number(18));
    xb::rt().set("KGET", Value::number(18));
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::number(0));
    core::DialogOptions o;
    o.extra = 9;
    o.criterionCaption = "Procesando:";
    core::ParamDialog dlg(p.yearly ? "VENTAS CLIENTES COMPARATIVO ANUAL"
                                   : "Listado de Ventas del Cliente comparativo dos fechas ",
                          o);
    core::RangeRow dates = core::dateRange("Fecha:");
    // In yearly mode the end field cannot be entered and is not validated, since EXCEL replaces it
    // from the start year.
    if (p.yearly) {
        dates.validTo = nullptr;
        dates.whenTo = [](core::FieldCtx&) { return false; };
    }
    dlg.range(dates);
    dlg.criterion(core::critField("Primeros COD Clientes:", "999").fixedWidth(14));
    // Both Aceptar and Salida a Excel run EXCEL with the same Params, each lambda holding its own
    // copy of p.
    dlg.buttons({core::accept([p] { EXCEL(p); }, "&Aceptar  "), core::exitButton("&Salir    "),
                 core::rangeButton("&Rango    "), core::workbookButton([p] { EXCEL(p); }, "&Salida a Excel"),
                 core::printerButton()});
    dlg.run();
}

void INFVMJ23() {
    kit::CallFrame frame("INFVMJ23");
    xb::PrivateFrame vars;
    dialog({.yearly = false});
}

namespace {
const bool registered = core::registerEntry("INFVMJ23", INFVMJ23);
}  // namespace

}  // namespace analysis::comparativo
