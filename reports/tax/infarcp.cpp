// INFARCP: the annual income-tax withholding certificate ("ARC") of every
// supplier and payee withheld on in a calendar year: twelve months of amounts
// subject to withholding and tax withheld with their running sums, one
// 30-row block per party and document class in "ARC_001.xls". The printed
// version is the family's withholding list.
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "core/globals.h"
#include "core/helpers.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/inflvent.h"
#include "reports/tax/infrtcxp.h"

namespace tax::arcp {

using namespace tax::islr;
using xb::Value;

namespace {

core::OrderToggle PERALT11 = core::orders::numberDate();

// The work table ARC + user: a party and document class a row, twelve
// monthly buckets of tax withheld (fields 3-14), amounts subject to
// withholding (15-26) and counts (27-38).
core::CdxWorkTable arcTable() {
    dbf::Structure st = {{"CODPRO", 'C', 8, 0}, {"NOMBRE", 'C', 45, 0}};
    char name[8];
    for (int m = 1; m <= 12; ++m) {
        std::snprintf(name, sizeof name, "MES%02d", m);
        st.push_back({name, 'N', 14, 2});
    }
    for (int m = 1; m <= 12; ++m) {
        std::snprintf(name, sizeof name, "MON%02d", m);
        st.push_back({name, 'N', 16, 2});
    }
    for (int m = 1; m <= 12; ++m) {
        std::snprintf(name, sizeof name, "N%02d", m);
        st.push_back({name, 'N', 10, 2});
    }
    st.push_back({"TP", 'C', 8, 0});
    st.push_back({"RIF", 'C', 12, 0});
    st.push_back({"TIPPER", 'C', 1, 0});
    st.push_back({"RESIDE", 'C', 1, 0});
    return {.path = core::perUserTable("ARC"), .alias = "TEX", .structure = std::move(st),
            .key = "CODPRO", .tag = "TEMARCVEC1"};
}

// The year of the certificate: that of the from date.
int certificateYear() {
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    const Value from = core::slot("CRGO_I1");
    return from.isDate() && from.day() != 0 ? xb::date::toYmd(from.day()).year : 0;
}

// Fills the work table with the withholdings of `year`; it is left in the
// order its rows were created, at the top.
dbf::Table& fill(int year) {
    const core::CdxWorkTable w = arcTable();
    dbf::Table& tex = w.open();
    Payables p(3, false);
    dbf::Table& rpt = p.rpt();
    rpt.goTop();
    // The rows of each party (record numbers), so that a withholding finds
    // its row without a search from the top: the row whose class contains
    // the document type.
    std::unordered_map<std::string, std::vector<std::uint32_t>> rows;
    dbf::Field tp = tex.field("TP"), codpro = tex.field("CODPRO"), nombre = tex.field("NOMBRE"),
               rif = tex.field("RIF"), reside = tex.field("RESIDE"), tipper = tex.field("TIPPER");
    // Fields by number (1-based, as FIELDPUT): 3-14 MES, 15-26 MON, 27-38 N.
    std::vector<dbf::Field> byNumber;
    for (int i = 0; i < tex.fieldCount(); ++i) byNumber.push_back(tex.field(i));
    for (; !rpt.eof(); rpt.skip()) {
        const Withholding r = p.read();
        if (!r.fecha.isDate() || r.fecha.day() == 0) continue;
        const auto ymd = xb::date::toYmd(r.fecha.day());
        if (ymd.year != year) continue;
        bool found = false;
        for (std::uint32_t recno : rows[r.codpro]) {
            tex.goTo(recno);
            if (xb::textContains(r.tipdoc, tp.str())) {
                found = true;
                break;
            }
        }
        if (!found) {
            tex.append();
            rows[r.codpro].push_back(tex.recno());
        }
        codpro.put(Value::text(r.codpro));
        tp.put(Value::text(r.order() ? "OP" : "FCCRDBAN"));
        const int m = ymd.month;
        // FIELDPUT by number (1-based): field m + 2 is MESm, m + 14 MONm,
        // m + 26 Nm.
        auto add = [&](int number, double amount) {
            const dbf::Field& f = byNumber[static_cast<std::size_t>(number - 1)];
            f.put(Value::number(f.num() + amount));
        };
        add(m + 2, r.mtoret);
        add(m + 14, r.mtosuj);
        add(m + 26, 1);
        // The party: the supplier, or the payee for a payment order or a
        // supplier not found.
        Withholding asSupplier = r;
        asSupplier.tipdoc = "FC";
        Party party = r.order() ? Party{} : p.party(asSupplier);
        if (!party.found) {
            Withholding asPayee = r;
            asPayee.tipdoc = "OP";
            party = p.party(asPayee);
        }
        if (party.found) {
            nombre.put(Value::text(party.nameStored));
            rif.put(Value::text(party.rif));
            reside.put(Value::text(party.reside));
            tipper.put(Value::text(party.tipper));
        } else {
            nombre.put(Value::text("No Registrado"));
        }
    }
    dbf::Table& done = w.index();
    done.setOrder(0);
    done.goTop();
    return done;
}

void INF() {
    kit::CallFrame frame("INF");
    const xb::BlockPtr filter = dateFilter("RPT->RXP_FECHA");
    Payables p(3);
    p.rpt().seek(tax::book::fromKey(), true);
    printPayables(p, filter);
    p.close();
}

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 1),
        NCONTA("NCONTA", 0);
    const int year = certificateYear();
    dbf::Table& tex = fill(year);

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font =
        core::registerFonts({{"Arial", 9, true}, {"Arial", 9, false}, {"Arial", 8, true}});
    const int fBold9 = font[0], fArial9 = font[1], fBold8 = font[2];
    const xls::Style bold9{.font = fBold9}, arial9{.font = fArial9}, bold8{.font = fBold8};
    const xls::Style head{.font = fBold8, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style cell{.font = fArial9, .format = fmt.money, .border = xls::kAllEdges};

    core::WorkbookSheet wb("ARC_001.xls");
    wb.widths({{1, 0.83}, {2, 11.71}, {3, 13.71}, {4, 13.71}, {5, 13.71}, {6, 13.71}, {7, 12.57}});
    const std::string fromText = xb::date::dtoc(core::slot("CRGO_I1").day());
    const std::string yearText = xb::right(fromText, 4);
    dbf::Field codpro = tex.field("CODPRO"), nombre = tex.field("NOMBRE"), rif = tex.field("RIF"),
               tipper = tex.field("TIPPER"), reside = tex.field("RESIDE");
    int k = 0;
    for (; !tex.eof(); tex.skip()) {
        if (codpro.str().empty()) continue;
        NCONTA = 0;
        const int b = NC13;
        wb.text(b, 1, core::EMPRESA(), bold9);
        wb.text(b, 5, "RIF: " + core::NUMRIF(), bold9);
        wb.text(b, 7, "Fecha:" + xb::date::dtoc(core::FECHASYS().day()), bold8);
        wb.text(b + 1, 1, "Borrador ARC de Retenciones de Impuesto sobre la Renta ", arial9);
        wb.text(b + 1, 7, "Hora :" + xb::time(), bold8);
        wb.text(b + 2, 1, "Periodo Anual Desde: 01/01/" + yearText + " Hasta: 31/12/" + yearText, bold8);
        wb.text(b + 4, 1,
                "NOMBRE: " + xb::cp::cp850To1252(nombre.str()) + " RIF/CI: " + rif.str(), bold8);
        wb.text(b + 5, 1,
                std::string("TIPO PERSONA: ") + (tipper.str() == "J" ? " Juridica" : " Natural") +
                    (reside.str() == "N" ? " No Residente" : " Residente"),
                bold8);
        const char* heads[] = {"MESES", "MONTO SUJETO", "IMPTO. RETENIDO", "ACUMULADO", "IMPTO  ACUM.",
                               "No DOC"};
        for (int c = 0; c < 6; ++c) wb.text(b + 6, c + 2, heads[c], head);
        NC13 = b + 6;
        for (int m = 1; m <= 12; ++m) {
            NCONTA = m;
            const int r = b + 6 + m;
            wb.text(r, 2, "MES " + xb::strzero(m, 2), cell);
            wb.number(r, 3, tex.field(m + 13).num(), cell);
            wb.number(r, 4, tex.field(m + 1).num(), cell);
            wb.formula(r, 5, m == 1 ? "_CELL(nc13+NCONTA,3)" : "_CELL(NC13+NCONTA-1,5) +_CELL(nc13+NCONTA,3)",
                       cell);
            wb.formula(r, 6, m == 1 ? "_CELL(nc13+NCONTA,4)" : "_CELL(NC13+NCONTA-1,6) +_CELL(nc13+NCONTA,4)",
                       cell);
            wb.number(r, 7, tex.field(m + 25).num(), cell);
        }
        wb.text(b + 21, 2,
                "Firma y Sello Agente de Retencion___________________              Comprobante  Recibido _________________" +
                    xb::str(++k, 10),
                bold9);
        NC13 = b + 30;
    }
    return wb.finish("Borrador ARC CXP  en  Excel", "Realizado por KVR", false);
}

}  // namespace

void INFARCP() {
    kit::CallFrame frame("INFARCP");
    runDialog({.title = "Listado de Retencion ISRL CXP :", .order = &PERALT11,
               .accept = [] { INF(); }, .workbook = [] { EXCEL(); }, .toDateFixed = true});
}

namespace {
const bool registered = core::registerEntry("INFARCP", INFARCP, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::arcp
