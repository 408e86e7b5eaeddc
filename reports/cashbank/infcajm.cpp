// INFCAJM, INFDEPOS, INFPXDEP: lists of the cash-box movements over a date
// and document-number range, in date or number order: every movement
// ("ORDENP.xls"), the outflows deposited in a bank ("Deposito.xls") and the
// non-cash receipts still to be deposited ("Por_dep.xls"). One template
// drives the three; each member states its filter, its columns and its
// totals. "&Aceptar" prints the same rows as a landscape listing.
#include <functional>
#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"

namespace cashbank::cajm {

using xb::Value;

namespace {

// Kind picks the member-specific branches: which look-up table opens, which cells a row has,
// whether the operation criterion exists and how the totals end.
enum class Kind { Movements, Deposits, Pending };

// What one member of the family states as its own.
struct Member {
    Kind kind;
    const char* entry;
    const char* dialogTitle;     // + the order caption
    const char* job;             // the printed version's job
    const char* workbook;
    const char* sheetTitle;      // row 2, + the order caption
    const char* pageHeader;      // between "&C" and "&"
    const char* formSlot;        // the payment-form criterion
    // A condition text joined to the common filter when it is not empty.
    const char* fixed;           // condition added to the filter ("" none)
    // Rows 1 to 3 of the sheet carry the print date, the time and the RIF/NIT in this column.
    int headColumn;              // "Fecha:", "Hora :", "RIF: "
    // A 1-based column. EXCEL uses it to choose the money style, INF uses it minus one as an index
    // into cells and listWidths, so it must point at the numeric cell of cells(). For example,
    // Movements gives 6, which is index 5, the signed amount.
    int amountColumn;            // the signed or stored amount
    // Pairs of column and width, applied one column at a time.
    std::vector<std::pair<int, double>> widths;
    // The row-4 heads: one per cell, 11, 8 and 7 for the three members.
    std::vector<std::string> heads;
    // The columns lambda in INF indexes this by cell position, so it needs at least as many
    // entries as cells() returns.
    std::vector<int> listWidths; // the printed version's columns
};

// Every movement with no fixed condition. The form of payment uses CRGO_C2 because CRGO_C1 holds
// the operation criterion.
const Member kMovements{
    Kind::Movements, "INFCAJM", "Listado Movimiento de Caja Ordenado Por:",
    "Listado de Movimiento de caja", "ORDENP.xls", "Movimiento de caja ",
    "Movimiento de caja en  Excel", "CRGO_C2", "", 9, 6,
    {{1, 9.57}, {2, 11}, {3, 2.86}, {4, 22}, {5, 4.43}, {6, 15.57}, {7, 3}, {8, 11.71},
     {9, 11.71}, {10, 11.71}, {11, 3}},
    {"Fecha_Emi", "Nro Documento.", "Tipo", "Descripcion", "Origen", "MONTO", "USU", "Fecha_dep",
     "Numero Deposito", "Cod BCO", "In/Eg"},
    {10, 10, 4, 40, 6, 14, 3, 10, 12, 7, 5}};

// Only outflows that carry both a deposit date and a deposit number. The bank column goes before
// the description, which moves the amount to column 7.
const Member kDeposits{
    Kind::Deposits, "INFDEPOS", "Listado Deposito en Banco :", "Listado Deposito en Banco",
    "Deposito.xls", "Listado  Deposito ", "Listado  deposito en  Excel", "CRGO_C1",
    "MCJ->CAJ_OPERAC=='E'.AND.!EMPTY(MCJ->CAJ_FCHDEP).AND.!EMPTY(MCJ->CAJ_NUMDEP)", 6, 7,
    {{1, 9.57}, {2, 17}, {3, 2.86}, {4, 22}, {5, 22}, {6, 4.43}, {7, 15.57}, {8, 3}},
    {"Fecha_Emi", "Nro Documento.", "Tipo", "Cod   Banco ", "Descripcion", "Origen", "MONTO", "USU"},
    {10, 10, 4, 36, 36, 6, 14, 3}};

// Receipts with no deposit date or number, minus cash ("EF"). The cash that is still to deposit is
// added up apart, by countsAsCash.
const Member kPending{
    Kind::Pending, "INFPXDEP", "Listado Por Depositar :", "Listado Por Depositar", "Por_dep.xls",
    "Listado Por Depositar ", "Listado por depositar en  Excel", "CRGO_C1",
    "MCJ->CAJ_OPERAC=='I'.AND.EMPTY(MCJ->CAJ_FCHDEP).AND.EMPTY(MCJ->CAJ_NUMDEP).AND.MCJ->CAJ_TIPO<>'EF'",
    9, 6,
    {{1, 9.57}, {2, 17}, {3, 2.86}, {4, 22}, {5, 4.43}, {6, 15.57}, {7, 3}},
    {"Fecha_Emi", "Nro Documento.", "Tipo", "Descripcion", "Origen", "MONTO", "USU"},
    {10, 10, 4, 40, 6, 14, 3}};

// The order flag and its caption, for the dialog and the sheet.
core::OrderToggle ORDEN = core::orders::numberDate();

using core::dtoc;
// Reads a runtime variable by name as text, here NUMRIF and NUMNIT.
std::string global(const char* name) { return xb::rt().get(name).str(); }
// Field text converted from code page 850 to 1252 for the sheet and the listing.
std::string shown(const dbf::Field& f) { return xb::cp::cp850To1252(f.str()); }

// The movements and their look-up tables, opened as the workbook path opens
// them (they stay open while the dialog is).
struct Movements {
    // A reference, so the member must outlive the object; the three namespace constants do.
    const Member& m;
    dbf::Table* mcj = nullptr;
    dbf::Table* cli = nullptr;
    dbf::Table* bco = nullptr;
    dbf::Field fecha, numero, tipo, operac, monto, descri, origen, usuari, codcli, codbco, fchdep,
        numdep;
    dbf::Field cliNombre, bcoDescri;

    // Opens the look-up tables only for the kinds that use them: CLI for Movements, BCO for
    // Deposits. The other pointer stays null, so description() and bank() may only run for their
    // own kind, which cells() keeps.
    explicit Movements(const Member& member) : m(member) {
        if (m.kind == Kind::Movements) {
            cli = &core::useTable("CLI", core::BD("QZCLI"), 1);
            cliNombre = cli->field("CLI_NOMBRE");
        }
        if (m.kind == Kind::Deposits) {
            bco = &core::useTable("BCO", core::BD("QZBCO"), 1);
            bcoDescri = bco->field("BCO_DESCRI");
        }
        // Index 1 when the toggle is on, which is number order, and index 3 otherwise. The
        // from-date seek below is made only in the second case.
        mcj = &core::useTable("MCJ", core::BD1("QZCAJM"), ORDEN.on() ? 1 : 3);
        auto f = [&](const char* n) { return mcj->field(n); };
        fecha = f("CAJ_FECHA"), numero = f("CAJ_NUMERO"), tipo = f("CAJ_TIPO"),
        operac = f("CAJ_OPERAC"), monto = f("CAJ_MONTO"), descri = f("CAJ_DESCRI"),
        origen = f("CAJ_ORIGEN"), usuari = f("CAJ_USUARI"), codcli = f("CAJ_CODCLI"),
        codbco = f("CAJ_CODBCO"), fchdep = f("CAJ_FCHDEP"), numdep = f("CAJ_NUMDEP");
        // Date order starts at the from-date; number order reads it all.
        if (!ORDEN.on())
            mcj->seek(Value::text(xb::date::dtos(core::slot("CRGO_I1").day())), true);
    }

    bool outflow() const { return operac.str() == "E"; }
    // For example, a stored 150 on an "E" row gives -150, and on any other operation code +150.
    double signedAmount() const { return outflow() ? -monto.num() : monto.num(); }

    // The movement list's description: "RC:" receipts name their customer;
    // an empty description takes the customer's name.
    std::string description() {
        // An unknown customer code leaves the name empty.
        const bool found = cli->seek(codcli.value());
        const std::string name = found ? shown(cliNombre) : std::string();
        const std::string d = descri.str();
        // The receipt text is trimmed and then joined to the customer's name. An empty name leaves
        // a trailing space.
        if (d.compare(0, 3, "RC:") == 0) return xb::cp::cp850To1252(xb::alltrim(d)) + " " + name;
        // A non-blank description is shown untrimmed, and the name is not used.
        if (!xb::empty(Value::text(d))) return xb::cp::cp850To1252(d);
        return name;
    }

    // "Cod   Banco ": the account code and its name.
    std::string bank() {
        // A code missing from BCO shows this text in place of code and name.
        if (!bco->seek(codbco.value())) return "NO EXISTE LA CUENTA";
        return xb::alltrim(codbco.str()) + " " + shown(bcoDescri);
    }

    // The cells of the current movement, in the member's column order
    // (the amount as a number, the rest as texts).
    std::vector<Value> cells() {
        const Value date = Value::text(dtoc(fecha.value()));
        switch (m.kind) {
        case Kind::Movements:
            return {date, numero.value(), tipo.value(), Value::text(description()), origen.value(),
                    Value::number(signedAmount()), usuari.value(), Value::text(dtoc(fchdep.value())),
                    numdep.value(), codbco.value(), operac.value()};
        // The stored amount is not signed: the fixed filter admits only outflows, which
        // signedAmount would turn negative.
        case Kind::Deposits:
            return {date, numero.value(), tipo.value(), Value::text(bank()), Value::text(shown(descri)),
                    origen.value(), Value::number(monto.num()), usuari.value()};
        case Kind::Pending:
            return {date, numero.value(), tipo.value(), Value::text(shown(descri)), origen.value(),
                    Value::number(signedAmount()), usuari.value()};
        }
        // Reached only for a Kind value outside the three.
        return {};
    }
};

// The record filter of the member.
xb::BlockPtr filter(const Member& m) {
    core::FilterText f;
    // Always applied. It compares the emission date with the date slots as DTOS texts.
    f.add("DTOS(MCJ->CAJ_FECHA) >= DTOS(cRgo_I1) .and. DTOS(MCJ->CAJ_FECHA) <= DTOS(cRgo_F1)");
    // Applied only when the from-number is not blank. The numbers compare as trimmed texts, so
    // "10" sorts before "9".
    f.addIf(!xb::empty(core::slot("CRGO_I2")),
            "ALLTRIM(MCJ->CAJ_NUMERO) >=ALLTRIM(cRgo_I2) .and. ALLTRIM(MCJ->CAJ_NUMERO) <= ALLTRIM(cRgo_F2)");
    // Only the movement list asks for the operation, which is held in CRGO_C1.
    if (m.kind == Kind::Movements)
        f.addIf(!xb::empty(core::slot("CRGO_C1")), "MCJ->CAJ_OPERAC   == cRgo_C1");
    // The condition names the member's own form slot, so Movements tests CAJ_TIPO against CRGO_C2
    // and the other two against CRGO_C1.
    f.addIf(!xb::empty(core::slot(m.formSlot)),
            std::string("MCJ->CAJ_TIPO   == ") + core::mixedCase(m.formSlot));
    if (*m.fixed) f.add(m.fixed);
    // The compiled block is tested per row through core::passes.
    return f.compile();
}

// Whether the current movement counts in the pending list's cash balance:
// dated within the range and paid in cash, whatever else it is.
bool countsAsCash(Movements& mv) {
    // Called on every row before the filter is tested, so it counts cash rows that the Pending
    // filter excludes. Cash outflows subtract through signedAmount.
    const std::string d = xb::date::dtos(mv.fecha.day());
    return d >= xb::date::dtos(core::slot("CRGO_I1").day()) &&
           d <= xb::date::dtos(core::slot("CRGO_F1").day()) && mv.tipo.str() == "EF";
}

std::string rangeLine(const Member& m) {
    std::string s = "Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + dtoc(core::slot("CRGO_F1"));
    // The form of payment appears only when that criterion was entered.
    if (!xb::empty(core::slot(m.formSlot))) s += " FORMA DE PAGO: " + core::slot(m.formSlot).str();
    return s;
}

// ---- EXCEL: the workbook ----------------------------------------------------------------

bool EXCEL(const Member& m) {
    kit::CallFrame frame("EXCEL");
    // Runs before filter() and Movements, which read the date slots.
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    // NC13 starts at 5, the first row under the heads written on row 4.
    core::RowCounter NC13("NC13", 5), NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0);
    const xb::BlockPtr test = filter(m);
    Movements mv(m);
    dbf::Table& mcj = *mv.mcj;

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::C);
    const int fBig = font[0], fMid = font[1], fArial8 = font[2], fCentury = font[3],
              fCenturyBold = font[4];

    core::WorkbookSheet wb(m.workbook);
    for (const auto& [col, w] : m.widths) wb.widths({{col, w}});
    wb.text(1, 1, core::EMPRESA(), {.font = fBig});
    wb.text(2, 1, m.sheetTitle + ORDEN.caption(), {.font = fMid});
    wb.text(3, 1, rangeLine(m), {.font = fArial8});
    wb.text(1, m.headColumn, "Fecha:" + dtoc(core::FECHASYS()), {.font = fCentury});
    wb.text(2, m.headColumn, "Hora :" + xb::time(), {.font = fCentury});
    wb.text(3, m.headColumn, "RIF: " + global("NUMRIF") + "  / NIT: " + global("NUMNIT"),
            {.font = fCentury});
    wb.heads1(4, 1, m.heads, fCentury);

    const xls::Style cell{.font = fCenturyBold, .border = xls::kAllEdges};
    const xls::Style centred{.font = fCenturyBold, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style money{.font = fCenturyBold, .format = fmt.money, .border = xls::kAllEdges};
    double cash = 0;
    for (; !mcj.eof(); mcj.skip()) {
        // Cash is added before the filter test, because the Pending filter drops every "EF" row.
        if (m.kind == Kind::Pending && countsAsCash(mv)) cash += mv.signedAmount();
        if (!core::passes(test)) continue;
        const std::vector<Value> cells = mv.cells();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const int col = static_cast<int>(i) + 1;
            // Centred: the date and number columns, and for Movements columns 10 and 11, the bank
            // code and In/Eg.
            const bool centre = col <= 2 || (m.kind == Kind::Movements && col >= 10);
            // The amount is written as a number in money format, so the SUM formula below can
            // total it.
            if (col == m.amountColumn)
                wb.number(NC13, col, cells[i].num(), money);
            else
                wb.cell(NC13, col, cells[i], centre ? centred : cell);
        }
        ++NC13;
    }
    // Leaves one blank row between the last movement and the totals.
    NC13 += 1;
    const xls::Style label{.font = fArial8};
    const xls::Style total{.font = fArial8, .format = fmt.money};
    switch (m.kind) {
    case Kind::Movements:
        wb.text(NC13, 4, "Totales..:", label);
        // The formula text refers to nc13, the counter registered as "NC13". Its column, 6 or 7,
        // must follow the member's amount column.
        wb.formula(NC13, 6, "_SUM(3,6,nc13-1,6)", total);
        break;
    case Kind::Deposits:
        wb.text(NC13, 5, "Depositado :", label);
        wb.formula(NC13, 7, "_SUM(3,7,nc13-1,7)", total);
        break;
    case Kind::Pending:
        wb.text(NC13, 4, "Total a depositar en Cheque:", label);
        wb.formula(NC13, 6, "_SUM(3,6,nc13-1,6)", total);
        wb.text(NC13 + 1, 4, "Total a depositar en Efectivo:", label);
        // Cash is written as a plain figure because its rows are not on the sheet.
        wb.number(NC13 + 1, 6, cash, total);
        wb.text(NC13 + 2, 4, "Total General a depositar:", label);
        // Written two rows below the cheque total, it sums the cheque row and the cash row above
        // it.
        wb.formula(NC13 + 2, 6, "_SUM(NC13,6,nc13+1,6)", total);
        break;
    }
    return wb.finish(m.pageHeader, "Realizado por KVR", false);
}

// ---- INF: the printed version -----------------------------------------------------------

// The workbook's rows as a landscape listing: its title, range line, column
// heads, the rows in the chosen order and the totals at every page foot.
void INF(const Member& m) {
    kit::CallFrame frame("INF");
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    const xb::BlockPtr test = filter(m);
    Movements mv(m);
    dbf::Table& mcj = *mv.mcj;

    auto columns = [&](const std::vector<std::string>& texts, std::size_t amountAt) {
        std::string s;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The cut and padding make every row line up with the rule and the heads.
            const std::size_t w = static_cast<std::size_t>(m.listWidths[i]);
            std::string t = texts[i].substr(0, w);
            // Only the amount is right-aligned.
            s += (i == amountAt ? xb::padl(t, w) : xb::padr(t, w)) + " ";
        }
        return s;
    };
    const std::size_t amountAt = static_cast<std::size_t>(m.amountColumn - 1);
    std::string rule;
    for (int w : m.listWidths) rule += std::string(static_cast<std::size_t>(w), '=') + " ";
    std::size_t before = 0;  // the width of the columns before the amount
    // For Movements the widths 10, 10, 4, 40 and 6 give 11+11+5+41+7 = 75. The total labels are
    // padded left to 75, so each figure lands under the amount column.
    for (std::size_t i = 0; i < amountAt; ++i) before += static_cast<std::size_t>(m.listWidths[i]) + 1;

    core::Listing lst({.job = m.job, .landscape = true});
    core::ListingHeader head{.title = m.sheetTitle + ORDEN.caption(),
                             .date = core::FECHASYS(),
                             .dateColumn = 85,
                             .params = {rangeLine(m)},
                             .rule = rule,
                             .heads = {columns(m.heads, amountAt)}};
    double total = 0, cash = 0;
    // paged takes the eof test, the page header, the row step and the foot, in that order.
    lst.paged([&] { return mcj.eof(); }, [&] { lst.header(head); },
              [&] {
                  if (m.kind == Kind::Pending && countsAsCash(mv)) cash += mv.signedAmount();
                  if (core::passes(test)) {
                      const std::vector<Value> cells = mv.cells();
                      std::vector<std::string> texts;
                      for (const Value& v : cells)
                          texts.push_back(v.isNumber() ? xb::str(v.num(), 14, 2) : v.str());
                      lst.line(columns(texts, amountAt));
                      // A running sum of the listed amounts only. For Pending it leaves out cash,
                      // which is kept in cash.
                      total += cells[amountAt].num();
                  }
                  // The row step moves the table itself, so the eof test given to paged moves
                  // forward.
                  mcj.skip();
              },
              [&] {
                  lst.line(rule);
                  switch (m.kind) {
                  case Kind::Movements:
                      lst.line(xb::padl("Totales..: ", before) + xb::str(total, 14, 2));
                      break;
                  case Kind::Deposits:
                      lst.line(xb::padl("Depositado : ", before) + xb::str(total, 14, 2));
                      break;
                  case Kind::Pending:
                      lst.line(xb::padl("Total a depositar en Cheque: ", before) + xb::str(total, 14, 2));
                      lst.line(xb::padl("Total a depositar en Efectivo: ", before) + xb::str(cash, 14, 2));
                      lst.line(xb::padl("Total General a depositar: ", before) +
                               xb::str(total + cash, 14, 2));
                      break;
                  }
              });
    lst.end();
}

// "Forma Pag:": a whole code of the list, or empty.
bool formOfPayment(core::FieldCtx& c) {
    // Accepts an empty criterion, "CH" or "EF" after trimming.
    const std::string v = xb::alltrim(c.slot.get().str());
    return v.empty() || v == "CH" || v == "EF";
}

void run(const Member& m) {
    kit::CallFrame frame(m.entry);
    xb::PrivateFrame vars;
    // Every entry clears the slots, so no criterion survives from an earlier run.
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    // The number range is kept as 10-character texts, which filter() trims before comparing.
    core::setSlot("CRGO_I2", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(10, ' ')));
    if (m.kind == Kind::Movements) {
        // For Movements, CRGO_C1 is the one-letter operation and CRGO_C2 the two-letter form. The
        // other members keep their form in CRGO_C1.
        core::setSlot("CRGO_C1", Value::text(" "));
        core::setSlot("CRGO_C2", Value::text("  "));
    } else {
        core::setSlot("CRGO_C1", Value::text("  "));
    }
    // Reset before the caption is read for the dialog title.
    ORDEN.reset();

    core::ParamDialog dlg(m.dialogTitle + ORDEN.caption(),
                          {.countedCriteria = m.kind == Kind::Movements ? 3 : 2});
    dlg.range(core::dateRange("Fecha:"));
    dlg.range(core::textRange("Numero Documento"));
    if (m.kind == Kind::Movements)
        dlg.criterion(core::critField("Operacion:", "@!").check(core::memberOf("IE")));
    dlg.criterion(core::critField("Forma Pag:", "@!").check(formOfPayment));
    // Each press of accept or workbook rebuilds the filter and reopens the tables, so both follow
    // the slots as they stand at that moment.
    dlg.buttons({core::accept([&] { INF(m); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([&] { EXCEL(m); }),
                 core::orderButton(ORDEN)});
    dlg.orderLabel(ORDEN, 95, 237);
    dlg.run();
}

}  // namespace

// Each entry point runs the shared dialog with its own member.
void INFCAJM() { run(kMovements); }
void INFDEPOS() { run(kDeposits); }
void INFPXDEP() { run(kPending); }

namespace {
// Registered during static initialisation. With &&, a false result stops the registrations after
// it.
const bool registered = core::registerEntry("INFCAJM", INFCAJM) &&
                        core::registerEntry("INFDEPOS", INFDEPOS) &&
                        core::registerEntry("INFPXDEP", INFPXDEP);
}  // namespace

}  // namespace cashbank::cajm
