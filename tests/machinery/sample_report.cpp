/*
 * Builds a sample report over the documents table: INFMUESTRA seeds the range and criterion slots
 * and shows a parameter dialog whose buttons run the paged listing (ACEPTAR, then INF) or the
 * workbook (EXCEL). Both outputs open FAC through openFac in the order picked by the module toggle
 * ORDEN, and keep only the records that pass the block filtro compiles from those slots. EXCEL
 * also sums the same records per customer into a per-user CDX work table through C_TABLA1 and
 * writes it as a summary under the detail. registerEntry makes INFMUESTRA callable by name.
 */
#include "tests/machinery/sample_report.h"

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/validate.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"

namespace sample_report {

namespace {

using namespace core;
using xb::Value;

const char* const kTitle = "Listado de Documentos de Muestra";
// Rule of 78 '=' used both under the listing header and above the listing totals.
const std::string LINEAS(78, '=');

// Module state: the order toggle (by number when on, by date when off).
OrderToggle ORDEN = orders::numberDate();

// The customer check of the module.
CodeValidator EVALCLI(customerValidator());

// The per-user work table of customer totals.
CdxWorkTable workTable() {
    return {.path = perUserTable("SMP"),
            .alias = "TEM",
            .structure = {{"CODIGO", 'C', 8, 0}, {"NOMBRE", 'C', 40, 0}, {"DOCS", 'N', 6, 0},
                          {"MONTO", 'N', 14, 2}},
            .key = "CODIGO"};
}

// Opens the documents table with the standard open.
dbf::Table& openFac() {
    // Index order 1 when ORDEN is on, otherwise 3; each output reopens through here, so a toggle
    // press between runs takes effect.
    return useTable("FAC", BD("QZFAC"), ORDEN.on() ? 1 : 3);
}

// Fills empty dates from the working date and compiles the filter.
xb::BlockPtr filtro() {
    // Must run before the filter is compiled: an empty date slot is filled first, so the date
    // range has both ends (the test types no date and sees 01/03/2024 under a March working date).
    fillEmptyDates(1, MonthOf::WorkingDate);
    FilterText f;
    f.dateRange("FAC->FAC_FECHA", 1);
    f.codeRange("FAC->FAC_CODCLI", 2);
    // The state clause is added only for a non-blank criterion, so a blank one keeps every state,
    // annulled documents included.
    f.addIf(!xb::empty(slot("CRGO_C1")), " FAC->FAC_ESTADO == cRgo_C1");
    f.add(" FAC->FAC_TIPO $'FC,DB,CR' ");
    return f.compile();
}

std::string params() {
    return "Desde: " + xb::date::dtoc(slot("CRGO_I1").day()) + " Hasta: " +
           xb::date::dtoc(slot("CRGO_F1").day());
}

void INF() {
    kit::CallFrame frame("INF");
    const xb::BlockPtr filter = filtro();
    dbf::Table& fac = openFac();
    auto tipo = fac.field("FAC_TIPO"), numero = fac.field("FAC_NUMERO"),
         cli = fac.field("FAC_CODCLI"), fecha = fac.field("FAC_FECHA"), neto = fac.field("FAC_NETO");
    double total = 0;
    int docs = 0;

    Listing lst({.job = kTitle});
    ListingHeader head{.title = "Documentos de Muestra",
                       .date = FECHASYS(),
                       .dateColumn = 85,  // past the grid: placed at column 64
                       .params = {params()},
                       .rule = LINEAS,
                       .heads = {"TP NUMERO     CLIENTE  FECHA                MONTO",
                                 "   DOCUMENTO           EMISION",
                                 ""}};
    // The body must skip FAC itself, since paged stops only on the eof test; docs and total count
    // only the lines printed, so an empty selection still gets a zero totals line.
    lst.paged([&] { return fac.eof(); }, [&] { lst.header(head); },
              [&] {
                  if (passes(filter)) {
                      lst.line(tipo.str() + " " + numero.str() + " " + cli.str() + " " +
                               xb::date::dtoc(fecha.day()) + " " + xb::str(neto.num(), 14, 2));
                      total += neto.num();
                      ++docs;
                  }
                  fac.skip();
              },
              [&] {
                  lst.line(LINEAS);
                  lst.line("    Totales:" + xb::str(docs, 6, 0) + xb::str(total, 30, 2));
              });
    lst.end();
    dbf::workspace().close("FAC");
}

void ACEPTAR() { INF(); }

// TEMPORAL and C_TABLA1: the per-user CDX work table of customer totals.
dbf::Table& C_TABLA1(const xb::BlockPtr& filter) {
    const CdxWorkTable w = workTable();
    dbf::Table& tem = w.open();
    // Rows are keyed on CODIGO, so each customer gets one row and repeated codes add into it.
    WorkFill fill(tem, {"CODIGO"});
    dbf::Table& fac = openFac();
    auto cli = fac.field("FAC_CODCLI"), neto = fac.field("FAC_NETO");
    for (fac.goTop(); !fac.eof(); fac.skip()) {
        if (!passes(filter)) continue;
        fill.row({cli.value()});
        // Field 3 of the structure is DOCS: one more document for this customer.
        fill.add(3, 1);  // DOCS by number
        fill.add("MONTO", neto.num());
    }
    return w.index();
}

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // The formula strings name these counters; NROW ends as the first detail row and NC13 as the
    // row after the last, e.g. 40 details from row 7 give NC13 = 47 and SUM(E7:E46).
    RowCounter NC13("NC13", 5), NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0);
    const xb::BlockPtr filter = filtro();
    const UsualFormats fmt = registerUsualFormats();
    const std::vector<int> font = registerFontSet(FontSet::B);

    WorkbookSheet wb("MUESTRA.XLS");
    wb.widths({{1, 4}, {2, 12}, {3, 10}, {4, 11}, {5, 14}});
    wb.header({.title = "Documentos de Muestra", .dateColumn = 5, .date = FECHASYS(),
               .params = {params()}},
              font[0], font[1], font[2]);
    const std::vector<std::string> up = {"TP", "Numero", "Cliente", "Fecha de", "Monto"};
    const std::vector<std::string> low = {"", "Documento", "", "Emision", "Neto"};
    SheetPager pager(wb, 50, 5, [&](int row) { wb.heads2(row, 1, up, low, font[1]); return 2; },
                     font[2]);
    int row = pager.start(4);
    const int first = row;
    NC13 = row;

    dbf::Table& fac = openFac();
    auto tipo = fac.field("FAC_TIPO"), numero = fac.field("FAC_NUMERO"),
         cli = fac.field("FAC_CODCLI"), fecha = fac.field("FAC_FECHA"), neto = fac.field("FAC_NETO");
    const xls::Style text{.font = font[2], .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style money{.font = font[2], .format = fmt.money, .border = xls::kAllEdges};
    for (; !fac.eof(); fac.skip()) {
        if (!passes(filter)) continue;
        // The pager may begin a new sheet page with its two head rows before this row, so the row
        // written is the one it returns.
        row = pager.next(row);
        wb.text(row, 1, tipo.str(), text);
        wb.text(row, 2, numero.str(), text);
        wb.text(row, 3, cli.str(), text);
        wb.text(row, 4, xb::date::dtoc(fecha.day()), text);
        wb.number(row, 5, neto.num(), money);
        ++row;
        // Kept after every row so the total's formula ends on the last detail row.
        NC13 = row;
    }
    // Totals: the sum of the detail rows (zero when none were written).
    wb.text(row, 4, "Totales..:", {.font = font[1]});
    NROW = first;
    wb.formula(row, 5, "_SUM(NROW,5,NC13-1,5)", {.font = font[1], .format = fmt.money,
                                                  .border = xls::kAllEdges});
    // One blank row before the summary: a total at row 47 puts the summary heads at 49 and
    // customers from 50.
    row += 2;

    // Summary per customer from the work table.
    dbf::Table& tem = C_TABLA1(filter);
    wb.heads1(row++, 3, {"Cliente", "Docs", "Monto"}, font[1]);
    NROWACTIVIDAD = row;
    auto cod = tem.field("CODIGO"), ndocs = tem.field("DOCS"), monto = tem.field("MONTO");
    for (tem.goTop(); !tem.eof(); tem.skip()) {
        wb.text(row, 3, cod.str(), text);
        wb.number(row, 4, ndocs.num(), {.font = font[2], .format = fmt.count, .border = xls::kAllEdges});
        wb.number(row, 5, monto.num(), money);
        ++row;
    }
    // Marks the row after the last customer, where the summary's own sum goes, e.g. customers on
    // 50 and 51 give SUM(E50:E51).
    NC13 = row;
    wb.formula(row, 5, "_SUM(NROWACTIVIDAD,5,NC13-1,5)",
               {.font = font[1], .format = fmt.money, .border = xls::kAllEdges});
    dbf::workspace().close("TEM");
    return wb.finish("Documentos de Muestra en  Excel", "Realizado por KVR", true);
}

}  // namespace

void INFMUESTRA() {
    kit::CallFrame frame("INFMUESTRA");
    xb::PrivateFrame vars;
    // Every run starts from blank slots: empty dates, eight-space customer codes and a one-space
    // state, so the dialog and filter see nothing left from a previous run.
    setSlot("CRGO_I1", Value::emptyDate());
    setSlot("CRGO_F1", Value::emptyDate());
    setSlot("CRGO_I2", Value::text(std::string(8, ' ')));
    setSlot("CRGO_F2", Value::text(std::string(8, ' ')));
    setSlot("CRGO_C1", Value::text(" "));
    ORDEN.reset();

    ParamDialog dlg(kTitle, {.extra = 9});
    dlg.range(dateRange("Fecha de Emisi\xF3n"));
    dlg.range(validatedRange(xb::cp::cp850To1252("C\xA2" "digo del Cliente"), EVALCLI.fieldCheck()));
    dlg.criterion(critField("Estado (A/P/C)").check(memberOf("APC")));
    dlg.buttons({accept([] { ACEPTAR(); }), exitButton(), rangeButton(), criterionButton(),
                 workbookButton([] { EXCEL(); }), orderButton(ORDEN)});
    dlg.orderLabel(ORDEN);
    dlg.run();
}

void registerEntry() {
    // The command line gets an empty value back once the dialog has closed.
    xb::functions().add("INFMUESTRA", [](std::span<const xb::Value>) {
        INFMUESTRA();
        return xb::Value();
    });
}

}  // namespace sample_report
