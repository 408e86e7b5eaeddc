// INFSLDBC: the balance of every bank account at a date, its movements up
// to and including that date added up with their sign in a work table and
// listed with a grand total, printed with preview or written to
// "Banco01.xls".
#include "reports/cashbank/infsldbc.h"

#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/validate.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "reports/cashbank/banks.h"

namespace cashbank::sldbc {

using xb::Value;

namespace {

using core::dtoc;
// Converts a field's text from code page 850 to 1252, for the printed lines and the workbook
// cells.
std::string shown(const dbf::Field& f) { return xb::cp::cp850To1252(f.str()); }

// The name ends with the user code, so each user gets a separate table. There is one row per
// account code with its running balance. The CODIGO key is what later puts the rows in code order.
core::NtxWorkTable workTable() {
    return {.name = "TAB_SLD" + core::USU(),
            .place = core::WorkPlace::Temp,
            .structure = {{"CODIGO", 'C', 20, 0}, {"SALDO", 'N', 16, 2}},
            .key = "CODIGO"};
}

// Steps 1 and 2: the date default, the balances per account in the work
// table, indexed by code. Returns the work table at its top.
dbf::Table& fill() {
    // Runs first so that CRGO_F1, read on the next line, has a day in it even when the dialog left
    // it blank.
    core::fillEmptyDates(1, core::MonthOf::Today);
    // DTOS gives a YYYYMMDD text, so the plain string comparison in the loop follows date order.
    // For example, "20240131" <= "20240215" holds.
    const std::string to = xb::date::dtos(core::slot("CRGO_F1").day());
    BankSign sign;
    // The loop below stops at the first movement dated after the cut-off instead of skipping it.
    // Only movements read before that one are counted.
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVB"), 1);
    const dbf::Field cuenta = mov.field("MOV_CUENTA"), fecha = mov.field("MOV_FECHA"),
                     tipo = mov.field("MOV_TIPO"), monto = mov.field("MOV_MONTO"),
                     idb = mov.field("MOV_IDB");
    core::FilterText range;
    // Range 2 is the second row of the dialog, the bank account codes. Movements outside it are
    // passed over here and never reach the work table.
    range.codeRange("MOV->MOV_CUENTA", 2);
    const xb::BlockPtr inRange = range.compile();

    const core::NtxWorkTable w = workTable();
    dbf::Table& t = w.create();
    const dbf::Field codigo = t.field("CODIGO"), saldo = t.field("SALDO");
    core::WorkRows rows(t);
    dbf::workspace().select("MOV");
    // The date test ends the whole walk. The code-range test in the body only skips the single
    // movement.
    for (mov.goTop(); !mov.eof() && xb::date::dtos(fecha.day()) <= to; mov.skip()) {
        if (!core::passes(inRange)) continue;
        const std::string code = xb::trim(cuenta.str());
        // rows.row finds the trimmed code's row or adds one. Only a new row needs its code
        // written, so each account appears once however many movements it has.
        if (!rows.row(code)) codigo.put(Value::text(code));
        // Adds the movement's amount to the account's balance. The sign comes from BankSign for
        // the movement type, together with MOV_IDB.
        saldo.put(Value::number(
            saldo.num() + BankSign::signedAmount(monto.num(), idb.num(), sign.sign(tipo.value()))));
        // The work-row lookup and the writes can leave the work table selected. MOV is selected
        // again so the skip and the next filter test act on the movements.
        dbf::workspace().select("MOV");
    }
    // Builds the CODIGO order and returns the table at its top, ready for Accounts to walk.
    return w.index();
}

// The accounts within the bank-code range, in code order.
struct Accounts {
    dbf::Table& t;
    dbf::Table& bco;
    dbf::Field codigo, saldo, descri, cuenta, ctaban;
    xb::BlockPtr inRange;

    // Members are initialised in declaration order, so fill() builds and indexes the work table
    // before BCO is opened.
    Accounts()
        : t(fill()), bco(core::useTable("BCO", core::BD("QZBCO"), 1)) {
        codigo = t.field("CODIGO"), saldo = t.field("SALDO");
        descri = bco.field("BCO_DESCRI"), cuenta = bco.field("BCO_CUENTA"),
        ctaban = bco.field("BCO_CTABAN");
        core::FilterText f;
        // Filters the work rows on the same code range as the movements. The filter is compiled
        // once and tested again on every step.
        f.codeRange("BD1T->CODIGO", 2);
        inRange = f.compile();
        // Leaves the work table selected, because next() evaluates the filter on the current area.
        dbf::workspace().select("BD1T");
    }
    // Moves to the next account within the range (the current one first);
    // seeks its bank account.
    bool next(bool first) {
        // The first call keeps the current top row. Later calls step past the account just used.
        if (!first) t.skip();
        dbf::workspace().select("BD1T");
        while (!t.eof() && !core::passes(inRange)) t.skip();
        if (t.eof()) return false;
        // Positions BCO on the account's bank record, which of() checks before reading from it.
        bco.seek(Value::text(xb::trim(codigo.str())));
        return true;
    }
    // A field of the bank account, blank when it is missing.
    std::string of(const dbf::Field& f) const {
        // When the bank record is not found, the field is shown as spaces of the field's own
        // length. This keeps the listing columns lined up.
        return bco.found() && !bco.eof() ? shown(f) : std::string(static_cast<std::size_t>(f.info().length), ' ');
    }
};

const std::string kRule =
    "===== ============ ====================== ====================== ============================== "
    "====================";
const std::string kHead =
    " SEC.  CODIGO           CODIGO CONTABLE       No CUENTA BANCARIA     NOMBRE DEL CUENTA BANCARIA      "
    "SALDO EN Bs.";

// ---- INF: the printed listing -----------------------------------------------------------

void INF() {
    kit::CallFrame frame("INF");
    Accounts a;
    core::Listing lst({.job = "Listado de Saldo Cuenta Bancarias"});
    core::ListingHeader head{.title = "Listado de Saldo de Banco",
                             .date = Value::date(xb::date::today()),
                             .dateColumn = 55,
                             .rule = kRule,
                             .heads = {kHead}};
    // The grand total is added up account by account as the lines are printed.
    double total = 0;
    int seq = 0;
    // Reads the first account before paging starts, because the end test given to paged reads
    // `more`.
    bool more = a.next(true);
    // The first lambda tells when the rows are done. The second prints the page heading. The third
    // prints one account and moves to the next. The last prints the closing rule and the total.
    lst.paged([&] { return !more; }, [&] { lst.header(head); },
              [&] {
                  lst.line(core::strWhole(++seq, 5) + " " + a.codigo.str() + " " + a.of(a.cuenta) + " " +
                           a.of(a.ctaban) + "    " + a.of(a.descri) + " " +
                           xb::transform(Value::number(a.saldo.num()), "99,999,999,999.99") + " ");
                  total += a.saldo.num();
                  more = a.next(false);
              },
              [&] {
                  lst.line(kRule);
                  // The 82 spaces push the label so that the total falls under the balance column.
                  lst.line(std::string(82, ' ') + " SALDO TOTAL Bs:" +
                           xb::transform(Value::number(total), "99,999,999,999.99") + " ");
              });
    lst.end();
}

// ---- EXCEL: the workbook ----------------------------------------------------------------

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    Accounts a;
    // Data rows start at NROW + NC13, which is row 5 with nothing written yet, right under the
    // heads in row 4.
    core::RowCounter NROW("NROW", 5), NC13("NC13", 0), NROWACT("NROWACTIVIDAD", 0);
    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFonts(
        {{"Arial", 10, true}, {"Times New Roman", 10, false}, {"Times New Roman", 10, true}});
    const int fArial = font[0], fTimes = font[1], fTimesBold = font[2];

    core::WorkbookSheet wb("Banco01.xls");
    wb.widths({{1, 1}, {2, 5.43}, {3, 9.57}, {4, 15.57}, {5, 15.57}, {6, 32.29}, {7, 16.71}, {8, 16.71}});
    wb.text(1, 2, core::EMPRESA(), {.font = fArial});
    wb.text(1, 7, "Fecha:" + dtoc(Value::date(xb::date::today())), {.font = fTimes});
    wb.text(2, 7, "Hora :" + xb::time(), {.font = fTimes});
    wb.text(2, 2, "Saldo Banco : ", {.font = fArial});
    wb.text(3, 2, " Hasta: " + dtoc(core::slot("CRGO_F1")), {.font = fTimesBold});
    wb.text(3, 6, "Detalle Reporte", {.font = fArial, .align = xls::kCentre});
    const std::vector<std::string> heads = {"Sec.", "Cod Cta Bco", "Cod Contable", "No de Cuenta",
                                            "Nombre Cta Bancaria", "Saldo Banco."};
    for (std::size_t i = 0; i < heads.size(); ++i)
        wb.text(4, static_cast<int>(i) + 2, heads[i],
                {.font = fArial, .border = core::kHeadUpper, .align = xls::kCentre});

    const xls::Style cell{.font = fTimes, .border = xls::kAllEdges};
    const xls::Style money{.font = fTimes, .format = fmt.money, .border = xls::kAllEdges};
    int seq = 0;
    for (bool more = a.next(true); more; more = a.next(false)) {
        // With three accounts the rows are 5, 6 and 7, since NC13 is 0, 1 and 2 at each write.
        const int row = NROW + NC13;
        wb.text(row, 2, core::strWhole(++seq, 5), cell);
        wb.text(row, 3, a.codigo.str(), cell);
        wb.text(row, 4, a.of(a.cuenta), cell);
        wb.text(row, 5, a.of(a.ctaban), cell);
        wb.text(row, 6, a.of(a.descri), cell);
        wb.number(row, 7, a.saldo.num(), money);
        ++NC13;
    }
    // After three accounts NC13 is 3, so the total goes in row 8.
    const int row = NROW + NC13;
    wb.text(row, 6, "TOTALES ESTA LISTA:", {.font = fArial, .border = xls::kAllEdges});
    // The formula names the counters, not fixed rows. With three accounts it sums column 7 from
    // row 5 to row 7 (nrow + NC13 - 1).
    wb.formula(row, 7, "_SUM(5,7,nrow+NC13-1,7)",
               {.font = fTimesBold, .format = fmt.money, .border = xls::kAllEdges});
    return wb.finish("Saldo Banco en  Excel", "Realizado por KVR", false);
}

}  // namespace

void INFSLDBC() {
    kit::CallFrame frame("INFSLDBC");
    xb::PrivateFrame vars;
    // Only CRGO_F1 is bound to a dialog field below. CRGO_I1 stays an empty date.
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    // CRGO_I2 and CRGO_F2 are the two 15-character ends of the account code range.
    core::setSlot("CRGO_I2", Value::text(std::string(15, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(15, ' ')));
    // BCO is opened before the dialog so the code checks of the lookup row can find their table.
    core::useTable("BCO", core::BD("QZBCO"), 1);  // for the code checks

    core::ParamDialog dlg("Saldo de Banco ", {.criterionCaption = "Procesando:", .fromHead = "Hasta:   "});
    core::RangeRow date = core::dateRange("Fecha:").singleField();
    // Both ends of the single date field write CRGO_F1, which holds the cut-off day used by
    // fill().
    date.slots(core::SlotRef::var("CRGO_F1"), core::SlotRef::var("CRGO_F1"));
    date.validFrom = nullptr;  // no check
    date.validTo = nullptr;
    dlg.range(date);
    // This is the second range of the dialog, the one read as range 2 by codeRange in fill() and
    // in Accounts.
    dlg.range(core::lookupRange("C\xF3" "digo Cta Bancaria", 12, ""));
    // Accept prints through INF and the Excel button writes through EXCEL. Each builds its own
    // Accounts, so the balances are recomputed from the slots on every press.
    dlg.buttons({core::accept([] { INF(); }, "&Aceptar  "), core::exitButton("&Salir    "),
                 core::rangeButton("&Rango    "), core::workbookButton([] { EXCEL(); }, "&Salida a Excel"),
                 core::printerButton()});
    dlg.run();
    // Closes the tables the dialog and either output may have left open.
    for (const char* alias : {"BD1T", "MOV", "BCO", "TBCO"}) dbf::workspace().close(alias);
}

// Writes the workbook straight from the current slots, without showing the dialog.
bool balancesWorkbook() { return EXCEL(); }

namespace {
// Registers the entry under its name during static initialisation.
const bool registered = core::registerEntry("INFSLDBC", INFSLDBC);
}  // namespace

}  // namespace cashbank::sldbc
