// INFRCXPD: the income-tax withholdings on payables of a period grouped by
// withholding rate, each group under its conceptCode and person type with its
// totals, written to "RTCXPD.xls" (no printed version).
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/infrtcxp.h"

namespace tax::rcxpd {

using namespace tax::islr;
using xb::Value;

namespace {

// The person type of a rate code: character 4 "J" legal, character 5 "N"
// non-domiciled.
std::string personType(const std::string& code) {
    // Positions count from 1, so only the fourth and fifth characters decide: "J" then "N" gives
    // "Persona Juridica No Domiciliado ", and anything else falls back to natural and domiciled,
    // always with a trailing blank.
    const std::string c4 = xb::substr(code, 4, 1), c5 = xb::substr(code, 5, 1);
    return std::string(c4 == "J" ? "Persona Juridica" : "Persona Natural") + " " +
           (c5 == "N" ? "No Domiciliado" : "Domiciliado") + " ";
}

// A group is detected only when codtar differs from the previous accepted row, so order 5 of the
// payables must keep each rate code's rows together; otherwise one code would open two groups.
bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // NC13 is the next row to write and NCONTA the first detail row of the current group; both
    // names also appear inside the sum formulas.
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 5),
        NCONTA("NCONTA", 5);
    const xb::BlockPtr filter = dateFilter("RPT->RXP_FECHA");
    dbf::Table& rte = core::useTable("RTE", core::BDQZ("QZCONRET"), 1);
    Payables p(5);
    p.rpt().goTop();
    const Sheet s = registerSheet();
    const xls::Style group{.font = s.fDetail};
    core::WorkbookSheet wb("RTCXPD.xls");
    wb.widths({{1, 8.75}, {2, 8.86}, {3, 32}, {4, 10}, {5, 10.43}, {6, 10.43}, {7, 10.43}, {8, 15.21}});
    header(wb, s, "Listado Retencion ISRL CXP DETALLADO ", nineHeads("Nro COMPROBANTE."));

    // Totals go one row above NC13 and sum from NCONTA to NC13-2. For the first group, NC13 goes
    // from 5 to 6, heads fill rows 6 and 7, and details start at 8; with details on rows 8 to 10,
    // NC13 is 11, the change raises it to 13, and the totals land on row 12, summing rows 8 to 11.
    auto groupTotals = [&](const std::string& label) {
        wb.text(NC13 - 1, 5, label, s.totalText);
        wb.formula(NC13 - 1, 6, "_SUM(NCONTA,6,nc13-2,6)", s.totalMoney);
        wb.formula(NC13 - 1, 7, "_SUM(NCONTA,7,nc13-2,7)", s.totalMoney);
    };
    bool any = false;
    std::string code;
    double sujeto = 0, retenido = 0;
    for (dbf::Table& rpt = p.rpt(); !rpt.eof(); rpt.skip()) {
        if (!core::passes(filter)) continue;
        const Withholding w = p.read();
        if (!any || w.codtar != code) {
            ++NC13;
            if (any) {
                ++NC13;
                groupTotals("Totales..: " + code + xb::str(NCONTA.get(), 10));
            }
            const std::string conceptCode = xb::left(w.codtar, 3);
            const std::string name = rte.seek(Value::text(conceptCode))
                                         ? xb::cp::cp850To1252(rte.field("CTR_DESCRI").str())
                                         : std::string();
            wb.text(NC13, 1, conceptCode + " " + name, group);
            wb.text(NC13 + 1, 1, personType(w.codtar), group);
            NC13 += 2;
            NCONTA = NC13.get();
            code = w.codtar;
            any = true;
        }
        const Party party = p.party(w);
        writeRow(wb, s, NC13,
                 {.fecha = w.fecha, .voucher = w.numcbt, .name = party.listName(),
                  .rif = party.listRif(), .porcen = w.porcen, .mtosuj = w.mtosuj,
                  .mtoret = w.mtoret, .document = w.tipdoc + "  " + w.numdoc,
                  .control = p.control(w)});
        ++NC13;
        // The general totals are running sums, not formulas over the group totals.
        sujeto += w.mtosuj;
        retenido += w.mtoret;
    }
    // With no accepted row, no totals are written.
    if (any) {
        NC13 += 2;
        groupTotals("Totales..: " + code);
        ++NC13;
        wb.text(NC13, 5, "Totales General.:", s.totalText);
        wb.number(NC13, 6, sujeto, s.totalMoney);
        wb.number(NC13, 7, retenido, s.totalMoney);
    }
    wb.pageBreak(NROW);
    return wb.finish("Retenciones ISRL CXP Detallado en  Excel", "Realizado por KVR", false);
}

}  // namespace

void INFRCXPD() {
    kit::CallFrame frame("INFRCXPD");
    // The accept action is empty, so only the workbook button produces output.
    runDialog({.title = "Listado de Retencion ISRL CXP DETALLADO:", .accept = [] {},
               .workbook = [] { EXCEL(); }});
}

namespace {
const bool registered = core::registerEntry("INFRCXPD", INFRCXPD, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::rcxpd
