// INFPRODB and INFPRODR: the piece-work pay of embroiderers (over the
// machine work log PROMAQ) and of finishers (over the finishing log
// PROLIM): per work record the design worked on and its stitches per piece,
// from the programme line of the record's item, the total stitches and the
// pay at 0.00006 per stitch. Workbooks "PROMAQ.xls" and "PROLIM.xls".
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

namespace production::infprodb {

using xb::Value;
namespace ws = production::workshop;

namespace {

struct Log {
    std::string entry, title;  // the entry and its dialog's title
    std::string table, alias;  // "PROMAQ" / "PROM", "PROLIM" / "LIM"
    std::string prefix;        // "MAQ_" / "LIM_"
    std::string nameLabel;     // the name criterion's label
    std::string nameField;     // the field it tests
    std::string column3Head;   // "Logo" / "Nombre"
    bool finisherName;         // column 3 shows LIM_LIMPIA instead of the design
    std::string sheetTitle;    // row 2, before the criterion text
    std::string workbook, pageTitle;
};

const Log kMachine{"INFPRODB", "Produccion de bordadores y comision", "PROMAQ", "PROM", "MAQ_",
                   "Bordador $", "MAQ_BORDAD", "Logo", false, "Produccion de bordadores y comision ",
                   "PROMAQ.xls", "Produccion de bordadores y comision"};
// The finishers' criterion tests the finisher that column 3 shows (as
// INFLIMP's "Empleado $" does), not the embroiderer of the record.
const Log kFinishing{"INFPRODR", "Produccion de REMATADOres y comision", "PROLIM", "LIM", "LIM_",
                     "REMATADOr $", "LIM_LIMPIA", "Nombre", true, "Produccion de Rematador y comision ",
                     "PROLIM.xls", "Produccion de REMATADORES y comision"};

void EXCEL(const Log& g) {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 6);
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    const std::string a = g.alias + "->";
    core::FilterText filter;
    filter.dateRange(a + g.prefix + "FECHA", 1);
    filter.codeRange(a + g.prefix + "DOCUME", 2);
    filter.addIf(!xb::empty(core::slot("CRGO_C1")), a + g.prefix + "CODCLI   == cRgo_C1");
    filter.nameContains(a + g.nameField, 2);
    const xb::BlockPtr BLOQ = filter.compile();

    core::useTable("CLI", core::BD1("QZCLI"), 1);
    core::useTable("PROG", core::BD1("PROGRAMA"), 1);
    dbf::Table& pccm = core::useTable("PCCM", core::BD1("PCCMOV"), 1);
    dbf::Table& prom = core::useTable("PROMOV", core::BD1("PROMOV"), 1);
    dbf::Table& t = core::useTable(g.alias, core::BD1(g.table), 1);

    const ws::Styles s = ws::registerStyles();
    core::WorkbookSheet wb(g.workbook);
    wb.widths({{1, 9}, {2, 8}, {3, 33}, {4, 9.71}, {5, 11.57}, {6, 11.57}, {7, 11.57}, {8, 11.57},
               {9, 11.57}});
    ws::header(wb, s, 1, 9, g.sheetTitle + core::slot("CRGO_C2").str(), ws::periodLine());
    ws::heads(wb, s, {"Fecha", "No", g.column3Head, "Cantidad", "Puntadas", "Total", "Precio", "Total"},
              {"Ejecucion", "Documento", "", "", "", "Puntadas", "Puntad", "Bolivares"});

    dbf::Field fFecha = t.field(g.prefix + "FECHA"), fDocume = t.field(g.prefix + "DOCUME"),
               fItem = t.field(g.prefix + "ITEM"), fCanund = t.field(g.prefix + "CANUND");
    dbf::Field fLimpia = g.finisherName ? t.field("LIM_LIMPIA") : dbf::Field();
    dbf::Field cNumpro = pccm.field("MOV_NUMPRO");
    dbf::Field pDocume = prom.field("MOV_DOCUME"), pItem = prom.field("MOV_ITEM"),
               pNomlog = prom.field("MOV_NOMLOG"), pPtadic = prom.field("MOV_PTADIC");

    const xls::Style centred = s.centred(), plain = s.plain();
    for (; !t.eof(); t.skip()) {
        if (!core::passes(BLOQ)) continue;
        // The record's programme, through its production order's line; then
        // the design and stitches of the programme line of its item. A
        // record whose order has no line, or whose programme has no line of
        // its item, has no design and no stitches (never those of the
        // record before).
        std::string design;
        double stitches = 0;
        if (pccm.seek(fDocume.value())) {
            const Value programme = cNumpro.value();
            const Value item = fItem.value();
            prom.seek(programme);
            for (; !prom.eof() && xb::opCompare("==", pDocume.value(), programme); prom.skip())
                if (xb::opCompare("==", pItem.value(), item)) {
                    design = pNomlog.str();
                    stitches = pPtadic.num();
                }
        }
        const int r = NC13;
        wb.text(r, 1, ws::dateText(fFecha.value()), centred);
        wb.text(r, 2, fDocume.str(), centred);
        wb.text(r, 3, ws::shown(g.finisherName ? fLimpia.str() : design), plain);
        wb.number(r, 4, fCanund.num(), plain);
        wb.number(r, 5, stitches, plain);
        wb.formula(r, 6, "_CELL(NC13,4) *_CELL(nc13,5)", plain);
        wb.text(r, 7, "0.00006", centred);
        wb.formula(r, 8, "_CELL(NC13,6) *0.00006", s.amount());
        ++NC13;
    }
    ws::totalRow(wb, s, NC13, 7, "Totales..:", {8});
    wb.finish(g.pageTitle, "Realizado por Voruzav", false);
}

void run(const Log& g) {
    kit::CallFrame frame(g.entry);
    xb::PrivateFrame vars;
    ws::runDialog(g.title, ws::machineCriteria(g.nameLabel), [&g] { EXCEL(g); });
}

void INFPRODB() { run(kMachine); }
void INFPRODR() { run(kFinishing); }

const bool registered =
    core::registerEntry("INFPRODB", INFPRODB) && core::registerEntry("INFPRODR", INFPRODR);

}  // namespace

}  // namespace production::infprodb
