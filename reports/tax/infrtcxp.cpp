// INFRTCXP: the income-tax withholdings made on suppliers' and payees'
// documents and payment orders in a period, in date or voucher-number
// order; printed on the plain sales book's frame or written to
// "RTISRLCP.xls". The module also holds what the family's lists share.
#include "reports/tax/infrtcxp.h"

#include <utility>

#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/validate.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/inflvent.h"

namespace tax::islr {

using xb::Value;

// ---- the dialog -------------------------------------------------------------------

namespace {

// EVALCLI: the customer code, zero-padded to 8 digits, checked on QZCLI.
core::FieldCheck customerCheck() {
    // Holds what the withholding lists share, together with the payables list itself. runDialog
    // sets the range slots and runs the parameter dialog; its accept and workbook callbacks call
    // INF or EXCEL. Each of those builds the date filter with dateFilter, opens QZRETCXP and its
    // party tables through Payables, positions the table by the toggle and walks it to the end.
    // For each record that passes the filter, read() copies the fields, party() seeks the supplier
    // or payee, and control() seeks the purchase or payment order. printList prints the line on
    // the plain listing, while registerSheet, header, nineHeads and writeRow build the sheet.
    core::ValidatorRules s = core::customerValidator();
    // Both ends of the customer range use the same label prefix in the check's messages.
    s.labelTo = s.labelFrom = "El Cliente numero: ";
    s.question = "\xBF" "Desea Seleccionar del Catalogo de Cliente?";
    // The returned check is what runDialog attaches to the customer code range row.
    return core::CodeValidator(s).fieldCheck();
}

}  // namespace

void runDialog(const DialogSpec& d) {
    // KSAY and KGET live in a frame that lasts until runDialog returns, which covers the whole of
    // dlg.run().
    xb::PrivateFrame vars;
    vars.declare("KSAY", Value::number(18));
    vars.declare("KGET", Value::number(18));
    // The dates are reset to empty on every run, so a date the user leaves empty is later filled
    // by dateFilter with the working date's month.
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    if (d.customerRange) {
        // Eight blanks, the width of a padded customer code. Blank counts as empty, so INFRTCXC
        // adds no code clause unless a from code is typed.
        core::setSlot("CRGO_I2", Value::text(std::string(8, ' ')));
        core::setSlot("CRGO_F2", Value::text(std::string(8, ' ')));
    }
    // The toggle restarts, so the caption in the title and the order the outputs use begin from
    // the same state on each run.
    if (d.order) d.order->reset();

    // Three criterion rows counted, none built: "&Criterio" finds no field.
    core::ParamDialog dlg(d.title + (d.order ? d.order->caption() : std::string()),
                          {.countedCriteria = 3});
    // The dates are the first range row, the row that dateFilter and period() read; the customer
    // row, when present, comes second.
    core::RangeRow dates = core::dateRange("Fecha:");
    if (d.toDateFixed) {
        // The to date takes the from date (RMOVER) and is never edited.
        dates.validFrom = [](core::FieldCtx& c) {
            // RMOVER's result serves as the from field's validation result.
            return core::RMOVER(c.dlg.fromSlot(1), c.dlg.toSlot(1), c.dlg.toField(1));
        };
        dates.whenTo = [](core::FieldCtx&) { return false; };
    }
    dlg.range(std::move(dates));
    if (d.customerRange) dlg.range(core::validatedRange("C\xF3" "digo del Cliente", customerCheck()));
    std::vector<core::ButtonSpec> buttons = {core::accept(d.accept), core::exitButton(),
                                             core::rangeButton(), core::criterionButton(),
                                             core::workbookButton(d.workbook)};
    // The order button and its label exist only when a toggle is given; 95 and 237 place the
    // label.
    if (d.order) buttons.push_back(core::orderButton(*d.order));
    dlg.buttons(std::move(buttons));
    if (d.order) dlg.orderLabel(*d.order, 95, 237);
    dlg.run();
}

xb::BlockPtr dateFilter(const std::string& dateField, const std::string& extra) {
    // Empty dates are filled before the filter text is built, so the filter and period() both see
    // the filled dates.
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    core::FilterText f;
    f.dateRange(dateField, 1);
    // The extra clause is joined to the date condition only when one is given, as INFRTCXC's
    // customer range is.
    if (!extra.empty()) f.add(extra);
    // The compiled block is evaluated against the current record each time core::passes is called.
    return f.compile();
}

// Taken from the sales book, so the printed header and the sheet header show the same period text.
std::string period() { return tax::book::periodLine(); }

// ---- one withholding --------------------------------------------------------------------------

std::string Party::listName() const { return found ? name : std::string("No registrado            "); }

std::string Party::listRif() const {
    // A missing party is tested first, so its empty RIF never falls back to the code. For example,
    // a found party with an empty RIF and code 00000123 gives 00000123, and a 15-character RIF
    // gives its first 12.
    if (!found) return "J-0000000000";
    if (xb::empty(Value::text(rif))) return code;
    return xb::left(rif, 12);
}

Payables::Payables(int order, bool controls) {
    // The party tables open in order 1 and are sought by code in party().
    pro_ = &core::useTable("PRO", core::BD1("QZPRO"), 1);
    ben_ = &core::useTable("BEN", core::BD1("QZBEN"), 1);
    proFields_ = {pro_->field("CLI_NOMBRE"), pro_->field("CLI_RIF"), pro_->field("CLI_TIPPER"),
                  pro_->field("CLI_RESIDE")};
    benFields_ = {ben_->field("BEN_NOMBRE"), ben_->field("BEN_RIF"), ben_->field("BEN_TIPPER"),
                  ben_->field("BEN_RESIDE")};
    if (controls) {
        // QZCOM opens under the alias FAC. With controls false, com_ and ord_ stay null, so every
        // control lookup gives an empty string.
        com_ = &core::useTable("FAC", core::BD1("QZCOM"), 1);
        ord_ = &core::useTable("ORD", core::BD1("QZORD"), 1);
        facNumero_ = com_->field("FAC_NUMERO"), facNumcon_ = com_->field("FAC_NUMCON");
        ordNumero_ = ord_->field("ORD_NUMERO"), ordRefere_ = ord_->field("ORD_REFERE"),
        ordNumcon_ = ord_->field("ORD_NUMCON");
    }
    // QZRETCXP opens last, in the order asked for. Its fields are bound once by name, so read()
    // only copies values.
    rpt_ = &core::useTable("RPT", core::BD1("QZRETCXP"), order);
    auto f = [&](const char* n) { return rpt_->field(n); };
    fecha_ = f("RXP_FECHA"), codpro_ = f("RXP_CODPRO"), tipdoc_ = f("RXP_TIPDOC"),
    numdoc_ = f("RXP_NUMDOC"), numcbt_ = f("RXP_NUMCBT"), codtar_ = f("RXP_CODTAR"),
    mtosuj_ = f("RXP_MTOSUJ"), porcen_ = f("RXP_PORCEN"), mtoret_ = f("RXP_MTORET");
}

Withholding Payables::read() const {
    // A copy of the current record, so later skips and seeks leave the values used for the row
    // unchanged.
    Withholding w;
    w.fecha = fecha_.value();
    w.codpro = codpro_.str();
    w.tipdoc = tipdoc_.str();
    w.numdoc = numdoc_.str();
    w.numcbt = numcbt_.str();
    w.codtar = codtar_.str();
    w.mtosuj = mtosuj_.num();
    w.porcen = porcen_.num();
    w.mtoret = mtoret_.num();
    return w;
}

Party Payables::party(const Withholding& w) {
    Party p;
    p.code = w.codpro;
    // A type of OP is looked up among the payees in QZBEN and any other type among the suppliers
    // in QZPRO, both by the withholding's code.
    dbf::Table& t = w.order() ? *ben_ : *pro_;
    const PartyFields& f = w.order() ? benFields_ : proFields_;
    p.found = t.seek(Value::text(w.codpro));
    // When not found, only the code is set, so listName and listRif give their placeholders.
    if (!p.found) return p;
    p.nameStored = f.nombre.str();
    // The shown name is converted from code page 850 to 1252, and the stored form stays in
    // nameStored.
    p.name = xb::cp::cp850To1252(p.nameStored);
    p.rif = f.rif.str();
    p.tipper = f.tipper.str();
    p.reside = f.reside.str();
    return p;
}

bool Payables::seekPurchase(const Withholding& w) {
    // The key is the type, supplier code and document number joined as read, padding included. A
    // null com_ makes the lookup fail.
    return com_ && com_->seek(Value::text(w.tipdoc + w.codpro + w.numdoc));
}

// Payment orders are sought by the withholding's voucher number.
bool Payables::seekOrder(const Withholding& w) { return ord_ && ord_->seek(Value::text(w.numcbt)); }

std::string Payables::control(const Withholding& w) {
    // For an order the control column shows ORD_REFERE, whereas dataControl uses ORD_NUMCON.
    if (w.order()) return seekOrder(w) ? ordRefere_.str() : std::string();
    return seekPurchase(w) ? facNumcon_.str() : std::string();
}

std::string Payables::dataInvoice(const Withholding& w) {
    if (w.order()) {
        if (!seekOrder(w)) return {};
        const std::string refere = xb::alltrim(ordRefere_.str());
        // A blank reference falls back to the untrimmed order number. For example, an empty
        // ORD_REFERE with ORD_NUMERO 0000045 gives No.orden pag:0000045.
        return refere.empty() ? "No.orden pag:" + ordNumero_.str() : refere;
    }
    return seekPurchase(w) ? facNumero_.str() : std::string();
}

std::string Payables::dataControl(const Withholding& w) {
    // For a purchase this matches control(); the two differ only for orders.
    if (w.order()) return seekOrder(w) ? ordNumcon_.str() : std::string();
    return seekPurchase(w) ? facNumcon_.str() : std::string();
}

void Payables::close() {
    for (const char* a : {"RPT", "PRO", "BEN"}) dbf::workspace().close(a);
}

// ---- the printed list -------------------------------------------------------------------

void printList(const PrintSpec& s, dbf::Table& driver,
               const std::function<bool(PrintedLine&)>& current) {
    using namespace tax::book;
    // One parameter line: the period, then the company's RIF and NIT.
    const std::string params = period() + "     RIF:" + core::NUMRIF() + " / NIT:" + core::NUMNIT();
    PlainListing book({.job = s.job, .title = s.title, .word = "Pago", .fourthStart = s.fourthStart},
                      {params});
    // print walks driver from where it stands; a record for which current returns false adds no
    // line.
    book.print(driver, [&](PlainListing& b) {
        PrintedLine l;
        if (!current(l)) return;
        // Only the day of the month is printed, and a non-date or zero day prints 0. For example,
        // the 7th prints as "  7" at width 3.
        const int day = l.fecha.isDate() && l.fecha.day() != 0
                            ? xb::date::toYmd(l.fecha.day()).day
                            : 0;
        // Every amount column is filled with 0.00, and the percentage, the only value taken from
        // the record, goes last at width 10 with two decimals. For example, 3 prints as "
        // 3.00".
        const std::string zero = xb::str(0, 12, 2);
        const std::string line = xb::str(day, 3) + " " + l.voucher + " " + l.tipo + " " +
                                 xb::left(l.name, 23) + " " + l.rif + " " + zero + " " + zero + " " +
                                 zero + " " + zero + " " + xb::str(0, 5, 2) + "%   " + " " + zero +
                                 " " + " " + xb::str(0, 5, 2) + "%   " + xb::str(l.porcen, 10, 2);
        // The percentage also goes to the detail as ntTax.
        b.detail(line, {.ntTax = l.porcen});
    });
}

void printPayables(Payables& p, const xb::BlockPtr& filter,
                   const std::function<std::string(const Party&)>& rif) {
    printList({.job = "Listado de Retencion ISRL CXP", .title = "Retencion ISRL CXP",
               .fourthStart = "Nro  COMPROBANTE     "},
              p.rpt(), [&](PrintedLine& l) {
                  // The filter is tested before any read or seek, so skipped records cost no party
                  // lookup.
                  if (!core::passes(filter)) return false;
                  const Withholding w = p.read();
                  const Party party = p.party(w);
                  // With an empty rif function, listRif() gives the RIF.
                  l = {.fecha = w.fecha, .voucher = w.numcbt, .tipo = w.tipdoc,
                       .name = party.listName(), .rif = rif ? rif(party) : party.listRif(),
                       .porcen = w.porcen};
                  return true;
              });
}

// ---- the sheet ------------------------------------------------------------------------------

Sheet registerSheet() {
    Sheet s;
    // Font set C yields its handles in a fixed order, with indexes 0 to 4 taken as company, title,
    // small, century and detail.
    s.fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::C);
    s.fCompany = font[0], s.fTitle = font[1], s.fSmall = font[2], s.fCentury = font[3],
    s.fDetail = font[4];
    // Every style borders all edges; the totals use the small font and the details the detail
    // font.
    s.centred = {.font = s.fDetail, .border = xls::kAllEdges, .align = xls::kCentre};
    s.plain = {.font = s.fDetail, .border = xls::kAllEdges};
    s.money = {.font = s.fDetail, .format = s.fmt.money, .border = xls::kAllEdges};
    s.totalMoney = {.font = s.fSmall, .format = s.fmt.money, .border = xls::kAllEdges};
    s.totalText = {.font = s.fSmall, .border = xls::kAllEdges};
    return s;
}

void header(core::WorkbookSheet& wb, const Sheet& s, const std::string& title,
            const std::vector<std::string>& heads) {
    wb.header({.companyColumn = 1, .title = title, .dateColumn = 8, .date = core::FECHASYS(),
               .params = {period()}, .paramsColumn = 1, .dateFont = s.fSmall},
              s.fCompany, s.fTitle, s.fSmall);
    // The RIF goes at row 3, column 8, and the heads fill row 4, so detail rows start at 5, as the
    // callers' NC13 counters do.
    wb.text(3, 8, "RIF: " + core::NUMRIF(), {.font = s.fCentury});
    wb.heads1(4, 1, heads, s.fCentury);
}

std::vector<std::string> nineHeads(const std::string& voucherHead) {
    // Only the second head differs between the lists.
    return {"FECHA", voucherHead, "NOMBRE O RAZON SOCIAL", "R.I.F", "%", "Sujeto", "RET.ISRL.",
            "Tp Numero Documento", "Numero Control"};
}

void writeRow(core::WorkbookSheet& wb, const Sheet& s, int row, const SheetRow& r) {
    // A non-date writes an empty text cell rather than a formatted blank date.
    wb.text(row, 1, r.fecha.isDate() ? xb::date::dtoc(r.fecha.day()) : std::string(), s.centred);
    wb.text(row, 2, r.voucher, s.centred);
    wb.text(row, 3, r.name, s.plain);
    wb.text(row, 4, r.rif, s.plain);
    // The percentage uses the money style, like the two amounts after it.
    wb.number(row, 5, r.porcen, s.money);
    wb.number(row, 6, r.mtosuj, s.money);
    wb.number(row, 7, r.mtoret, s.money);
    wb.text(row, 8, r.document, s.plain);
    wb.text(row, 9, r.control, s.plain);
}

}  // namespace tax::islr

// ---- INFRTCXP -----------------------------------------------------------------------

namespace tax::rtcxp {

using namespace tax::islr;
using xb::Value;

namespace {

// Each list has its own toggle in its anonymous namespace, so this list's order leaves INFRTCXC's
// unchanged.
core::OrderToggle PERALT11 = core::orders::numberDate();

// The withholding table in the order of the toggle: date order sought at
// the from date, or number order from the top.
void position(dbf::Table& rpt) {
    if (PERALT11.on()) {
        rpt.setOrder(1);
        rpt.goTop();
    } else {
        rpt.setOrder(4);
        rpt.seek(tax::book::fromKey(), true);
    }
}

void INF() {
    kit::CallFrame frame("INF");
    // The filter is built before the tables open, which also fills any empty dates.
    const xb::BlockPtr filter = dateFilter("RPT->RXP_FECHA");
    // Opened at order 4 with the control tables (controls defaults to true); position then sets
    // the order the toggle asks for.
    Payables p(4);
    position(p.rpt());
    printPayables(p, filter);
    p.close();
}

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // NC13 starts at row 5, under the heads of row 4; NROW goes to pageBreak.
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 5);
    const xb::BlockPtr filter = dateFilter("RPT->RXP_FECHA");
    Payables p(4);
    position(p.rpt());
    const Sheet s = registerSheet();
    core::WorkbookSheet wb("RTISRLCP.xls");
    wb.widths({{1, 8.75}, {2, 8.86}, {3, 32}, {4, 10}, {5, 10.43}, {6, 10.43}, {7, 10.43}, {8, 15.21}});
    header(wb, s, "Listado Retencion ISRL CXP " + PERALT11.caption(), nineHeads("Nro COMPROBANTE."));
    // The table is walked from where position left it to the end. A record failing the filter
    // writes no row and leaves NC13 unchanged.
    for (dbf::Table& rpt = p.rpt(); !rpt.eof(); rpt.skip()) {
        if (!core::passes(filter)) continue;
        const Withholding w = p.read();
        const Party party = p.party(w);
        writeRow(wb, s, NC13,
                 {.fecha = w.fecha, .voucher = w.numcbt, .name = party.listName(),
                  .rif = party.listRif(), .porcen = w.porcen, .mtosuj = w.mtosuj,
                  .mtoret = w.mtoret, .document = w.tipdoc + "  " + w.numdoc,
                  .control = p.control(w)});
        ++NC13;
    }
    // A blank row separates the totals: details on rows 5 to 7 leave NC13 at 8, and the totals go
    // on row 9.
    ++NC13;
    wb.text(NC13, 5, "Totales..:", s.totalText);
    // These are the totals for Sujeto and RET.ISRL., with the formula text passed as written.
    wb.formula(NC13, 6, "_SUM(3,6,nc13-1,6)", s.totalMoney);
    wb.formula(NC13, 7, "_SUM(3,7,nc13-1,7)", s.totalMoney);
    wb.pageBreak(NROW);
    return wb.finish("Retenciones ISRL CXP  en  Excel", "Realizado por KVR", false);
}

}  // namespace

void INFRTCXP() {
    kit::CallFrame frame("INFRTCXP");
    // No customer range, so the dialog shows only the date row and the order toggle.
    runDialog({.title = "Listado de Retencion ISRL CXP :", .order = &PERALT11,
               .accept = [] { INF(); }, .workbook = [] { EXCEL(); }});
}

namespace {
// Runs during static initialization, so INFRTCXP is registered under its name before anything
// calls it.
const bool registered = core::registerEntry("INFRTCXP", INFRTCXP, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::rtcxp
