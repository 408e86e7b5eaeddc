// INFNOTAE: the register of delivery notes of a period in the plain sales
// book's layout (customer, amount, exempt part, base, VAT rate and VAT),
// printed with preview or written to "NOTAE.xls". The module also holds the
// register pattern that the quotation and order registers and the plain
// purchase book follow.
#include "reports/tax/infnotae.h"

#include <utility>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/inflvent.h"

namespace tax::registers {

using namespace tax::book;
using xb::Value;

namespace {

using core::dtoc;
// Whether the cashier criterion CRGO_C2 holds a value; only then do the sales filter, the printed
// parameter line and the sheet's period line name the cashier.
bool cashierGiven() { return !xb::empty(core::slot("CRGO_C2")); }

// The document table under the variant's alias and the parties under CLI.
struct Selection {
    // Compiled once here and tested on each record through core::passes, so rows outside the date
    // range, state or type are skipped rather than ending the walk.
    xb::BlockPtr filter;
    dbf::Table* cli = nullptr;
    dbf::Table* doc = nullptr;

    // The order is needed: the empty dates of range row 1 are filled before the filter text reads
    // that row, and the document table is opened before it is positioned on fromKey(), so the
    // printed and the sheet loops both start there.
    explicit Selection(const Variant& v) {
        core::fillEmptyDates(1, core::MonthOf::WorkingDate);
        core::FilterText f;
        f.dateRange(v.alias + "->FAC_FECHA", 1);
        // The state condition joins the filter only when CRGO_C1 is not empty, so an unset state
        // lists every state.
        f.addIf(!xb::empty(core::slot("CRGO_C1")), " " + v.alias + "->FAC_ESTADO   == cRgo_C1");
        // Purchase variants keep only the types FC, DB and CR; the others may instead limit the
        // seller code to the cashier, compared after trimming both sides.
        if (v.purchases)
            f.add(" " + v.alias + "->FAC_TIPO $'FC,DB,CR' ");
        else
            f.addIf(cashierGiven(), " ALLTRIM(" + v.alias + "->FAC_CODVEN)==ALLTRIM(cRgo_C2)");
        filter = f.compile();
        // The parties always sit under the alias CLI, the suppliers for purchases and the
        // customers otherwise, so PartyLookup and the close in INF need no variant logic.
        cli = &core::useTable("CLI", core::BD(v.purchases ? "QZPRO" : "QZCLI"), 1);
        doc = &core::useTable(v.alias, core::BD(v.table), v.order);
        doc->seek(fromKey(), true);
    }
};

// Purchase variants read with the sales signs (CR negates base and tax, every type but FC and DB
// negates the total); the registers keep the stored signs.
Signs signsOf(const Variant& v) { return v.purchases ? Signs::Sales : Signs::None; }

// Builds the printed parameter line by ParamLine. For example, with a cashier given, NoNit gives
// the period, " CAJERO:" with the cashier, and "     RIF:" with the RIF. Full adds " / NIT:" after
// that, and Period stops at the period.
std::string printedParams(const Variant& v) {
    std::string s = periodLine();
    if (v.params == ParamLine::Period) return s;
    if (cashierGiven()) s += " CAJERO:" + core::slot("CRGO_C2").str();
    s += "     RIF:" + core::NUMRIF();
    if (v.params == ParamLine::Full) s += " / NIT:" + core::NUMNIT();
    return s;
}

// The printed path. The callback sees each record from the seek on, and records that pass are read
// without the discount. For sales, a party with an empty CLI_RIF prints the customer code in its
// place; for purchases it prints an empty text. Both aliases are closed only after the preview is
// closed.
void INF(const Variant& v) {
    kit::CallFrame frame("INF");
    Selection s(v);
    DocumentFields fields(*s.doc);
    PartyLookup parties(*s.cli);
    PlainListing book({.job = v.job, .title = v.boldTitle, .word = v.word, .fourthStart = v.fourthStart,
                       .ntRate = v.ntRate},
                      {printedParams(v)});
    book.print(*s.doc, [&](PlainListing& b) {
        if (!core::passes(s.filter)) return;
        const Document d = fields.read(signsOf(v), false);
        b.document(d, parties.find(d.codcli), v.purchases ? std::string() : d.codcli);
    });
    dbf::workspace().close("CLI");
    dbf::workspace().close(v.alias);
}

// The workbook path. Rows 1 to 4 hold the header and heads, and NC13 starts at 5, so the first
// document lands in row 5.
bool EXCEL(const Variant& v) {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 5);
    Selection s(v);
    DocumentFields fields(*s.doc);
    PartyLookup parties(*s.cli);

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::C);
    const int fCompany = font[0], fTitle = font[1], fSmall = font[2], fCentury = font[3],
              fDetail = font[4];
    const xls::Style centred{.font = fDetail, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = fDetail, .border = xls::kAllEdges};
    const xls::Style money{.font = fDetail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style sumStyle{.font = fSmall, .format = fmt.money, .border = xls::kAllEdges};

    core::WorkbookSheet wb(v.workbook);
    std::string period = periodLine();
    if (v.sheet != SheetKind::Purchases && cashierGiven())
        period += " CAJERO:" + core::slot("CRGO_C2").str();
    switch (v.sheet) {
    case SheetKind::Register:
    case SheetKind::Order:
        if (v.sheet == SheetKind::Register)
            wb.widths({{1, 2.29}, {2, 6.79}, {3, 28.57}, {4, 9.57}, {5, 12.29}, {6, 10}, {7, 10},
                       {8, 3.86}, {9, 10}, {10, 3.29}});
        else
            wb.widths({{1, 2.29}, {2, 9.29}, {3, 6.79}, {4, 28.57}, {5, 9.57}, {6, 12.29}, {7, 10},
                       {8, 10}, {9, 3.86}, {10, 10}, {11, 3.29}});
        wb.header({.title = v.sheetTitle, .dateColumn = 9, .date = core::FECHASYS(), .params = {period},
                   .paramsColumn = 2},
                  fCompany, fTitle, fSmall);
        wb.text(3, 7, "RIF: " + core::NUMRIF(), {.font = fCentury});
        wb.text(3, 8, " / NIT: " + core::NUMNIT(), {.font = fCentury});
        if (v.sheet == SheetKind::Register)
            wb.heads1(4, 1, {"DIA", v.numberHead, "NOMBRE O RAZON SOCIAL", "R.I.F", v.amountHead,
                             "EXENTA", "BASE", "%", "IMPUESTO", "E"},
                      fCentury);
        else
            wb.heads1(4, 1, {"SEC", "FECHA", v.numberHead, "NOMBRE O RAZON SOCIAL", "R.I.F",
                             v.amountHead, "EXENTA", "BASE", "%", "IMPUESTO", "E"},
                      fCentury);
        break;
    case SheetKind::Short:
        wb.widths({{1, 9.86}, {2, 9.79}, {3, 39.57}, {4, 11.57}, {5, 18.71}, {6, 6.52}});
        wb.header({.companyColumn = 1, .title = v.sheetTitle, .dateColumn = 5, .date = core::FECHASYS(),
                   .params = {period}, .paramsColumn = 1},
                  fCompany, fTitle, fSmall);
        wb.text(3, 5, "RIF: " + core::NUMRIF(), {.font = fCentury});
        wb.heads1(4, 1, {"FECHA", "Nro.", "NOMBRE O RAZON SOCIAL", "R.I.F / CEDULA", "MONTO BsF.", "E"},
                  fCentury);
        break;
    case SheetKind::Purchases:
        wb.widths({{1, 2.29}, {2, 6.71}, {3, 6.71}, {4, 18.86}, {5, 9.29}, {6, 10}, {7, 10}, {8, 10},
                   {9, 10}, {10, 4.86}, {11, 10}, {12, 10}, {13, 10}, {14, 4.86}, {15, 9}});
        wb.header({.title = v.sheetTitle, .dateColumn = 11, .date = core::FECHASYS(), .params = {period},
                   .paramsColumn = 2},
                  fCompany, fTitle, fSmall);
        wb.heads1(4, 1, {"DIA", "Nro FACT.", "Nro Control", "NOMBRE O RAZON SOCIAL", "R.I.F",
                         "COMPRA + IMPTOS", "EXENTA", "EXPORT.", "BASE", "%", "IMPUESTO", "OTROS IMP",
                         "BASE", "%", "IMPUESTO"},
                  fCentury);
        break;
    }

    // Hands the cell a nil Value when the document has no rate, so the rate cell gets no number.
    auto rate = [](const Document& d) { return hasRate(d.rate) ? d.rate : Value(); };
    double sTotal = 0, sExoner = 0, sImpotr = 0, sBase = 0, sTax = 0, sOther = 0;
    int seq = 0;
    for (dbf::Table& doc = *s.doc; !doc.eof(); doc.skip()) {
        // NROW is set back to 0 on every record, so it is 0 when the page break below is written.
        NROW = 0;
        if (!core::passes(s.filter)) continue;
        const Document d = fields.read(signsOf(v), false);
        // The row comes from NC13, which only advances after a written record, so filtered-out
        // records leave no gaps.
        const int r = NC13;
        switch (v.sheet) {
        case SheetKind::Register:
        case SheetKind::Order: {
            const Party p = parties.find(d.codcli);
            int c = 1;
            if (v.sheet == SheetKind::Order) {
                wb.number(r, c++, ++seq, centred);
                wb.text(r, c++, dtoc(d.fecha), centred);
            } else {
                wb.text(r, c++, xb::str(d.day(), 3), centred);
            }
            wb.text(r, c++, d.numero, centred);
            wb.text(r, c++, sheetName(p), plain);
            // When CLI_RIF is empty, the RIF column shows the party's own code.
            wb.text(r, c++, sheetRif(p, p.codigo), plain);
            wb.number(r, c++, d.neto, money);
            wb.number(r, c++, d.exoner, money);
            // The register columns show FAC_NETO and the unsigned base; the tax column takes
            // d.tax.
            wb.number(r, c++, d.baseRaw, money);
            wb.cell(r, c++, rate(d), money);
            wb.number(r, c++, d.tax, money);
            wb.text(r, c++, d.estado, centred);
            break;
        }
        case SheetKind::Short: {
            // The party of the sheet: the sub-customer when one is given.
            const Party p = parties.find(xb::empty(Value::text(d.subcli)) ? d.codcli : d.subcli);
            wb.text(r, 1, dtoc(d.fecha), centred);
            wb.text(r, 2, d.numero, centred);
            wb.text(r, 3, sheetName(p), plain);
            wb.text(r, 4, sheetRif(p, p.codigo), plain);
            wb.number(r, 5, d.neto, money);
            wb.text(r, 6, d.estado, centred);
            break;
        }
        case SheetKind::Purchases: {
            const Party p = parties.find(d.codcli);
            wb.text(r, 1, xb::str(d.day(), 3), centred);
            wb.text(r, 2, d.numero, centred);
            wb.text(r, 3, d.numcon, centred);
            wb.text(r, 4, sheetName(p), plain);
            // The purchase sheet prints CLI_RIF as stored, even when empty; the text "NO TIENE
            // RIF" appears only for a missing supplier.
            wb.text(r, 5, p.found ? p.rif : std::string("NO TIENE RIF"), plain);
            wb.number(r, 6, d.total, money);
            wb.number(r, 7, d.exoner, money);
            // Columns 8, 14 and 15 are written as 0 on every purchase row.
            wb.number(r, 8, 0, money);
            wb.number(r, 9, d.base, money);
            wb.cell(r, 10, rate(d), money);
            wb.number(r, 11, d.tax, money);
            wb.number(r, 12, d.otherTaxes, money);
            wb.number(r, 13, d.ntBase, money);
            wb.number(r, 14, 0, money);
            wb.number(r, 15, 0, money);
            sTotal += d.total;
            sExoner += d.exoner;
            // FAC_IMPOTR is summed with CR counting negative. It is not written on the rows and
            // only reaches the totals row, in column 8.
            sImpotr += d.tipo == "CR" ? -d.impotr : d.impotr;
            sBase += d.base;
            sTax += d.tax;
            sOther += d.otherTaxes;
            break;
        }
        }
        ++NC13;
    }

    // The totals, after one empty row.
    ++NC13;
    const int t = NC13;
    // The SUM runs from row 5 down to nrow+NC13-1. With three documents in rows 5 to 7, NC13 ends
    // at 9, so the range is rows 5 to 8, which takes in the empty row.
    auto sumOf = [&](int c) {
        wb.formula(t, c, "_SUM(5," + std::to_string(c) + ",nrow+NC13-1," + std::to_string(c) + ")",
                   sumStyle);
    };
    switch (v.sheet) {
    case SheetKind::Register:
        wb.text(t, 4, "Totales..:", plain);
        // The rate column (8) is not summed: only the amount, exempt, base and tax columns are.
        for (int c : {5, 6, 7, 9}) sumOf(c);
        // The comma operator writes the page break first and then returns finish()'s result.
        return (wb.pageBreak(NROW), wb.finish(v.pageHeader, "Realizado por KVR", false));
    case SheetKind::Order:
        wb.text(t, 5, "Totales..:", plain);
        for (int c : {6, 7, 8, 10}) sumOf(c);
        return (wb.pageBreak(NROW), wb.finish(v.pageHeader, "Realizado por KVR", false));
    case SheetKind::Short:
        wb.text(t, 4, "Totales..:", plain);
        sumOf(5);
        // The short sheet finishes with an empty page header and footer and the extra argument
        // 0.4.
        return (wb.pageBreak(NROW), wb.finish("", "", false, 0.4));
    case SheetKind::Purchases: {
        wb.text(t, 2, "Totales..:", plain);
        // Maps to columns 6 to 15 in order: total, exempt, other taxes, base, 0, tax, other taxes,
        // then three zeros.
        const double totals[] = {sTotal, sExoner, sImpotr, sBase, 0, sTax, sOther, 0, 0, 0};
        for (int c = 6; c <= 15; ++c) wb.number(t, c, totals[c - 6], money);
        wb.text(t + 1, 10, "TOTAL IMP.", plain);
        wb.number(t + 1, 11, sTax + sOther, money);
        wb.pageBreak(NROW);
        return wb.finish(v.pageHeader, "Realizado por KVR", false);
    }
    }
    // Reached only when the sheet kind is none of the four cases.
    return false;
}

}  // namespace

// The entry for each register variant. It empties the period and the state, plus the cashier for
// sales only, before building the dialog. Purchases get neither the cashier slot nor its
// criterion.
void run(const Variant& v) {
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::text(" "));
    if (!v.purchases) core::setSlot("CRGO_C2", Value::text("    "));

    core::ParamDialog dlg(v.title);
    dlg.range(core::dateRange("Fecha:"));
    // The state must be one of A, P or C.
    dlg.criterion(core::critField("Estado:", "@!").check(core::memberOf("APC")));
    if (!v.purchases) dlg.criterion(core::critField("Cajero:", "@!"));
    // Accept prints through INF under the frame name ACEPTAR; the workbook button's result from
    // EXCEL is dropped.
    dlg.buttons({core::accept([&] {
                     kit::CallFrame frame("ACEPTAR");
                     INF(v);
                 }),
                 core::exitButton(), core::rangeButton(), core::criterionButton(),
                 core::workbookButton([&] { EXCEL(v); }, "&Salida a Excel")});
    dlg.run();
}

// Built once on first use. INFNOTA1 copies it and overrides the workbook, the sheet kind and the
// parameter line.
const Variant& deliveryNotes() {
    static const Variant v{.entry = "INFNOTAE",
                           .title = "Listado de Nota de entrega Ordenado Por Fecha",
                           .table = "QZNOTAE",
                           .alias = "NTE",
                           .order = 4,
                           .job = "Listado de Nota de entrega",
                           .boldTitle = "NOTA DE ENTREGA ",
                           .word = "NOTA DE ENTREGA",
                           .fourthStart = "Nro  NOTA DE ENTREGA      ",
                           .ntRate = 16,
                           .params = ParamLine::Full,
                           .workbook = "NOTAE.xls",
                           .sheet = SheetKind::Register,
                           .sheetTitle = "NOTA DE ENTREGA ORDENADO POR FECHA",
                           .numberHead = "Nro NOTAE.",
                           .amountHead = "NOTAE+IMPTOS",
                           .pageHeader = "Nota de entrega en  Excel"};
    return v;
}

void INFNOTAE() {
    kit::CallFrame frame("INFNOTAE");
    run(deliveryNotes());
}

namespace {
// Registers the entry by name during static initialisation; the flag itself is not read.
const bool registered = core::registerEntry("INFNOTAE", INFNOTAE);
}  // namespace

}  // namespace tax::registers
