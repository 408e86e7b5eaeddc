// INFLVE1: the plain VAT sales book of the whole sales table in date order,
// with the subtotal of the first numbering series ("model") before the
// first document numbered above 1000; printed with preview or written to
// "IVAC011.xls". INFLVE2 runs the same book in type and number order.
#include "reports/tax/inflve1.h"

#include <array>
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

namespace tax::model {

using namespace tax::book;
using xb::Value;

namespace {

// Whether a document opens the second numbering series.
bool secondSeries(const Document& d) { return xb::val(d.numero).num() > 1000; }

// Unlike the tax authority's book, this Selection does not seek. INF prints from the top of the
// table in the variant's order, and EXCEL seeks for itself.
struct Selection {
    xb::BlockPtr filter;
    dbf::Table* cli = nullptr;
    dbf::Table* fac = nullptr;

    explicit Selection(const Variant& v) {
        core::fillEmptyDates(1, core::MonthOf::WorkingDate);
        core::FilterText f;
        f.dateRange("FAC->FAC_FECHA", 1);
        f.addIf(!xb::empty(core::slot("CRGO_C1")), " FAC->FAC_ESTADO   == cRgo_C1");
        f.add(" FAC->FAC_TIPO $'FC,DB,CR' ");
        filter = f.compile();
        cli = &core::useTable("CLI", core::BD("QZCLI"), 1);
        // The variant picks the order: 3 for date, 1 for type and number.
        fac = &core::useTable("FAC", core::BD("QZFAC"), v.order);
    }
};

void INF(const Variant& v) {
    kit::CallFrame frame("INF");
    Selection s(v);  // the printed book starts at the top of the table
    DocumentFields fields(*s.fac);
    PartyLookup parties(*s.cli);
    // The series subtotal is printed only once, before the first document numbered above 1000.
    bool broken = false;
    PlainListing book({.job = "Listado de Libro de Ventas", .title = "LIBRO DE VENTAS", .ntRate = 12},
                      {periodLine()});
    book.print(*s.fac, [&](PlainListing& b) {
        if (!core::passes(s.filter)) return;
        const Document d = fields.read(Signs::Sales, true);
        if (!broken && secondSeries(d)) {
            // modelTotals prints the sums so far without resetting them, so the closing totals
            // still include the first series.
            b.modelTotals();
            broken = true;
        }
        const Party p = parties.find(d.codcli);
        b.document(d, p, xb::left(p.rif, 12));
    });
    dbf::workspace().close("CLI");
    dbf::workspace().close("FAC");
}

// The sums of the workbook, columns 5 to 14: FAC_NETO, FAC_EXONER,
// FAC_IMPOTR, FAC_BRUTO, 0, FAC_IMPTO, other taxes, 0, 0, 0.
using ModelSums = std::array<double, 10>;

bool EXCEL(const Variant& v) {
    kit::CallFrame frame("EXCEL");
    // The details start at row 5 because the headings take a single row, row 4.
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 5);
    Selection s(v);
    // The soft seek uses the from date's key in whatever order the variant uses.
    s.fac->seek(fromKey(), true);
    DocumentFields fields(*s.fac);
    PartyLookup parties(*s.cli);

    core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::C);
    const int fCompany = font[0], fTitle = font[1], fSmall = font[2], fCentury = font[3],
              fDetail = font[4];

    core::WorkbookSheet wb(v.workbook);
    wb.widths({{1, 2.29}, {2, 6.71}, {3, 18.86}, {4, 9.29}, {5, 10}, {6, 10}, {7, 10}, {8, 10},
               {9, 4.86}, {10, 10}, {11, 10}, {12, 10}, {13, 4.86}, {14, 9}});
    wb.header({.title = "LIBRO DE VENTAS", .dateColumn = 11, .date = core::FECHASYS(),
               .params = {periodLine()}, .paramsColumn = 2},
              fCompany, fTitle, fSmall);
    wb.heads1(4, 1,
              {"DIA", "Nro FACT.", "NOMBRE O RAZON SOCIAL", "R.I.F", "VENTA + IMPTOS", "EXENTA",
               "EXPORT.", "BASE", "%", "IMPUESTO", "OTROS IMP", "BASE", "%", "IMPUESTO"},
              fCentury);

    const xls::Style centred{.font = fDetail, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = fDetail, .border = xls::kAllEdges};
    const xls::Style amount{.font = fDetail, .border = xls::kAllEdges, .align = xls::kAlignRight};
    // Amounts are written as text, 12 wide with 3 decimals unless a different number of decimals
    // is given.
    auto txt = [](double x, int dec = 3) { return xb::str(x, 12, dec); };

    // A block of sums: its caption row and the "TOTAL IMP." row.
    auto sumsRow = [&](const char* caption, const ModelSums& m, int taxDecimals) {
        const int r = NC13;
        wb.text(r, 2, caption, plain);
        for (int c = 5; c <= 14; ++c) wb.text(r, c, txt(m[c - 5], c == 13 ? 2 : 3), amount);
        wb.text(r + 1, 10, "TOTAL IMP.", plain);
        wb.text(r + 1, 11, txt(m[5] + m[6], taxDecimals), amount);
    };
    // Example: with NC13 at 20, the block goes to row 22, TOTAL IMP. to row 23, and the details
    // resume at row 26.
    auto modelBlock = [&](const ModelSums& m) {
        NC13 += 2;
        sumsRow("Totales Modelo..:", m, 2);
        NC13 += 2 + 2;
    };

    // Until the break the two arrays grow in step, so the first block prints general, which equals
    // model at that point. After the break model restarts and holds the second series alone.
    ModelSums general{}, model{};
    bool broken = false;
    for (dbf::Table& fac = *s.fac; !fac.eof(); fac.skip()) {
        NROW = 0;
        if (!core::passes(s.filter)) continue;
        const Document d = fields.read(Signs::Sales, true);
        if (!broken && secondSeries(d)) {
            modelBlock(general);
            model = {};
            broken = true;
        }
        const Party p = parties.find(d.codcli);
        const int r = NC13;
        wb.text(r, 1, xb::str(d.day(), 3), centred);
        wb.text(r, 2, d.numero, centred);
        wb.text(r, 3, sheetName(p), plain);
        wb.text(r, 4, p.found ? p.rif : std::string("NO TIENE RIF"), plain);
        wb.text(r, 5, txt(d.neto), amount);
        wb.text(r, 6, txt(d.exoner), amount);
        wb.text(r, 7, txt(0), amount);
        wb.text(r, 8, txt(d.base), amount);
        if (hasRate(d.rate))
            wb.text(r, 9, txt(d.rate.num(), 2), amount);
        else
            wb.cell(r, 9, Value(), amount);
        wb.text(r, 10, txt(d.tax), amount);
        wb.text(r, 11, txt(d.otherTaxes), amount);
        wb.number(r, 12, d.ntBase, amount);
        wb.text(r, 13, txt(0), amount);
        wb.text(r, 14, txt(0), amount);
        ++NC13;
        // The sums use the unsigned FAC_NETO, FAC_EXONER, FAC_IMPOTR, FAC_BRUTO and FAC_IMPTO, so
        // a credit note adds to them. Only the other taxes come from the derived value, which is 0
        // when the document is untaxed.
        const ModelSums add{d.neto, d.exoner, d.impotr, d.bruto, 0, d.impto, d.otherTaxes, 0, 0, 0};
        for (std::size_t i = 0; i < add.size(); ++i) {
            general[i] += add[i];
            model[i] += add[i];
        }
    }
    ++NC13;
    // The last series' block. When no document passed 1000, it holds the whole book and matches
    // the general block.
    modelBlock(model);
    // The general TOTAL IMP. keeps 3 decimals; the series blocks use 2.
    sumsRow("Totales GENERAL.:", general, 3);
    wb.pageBreak(NROW);
    return wb.finish("Libro de Ventas en  Excel", "Realizado por KVR", false);
}

}  // namespace

// The private frame holds the variables of the run until the dialog closes.
void run(const Variant& v) {
    xb::PrivateFrame vars;
    stateDialog(v.title, [&] { INF(v); }, [&] { EXCEL(v); });
}

void INFLVE1() {
    kit::CallFrame frame("INFLVE1");
    static const Variant v{.entry = "INFLVE1",
                           .title = "Listado de libro de ventas Ordenado Por fecha ",
                           .order = 3,
                           .workbook = "IVAC011.xls"};
    run(v);
}

namespace {
const bool registered = core::registerEntry("INFLVE1", INFLVE1, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::model
