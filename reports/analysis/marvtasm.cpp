// MARVTASM: the units sold in each month of the working year per product,
// over one customer or all, printed with preview and written to the
// workbook "MResume.XLS" in brand blocks with brand totals; and the product
// sheets and listing that its sisters share (marmesc.h).
#include <array>
#include <string>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/marmesc.h"

namespace analysis::mesames {

using xb::Value;

namespace {

// The listing's rule line is printed under the heads and above the totals at each page's foot. Its
// groups of "=" mark the columns of kHeads.
const std::string kRule =
    "======== ========================== ========= ========== ========== ========== ========== "
    "========== ========== ========== ========== ========== ========== ==========";
const std::string kHeads =
    "CODIGO   NOMBRE    DE   PRODUCTO        ENERO    FEBRERO      MARZO      ABRIL       MAYO "
    "     JUNIO      JULIO     AGOSTO SEPTIEMBRE    OCTUBRE   NOVIMBRE  DICIEMBRE";

// Column 1 takes the code, column 2 the name, and columns 3 to 15 the twelve months and the row
// total.
void allWidths(core::WorkbookSheet& wb, double first, double second, double months) {
    wb.widths({{1, first}, {2, second}});
    for (int c = 3; c <= 15; ++c) wb.widths({{c, months}});
}

}  // namespace

// Rows 1 to 4 hold the company, the title, the year of FECHASYS and the customer, sub-group or
// seller. The time and date stand right-aligned in column 14.
void productHeader(core::WorkbookSheet& wb, const ProductSheet& p, int f11b, int f8) {
    wb.text(1, 1, core::EMPRESA(), {.font = f11b});
    wb.text(2, 1, p.title, {.font = f11b});
    wb.text(2, 14, "Hora :" + xb::time(), {.font = f8, .align = xls::kAlignRight});
    // The year is formatted with width 5 and no decimals, so a four-digit year comes out with one
    // leading space.
    wb.text(3, 1, "A\xF1o:" + xb::str(workingYear(), 5, 0), {.font = f11b});
    wb.text(3, 14, "Fecha:" + xb::date::dtoc(core::FECHASYS().day()),
            {.font = f8, .align = xls::kAlignRight});
    wb.text(4, 1, p.who, {.font = f11b});
}

// This expects the summary already filled by fillProducts. It walks QZMARCA in order 1 and writes
// each brand's product rows with 47-row paging. Each brand block is followed by a "Total Cantidad"
// formula line over the units and a "Totales Bs" line of summed amounts. Both index files are
// deleted at the end, so the next run's index() finds them missing and builds the tags anew for
// the refilled tables.
void brandProductSheet(const ProductMatrix& m, const ProductSheet& p) {
    kit::CallFrame frame("EXCEL");
    auto& ws = dbf::workspace();
    // NROW1 starts at 7. The first brand's title lands at row 10, and its rows start at 11 with
    // NCOLI set to 11.
    core::RowCounter NROW1("NROW1", 7), NC13("NC13", 0), NPAG("NPAG", 1), NFILAP("NFILAP", 1),
        NCOLI("NCOLI", 0);
    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::B);
    const int f11b = font[0], f8b = font[1], f8 = font[2];

    // CDXTEM1: the summary's brand tag, built when its index file is missing.
    dbf::Table& s = summaryTable(m, true).index();
    dbf::Field sCodigo = s.field("CODIGO"), sNombre = s.field("NOMBRE"), sMarca = s.field("MARCA");
    const int sMes = s.fieldIndex("MES01"), sMon = s.fieldIndex("MON01");

    core::WorkbookSheet wb(p.file);
    allWidths(wb, 8.14, 23.0, 10.57);
    productHeader(wb, p, f11b, f8);

    const xls::Style centred{.font = f8, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style units{.font = f8, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style totLabel{.font = f8b, .border = xls::kAllEdges, .align = xls::kAlignLeft};
    const xls::Style totMoney{.font = f8b, .format = fmt.money, .border = xls::kAllEdges};
    PagedRows pager(wb, NROW1, NC13, NPAG, [&](int row) { monthHeads(wb, row, f8b); }, f8);

    std::array<double, 12> sheet{};
    auto amounts = [&](int row, const std::string& label, const std::array<double, 12>& a,
                       const xls::Style& labelStyle) { amountsRow(wb, row, label, a, labelStyle, totMoney); };

    dbf::Table& mar = core::useTable("MAR", core::BD("QZMARCA"), 1);
    dbf::Field mCodigo = mar.field("MAR_CODIGO"), mDescri = mar.field("MAR_DESCRI");
    for (; !mar.eof(); mar.skip()) {
        const std::string mc(mCodigo.raw());
        // A brand without summary rows is skipped whole and moves no rows, unlike in MARVENM.
        if (!s.seek(Value::text(mc))) continue;
        NROW1 += 2;
        wb.text(NROW1 + 1, 2, mc + " " + shown(mDescri.str()), {.font = f8b, .border = xls::kAllEdges});
        NROW1 += 2;
        NCOLI = NROW1;
        std::array<double, 12> brand{};
        // The MON fields are read for the brand and sheet sums, so the summary must have amount
        // fields.
        for (; !s.eof() && sMarca.raw() == mc; s.skip()) {
            pager.before();
            const int r = NROW1;
            wb.text(r, 1, sCodigo.str(), centred);
            wb.text(r, 2, shown(sNombre.str()), centred);
            for (int i = 0; i < 12; ++i) {
                wb.number(r, 3 + i, s.field(sMes + i).num(), units);
                brand[static_cast<std::size_t>(i)] += s.field(sMon + i).num();
                sheet[static_cast<std::size_t>(i)] += s.field(sMon + i).num();
            }
            wb.formula(r, 15, "_SUM(NROW1,3,NROW1,14)", units);
            // after() advances NROW1 and NC13 by one for the next product row.
            pager.after();
        }
        const std::string name = xb::lower(xb::trim(shown(mDescri.str())));
        // Both total lines are written for every brand that has rows, even when its sums are zero.
        // With Cantidad at row R and Bs at R+1, the next brand's title falls at R+3.
        wb.text(NROW1, 2, "Total Cantidad (" + name + ")", totLabel);
        for (int c = 3; c <= 15; ++c)
            wb.formula(NROW1, c,
                       "_SUM(NCOLI-1," + std::to_string(c) + ",NROW1-1," + std::to_string(c) + ")",
                       totMoney);
        amounts(NROW1 + 1, "Totales Bs (" + name + ")", brand, totLabel);
    }
    amounts(NROW1 + 3, "Totales General Bs ", sheet,
            {.font = f8b, .border = xls::kAllEdges, .align = xls::kCentre});
    wb.finish(p.pageTitle, "Realizado por KVR", true);

    // INFCERRAR: the tables closed and both index files deleted.
    const std::string detailIndex = detailTable(m).cdxPath();
    const std::string summaryIndex = summaryTable(m, true).cdxPath();
    for (const char* alias : {"FAC", "MAR", "MOV", "INV", m.detailAlias.c_str(), m.summaryAlias.c_str()})
        ws.close(alias);
    dbf::path::remove(detailIndex);
    dbf::path::remove(summaryIndex);
}

// This works on the current work area, which the caller selects as the summary. It writes every
// row in record order from the top, then a "Total General" line of formulas, and an optional line
// of summed amounts.
void pagedProductSheet(const ProductSheet& p) {
    kit::CallFrame frame("EXCEL");
    auto& ws = dbf::workspace();
    core::RowCounter NROW1("NROW1", 4), NC13("NC13", 0), NPAG("NPAG", 1), NFILAP("NFILAP", 1);
    const core::UsualFormats fmt = core::registerUsualFormats();
    // unitsFormat3 picks three decimals for the units. Otherwise the usual money format applies.
    const int unitsFormat = p.unitsFormat3 ? xls::XLSFORMAT("#,##0.000") : fmt.money;
    const std::vector<int> font = core::registerFontSet(core::FontSet::B);
    const int f11b = font[0], f8b = font[1], f8 = font[2];

    dbf::Table& s = ws.current();
    s.setOrder(0);
    s.goTop();
    dbf::Field sCodigo = s.field("CODIGO"), sNombre = s.field("NOMBRE");
    const int sMes = s.fieldIndex("MES01"), sMon = s.fieldIndex("MON01");

    core::WorkbookSheet wb(p.file);
    allWidths(wb, 8.14, 23.0, 10.57);
    productHeader(wb, p, f11b, f8);
    const xls::Style centred{.font = f8, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style units{.font = f8, .format = unitsFormat, .border = xls::kAllEdges};
    PagedRows pager(wb, NROW1, NC13, NPAG, [&](int row) { monthHeads(wb, row, f8b); }, f8);

    std::array<double, 12> sheet{};
    for (; !s.eof(); s.skip()) {
        pager.before();
        const int r = NROW1;
        wb.text(r, 1, sCodigo.str(), centred);
        wb.text(r, 2, shown(sNombre.str()), centred);
        for (int i = 0; i < 12; ++i) {
            wb.number(r, 3 + i, s.field(sMes + i).num(), units);
            // A negative sMon skips the amount sums. A summary without MON fields therefore leaves
            // every amount sum at zero.
            if (sMon >= 0) sheet[static_cast<std::size_t>(i)] += s.field(sMon + i).num();
        }
        wb.formula(r, 15, "_SUM(NROW1,3,NROW1,14)", units);
        pager.after();
    }
    // NROW1 already stands one past the last product row, so one blank row separates the rows from
    // the totals. The column formulas sum from row 3 down to NROW1.
    const int t = NROW1 + 2;
    const xls::Style totMoney{.font = f8, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(t, 2, "Total General", {.font = f8, .align = xls::kAlignLeft});
    for (int c = 3; c <= 15; ++c)
        wb.formula(t, c, "_SUM(3," + std::to_string(c) + ",NROW1," + std::to_string(c) + ")", totMoney);
    if (p.amountsLine) amountsRow(wb, t + 1, "Totales Bs ", sheet, {.font = f8, .align = xls::kCentre}, totMoney);
    wb.finish(p.pageTitle, "Realizado por KVR", true);
}

// This prints the current work area, the summary selected by the caller, in record order from the
// top. step writes one product row and adds its units to running, which is never reset. Each
// page's foot therefore shows the totals of all rows printed so far. The summary's alias is closed
// at the end.
void productListing(const std::string& job, const std::string& who) {
    kit::CallFrame frame("INF");
    auto& ws = dbf::workspace();
    dbf::Table& s = ws.current();
    const std::string alias = s.alias();
    s.setOrder(0);
    s.goTop();
    dbf::Field sCodigo = s.field("CODIGO"), sNombre = s.field("NOMBRE");
    const int sMes = s.fieldIndex("MES01");

    core::Listing lst({.job = job, .landscape = true});
    core::ListingHeader head{.title = "Listado de Ventas por Mes",
                             .date = core::FECHASYS(),
                             .dateColumn = 55,
                             .params = {"Rango: " + xb::str(workingYear(), 5, 0), who},
                             .rule = kRule,
                             .heads = {kHeads}};
    std::array<double, 12> running{};
    auto step = [&] {
        // The code is cut to 8 characters to fit the first column of kHeads.
        std::string line = sCodigo.str().substr(0, 8) + " " + shown(sNombre.str());
        for (int i = 0; i < 12; ++i) {
            const double u = s.field(sMes + i).num();
            // Each month is printed with the "999,999.99" picture and one space before it.
            line += " " + xb::transform(Value::number(u), "999,999.99");
            running[static_cast<std::size_t>(i)] += u;
        }
        lst.line(line);
        s.skip();
    };
    auto foot = [&] {
        lst.line(kRule);
        // The 21 spaces and the label push the totals under the month columns of the product
        // lines.
        std::string line = std::string(21, ' ') + "Total General ";
        for (int i = 0; i < 12; ++i)
            line += (i ? " " : "") + xb::transform(Value::number(running[static_cast<std::size_t>(i)]), "999,999.99");
        lst.line(line);
    };
    // paged drives the listing: it stops when the summary reaches its end, calls the header on
    // each new page, step per line, and foot at each page's foot.
    lst.paged([&] { return s.eof(); }, [&] { lst.header(head); }, step, foot);
    lst.end();
    ws.close(alias);
}

namespace {

// A code that is blank after trimming gives the "all" text. Otherwise the header shows the prefix,
// the untrimmed code and the name found by the walk.
std::string whoOf(const ProductEntry& e, const std::string& code, const std::string& found, const char* all) {
    return xb::trim(code).empty() ? all : e.whoPrefix + code + " " + found;
}

}  // namespace

// The summary is selected after the fill because productListing reads whatever table is current.
void productPrint(const ProductEntry& e, const std::string& code) {
    const std::string found = fillProducts(e.matrix, code);
    dbf::workspace().select(e.matrix.summaryAlias);
    productListing(e.job, whoOf(e, code, found, "Todos Los Clientes"));
}

void productExcel(const ProductEntry& e, const std::string& code) {
    const std::string found = fillProducts(e.matrix, code);
    ProductSheet p = e.sheet;
    p.who = whoOf(e, code, found, "Todos los Clientes");
    // A summary with brands goes through its brand tag. Otherwise it is made current for
    // pagedProductSheet, which reads in record order.
    if (e.matrix.brands) {
        brandProductSheet(e.matrix, p);
    } else {
        dbf::workspace().select(e.matrix.summaryAlias);
        pagedProductSheet(p);
    }
}

// ---- MARVTASM ---------------------------------------------------------------------------

namespace {

// EVALCLI15: the customer check (as the matrices' EVALCLI23).
core::FieldCheck EVALCLI15() { return EVALCLI23(); }

// The value of the dialog's field, kept by the module.
Value CODE;

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    productPrint(productEntry("MARVTASM"), CODE.str());
}

void EXCEL() { productExcel(productEntry("MARVTASM"), CODE.str()); }

}  // namespace

// This opens the dialog with the customer check. "&Aceptar" prints the listing, and the workbook
// button writes the sheet.
void MARVTASM() {
    kit::CallFrame frame("MARVTASM");
    xb::PrivateFrame vars;
    productDialog(productEntry("MARVTASM"), CODE, EVALCLI15(), [] { ACEPTAR(); }, [] { EXCEL(); });
}

namespace {
// The entry is registered under its name during static initialisation.
const bool registered = core::registerEntry("MARVTASM", MARVTASM);
}  // namespace

}  // namespace analysis::mesames
