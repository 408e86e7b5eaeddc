// INFCOMUE: the plain VAT sales book with the tourism tax: the printed book
// as INFLVENT's (rate through RATAO, no discount), and the workbook
// "IVA001.xls" as the tourism-tax sheet ("IMPUESTO DE TURISMO") with the
// administration charge of a product (G.ADM) and its percentage.
#include <span>
#include <utility>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/inflvent.h"

namespace tax::comue {

using namespace tax::book;
using xb::Value;

namespace {

// Lists FC, DB and CR sales documents of QZFAC for a date range, with customers from QZCLI, as a
// printed sales book or as the "IVA001.xls" tourism-tax sheet. Selection fills empty dates,
// compiles the filter, opens both tables and positions FAC at the range's start. INF and EXCEL
// each build their own Selection, so every run starts from fresh slot values. EXCEL also looks up
// each document's lines in QZMOVI: the product's line gives an administration charge, and the
// tourism tax is that charge times the percentage divided by 100.
const char* const kTitle = "Listado de libro de ventas Ordenado Por Fecha";

double percentage() { return core::slot("CRGO_C1").num(); }
std::string product() { return core::slot("CRGO_C2").str(); }
bool productGiven() { return !xb::empty(core::slot("CRGO_C2")); }

// The parameter line's period and product ("CAJERO:" as in the sales book).
std::string params() {
    std::string s = periodLine();
    if (productGiven()) s += " CAJERO:" + product();
    return s;
}

// Dates are filled before the filter is compiled and before fromKey() is used, so both see the
// same range.
struct Selection {
    xb::BlockPtr filter;
    dbf::Table* cli = nullptr;
    dbf::Table* fac = nullptr;

    Selection() {
        core::fillEmptyDates(1, core::MonthOf::WorkingDate);
        core::FilterText f;
        f.dateRange("FAC->FAC_FECHA", 1);
        f.addIf(percentage() != 0, " cRgo_C1>=0");
        f.add(" FAC->FAC_TIPO $'FC,DB,CR' ");
        filter = f.compile();
        cli = &core::useTable("CLI", core::BD1("QZCLI"), 1);
        fac = &core::useTable("FAC", core::BD1("QZFAC"), 3);
        // Moves FAC to the start of the range, so the loop does not begin at the top of the table.
        fac->seek(fromKey(), true);
    }
};

// book.print drives the loop over FAC and calls the lambda for each record. Records that fail the
// filter are skipped without output.
void INF() {
    kit::CallFrame frame("INF");
    Selection s;
    DocumentFields fields(*s.fac);
    PartyLookup parties(*s.cli);
    PlainListing book({.job = "Listado de Libro de Ventas", .title = "LIBRO DE VENTAS", .ntRate = 12},
                      {params() + "     RIF:" + core::NUMRIF() + " / NIT:" + core::NUMNIT()});
    book.print(*s.fac, [&](PlainListing& b) {
        if (!core::passes(s.filter)) return;
        const Document d = fields.read(Signs::Sales, false, &RATAO);
        b.document(d, parties.find(d.codcli), d.codcli);
    });
    dbf::workspace().close("CLI");
    dbf::workspace().close("FAC");
}

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // Detail rows start at row 5.
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 5);
    Selection s;
    DocumentFields fields(*s.fac);
    PartyLookup parties(*s.cli);
    // The document lines, by module + customer + document.
    dbf::Table& mov = core::useTable("MOV", core::BD1("QZMOVI"), 1);
    dbf::Field movModulo = mov.field("MOV_MODULO");
    dbf::Field movCodcli = mov.field("MOV_CODCLI");
    dbf::Field movDocume = mov.field("MOV_DOCUME");
    dbf::Field movCodigo = mov.field("MOV_CODIGO");
    dbf::Field movTotal = mov.field("MOV_TOTAL");
    const std::string code = xb::alltrim(product());
    const double pct = percentage();

    PlainSheet book("IMPUESTO DE TURISMO", params(),
                    {"DIA", "Nro FACT.", "NOMBRE O RAZON SOCIAL", "R.I.F", "VENTA + IMPTOS", "EXENTA",
                     "EXPORT.", "BASE", "%", "IMPUESTO", "OTROS IMP", "BASE", "G.ADM", "IMPUESTO EU"});
    core::WorkbookSheet& wb = book.sheet();
    const xls::Style &centred = book.centred, &plain = book.plain, &money = book.money;

    double sTotal = 0, sExoner = 0, sImpotr = 0, sBase = 0, sTax = 0, sOther = 0, sAdm = 0, sTur = 0;
    for (dbf::Table& fac = *s.fac; !fac.eof(); fac.skip()) {
        NROW = 0;
        if (!core::passes(s.filter)) continue;
        const Document d = fields.read(Signs::Sales, false, &RATAO);
        const Party p = parties.find(d.codcli);
        // The product's lines of the document: the last one that begins
        // with the product code gives the charge (none for an empty code).
        double adm = 0, tur = 0;
        // The key follows the MOV index order: module "3", then customer, then document. The loop
        // stops as soon as any part differs. A later matching line overwrites an earlier one.
        // Example: a charge of 200 at 10 percent gives a tourism tax of 20.
        const std::string key = "3" + d.codcli + d.numero;
        if (mov.seek(Value::text(key))) {
            for (; !mov.eof() && movModulo.str() == "3" && movCodcli.str() == d.codcli &&
                   movDocume.str() == d.numero;
                 mov.skip()) {
                if (!code.empty() && xb::textEquals(movCodigo.str(), code)) {
                    adm = movTotal.num();
                    tur = adm * pct / 100;
                }
            }
        }
        const int r = NC13;
        wb.text(r, 1, xb::str(d.day(), 3), centred);
        wb.text(r, 2, d.numero, centred);
        wb.text(r, 3, sheetName(p), plain);
        wb.text(r, 4, sheetRif(p, p.codigo), plain);
        wb.number(r, 5, d.total, money);
        wb.number(r, 6, d.exoner, money);
        wb.number(r, 7, 0, money);
        wb.number(r, 8, d.base, money);
        // The rate cell is left empty when the document has no rate.
        wb.cell(r, 9, hasRate(d.rate) ? d.rate : Value(), money);
        wb.number(r, 10, d.tax, money);
        wb.number(r, 11, d.otherTaxes, money);
        wb.number(r, 12, d.ntBase, money);
        wb.number(r, 13, adm, money);
        wb.number(r, 14, tur, money);
        ++NC13;
        sTotal += d.total;
        sExoner += d.exoner;
        // Credit-note amounts are subtracted in this total.
        sImpotr += d.tipo == "CR" ? -d.impotr : d.impotr;
        sBase += d.base;
        sTax += d.tax;
        sOther += d.otherTaxes;
        sAdm += adm;
        sTur += tur;
    }
    // Leaves one blank row between the last document and the totals.
    ++NC13;
    return book.finish(NC13, {sTotal, sExoner, sImpotr, sBase, 0, sTax, sOther, 0, sAdm, sTur}, sTax + sOther,
                       NROW);
}

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    INF();
}

}  // namespace

void INFCOMUE() {
    kit::CallFrame frame("INFCOMUE");
    xb::PrivateFrame vars;
    vars.declare("KSAY", Value::number(18));
    vars.declare("KGET", Value::number(18));
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::number(0));
    // Fifteen blanks, so no product is given and no charge is found until one is entered.
    core::setSlot("CRGO_C2", Value::text(std::string(15, ' ')));

    core::ParamDialog dlg(kTitle);
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("Porcentaje:", "999.99")
                      .fixedWidth(core::dialog_layout::kK * 3)
                      .check([](core::FieldCtx& c) { return c.slot.get().num() >= 0; }));
    dlg.criterion(core::critField("Producto:", "@!"));
    dlg.buttons({core::accept([] { ACEPTAR(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([] { EXCEL(); }, "&Salida a Excel")});
    dlg.run();
}

namespace {
// Registration happens once, during static initialization; the bool only forces the call.
const bool registered = core::registerEntry("INFCOMUE", INFCOMUE, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::comue
