// INFRTCX1: the fields of the tax authority's income-tax withholding file
// for a period (party RIF, invoice and control numbers, concept, amount and
// percentage), in date or number order; printed as the family's list or
// written to "RTI_DATOS.xls".
#include "core/globals.h"
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/inflvent.h"
#include "reports/tax/infrtcxp.h"

namespace tax::rtcx1 {

using namespace tax::islr;
using xb::Value;

namespace {

core::OrderToggle PERALT11 = core::orders::numberDate();

void position(dbf::Table& rpt) {
    if (PERALT11.on()) {
        rpt.setOrder(1);
        rpt.goTop();
    } else {
        rpt.setOrder(4);
        rpt.seek(tax::book::fromKey(), true);
    }
}

// The RIF of the file: "-" and "." removed; `missing` for a party in
// neither table.
std::string dataRif(const Party& p, const std::string& missing) {
    if (!p.found) return missing;
    return xb::strtran(xb::strtran(p.listRif(), "-", ""), ".", "");
}

void INF() {
    kit::CallFrame frame("INF");
    const xb::BlockPtr filter = dateFilter("RPT->RXP_FECHA");
    Payables p(4, false);
    position(p.rpt());
    printPayables(p, filter, [](const Party& party) { return dataRif(party, "J0000000000"); });
    p.close();
}

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 5);
    const xb::BlockPtr filter = dateFilter("RPT->RXP_FECHA");
    Payables p(4);
    position(p.rpt());
    const Sheet s = registerSheet();
    core::WorkbookSheet wb("RTI_DATOS.xls");
    wb.widths({{1, 7.43}, {2, 13}, {3, 11.29}, {4, 13.14}, {5, 11.43}, {6, 11.43}, {7, 15.71}});
    header(wb, s, "Data para Crear archivo XML de retISRLSalariosOtras " + PERALT11.caption(),
           {"ID", "RIF", "FACTURA", "CONTROL", "CONCEPTO", "MONTO", "PORCENTAJE"});
    int id = 0;
    for (dbf::Table& rpt = p.rpt(); !rpt.eof(); rpt.skip()) {
        if (!core::passes(filter)) continue;
        const Withholding w = p.read();
        const Party party = p.party(w);
        const int r = NC13;
        wb.number(r, 1, ++id, s.centred);
        wb.text(r, 2, xb::alltrim(dataRif(party, "J-0000000000")), s.centred);
        wb.text(r, 3, p.dataInvoice(w), s.plain);
        wb.text(r, 4, p.dataControl(w), s.plain);
        wb.text(r, 5, xb::left(w.codtar, 3), s.plain);
        wb.number(r, 6, w.mtosuj, s.money);
        wb.number(r, 7, w.porcen, s.money);
        ++NC13;
    }
    wb.pageBreak(NROW);
    return wb.finish("Retenciones ISRL CXP  en  Excel", "Realizado por KVR", false);
}

}  // namespace

void INFRTCX1() {
    kit::CallFrame frame("INFRTCX1");
    runDialog({.title = "Data para Crear archivo XML de retISRLSalariosOtras:", .order = &PERALT11,
               .accept = [] { INF(); }, .workbook = [] { EXCEL(); }});
}

namespace {
const bool registered = core::registerEntry("INFRTCX1", INFRTCX1, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::rtcx1
