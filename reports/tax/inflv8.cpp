// INFLV8: the VAT sales book in the tax authority's layout: one row per
// invoice, debit and credit note of the period with the control number, the
// transaction type, the affected document, the VAT withheld and perceived,
// and the summary of the monthly VAT return's lines; printed with preview
// (the shorter set of columns) or written to "LVSENIAT.xls". The VAT
// withheld counts when the document was settled within the period; the
// withholdings settled in the period for documents of earlier months come
// from QZFACP. INFLV10 and INFLV69 are members of the same design.
#include "reports/tax/inflv8.h"

#include <array>
#include <optional>
#include <utility>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/inflvent.h"

namespace tax::seniat {

using namespace tax::book;
using xb::Value;

namespace {

// The dialog's title for every member; the member's own title only heads the workbook's row 2,
// followed by the company's RIF.
const char* const kTitle = "Listado de libro de ventas Ordenado Por Fecha";

using core::dtoc;
// Dates become their DTOS text so that bookRow can compare them as strings: text of the form year,
// month, day orders the same way the dates do.
std::string dtos(const Value& v) { return xb::date::dtos(v.day()); }

// The period's filter and the two tables of one press. The constructor fills the dates first,
// because both the filter's date range and the seek read CRGO_I1 and CRGO_F1, which the dialog
// starts out empty.
struct Selection {
    xb::BlockPtr filter;
    dbf::Table* cli = nullptr;
    dbf::Table* fac = nullptr;

    Selection() {
        core::fillEmptyDates(1, core::MonthOf::WorkingDate);
        core::FilterText f;
        f.dateRange("FAC->FAC_FECHA", 1);
        // The dialog sets CRGO_C1 to a blank, which counts as empty in xBase, so the state test
        // joins the filter only when a state was typed.
        f.addIf(!xb::empty(core::slot("CRGO_C1")), " FAC->FAC_ESTADO   == cRgo_C1");
        // Only invoices, debit notes and credit notes pass; the $ test checks that the type is a
        // substring of 'FC,DB,CR'.
        f.add(" FAC->FAC_TIPO $'FC,DB,CR' ");
        filter = f.compile();
        fac = &core::useTable("FAC", core::BD1("QZFAC"), 3);
        cli = &core::useTable("CLI", core::BD1("QZCLI"), 1);
        // A soft seek on the DTOS key of the from date, under order 3, leaves the table on the
        // first record dated on or after that date. The loops run from there to end of file, and
        // the filter drops whatever lies past the to date.
        fac->seek(fromKey(), true);
    }
};

// The VAT withheld by the customer's percentage: tax x CLI_PORIVA / 100
// when the percentage is positive, FAC_RETIVA when that gives 0.
double withheldByPercentage(const Document& d, const Party& p) {
    // Example: tax 120 and CLI_PORIVA 75 give 90. A percentage of 0, a party that was not found,
    // or a tax of 0 gives 0, so FAC_RETIVA is used instead.
    const double w = p.poriva > 0 ? d.tax * p.poriva / 100 : 0;
    return w != 0 ? w : d.retiva;
}

// ---- the printed version (the same in every member) -----------------------------

void INF() {
    kit::CallFrame frame("INF");
    Selection s;
    DocumentFields fields(*s.fac);
    PartyLookup parties(*s.cli);
    // ntRate 12 is the rate printed in the non-taxpayer columns of every detail line.
    PlainListing book({.job = "Listado de Libro de Ventas", .title = "LIBRO DE VENTAS", .ntRate = 12},
                      {periodLine()});
    // print walks the table and skips to the next record itself, so the callback only has to
    // handle the current record.
    book.print(*s.fac, [&](PlainListing& b) {
        if (!core::passes(s.filter)) return;
        const Document d = fields.read(Signs::Sales, true);
        const Party p = parties.find(d.codcli);
        // An untaxed document (neto equal to bruto) shows nothing withheld, whatever the
        // customer's percentage is.
        const double withheld = d.untaxed ? 0 : withheldByPercentage(d, p);
        // The voucher and the amount withheld in the middle column.
        b.document(d, p, xb::left(p.rif, 12), d.docfis + " " + xb::str(withheld, 12, 2), withheld);
    });
    // The tables are closed only after print has written the listing's closing totals.
    dbf::workspace().close("CLI");
    dbf::workspace().close("FAC");
}

// ---- the workbook -------------------------------------------------------------

// One book row as the workbook writes it.
struct Row {
    // The amounts carry the document's sign, so credit notes subtract from the column totals.
    double total = 0, exempt = 0, base = 0, tax = 0, withheld = 0;
    Value rate;
    std::string type = "01-Reg";
    bool annulled = false;
};

// The workbook's values for one document. The withheld amount depends on the member's mode, then
// untaxed and annulled documents zero the taxed parts; the annulled check comes last so it
// overrides everything else.
Row bookRow(const Member& m, const Document& d, const Party& p) {
    Row r;
    r.total = d.total;
    r.base = d.baseSigned;
    r.rate = d.rate;
    r.tax = d.tax;
    // Example: a credit note with exoner 10 and otros 5 gives an exempt amount of -15.
    r.exempt = (d.exoner + d.otros) * d.sign;
    if (m.settledWithholding) {
        const std::string paid = dtos(d.fechap);
        // The amount counts only for state "C" with a payment date from CRGO_I1 to CRGO_F1, both
        // ends included. A document of this month that is settled next month shows 0 here, and it
        // is listed in that later month's block of earlier months.
        r.withheld = d.estado == "C" && paid >= dtos(core::slot("CRGO_I1")) &&
                             paid <= dtos(core::slot("CRGO_F1"))
                         ? d.retiva
                         : 0;
    } else {
        r.withheld = withheldByPercentage(d, p);
    }
    // Total and exempt stay as they are, so an untaxed sale still adds to columns 13 and 14.
    if (d.untaxed) r.base = r.tax = r.withheld = 0;
    // An annulled document keeps its row, with type "03-Anu" and every amount 0. The rate becomes
    // the number 0, so column 16 shows 0 instead of a blank cell.
    if (d.estado == "A") {
        r.annulled = true;
        r.total = r.base = r.tax = r.withheld = r.exempt = 0;
        r.rate = Value::number(0);
        r.type = "03-Anu";
    }
    return r;
}

bool EXCEL(const Member& m) {
    kit::CallFrame frame("EXCEL");
    // The counters are named so that the formulas can refer to nc13. NC13 starts at 6, the first
    // detail row, because the two heading rows sit at rows 4 and 5. Every "_SUM(6,...)" depends on
    // that start.
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 6);
    std::optional<core::RowCounter> CONTA2;
    // CONTA2 exists only for members with the earlier months' block, and only that block
    // dereferences it.
    if (m.earlierMonths) CONTA2.emplace("CONTA2", 0);
    Selection s;
    DocumentFields fields(*s.fac);
    PartyLookup parties(*s.cli);

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::C8);
    const int fBig = font[0], fTitle = font[1], fSmall = font[2], fDetail = font[4], fHead = font[5];

    core::WorkbookSheet wb(m.workbook);
    wb.widths({{1, 3.14}, {2, 7.86}, {3, 10.71}, {4, 35}, {5, 10}, {6, 10}, {7, 10}, {8, 10},
               {9, 9.57}, {10, 9.57}, {11, 9.57}, {12, 2.71}, {13, 15}, {14, 15}, {15, 15},
               {16, 6.57}, {17, 15}, {18, 9.29}, {19, 12.57}, {20, 12.57}});
    // The title is the member's title followed by the company's RIF, which run has just set.
    wb.header({.title = m.title + core::NUMRIF(), .dateColumn = 11, .date = core::FECHASYS(),
               .params = {periodLine()}, .paramsColumn = 2},
              fBig, fTitle, fSmall);
    const xls::Style plain{.font = fDetail, .border = xls::kAllEdges};
    const xls::Style centred{.font = fDetail, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style textMoney{.font = fDetail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style money = textMoney;
    wb.text(3, 15, "VENTAS INTERNAS GRAVADAS CONTRIBUYENTES", plain);
    std::vector<std::string> up = {"Opr.",          "Fecha de la", "RIF",          "Nombre o Razon Social",
                                   "Num Planilla",  "Num de Factura", "Num Ctrol de", "Numero",
                                   "Numero",        "Tipo de",     "Num de",       "Tipo",
                                   "Total Ventas",  "Ventas",      "Base Imponible", "%",
                                   "Impuesto",      "No Docum.",   "I.V.A Retenido", "I.V.A"};
    std::vector<std::string> low = {"Nro",        "Factura",          "",           "",
                                    "de Exportacion", "",             "Factura",    "Nota Debito",
                                    "Nota Credito", "Transacc",       "Fact Afectada", "",
                                    "Incluye IVA", "Interna N/Gravada", "",         "Alicuotas",
                                    "I.V.A.",      "Retencion",       "Por El Comprador", "Percibido"};
    // Members with the liquor columns add headings for columns 21 and 22. The detail loop and the
    // totals also write these columns only under the same flag.
    if (m.liquorColumns) {
        up.insert(up.end(), {"Impuesto Licor", "Iva Impuesto"});
        low.insert(low.end(), {"Percibido", "Percibido"});
    }
    wb.heads2(4, 1, up, low, fHead);

    // The rate bands' bases and taxes, line 40's exempt sum.
    std::array<double, 3> bandBase{}, bandTax{};
    double exempt40 = 0;
    int n = 0;
    for (dbf::Table& fac = *s.fac; !fac.eof(); fac.skip()) {
        NROW = 0;
        if (!core::passes(s.filter)) continue;
        const Document d = fields.read(Signs::Sales, true);
        const Party p = parties.find(d.codcli);
        const Row r = bookRow(m, d, p);
        // A taxed document whose base is not positive: its data were
        // entered wrongly (the base before the credit note's sign).
        if (d.baseRaw <= 0 && d.impto > 0)
            kit::msgInfo("Carga de Datos Erronea en " + d.tipo + " " + d.numero +
                         " de Fecha:" + dtoc(d.fecha));
        // n numbers only the documents that pass the filter, so column 1 stays consecutive.
        ++n;
        const int row = NC13;
        wb.text(row, 1, core::strWhole(n, 3), centred);
        wb.text(row, 2, dtoc(d.fecha), centred);
        wb.text(row, 3, p.found ? p.rif : std::string("NO TIENE RIF"), plain);
        wb.text(row, 4, sheetName(p), plain);
        wb.text(row, 5, " ", plain);
        // The document number goes into column 6, 8 or 9 depending on its type; the other two
        // cells stay empty.
        wb.text(row, 6, d.tipo == "FC" ? d.numero : std::string(), textMoney);
        wb.text(row, 7, d.numcon, textMoney);
        wb.text(row, 8, d.tipo == "DB" ? d.numero : std::string(), textMoney);
        wb.text(row, 9, d.tipo == "CR" ? d.numero : std::string(), textMoney);
        wb.text(row, 10, r.type, textMoney);
        // Only credit and debit notes show the document they affect.
        wb.text(row, 11, d.tipo == "CR" || d.tipo == "DB" ? d.asodoc : std::string(), textMoney);
        wb.text(row, 12, "V", {.font = fDetail, .format = fmt.money, .border = xls::kAllEdges,
                               .align = xls::kCentre});
        wb.number(row, 13, r.total, money);
        wb.number(row, 14, r.exempt, money);
        wb.number(row, 15, r.base, money);
        // A rate that cannot be computed (base 0) leaves a blank cell, not 0.
        wb.cell(row, 16, hasRate(r.rate) ? r.rate : Value(), money);
        wb.number(row, 17, r.tax, money);
        wb.text(row, 18, d.docfis, {.font = fDetail, .format = fmt.money, .border = xls::kAllEdges,
                                    .align = xls::kAlignRight});
        wb.number(row, 19, r.withheld, money);
        // Column 20 holds the VAT left after the withholding, for example 120 - 90 = 30.
        wb.number(row, 20, r.tax - r.withheld, money);
        if (m.liquorColumns) {
            wb.number(row, 21, d.impper, money);
            wb.number(row, 22, d.ivaper, money);
        }
        // NC13 always points at the next free row.
        ++NC13;
        // The summary leaves annulled documents out (their rows show zeros).
        if (r.annulled) continue;
        exempt40 += d.exoner * d.sign;
        if (hasRate(r.rate)) {
            const double rate = r.rate.num();
            for (int b = 0; b < 3; ++b) {
                // Edges included: a rate computed as 7.6 may carry a last-bit
                // error of the division.
                constexpr double kEdge = 1e-9;
                if (rate >= m.bands[b].lo - kEdge && rate <= m.bands[b].hi + kEdge) {
                    bandBase[b] += r.base;
                    bandTax[b] += r.tax;
                    break;
                }
            }
        }
    }

    // Totals, after one empty row.
    ++NC13;
    const int t = NC13;
    const xls::Style sumStyle{.font = fSmall, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(t, 11, "Totales..:", plain);
    std::vector<int> sumColumns = {13, 14, 15, 17, 19, 20};
    if (m.liquorColumns) sumColumns.insert(sumColumns.end(), {21, 22});
    // Each total sums its column from row 6 to nc13-1.
    for (int c : sumColumns)
        wb.formula(t, c, "_SUM(6," + std::to_string(c) + ",nc13-1," + std::to_string(c) + ")", sumStyle);

    // Withholdings settled in the period for documents of other months.
    if (m.earlierMonths) {
        wb.text(t + 2, 17, "RETENCIONES MESES ANTERIORES..:",
                {.font = fBig, .border = xls::kAllEdges});
        wb.heads1(t + 3, 17, {"Fecha.Doc.|Recib.Ing.", "Num. Docum. ", "Monto Retencion.",
                              "Fecha del Ingreso."},
                  fDetail);
        dbf::Table& facp = core::useTable("FACP", core::BD1("QZFACP"), 3);
        core::FilterText f;
        // Here the period applies to the payment date, not the document date, and only positive
        // withholdings are listed.
        f.add("DTOS(FACP->FAC_FECHAP) >= DTOS(cRgo_I1) .and. DTOS(FACP->FAC_FECHAP) <= DTOS(cRgo_F1)");
        f.add(" FACP->FAC_RETIVA >0 ");
        f.add(" FACP->FAC_TIPO $'FC,DB,CR' ");
        const xb::BlockPtr pf = f.compile();
        dbf::Field pFecha = facp.field("FAC_FECHA"), pFechap = facp.field("FAC_FECHAP"),
                   pRet = facp.field("FAC_RETIVA"), pTipo = facp.field("FAC_TIPO"),
                   pNumero = facp.field("FAC_NUMERO"), pRecnum = facp.field("FAC_RECNUM");
        // The whole of QZFACP is read from the top under order 3; the filter alone does the
        // selecting.
        for (facp.goTop(); !facp.eof(); facp.skip()) {
            if (!core::passes(pf)) continue;
            // A settlement of the document's own month (the same month of the
            // same year) was counted in that month's book.
            const xb::Ymd doc = xb::date::toYmd(pFecha.value().day());
            const xb::Ymd paid = xb::date::toYmd(pFechap.value().day());
            // Example: a document of one month paid in the next month is listed. A document paid
            // in its own month of the same year is skipped, because settledWithholding already
            // counted it in that month's book.
            if (doc.year == paid.year && doc.month == paid.month) continue;
            ++*CONTA2;
            // Listed rows start at t+4, just under the headings at t+3.
            const int row = t + 3 + *CONTA2;
            wb.text(row, 17, dtoc(pFecha.value()) + "|" + pRecnum.str(), centred);
            wb.text(row, 18, pTipo.str() + pNumero.str(), plain);
            wb.number(row, 19, pRet.num(), money);
            wb.text(row, 20, dtoc(pFechap.value()), plain);
        }
        // With nothing listed, the total lands at t+4.
        wb.text(t + 4 + *CONTA2, 18, "Total", {.font = fTitle});
        // The sum's range runs from the headings row at nc13+3 down to the last listed row,
        // nc13+3+CONTA2.
        wb.formula(t + 4 + *CONTA2, 19, "_SUM(nc13+3,19,nc13+3+CONTA2,19)",
                   {.font = fTitle, .format = fmt.money});
    }

    // The summary: the return's line codes.
    const xls::Style code{.font = fDetail, .align = xls::kAlignRight};
    const xls::Style codeBig{.font = fTitle, .align = xls::kAlignRight};
    const xls::Style amountBig{.font = fTitle, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style bordered{.font = fDetail, .border = xls::kAllEdges};
    // Writes a return line's code in column 6 and its caption in column 7; the amounts go into
    // columns 13 and 14.
    auto line = [&](int row, const std::string& c, const std::string& caption, bool big) {
        wb.text(row, 6, c, big ? codeBig : code);
        wb.text(row, 7, caption, {.font = big ? fTitle : fDetail});
    };
    wb.text(t + 2, 6, "RESUMEN", {.font = fBig});
    wb.text(t + 3, 13, "Base Imponible", {.font = fTitle});
    wb.text(t + 3, 14, "Debito Fiscal", {.font = fTitle});
    line(t + 4, "40", "VENTAS INTERNAS NO GRAVADAS O SIN DERECHO A DEBITO", false);
    wb.number(t + 4, 13, exempt40, money);
    wb.text(t + 4, 14, "", bordered);
    line(t + 5, "41", "VENTAS DE EXPORTACION", false);
    // Exports are always 0, to match the exports column that the detail rows never fill.
    wb.number(t + 5, 13, 0, money);
    wb.text(t + 5, 14, "", bordered);
    // The three bands take rows t+6 to t+8, in the order the member lists them.
    for (int b = 0; b < 3; ++b) {
        line(t + 6 + b, m.bands[b].code, m.bands[b].caption, false);
        wb.number(t + 6 + b, 13, bandBase[b], money);
        wb.number(t + 6 + b, 14, bandTax[b], money);
        wb.text(t + 6 + b, 15, m.bands[b].taxCode, {.font = fDetail});
    }
    line(t + 9, "46", "TOTAL VENTAS Y DEBITOS FISCALES DEL PERIODO", true);
    wb.number(t + 9, 13, bandBase[2] + bandBase[1] + bandBase[0] + exempt40, amountBig);
    wb.number(t + 9, 14, bandTax[2] + bandTax[1] + bandTax[0], amountBig);
    wb.text(t + 9, 15, "47", {.font = fDetail});
    line(t + 12, "34", "RETENCION DEL PERIODO", false);
    wb.formula(t + 12, 13, "_SUM(6,19,nc13-1,19)", money);
    line(t + 13, "35", "RETENCION DEL PERIODO ANTERIOR", false);
    if (m.earlierMonths)
        wb.formula(t + 13, 13, "_SUM(nc13+3,19,nc13+3+CONTA2,19)", money);
    else
        wb.text(t + 13, 13, "", bordered);
    wb.text(t + 14, 13, "", bordered);
    line(t + 15, "37", "TOTAL RETENCION", true);
    wb.formula(t + 15, 13, m.line37, amountBig);

    wb.pageBreak(NROW);
    return wb.finish("Libro de Ventas", "Realizado por Voruzav", false);
}

}  // namespace

void run(const Member& m) {
    xb::PrivateFrame vars;
    // The company's RIF, looked up again.
    auto& r = xb::rt();
    // A placeholder RIF stays when no company record is found.
    r.set("NUMRIF", Value::text("J-COLOQUE RIF"));
    const core::CompanyRecord c = core::lookupCompany();
    if (c.found) r.set("NUMRIF", Value::text(c.rif));

    // Only the workbook receives the member; the printed book is built the same way for every
    // member.
    stateDialog(kTitle, [] { INF(); }, [&] { EXCEL(m); });
}

void INFLV8() {
    kit::CallFrame frame("INFLV8");
    static const Member m{
        .entry = "INFLV8",
        .workbook = "LVSENIAT.xls",
        .title = "LIBRO DE VENTAS ORDENADO POR FECHA.    * RIF: ",
        .settledWithholding = true,
        .bands = {{11, 13, "42", "12% VENTAS INTERNAS GRAVADAS SOLO ALICUOTA GRAL", "43"},
                  {8, 9.5, "42", "9% VENTAS INTERNAS GRAVADAS GRAL 9%", "452"},
                  {5, 7.6, "42", "7% VENTAS INTERNAS GRAVADAS POR ALICUOTAS 7%", "453"}},
        .earlierMonths = true,
        .line37 = "_SUM(nc13+12,13,nc13+14,13)",
        .liquorColumns = false};
    run(m);
}

namespace {
const bool registered = core::registerEntry("INFLV8", INFLV8, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::seniat
