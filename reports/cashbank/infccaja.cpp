// INFCCAJA, INFICAJA: the cashier's cash closing. The movements of a date
// range and one cashier are first copied into a work table indexed by date
// and payment form, then listed grouped by payment form of each day, with a
// total per group and the grand total "TOTAL INGRESOS": printed in detail or
// in summary (INFCCAJA), or as the workbook "CIXCAJA.xls" of the user's own
// inflows (INFICAJA).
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
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"

namespace cashbank::ccaja {

using xb::Value;

namespace {

using core::dtoc;

// The copy of QZCAJM: QZCAJM + user code for the closing list, QZCAJM99 +
// user code for the workbook (a fixed name no other user shares).
core::CdxWorkTable workTable(const std::string& prefix) {
    // The key sorts the work rows by day (yyyymmdd) and then by payment form, so every group the
    // listings walk through is one run of adjacent rows. The table is built with the structure of
    // QZCAJM, which lets the copy below move fields by position.
    return {.path = core::perUserTable(prefix),
            .alias = "CJT",
            .key = "DTOS(CAJ_FECHA)+CAJ_TIPO",
            .tag = "QZCAJM1",
            .copyStructureOf = core::BD1("QZCAJM")};
}

// The copy step: the range's movements of the cashier (inflows only for the
// workbook) appended field by field to the emptied work table, which is then
// left in its index order.
dbf::Table& copy(const core::CdxWorkTable& w, bool inflowsOnly) {
    core::FilterText f;
    f.dateRange("CAJM->CAJ_FECHA", 1);
    // The cashier condition is added only when CRGO_C1 is not empty. The inflow condition is added
    // only together with it, so without a cashier the copy takes every operation in the range.
    const bool cashier = !xb::empty(core::slot("CRGO_C1"));
    f.addIf(cashier, "CAJM->CAJ_USUARI   == cRgo_C1");
    f.addIf(cashier && inflowsOnly, "CAJM->CAJ_OPERAC   == [I]");
    const xb::BlockPtr test = f.compile();

    dbf::Table& cajm = core::useTable("CAJM", core::BD1("QZCAJM"), 0);
    dbf::Table& t = w.open();
    // Fields are copied by position up to the shorter record. A table with extra trailing fields
    // neither reads nor writes past its own fields.
    const int n = std::min(cajm.fieldCount(), t.fieldCount());
    dbf::workspace().select("CAJM");
    for (cajm.goTop(); !cajm.eof(); cajm.skip()) {
        // Rows the compiled filter rejects are skipped before any append, so the work table holds
        // only the range's movements.
        if (!core::passes(test)) continue;
        t.append();
        for (int i = 0; i < n; ++i) t.put(i, cajm.get(i));
        dbf::workspace().select("CAJM");
    }
    dbf::Table& out = w.index();
    // The seek positions the indexed table at the first key at or after the start date's
    // "yyyymmdd". The caller then reads from there to end of file.
    out.seek(Value::text(xb::date::dtos(core::slot("CRGO_I1").day())), true);
    return out;
}

// The work rows of one group: the same day and payment form.
struct Rows {
    // A reference to the indexed work table; its current record is the row every accessor below
    // reads.
    dbf::Table& t;
    dbf::Field fecha, tipo, operac, numero, descri, usuari, monto, hora, banco;
    explicit Rows(dbf::Table& table) : t(table) {
        auto f = [&](const char* n) { return t.field(n); };
        fecha = f("CAJ_FECHA"), tipo = f("CAJ_TIPO"), operac = f("CAJ_OPERAC"),
        numero = f("CAJ_NUMERO"), descri = f("CAJ_DESCRI"), usuari = f("CAJ_USUARI"),
        monto = f("CAJ_MONTO"), hora = f("CAJ_HORA"), banco = f("CAJ_BANCO");
    }
    // The same text as the index key. Rows with an equal group() are adjacent, and the loops end a
    // group as soon as this changes.
    std::string group() const { return xb::date::dtos(fecha.day()) + tipo.str(); }
    // Outflows take money out of the box.
    double amount() const { return operac.str() == "E" ? -monto.num() : monto.num(); }
    // The day of the month, two characters wide: day 5 gives " 5", day 17 gives "17".
    std::string day() const { return xb::str(xb::date::toYmd(fecha.day()).day, 2, 0); }
};

// "Cheque  ", "Efectivo", "Tarjeta " for the payment forms; else nothing.
std::string formName(const std::string& tipo) {
    // Each name is eight characters wide, so the summary total lines keep their columns aligned.
    if (tipo == "CH") return "Cheque  ";
    if (tipo == "EF") return "Efectivo";
    if (tipo == "TC") return "Tarjeta ";
    return "";
}

// The cashier's name: the seller whose code is the key given.
std::string cashierName(const std::string& key) {
    dbf::Table& ven = core::useTable("VEN", core::BD("QZVEN"), 1);
    // When no seller has the key, the name is empty. INF prefixes the cashier code with "00"
    // before the lookup, while EXCEL passes the user code trimmed only.
    return ven.seek(Value::text(key)) ? xb::cp::cp850To1252(ven.field("VEN_NOMBRE").str()) : "";
}

// ---- INFCCAJA ---------------------------------------------------------------------------

const std::string kPic = "999,999,999,999.99";

void INF() {
    kit::CallFrame frame("INF");
    // Empty range dates are filled from the month of the working date before the copy reads them.
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    const core::CdxWorkTable w = workTable("QZCAJM");
    // The copy runs before the mode is checked, so an unknown mode still builds the work table and
    // then only closes it.
    Rows r(copy(w, false));
    const std::string mode = xb::alltrim(core::slot("CRGO_C2").str());
    // Only "S" (summary) and "N" (detail) produce a listing. Any other text leaves without
    // printing.
    if (mode != "S" && mode != "N") {
        dbf::workspace().close("CJT");
        return;
    }
    const bool summary = mode == "S";
    const std::string cashier = core::slot("CRGO_C1").str();
    const std::string rule = summary ? "=== ==== ========== == =============== "
                                     : "== == ========== == ========== =====";
    const std::string footRule = summary ? "=== ===== ========== === ============ " : rule;
    core::ListingOptions o{.job = summary ? "Listado de Cierre de caja" : "Listado de cierre de caja"};
    o.fonts("MS MINCHO", -10);
    core::Listing lst(o);
    core::ListingHeader head{
        .title = "CIERRE DE CAJA",
        .date = core::FECHASYS(),
        .dateColumn = 85,
        .params = {"Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + dtoc(core::slot("CRGO_F1")),
                   "Cajero: " + cashier + " Nombre: " + cashierName("00" + xb::alltrim(cashier))},
        .rule = rule,
        .heads = summary ? std::vector<std::string>{" D   TP    NUMERO         MONTO      ",
                                                    "             DE             DE       ",
                                                    "           RECIBO   CJ  OPERACION   "}
                         : std::vector<std::string>{" D TP  NUMERO         MONTO    HORA",
                                                    "        DE             DE       DE ",
                                                    "       RECIBO    CJ  OPERACION TRANS"}};
    double grand = 0;
    // The header callback runs at each new page, the body once per group until the work table
    // reaches end of file, and the footer once at the end.
    lst.paged([&] { return r.t.eof(); }, [&] { lst.header(head); },
              [&] {
                  // One group: its rows, then its total; a group that reaches
                  // the page's bound goes on on the next page.
                  const std::string key = r.group(), tipo = r.tipo.str();
                  double total = 0;
                  // The loop consumes the whole group, leaving the table on the first row of the
                  // next group for the following call.
                  for (; !r.t.eof() && r.group() == key; r.t.skip()) {
                      if (!summary) {
                          // In detail mode the page break is checked before each row; in summary
                          // mode it is checked only before the group's total line.
                          lst.breakIfFull();
                          // The description is padded and then cut to exactly 11 characters, so
                          // the amount column stays fixed.
                          lst.line(r.day() + " " + tipo + " " + xb::padr(xb::cp::cp850To1252(r.descri.str()), 11).substr(0, 11) +
                                   " " + r.usuari.str() + " " + xb::str(r.amount(), 10, 2) + " " +
                                   r.hora.str());
                      }
                      // Totals use the signed amount. For example, an inflow of 100 and an outflow
                      // "E" of 30 give a group total of 70, and the grand total adds the same 70.
                      total += r.amount();
                      grand += r.amount();
                  }
                  lst.breakIfFull();
                  if (summary) {
                      lst.line("  Totales:" + formName(tipo) + std::string(6, ' ') + xb::str(total, 12, 2));
                  } else {
                      lst.line(rule);
                      lst.line(" Totales:" + tipo + "  " + xb::transform(Value::number(total), kPic));
                  }
                  lst.line(".");
              },
              [&] {
                  lst.advance();
                  lst.line(footRule);
                  if (summary)
                      lst.line("    TOTAL INGRESOS: " + std::string(4, ' ') + xb::str(grand, 12, 2));
                  else
                      lst.line("TOTAL INGRESOS:" + xb::transform(Value::number(grand), kPic), true);
              });
    lst.end();
    // The work table is closed after the listing ends. The next run reopens it through the copy
    // step.
    dbf::workspace().close("CJT");
}

// ---- INFICAJA ---------------------------------------------------------------------------

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    const core::CdxWorkTable w = workTable("QZCAJM99");
    // Only inflows are copied, and only when a cashier is set (see the copy step).
    Rows r(copy(w, true));
    // NC13 starts at row 6, the first row below the column heads written on row 5.
    core::RowCounter NC13("NC13", 6), NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0);

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font =
        core::registerFonts({{"Arial", 10, true}, {"Arial", 8, true}, {"Arial", 8, false}});
    const int fBig = font[0], fBold = font[1], fPlain = font[2];

    core::WorkbookSheet wb("CIXCAJA.xls");
    wb.widths({{1, 3}, {2, 7.86}, {3, 7.86}, {4, 10.86}, {5, 22.86}, {6, 6.29}, {7, 14.29}, {8, 12.29}});
    const std::string user = core::USU();
    wb.text(1, 1, core::EMPRESA(), {.font = fBig});
    wb.text(1, 6, "Fecha:" + dtoc(core::FECHASYS()), {.font = fPlain});
    wb.text(2, 6, "Hora :" + xb::time(), {.font = fPlain});
    wb.text(2, 1, "CIERRE DE CAJA", {.font = fBold});
    wb.text(3, 1, "Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + dtoc(core::slot("CRGO_F1")),
            {.font = fBold});
    // The name and code shown come from USU(), not from the CRGO_C1 slot the copy filtered on.
    // INFICAJA sets both to the same user.
    wb.text(4, 1, "Cajero: " + user + " Nombre: " + cashierName(xb::alltrim(user)), {.font = fBold});
    wb.heads1(5, 1, {"DIA", "TIPO", "NUMERO", "BANCO", "NUMERO DE RECIBO", "USUARIO", "MONTO BS."}, fBold);

    const xls::Style centred{.font = fPlain, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = fPlain, .border = xls::kAllEdges};
    const xls::Style money{.font = fPlain, .format = fmt.money, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style bigBox{.font = fBig, .border = xls::kAllEdges};
    const xls::Style bigMoney{.font = fBig, .format = fmt.money, .border = xls::kAllEdges};
    double grand = 0;
    while (!r.t.eof()) {
        const std::string key = r.group(), tipo = r.tipo.str();
        double total = 0;
        for (; !r.t.eof() && r.group() == key; r.t.skip()) {
            wb.text(NC13, 1, r.day(), centred);
            wb.text(NC13, 2, tipo, centred);
            wb.text(NC13, 3, r.numero.str(), centred);
            wb.text(NC13, 4, xb::cp::cp850To1252(r.banco.str()), centred);
            wb.text(NC13, 5, xb::cp::cp850To1252(r.descri.str()), plain);
            wb.text(NC13, 6, r.usuari.str(), centred);
            // The workbook adds the stored amount without applying amount()'s sign.
            wb.number(NC13, 7, r.monto.num(), money);
            total += r.monto.num();
            ++NC13;
        }
        wb.text(NC13, 4, "Totales:", bigBox);
        wb.text(NC13, 5, formName(tipo), bigBox);
        wb.text(NC13, 6, "", bigBox);
        wb.number(NC13, 7, total, bigMoney);
        ++NC13;
        grand += total;
    }
    // One empty row separates the last group total from the grand total.
    NC13 += 1;
    wb.text(NC13, 5, "TOTAL INGRESOS.:", bigBox);
    wb.text(NC13, 6, "", bigBox);
    wb.number(NC13, 7, grand, bigMoney);
    // The signature line is placed five rows below the grand total.
    wb.text(NC13 + 5, 2, "Recibido por:______________", {.font = fBig});
    dbf::workspace().close("CJT");
    return wb.finish("CIERRE DE CAJERO en  Excel", "Realizado por KVR", true);
}

}  // namespace

void INFCCAJA() {
    kit::CallFrame frame("INFCCAJA");
    xb::PrivateFrame vars;
    // The detail listing defaults to today for both range ends, the current user as cashier and
    // "N" (detail) as the mode.
    core::setSlot("CRGO_I1", core::FECHASYS());
    core::setSlot("CRGO_F1", core::FECHASYS());
    core::setSlot("CRGO_C1", Value::text(core::USU()));
    core::setSlot("CRGO_C2", Value::text("N"));
    // The check accepts a field only when it is not empty, so neither the cashier nor the mode can
    // be left blank.
    const core::FieldCheck filled = [](core::FieldCtx& c) { return !xb::empty(c.slot.get()); };
    core::ParamDialog dlg("Cierre de caja");
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("Cajero:", "@!").check(filled));
    dlg.criterion(core::critField("Resumido:", "@!").check(filled));
    dlg.buttons({core::accept([] { INF(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton()});
    dlg.run();
}

void INFICAJA() {
    kit::CallFrame frame("INFICAJA");
    xb::PrivateFrame vars;
    // The range starts empty here; EXCEL fills it from the working date's month before copying.
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::text(core::USU()));
    core::ParamDialog dlg("Cierre de caja");
    dlg.range(core::dateRange("Fecha:"));
    core::ButtonSpec exit = core::exitButton(), range = core::rangeButton(),
                     book = core::workbookButton([] { EXCEL(); });
    // Only the three buttons' rows are set here. The workbook dialog has no criterion fields, so
    // the cashier always stays the current user.
    exit.row = 5, range.row = 20, book.row = 35;
    dlg.buttons({exit, range, book});
    dlg.run();
}

namespace {
// Both entries are registered at static initialisation. The second registration runs only if the
// first returns true.
const bool registered = core::registerEntry("INFCCAJA", INFCCAJA) &&
                        core::registerEntry("INFICAJA", INFICAJA);
}  // namespace

}  // namespace cashbank::ccaja
