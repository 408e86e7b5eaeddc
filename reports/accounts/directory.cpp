// The steps the directories share: the paged listing and the paged workbook
// of a catalogue, and the code checks of their dialogs.
#include "reports/accounts/directory.h"

#include "core/globals.h"
#include "core/dialog.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/functions.h"
#include "platform/xls/workbook.h"

namespace accounts::directory {

using xb::Value;

std::string shown(const Value& storedName) { return xb::cp::cp850To1252(storedName.str()); }

namespace {

// The catalogue in the run's order (2 = name, 1 = code), at the top.
dbf::Table& openCatalogue(const Directory& d, const Run& r) {
    return core::useTable(d.alias, core::BD(d.table), r.byCode ? 1 : 2);
}

}  // namespace

void INF(const Directory& d, const Run& r) {
    kit::CallFrame frame("INF");
    const xb::BlockPtr filter = r.filter.compile();
    dbf::Table& t = openCatalogue(d, r);

    core::Listing lst({.job = d.job});
    core::ListingHeader head{.title = d.title,
                             .date = Value::date(xb::date::today()),
                             .dateColumn = 55,
                             .params = {r.orderText},
                             .rule = d.rule,
                             .heads = {d.head}};
    int sequence = 0;
    lst.paged([&] { return t.eof(); }, [&] { lst.header(head); },
              [&] {
                  if (core::passes(filter)) lst.line(d.line(t, ++sequence));
                  t.skip();
              },
              [&] { lst.line(d.rule); });
    lst.end();
    dbf::workspace().close(d.alias);
}

bool EXCEL(const Directory& d, const Run& r) {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW1("NROW1", 4), NFILAP("NFILAP", 0), NC13("NC13", 0), NPAG("NPAG", 1);
    const xb::BlockPtr filter = r.filter.compile();
    dbf::Table& t = openCatalogue(d, r);

    core::registerUsualFormats();
    const int rate = xls::XLSFORMAT("##0.00000");
    const std::vector<int> font = core::registerFontSet(core::FontSet::B);
    const int fTitle = font[0], fBold = font[1], fDetail = font[2];

    core::WorkbookSheet wb(d.workbook);
    for (std::size_t i = 0; i < d.widths.size(); ++i)
        wb.wb().Col(static_cast<int>(i + 1), d.widths[i]);
    const xls::Style title{.font = fTitle};
    const xls::Style right{.font = fDetail, .align = xls::kAlignRight};
    wb.text(1, 1, core::EMPRESA(), title);
    wb.text(2, 1, d.sheetTitle, title);
    wb.text(3, 1, r.orderText, title);
    wb.text(2, d.rightColumn, "Hora :" + xb::time(), right);
    wb.text(3, d.rightColumn, "Fecha:" + xb::date::dtoc(xb::date::today()), right);

    const xls::Style centred{.font = fDetail, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = fDetail, .border = xls::kAllEdges};
    const xls::Style number{.font = fDetail, .format = rate, .border = xls::kAllEdges};
    bool headsDue = true;
    for (; !t.eof(); t.skip()) {
        if (!core::passes(filter)) continue;
        // A page holds 47 counted rows, the heads counting as one.
        if (NC13 >= 47) {
            NC13 = 1;
            ++NPAG;
            NROW1 += 2;
            wb.pageBreak(NROW1);
            headsDue = true;
        }
        if (headsDue) {
            wb.text(NROW1, d.rightColumn, "Pag: " + xb::str(Value::number(NPAG)), right);
            wb.heads2(NROW1 + 1, 1, d.up, d.low, fBold);
            NROW1 += 3;
            NC13 += 1;
            headsDue = false;
        }
        NFILAP += 1;
        const int row = NROW1;
        wb.number(row, 1, NFILAP, centred);
        int column = 2;
        for (const Value& v : d.cells(t)) {
            if (v.isNumber())
                wb.cell(row, column, v, number);
            else
                wb.cell(row, column, v, column == 2 ? centred : plain);
            ++column;
        }
        NROW1 += 1;
        NC13 += 1;
    }
    return wb.finish(d.sheetHeader, "Realizado por KVR", true);
}

// ---- checks ------------------------------------------------------------------------

// A blank code opens the list at once; closed without a choice, the field
// stays blank and selects every code (it does not take the code of the row
// the list was left on, which would silently narrow the directory).
constexpr auto kBlank = core::ValidatorRules::Blank::PickOrBlank;

core::ValidatorRules customerRules() {
    core::ValidatorRules s = core::customerValidator();
    s.question = "\xBF" "Desea Seleccionar del Catalogo de Cliente?";
    s.blankFrom = s.blankTo = kBlank;
    return s;
}

namespace {

// A catalogue check of the directories' shape: a blank code opens the
// list at once (and stays blank when nothing is chosen); an unknown code
// that is not chosen is refused; otherwise the field takes the code of the
// row the catalogue stands on.
core::ValidatorRules asTyped(const char* table, const char* alias, const char* field,
                             const char* pick, const char* label, const char* question) {
    core::ValidatorRules s;
    s.table = table;
    s.alias = alias;
    s.codeField = field;
    s.pickType = pick;
    s.labelFrom = label;
    s.question = question;
    s.pad = 0;
    s.blankFrom = s.blankTo = kBlank;
    return s;
}

}  // namespace

core::ValidatorRules classRules() {
    return asTyped("QZCLICLA", "CLA", "CLI_CLACOD", "CLA", "El Clasificacion de cliente: ",
                   "\xBF" "Desea Seleccionar del Catalogo de Clasificacion Cliente?");
}

core::ValidatorRules zoneRules() {
    return asTyped("QZZONA", "ZON", "ZON_CODIGO", "ZON", "La Zona del cliente: ",
                   "\xBF" "Desea Seleccionar del Catalogo de Zona de Clientes?");
}

core::ValidatorRules bankRules() {
    return asTyped("QZBCO", "BCO", "BCO_CODIGO", "BCO", "Codigo Banco: ",
                   "\xBF" "Desea Seleccionar del Catalogo de Cuenta Bancaria?");
}

core::ValidatorRules payeeRules() {
    core::ValidatorRules s = asTyped("QZBEN", "BEN", "BEN_CODIGO", "BEN", "Codigo Beneficiario: ",
                                     "\xBF" "Desea Seleccionar del Catalogo de Beneficiario?");
    s.questionTo = "\xBF" "Desea Seleccionar del Catalogo de Beneficiarios?";
    return s;
}

void runDialog(core::ParamDialog& dlg, const Directory& d, core::OrderToggle& LORDEN,
               const std::function<Run()>& run, double labelCol) {
    auto ACEPTAR = [&] {
        kit::CallFrame frame("ACEPTAR");
        INF(d, run());
    };
    dlg.buttons({core::accept(ACEPTAR), core::exitButton(), core::rangeButton(), core::criterionButton(),
                 core::workbookButton([&] { EXCEL(d, run()); }), core::orderButton(LORDEN)});
    dlg.orderLabel(LORDEN, 95, labelCol, core::ButtonRole::Workbook);
    dlg.run();
}

void runCodeAndName(const Directory& d, const CodeAndName& m) {
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    core::OrderToggle LORDEN = core::orders::codeDescription();

    auto run = [&] {
        Run r;
        r.byCode = LORDEN.on();
        r.orderText = LORDEN.caption();
        // The code range compares trimmed codes, so that an empty "to" bound
        // sets no upper limit (as the other code ranges do).
        r.filter.codeRange(m.codeField, 1);
        r.filter.nameContains(m.nameField, 1);
        return r;
    };
    core::ParamDialog dlg(m.caption, {.extra = 9.5});
    dlg.range(core::validatedRange(m.rangeLabel, m.check()).widthKPlus7());
    dlg.criterion(core::critField(m.criterionLabel, "@!").widthFactor(1.2));
    runDialog(dlg, d, LORDEN, run, 230);
}

}  // namespace accounts::directory
