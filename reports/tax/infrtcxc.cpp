// INFRTCXC: the income-tax withholdings the company's customers made on its
// invoices in a period, for a range of customers, in date or number order;
// printed on the plain sales book's frame or written to "RTISRLCC.xls".
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/inflvent.h"
#include "reports/tax/infrtcxp.h"

namespace tax::rtcxc {

using namespace tax::islr;
using xb::Value;

namespace {

// Lists the customer withholdings of QZRETCXC that pass a date filter and, when a from code is
// given, a customer code range. INF prints them through printList, and EXCEL writes one
// nine-column row for each to a workbook. Selection opens the tables, compiles the filter and
// positions QZRETCXC. Both outputs then walk the table from there to its end, looking up the
// customer in QZCLI and, for the sheet, the control number in QZFAC. PERALT11 is this module's own
// order toggle, reset and switched by the dialog that INFRTCXC runs.
core::OrderToggle PERALT11 = core::orders::numberDate();

// Dates, customer range and tables of a press.
struct Selection {
    xb::BlockPtr filter;
    dbf::Table *cli = nullptr, *fac = nullptr, *rpt = nullptr;
    dbf::Field fecha, codcli, tipdoc, numdoc, numrec, mtosuj, porcen, mtoret, numcon;

    Selection() {
        // The range clause is added only when the from code is not empty. ALLTRIM on both sides
        // compares the codes without their padding, and the clause reads cRgo_I2 and cRgo_F2 each
        // time a record is tested, not here.
        const bool range = !xb::empty(core::slot("CRGO_I2"));
        filter = dateFilter("RPT->RXC_FECHA",
                            range ? "ALLTRIM(RPT->RXC_CODCLI) >=ALLTRIM(cRgo_I2) .and. "
                                    "ALLTRIM(RPT->RXC_CODCLI) <= ALLTRIM(cRgo_F2)"
                                  : "");
        cli = &core::useTable("CLI", core::BD1("QZCLI"), 1);
        fac = &core::useTable("FAC", core::BD1("QZFAC"), 1);
        // With the toggle on, QZRETCXC takes order 1 and is used as opened. With it off, it takes
        // order 4 and is sought with tax::book::fromKey(), so the walk starts there rather than at
        // the top.
        rpt = &core::useTable("RPT", core::BD1("QZRETCXC"), PERALT11.on() ? 1 : 4);
        if (!PERALT11.on()) rpt->seek(tax::book::fromKey(), true);
        auto f = [&](const char* n) { return rpt->field(n); };
        fecha = f("RXC_FECHA"), codcli = f("RXC_CODCLI"), tipdoc = f("RXC_TIPDOC"),
        numdoc = f("RXC_NUMDOC"), numrec = f("RXC_NUMREC"), mtosuj = f("RXC_MTOSUJ"),
        porcen = f("RXC_PORCEN"), mtoret = f("RXC_MTORET");
        // QZFAC's control-number field, read by control() after its seek.
        numcon = fac->field("FAC_NUMCON");
    }
    // The sales document's control number; empty when not found.
    std::string control() {
        // The key is the type and number joined as stored, padding included. A failed seek yields
        // an empty string, which leaves the sheet's control cell blank.
        return fac->seek(Value::text(tipdoc.str() + numdoc.str())) ? numcon.str() : std::string();
    }
    void close() {
        // Closes by alias the three tables the constructor opened.
        for (const char* a : {"RPT", "CLI", "FAC"}) dbf::workspace().close(a);
    }
};

void INF() {
    kit::CallFrame frame("INF");
    // Selection must be built before PartyLookup, which takes the QZCLI table that Selection
    // opens.
    Selection s;
    tax::book::PartyLookup parties(*s.cli);
    printList({.job = "Listado de Retencion ISRL CxC", .title = "Retencion ISRL CxC",
               .fourthStart = "Nro  RECIBO     "},
              *s.rpt, [&](PrintedLine& l) {
                  // A record failing the filter prints nothing. The walk still goes on to the end
                  // of the table, since a record past the to date does not stop it.
                  if (!core::passes(s.filter)) return false;
                  const tax::book::Party p = parties.find(s.codcli.str());
                  l = {.fecha = s.fecha.value(), .voucher = s.numrec.str(), .tipo = s.tipdoc.str(),
                       .name = tax::book::printedName(p),
                       .rif = tax::book::printedRif(p, s.codcli.str()), .porcen = s.porcen.num()};
                  return true;
              });
    s.close();
}

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // NC13 is the sheet row and starts at 5, under the heads that header writes on row 4. NROW is
    // handed to pageBreak.
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 5);
    Selection s;
    tax::book::PartyLookup parties(*s.cli);
    const Sheet sh = registerSheet();
    core::WorkbookSheet wb("RTISRLCC.xls");
    wb.widths({{1, 8.75}, {2, 8.86}, {3, 32}, {4, 10}, {5, 10.43}, {6, 10.43}, {7, 10.43}, {8, 15.21}});
    header(wb, sh, "Listado Retencion ISRL CxC " + PERALT11.caption(), nineHeads("Nro RECIBO."));
    for (; !s.rpt->eof(); s.rpt->skip()) {
        if (!core::passes(s.filter)) continue;
        const tax::book::Party p = parties.find(s.codcli.str());
        writeRow(wb, sh, NC13,
                 {.fecha = s.fecha.value(), .voucher = s.numrec.str(),
                  .name = tax::book::sheetName(p), .rif = tax::book::sheetRif(p, p.codigo),
                  .porcen = s.porcen.num(), .mtosuj = s.mtosuj.num(), .mtoret = s.mtoret.num(),
                  .document = s.tipdoc.str() + "  " + s.numdoc.str(), .control = s.control()});
        ++NC13;
    }
    // One more step leaves a blank row under the last detail. With three details on rows 5 to 7,
    // NC13 is 8 after the loop and the totals go on row 9.
    ++NC13;
    wb.text(NC13, 5, "Totales..:", sh.totalText);
    // These are the totals of columns 6 and 7 (Sujeto and RET.ISRL.). The formula text refers to
    // nc13 and is passed as written.
    wb.formula(NC13, 6, "_SUM(3,6,nc13-1,6)", sh.totalMoney);
    wb.formula(NC13, 7, "_SUM(3,7,nc13-1,7)", sh.totalMoney);
    wb.pageBreak(NROW);
    return wb.finish("Retenciones ISRL CxC  en  Excel", "Realizado por KVR", false);
}

}  // namespace

void INFRTCXC() {
    kit::CallFrame frame("INFRTCXC");
    // customerRange adds the code row and its blank slots, and the Selection constructor tests
    // those slots.
    runDialog({.title = "Listado de Retencion ISRL CxC :", .order = &PERALT11,
               .accept = [] { INF(); }, .workbook = [] { EXCEL(); }, .customerRange = true});
}

namespace {
// Runs during static initialization, so INFRTCXC is registered under its name before anything
// calls it.
const bool registered = core::registerEntry("INFRTCXC", INFRTCXC, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::rtcxc
