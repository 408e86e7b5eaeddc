// INFCOTIP: where each quotation of a date range stands on its way through
// the workshop: its production programme, production order, the order's
// progress (units done of units ordered) with a status word, delivery note
// and invoice; "en espera" where a stage has no document yet. Workbook
// "COTI_P.xls" only.
#include <string>
#include <vector>

#include "core/helpers.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/production/workshop.h"

namespace production::infcotip {

using xb::Value;
namespace ws = production::workshop;

namespace {

const char* const kTitle = "Reporte de trabajos pendientes Ordenado Por Fecha";
const char* const kWaiting = "en espera";

// One quotation's way through the chain; cleared for every quotation.
// Dates are kept as values: a stage without a document shows the blank date.
struct Chain {
    std::string programme = kWaiting, priority;
    std::string order = kWaiting;
    std::string progress, status;
    std::string note = kWaiting;
    std::string invoice = kWaiting;
    Value programmeDate = Value::emptyDate(), orderDate = Value::emptyDate(),
          noteDate = Value::emptyDate(), invoiceDate = Value::emptyDate();
};

// The text rule with the quotation number on the right: a blank linked
// field never matches (a blank right side would match every quotation).
bool sameQuotation(const std::string& linked, const std::string& quotation) {
    return xb::opCompare("=", Value::text(xb::alltrim(linked)), Value::text(xb::alltrim(quotation)));
}

// Reads the customer's records of `t` (sought by C in its customer order)
// while `codeField` equals C; `take` sees each one.
template <class Take>
void customerRecords(dbf::Table& t, const Value& c, const char* codeField, Take take) {
    dbf::Field code = t.field(codeField);
    t.seek(c);
    for (; !t.eof() && xb::opCompare("=", code.value(), c); t.skip()) take();
}

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 6);
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    core::FilterText filter;
    filter.add("DTOS(COTI->FAC_FECHA) >= DTOS(cRgo_I1) .and. DTOS(COTI->FAC_FECHA) <= DTOS(cRgo_F1)");
    const xb::BlockPtr BLOQ = filter.compile();

    dbf::Table& coti = core::useTable("COTI", core::BD1("QZCOTZ"), 3);
    dbf::Table& prog = core::useTable("PROG", core::BD1("PROGRAMA"), 3);
    dbf::Table& prod = core::useTable("PROD", core::BD1("PRODUCC"), 3);
    dbf::Table& pccm = core::useTable("PCCM", core::BD1("PCCMOV"), 1);
    dbf::Table& nte = core::useTable("NTE", core::BD1("QZNOTAE"), 2);
    dbf::Table& fac = core::useTable("FAC", core::BD1("QZFAC"), 2);
    coti.seek(Value::text(xb::date::dtos(core::slot("CRGO_I1").day())), true);

    const ws::Styles s = ws::registerStyles();
    core::WorkbookSheet wb("COTI_P.xls");
    wb.widths({{1, 3.14}, {2, 7.86}, {3, 8.71}, {4, 8.15}, {5, 30.71}, {6, 26.71}, {7, 8.86}, {8, 5.86}});
    ws::header(wb, s, 2, 11, std::string(kTitle) + " ", ws::periodLine());
    ws::heads(wb, s,
              {"Opr.", "Fecha", "Numero", "CODIGO", "Nombre", "Descripcion", "Cantidad", "Prioridad",
               "Fecha", "Numero", "Fecha", "Numero", "Evolucion", "Estatus", "Fecha", "Numero", "Fecha",
               "Numero"},
              {"Nro", "cotizacion", "Documento", "Cliente", "Cliente", "", "", "", "Programa", "Programa",
               "O.Produccion", "O.Produccion", "Orden Remate", "Orden Remate", "Nota Entrega",
               "Nota Entrega", "Factura", "Factura"});

    dbf::Field fFecha = coti.field("FAC_FECHA"), fNumero = coti.field("FAC_NUMERO"),
               fCodcli = coti.field("FAC_CODCLI"), fNomcli = coti.field("FAC_NOMCLI"),
               fObser = coti.field("FAC_OBSER"), fTotbot = coti.field("FAC_TOTBOT");
    dbf::Field pNumcot = prog.field("PRO_NUMCOT"), pDocume = prog.field("PRO_DOCUME"),
               pFecha = prog.field("PRO_FECHA"), pPriori = prog.field("PRO_PRIORI");
    dbf::Field oNumcot = prod.field("PCC_NUMCOT"), oDocume = prod.field("PCC_DOCUME"),
               oFecha = prod.field("PCC_FECHA");
    dbf::Field mDocume = pccm.field("MOV_DOCUME"), mCanund = pccm.field("MOV_CANUND"),
               mCanpcc = pccm.field("MOV_CANPCC");
    dbf::Field nAsodoc = nte.field("FAC_ASODOC"), nNumero = nte.field("FAC_NUMERO"),
               nFecha = nte.field("FAC_FECHA");
    dbf::Field iDocnit = fac.field("FAC_DOCNIT"), iNumero = fac.field("FAC_NUMERO"),
               iFecha = fac.field("FAC_FECHA");

    const xls::Style centred = s.centred(), plain = s.plain();
    int sequence = 0;
    for (; !coti.eof(); coti.skip()) {
        if (!core::passes(BLOQ)) continue;
        const Value c = fCodcli.value();
        const std::string q = fNumero.str();
        Chain k;
        // Programme: the last of the customer's programmes made for the quotation.
        customerRecords(prog, c, "PRO_CODCLI", [&] {
            if (!xb::opCompare("=", Value::text(q), pNumcot.value())) return;
            k.programme = pDocume.str();
            k.programmeDate = pFecha.value();
            k.priority = pPriori.str();
        });
        // Production order.
        bool ordered = false;
        customerRecords(prod, c, "PCC_CODCLI", [&] {
            if (!xb::opCompare("=", Value::text(q), oNumcot.value())) return;
            k.order = oDocume.str();
            k.orderDate = oFecha.value();
            ordered = true;
        });
        // Progress: units ordered U and done D over the order's lines.
        if (ordered) {
            k.status.clear();
            const Value number = Value::text(k.order);
            if (pccm.seek(number)) {
                double u = 0, d = 0;
                const int places = mCanund.value().displayDecimals();
                for (; !pccm.eof() && xb::opCompare("==", mDocume.value(), number); pccm.skip()) {
                    u += mCanund.num();
                    d += mCanpcc.num();
                }
                k.progress = xb::alltrim(xb::str(u, 20, places)) + " / " +
                             xb::alltrim(xb::str(d, 20, places));
                k.status = d == 0 ? "Sin Comenzar" : d < u ? "En Proceso" : d == u ? "Listo" : "";
            }
        } else {
            k.status = kWaiting;
        }
        // Invoice: any document of the customer carrying the quotation number.
        customerRecords(fac, c, "FAC_CODCLI", [&] {
            if (!sameQuotation(iDocnit.str(), q)) return;
            k.invoice = iNumero.str();
            k.invoiceDate = iFecha.value();
        });
        // Delivery note.
        customerRecords(nte, c, "FAC_CODCLI", [&] {
            if (!sameQuotation(nAsodoc.str(), q)) return;
            k.note = nNumero.str();
            k.noteDate = nFecha.value();
        });

        const int r = NC13;
        wb.text(r, 1, core::strWhole(++sequence, 3), centred);
        wb.text(r, 2, ws::dateText(fFecha.value()), centred);
        wb.text(r, 3, q, centred);
        wb.text(r, 4, fCodcli.str(), centred);
        wb.text(r, 5, ws::shown(fNomcli.str()), plain);
        wb.text(r, 6, ws::shown(fObser.str()), plain);
        wb.number(r, 7, fTotbot.num(), {.font = s.centuryBold, .format = s.money,
                                        .border = xls::kAllEdges, .align = xls::kCentre});
        wb.text(r, 8, ws::shown(k.priority), centred);
        wb.text(r, 9, ws::dateText(k.programmeDate), centred);
        wb.text(r, 10, k.programme, centred);
        wb.text(r, 11, ws::dateText(k.orderDate), centred);
        wb.text(r, 12, k.order, plain);
        wb.text(r, 13, k.progress, centred);
        wb.text(r, 14, k.status, plain);
        wb.text(r, 15, ws::dateText(k.noteDate), centred);
        wb.text(r, 16, k.note, plain);
        wb.text(r, 17, ws::dateText(k.invoiceDate), centred);
        wb.text(r, 18, k.invoice, plain);
        ++NC13;
    }
    ws::totalRow(wb, s, NC13, 6, "Total..:", {7});
    wb.finish("Reporte de trabajos pendientes", "Realizado por Voruzav", false);
}

void INFCOTIP() {
    kit::CallFrame frame("INFCOTIP");
    xb::PrivateFrame vars;
    ws::runDialog(kTitle, ws::programmeCriteria(), [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFCOTIP", INFCOTIP);

}  // namespace

}  // namespace production::infcotip
