// INFPROG and its members: the workshop's lists of programmes (INFPROG),
// production orders (INFORXP), programme lines (INFPROGM), production-order
// lines (INFORXPM), machine work records (INFMAQ) and finishing work records
// (INFLIMP). One template: a dialog, a filter built from the filled
// parameters, a scan of one table, one bordered row per record from row 6
// and a total row under an empty one. Workbooks only.
#include <stdexcept>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/production/workshop.h"

namespace production::infprog {

using xb::Value;
namespace ws = production::workshop;

namespace {

// A filter term of a member, added when its parameter is filled.
enum class Term {
    DateRange,  // range row n: DTOS(field) between the dates
    DocRange,   // range row n: ALLTRIM(field) between the trimmed texts
    Exact,      // criterion n: field == the slot (not padded)
    Contains,   // criterion n: the name contains the typed text, letter case aside
    Rule,       // criterion n: ALLTRIM(field) = ALLTRIM(slot) (text rule)
};
// One term of the record filter: `field` is the whole alias->field expression as the filter text
// needs it, and `n` is the range row for DateRange and DocRange or the criterion number for the
// other terms, so range rows and criteria are numbered independently (INFPROG uses range row 1 and
// criterion 1 side by side).
struct Filter {
    Term term;
    std::string field;
    int n;
};

// What a column shows.
enum class Kind { Sequence, Text, Date, Number, Customer };
// Default maps to the plain style and Right to the right-aligned one; Centre is the member
// initialiser, so a column names an alignment only when it is not centred.
enum class Align { Centre, Default, Right };
// One sheet column: `upper` and `lower` are its two heading rows; a Sequence column has an empty
// field and no field is opened for it.
struct Column {
    std::string upper, lower;
    Kind kind;
    std::string field;  // Text, Date, Number: the field; Customer: the code field
    Align align = Align::Centre;
    bool money = false;  // "#,##0.00"
};

// Everything one list needs; each entry of members() is one of these, and EXCEL and run read
// nothing else about the list.
struct Member {
    std::string entry, dialogTitle;
    // Documents lists go through runDocumentDialog and skip the filling of empty dates; Programme
    // and Machine are handled alike by the code here.
    enum class Dialog { Programme, Machine, Documents } dialog;
    std::vector<ws::Criterion> criteria;
    std::string table, alias;
    // The index order the main table is opened in.
    int order;
    bool seekFrom;  // soft-seek the from-date (else the whole table from the top)
    // When "CLI" is among these, EXCEL keeps that table for Customer columns, so a member with a
    // Customer column must open CLI here.
    std::vector<std::pair<std::string, std::string>> alsoOpen;  // (alias, table), order 1
    std::vector<Filter> filter;
    std::string workbook;
    std::vector<std::pair<int, double>> widths;
    int companyColumn, dateColumn;
    std::string sheetTitle;
    bool documentParams = false;  // "Desde Documento: " + from + " Hasta: " + to
    std::vector<Column> columns;
    // The label goes in this column and the 1-based columns in `sums` get totals; in every member
    // the label sits just left of the first summed column.
    int totalLabelColumn;
    std::string totalLabel;
    std::vector<int> sums;
    std::string pageTitle;
};

// Inclusive on both ends: (10, 12, 5.71) gives three pairs for columns 10, 11 and 12; from > to
// gives none.
std::vector<std::pair<int, double>> sameWidths(int from, int to, double w) {
    std::vector<std::pair<int, double>> r;
    for (int c = from; c <= to; ++c) r.emplace_back(c, w);
    return r;
}

// Built once, on the first call, as a function-local static; the returned reference stays valid
// for the rest of the run.
const std::vector<Member>& members() {
    static const std::vector<Member> all = [] {
        std::vector<Member> m;
        // Twelve widths, one per INFPROG column.
        const std::vector<std::pair<int, double>> progWidths = {
            {1, 3.14}, {2, 7.86}, {3, 8.71}, {4, 8.15}, {5, 30.71}, {6, 9},
            {7, 8.71}, {8, 3.86}, {9, 7.81}, {10, 3.86}, {11, 7.86}, {12, 8.71}};
        // Criteria 1 to 5 are the dialog's slots in order: code, name, quotation date, sample mark
        // and approval; the first two range rows are the date and the document number.
        m.push_back({.entry = "INFPROG",
                     .dialogTitle = "Lista de Programas Ordenado Por Fecha",
                     .dialog = Member::Dialog::Programme,
                     .criteria = ws::programmeCriteria(),
                     .table = "PROGRAMA", .alias = "PROG", .order = 2, .seekFrom = true,
                     .filter = {{Term::DateRange, "PROG->PRO_FECHA", 1},
                                {Term::DocRange, "PROG->PRO_DOCUME", 2},
                                {Term::Exact, "PROG->PRO_CODCLI", 1},
                                {Term::Contains, "PROG->PRO_NOMBRE", 2},
                                {Term::Exact, "PROG->PRO_FCHCOT", 3},
                                {Term::Rule, "PROG->PRO_MUTLOG", 4},
                                {Term::Rule, "PROG->PRO_APROBA", 5}},
                     .workbook = "PRO_G.xls",
                     .widths = progWidths,
                     .companyColumn = 2, .dateColumn = 11,
                     .sheetTitle = "LISTADO DE PROGRAMA ORDENADO POR FECHA ",
                     .columns = {{"Opr.", "Nro", Kind::Sequence, ""},
                                 {"Fecha", "Programa", Kind::Date, "PRO_FECHA"},
                                 {"Numero", "Documento", Kind::Text, "PRO_DOCUME"},
                                 {"CODIGO", "Cliente", Kind::Text, "PRO_CODCLI"},
                                 {"Nombre", "Cliente", Kind::Text, "PRO_NOMBRE", Align::Default},
                                 {"Numero", "Cotizacion", Kind::Text, "PRO_NUMCOT"},
                                 {"Fecha", "Cotizacion", Kind::Date, "PRO_FCHCOT"},
                                 {"Multl", "", Kind::Text, "PRO_MUTLOG"},
                                 {"Fecha", "Muestra", Kind::Date, "PRO_FCHMUE"},
                                 {"Apr", "", Kind::Text, "PRO_APROBA"},
                                 {"Fecha", "Aprobado", Kind::Date, "PRO_FCHAPR"},
                                 {"Cantidad", "Programada", Kind::Number, "PRO_TOTALN", Align::Default, true}},
                     .totalLabelColumn = 11, .totalLabel = "Total..:", .sums = {12},
                     .pageTitle = "Lista de Programa"});

        // Indices are zero-based: [7] is column 8 (3.86 becomes 8.14), [9] is column 10 and [10]
        // is column 11.
        std::vector<std::pair<int, double>> orderWidths = progWidths;
        orderWidths[7].second = 8.14;
        orderWidths[9].second = 11;
        orderWidths[10].second = 12.41;
        // Criterion 4, the programme number, is tested with the trimmed text rule, while criterion
        // 5, a date, is tested with ==.
        m.push_back({.entry = "INFORXP",
                     .dialogTitle = "Orden de Producci\xF3n",
                     .dialog = Member::Dialog::Programme,
                     .criteria = {ws::text("Cod Cliente:", 8), ws::text("Nombres Cliente $", 8),
                                  ws::date("Fecha Cotizac:"), ws::text("No Programa:", 8),
                                  ws::date("Fecha Programa:")},
                     .table = "PRODUCC", .alias = "PROD", .order = 2, .seekFrom = true,
                     .filter = {{Term::DateRange, "PROD->PCC_FECHA", 1},
                                {Term::DocRange, "PROD->PCC_DOCUME", 2},
                                {Term::Exact, "PROD->PCC_CODCLI", 1},
                                {Term::Contains, "PROD->PCC_NOMCLI", 2},
                                {Term::Exact, "PROD->PCC_FCHCOT", 3},
                                {Term::Rule, "PROD->PCC_NUMPRO", 4},
                                {Term::Exact, "PROD->PCC_FCHPRO", 5}},
                     .workbook = "PCC_G.xls",
                     .widths = orderWidths,
                     .companyColumn = 2, .dateColumn = 11,
                     .sheetTitle = "Orden de Producci\xF3n ",
                     .columns = {{"Opr.", "Nro", Kind::Sequence, ""},
                                 {"Fecha", "producc", Kind::Date, "PCC_FECHA"},
                                 {"Numero", "Documento", Kind::Text, "PCC_DOCUME"},
                                 {"CODIGO", "Cliente", Kind::Text, "PCC_CODCLI"},
                                 {"Nombre", "Cliente", Kind::Text, "PCC_NOMCLI", Align::Default},
                                 {"Numero", "Cotizacion", Kind::Text, "PCC_NUMCOT"},
                                 {"Fecha", "Cotizacion", Kind::Date, "PCC_FCHCOT"},
                                 {"Numero", "Programa", Kind::Text, "PCC_NUMPRO"},
                                 {"Fecha", "Programa", Kind::Date, "PCC_FCHPRO"},
                                 {"Observacion", "", Kind::Text, "PCC_OBSER"},
                                 {"Cantida", "", Kind::Number, "PCC_TOTAL", Align::Default, true}},
                     .totalLabelColumn = 10, .totalLabel = "Total..:", .sums = {11},
                     .pageTitle = "Lista de Orden de Producci\xF3n"});

        // Nine widths here, three from sameWidths and six more make eighteen, one for each
        // INFPROGM column.
        std::vector<std::pair<int, double>> linesWidths = {
            {1, 9}, {2, 8}, {3, 8}, {4, 9.71}, {5, 29}, {6, 8}, {7, 9}, {8, 8}, {9, 7.29}};
        for (auto& w : sameWidths(10, 12, 5.71)) linesWidths.push_back(w);
        for (auto w : {std::pair<int, double>{13, 14.71}, {14, 21.71}, {15, 7.57}, {16, 7.43},
                       {17, 11.16}, {18, 11.16}})
            linesWidths.push_back(w);
        // No seek: the whole PROMOV table is read from the top and the date range is left to the
        // filter; the customer name comes from CLI through the Customer column.
        m.push_back({.entry = "INFPROGM",
                     .dialogTitle = "Movimientos de Programas ",
                     .dialog = Member::Dialog::Programme,
                     .criteria = {ws::text("Cod Cliente:", 8), ws::text("Tama\xF1o Logo $", 20),
                                  ws::date("Fecha Cotizac:"), ws::text("No Cotizacion:", 8),
                                  ws::text("No Maquina...:", 4)},
                     .table = "PROMOV", .alias = "PROM", .order = 1, .seekFrom = false,
                     .alsoOpen = {{"CLI", "QZCLI"}, {"PROG", "PROGRAMA"}},
                     .filter = {{Term::DateRange, "PROM->MOV_FECHA", 1},
                                {Term::DocRange, "PROM->MOV_DOCUME", 2},
                                {Term::Exact, "PROM->MOV_CODCLI", 1},
                                {Term::Contains, "PROM->MOV_TAMLOG", 2},
                                {Term::Exact, "PROM->MOV_FCHCOT", 3},
                                {Term::Rule, "PROM->MOV_NUMCOT", 4},
                                {Term::Rule, "PROM->MOV_MAQUIN", 5}},
                     .workbook = "PRO_MOV.xls",
                     .widths = linesWidths,
                     .companyColumn = 1, .dateColumn = 11,
                     .sheetTitle = "MOVIMINETOS DE PROGRMA",
                     .columns = {{"No", "Documento", Kind::Text, "MOV_DOCUME"},
                                 {"Fecha", "Programa", Kind::Date, "MOV_FECHA"},
                                 {"Fecha", "Muestra", Kind::Date, "MOV_FCHMUE"},
                                 {"CODIGO", "Cliente", Kind::Text, "MOV_CODCLI"},
                                 {"Nombre", "Cliente", Kind::Customer, "MOV_CODCLI", Align::Default},
                                 {"No", "Cabezal", Kind::Number, "MOV_CABEZA"},
                                 {"Numero", "Cotizacion", Kind::Text, "MOV_NUMCOT"},
                                 {"Fecha", "Cotizacion", Kind::Date, "MOV_FCHCOT"},
                                 {"Tama\xF1o", "Logo", Kind::Text, "MOV_TAMLOG"},
                                 {"Tipo", "Pieza", Kind::Text, "MOV_TIPPIZ"},
                                 {"Tipo", "Tela", Kind::Text, "MOV_TIPTEL"},
                                 {"Color", "", Kind::Text, "MOV_COLOR"},
                                 {"Ubicacion", "Bordado", Kind::Text, "MOV_UBICAC"},
                                 {"Nombre", "Logo", Kind::Text, "MOV_NOMLOG"},
                                 {"Hora", "", Kind::Text, "MOV_HORA"},
                                 {"Maquina", "Bordadora", Kind::Text, "MOV_MAQUIN", Align::Right},
                                 {"Cantida", "Pieza", Kind::Number, "MOV_CANTID", Align::Default, true},
                                 {"Puntada", "X Dis.", Kind::Number, "MOV_PTADIC", Align::Default, true}},
                     .totalLabelColumn = 16, .totalLabel = "Totales..:", .sums = {17, 18},
                     .pageTitle = "Movimientos Programa"});

        // A document dialog: range row 1 holds document numbers, so there is no DateRange term and
        // the heading shows the document range instead of the period; no column reads CLI, so none
        // is opened.
        m.push_back({.entry = "INFORXPM",
                     .dialogTitle = "Movimientos de Produccion ",
                     .dialog = Member::Dialog::Documents,
                     .criteria = {ws::text("Num Programa:", 8), ws::text("Bordador $", 20),
                                  ws::date("Fecha Inicio:"), ws::date("Fecha Fin:"),
                                  ws::text("No Maquina...:", 4)},
                     .table = "PCCMOV", .alias = "PROM", .order = 1, .seekFrom = false,
                     .alsoOpen = {{"PROD", "PRODUCC"}},
                     .filter = {{Term::DocRange, "PROM->MOV_DOCUME", 1},
                                {Term::Exact, "PROM->MOV_NUMPRO", 1},
                                {Term::Contains, "PROM->MOV_BORDAD", 2},
                                {Term::Exact, "PROM->MOV_FHINIB", 3},
                                {Term::Exact, "PROM->MOV_FHFINB", 4},
                                {Term::Rule, "PROM->MOV_MAQUIN", 5}},
                     .workbook = "PROD_MOV.xls",
                     .widths = {{1, 9}, {2, 8}, {3, 8}, {4, 9.71}, {5, 29}, {6, 8}, {7, 9}, {8, 12}, {9, 12}},
                     .companyColumn = 1, .dateColumn = 9,
                     .sheetTitle = "MOVIMIENTOS DE ORDEN  PRODUCCION",
                     .documentParams = true,
                     .columns = {{"No", "Documento", Kind::Text, "MOV_DOCUME"},
                                 {"Fecha", "Inicio", Kind::Date, "MOV_FHINIB"},
                                 {"Fecha", "Fin", Kind::Date, "MOV_FHFINB"},
                                 {"No", "Maquina", Kind::Text, "MOV_MAQUIN"},
                                 {"Nombre", "Bordados", Kind::Text, "MOV_BORDAD"},
                                 {"No", "Cotizacion", Kind::Text, "MOV_NUMCTZ"},
                                 {"No", "Programa", Kind::Text, "MOV_NUMPRO"},
                                 {"Puntada", "Orden Prd", Kind::Number, "MOV_PTAMAQ", Align::Default, true},
                                 {"Cantida", "Pieza", Kind::Number, "MOV_CANUND", Align::Default, true}},
                     .totalLabelColumn = 7, .totalLabel = "Totales..:", .sums = {8, 9},
                     .pageTitle = "Movimientos Orden de Producci\xF3n"});

        // Nine widths for the nine columns logMember gives.
        const std::vector<std::pair<int, double>> logWidths = {
            {1, 9}, {2, 8}, {3, 8}, {4, 9.71}, {5, 29}, {6, 8}, {7, 9}, {8, 8}, {9, 14.29}};
        // Builds the machine-log and finishing-log lists from one shape: `p` is the field prefix
        // and `nameField` is both the field the name criterion tests and the field column 3 shows;
        // the alias is PROM whatever the table.
        auto logMember = [&](std::string entry, std::string title, std::string table, std::string p,
                             std::string nameLabel, std::string nameField, std::string nameHead,
                             std::string workbook, std::string sheetTitle, std::string pageTitle) {
            // For "MAQ_" this is "PROM->MAQ_", so a + "FECHA" is "PROM->MAQ_FECHA".
            const std::string a = "PROM->" + p;
            return Member{.entry = std::move(entry),
                          .dialogTitle = std::move(title),
                          .dialog = Member::Dialog::Machine,
                          .criteria = ws::machineCriteria(std::move(nameLabel)),
                          .table = std::move(table), .alias = "PROM", .order = 1, .seekFrom = false,
                          .alsoOpen = {{"CLI", "QZCLI"}, {"PROG", "PROGRAMA"}},
                          .filter = {{Term::DateRange, a + "FECHA", 1},
                                     {Term::DocRange, a + "DOCUME", 2},
                                     {Term::Exact, a + "CODCLI", 1},
                                     {Term::Contains, "PROM->" + nameField, 2}},
                          .workbook = std::move(workbook),
                          .widths = logWidths,
                          .companyColumn = 1, .dateColumn = 9,
                          .sheetTitle = std::move(sheetTitle),
                          .columns = {{"No", "Documento", Kind::Text, p + "DOCUME"},
                                      {"Fecha", "Ejecucion", Kind::Date, p + "FECHA"},
                                      {std::move(nameHead), "", Kind::Text, nameField},
                                      {"CODIGO", "Cliente", Kind::Text, p + "CODCLI"},
                                      {"Nombre", "Cliente", Kind::Customer, p + "CODCLI", Align::Default},
                                      {"Hora", "Inicio", Kind::Text, p + "HORINI"},
                                      {"Hora", "Fin", Kind::Text, p + "HORFIN"},
                                      {"Turno", "", Kind::Text, p + "TURNO"},
                                      {"Cantida", "Pieza", Kind::Number, p + "CANUND", Align::Default, true}},
                          .totalLabelColumn = 8, .totalLabel = "Totales..:", .sums = {9},
                          .pageTitle = std::move(pageTitle)};
        };
        m.push_back(logMember("INFMAQ", "Movimientos de Maquina", "PROMAQ", "MAQ_", "Bordador $",
                              "MAQ_BORDAD", "Bordador", "PRO_MAQ.xls", "MOVIMINETOS DE MAQUINA",
                              "Movimientos Programa"));
        m.push_back(logMember("INFLIMP", "Movimientos de Limpieza", "PROLIM", "LIM_", "Empleado $",
                              "LIM_LIMPIA", "Empleado", "PRO_LIM.xls", "Movimientos de  Limpieza",
                              "Movimientos de  Limpieza"));
        return m;
    }();
    return all;
}

// Text of the Exact and Rule terms only; the slot name is the mixed-case form of
// core::slotCrit(n). The trimmed form compares both sides without their outer blanks; the other
// terms give an empty text and buildFilter never asks for them.
std::string termText(const Filter& f) {
    const std::string slot = core::mixedCase(core::slotCrit(f.n));
    switch (f.term) {
    case Term::Exact: return f.field + "   == " + slot;
    case Term::Rule: return "ALLTRIM(" + f.field + ")=ALLTRIM(" + slot + ")";
    default: return {};
    }
}

// The record filter, one term per filled parameter in the member's order.
core::FilterText buildFilter(const Member& m) {
    core::FilterText filter;
    for (const Filter& f : m.filter) {
        // Ranges and name searches go through FilterText's own helpers with their row or criterion
        // number; Exact and Rule terms are added only when their slot is not empty.
        if (f.term == Term::DateRange)
            filter.dateRange(f.field, f.n);
        else if (f.term == Term::DocRange)
            filter.codeRange(f.field, f.n);
        else if (f.term == Term::Contains)
            filter.nameContains(f.field, f.n);
        else
            filter.addIf(!xb::empty(core::slot(core::slotCrit(f.n))), termText(f));
    }
    return filter;
}

// EXCEL: the member's workbook.
void EXCEL(const Member& m) {
    kit::CallFrame frame("EXCEL");
    // NC13 is the row of the next record, starting at 6 under the heading rows; each passing
    // record takes one row, so after the loop it is the row after the last record, which totalRow
    // receives. NROW and NROWACTIVIDAD are set up as named counters at zero.
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 6);
    // In a document dialog range row 1 holds document numbers, not dates, so empty dates are
    // filled only for the other dialogs.
    if (m.dialog != Member::Dialog::Documents) core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    // Compiled once, before the scan, from the slots as they stand now; every record is tested
    // against this block.
    const xb::BlockPtr BLOQ = buildFilter(m).compile();

    // Stays null unless alsoOpen names CLI; only Customer columns read it.
    dbf::Table* cli = nullptr;
    for (const auto& [alias, table] : m.alsoOpen) {
        dbf::Table& t = core::useTable(alias, core::BD1(table), 1);
        if (alias == "CLI") cli = &t;
    }
    // The main table is opened after the auxiliary ones, in the member's own index order.
    dbf::Table& t = core::useTable(m.alias, core::BD1(m.table), m.order);
    // Soft seek on the DTOS text of the from-date, so the scan starts at the first key at or after
    // it; records past the to-date are still read and are rejected by the filter.
    if (m.seekFrom) t.seek(Value::text(xb::date::dtos(core::slot("CRGO_I1").day())), true);

    const ws::Styles s = ws::registerStyles();
    core::WorkbookSheet wb(m.workbook);
    for (const auto& [c, w] : m.widths) wb.wb().Col(c, w);
    // Document lists show the raw range texts from slots CRGO_I1 and CRGO_F1; the others show the
    // workshop's period line.
    const std::string params =
        m.documentParams ? "Desde Documento: " + core::slot("CRGO_I1").str() + " Hasta: " +
                               core::slot("CRGO_F1").str()
                         : ws::periodLine();
    ws::header(wb, s, m.companyColumn, m.dateColumn, m.sheetTitle, params);
    // Heading texts in column order, so column i's heading lands over sheet column i + 1.
    std::vector<std::string> upper, lower;
    for (const Column& c : m.columns) {
        upper.push_back(c.upper);
        lower.push_back(c.lower);
    }
    ws::heads(wb, s, upper, lower);

    // Fields are looked up once, parallel to `columns`; the Sequence column gets a default Field
    // that is never read.
    std::vector<dbf::Field> fields;
    for (const Column& c : m.columns)
        fields.push_back(c.kind == Kind::Sequence ? dbf::Field() : t.field(c.field));
    // Counts only records that pass the filter, so the numbers run from 1 without gaps in the
    // order rows are written.
    int sequence = 0;
    for (; !t.eof(); t.skip()) {
        if (!core::passes(BLOQ)) continue;
        const int row = NC13;
        for (std::size_t i = 0; i < m.columns.size(); ++i) {
            const Column& c = m.columns[i];
            const int col = static_cast<int>(i + 1);
            // A fresh copy of the style for each cell, so the money format set below reaches only
            // that one cell.
            xls::Style style = c.align == Align::Centre  ? s.centred()
                               : c.align == Align::Right ? s.right()
                                                         : s.plain();
            switch (c.kind) {
            case Kind::Sequence: wb.text(row, col, core::strWhole(++sequence, 3), style); break;
            case Kind::Text: wb.text(row, col, ws::shown(fields[i].str()), style); break;
            case Kind::Date: wb.text(row, col, ws::dateText(fields[i].value()), style); break;
            case Kind::Number:
                // Money columns keep their alignment and get only the s.money number format.
                if (c.money) style.format = s.money;
                wb.number(row, col, fields[i].num(), style);
                break;
            // Reads through `cli`, which is set only when the member opens CLI.
            case Kind::Customer: wb.text(row, col, ws::customerName(*cli, fields[i].value()), style); break;
            }
        }
        ++NC13;
    }
    // Called with the row after the last record, so the total comes after the records.
    ws::totalRow(wb, s, NC13, m.totalLabelColumn, m.totalLabel, m.sums);
    wb.finish(m.pageTitle, "Realizado por Voruzav", false);
}

// The private frame holds the run's private variables; the dialog is handed `write` and decides
// when EXCEL runs.
void run(const Member& m) {
    kit::CallFrame frame(m.entry);
    xb::PrivateFrame vars;
    const auto write = [&m] { EXCEL(m); };
    if (m.dialog == Member::Dialog::Documents)
        ws::runDocumentDialog(m.dialogTitle, m.criteria, write);
    else
        ws::runDialog(m.dialogTitle, m.criteria, write);
}

// Linear search by entry name; an unknown name throws std::logic_error, and each entry function
// below asks only for a name built in members().
const Member& member(std::string_view entry) {
    for (const Member& m : members())
        if (m.entry == entry) return m;
    throw std::logic_error("no workshop list " + std::string(entry));
}

void INFPROG() { run(member("INFPROG")); }
void INFORXP() { run(member("INFORXP")); }
void INFPROGM() { run(member("INFPROGM")); }
void INFORXPM() { run(member("INFORXPM")); }
void INFMAQ() { run(member("INFMAQ")); }
void INFLIMP() { run(member("INFLIMP")); }

// && stops at the first registration that returns false, so the ones after it are not made.
const bool registered = core::registerEntry("INFPROG", INFPROG) && core::registerEntry("INFORXP", INFORXP) &&
                        core::registerEntry("INFPROGM", INFPROGM) &&
                        core::registerEntry("INFORXPM", INFORXPM) && core::registerEntry("INFMAQ", INFMAQ) &&
                        core::registerEntry("INFLIMP", INFLIMP);

}  // namespace

}  // namespace production::infprog
