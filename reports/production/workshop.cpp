// The workshop sheets' shared dialog, header, heads, total row and names.
#include "reports/production/workshop.h"

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"

namespace production::workshop {

using xb::Value;

// The initial value is `width` blanks, so a width of 8 gives eight spaces. finishDialog puts that
// value in the criterion's slot before the row is added.
Criterion text(std::string label, int width) {
    return {std::move(label), "@!", Value::text(std::string(static_cast<std::size_t>(width), ' '))};
}

// The empty date as initial value is what makes finishDialog build a date row with core::critDate.
// In that case the "99/99/9999" picture is never passed on.
Criterion date(std::string label) { return {std::move(label), "99/99/9999", Value::emptyDate()}; }

// Criteria are numbered by position: the first goes to core::slotCrit(1), the fifth to
// core::slotCrit(5). Reordering the list moves each value to another slot.
std::vector<Criterion> programmeCriteria() {
    return {text("Cod Cliente:", 8), text("Nombres Cliente $", 8), date("Fecha Cotizac:"),
            text("Multilogo:", 2), text("Aprobados:", 2)};
}

std::vector<Criterion> machineCriteria(std::string nameLabel) {
    return {text("Cod Cliente:", 8), text(std::move(nameLabel), 20)};
}

namespace {

// Each criterion's slot is set to its initial value, then its row is added. Date-valued criteria
// become date rows and all others picture fields. The accept and workbook buttons capture `write`
// by reference. That reference stays valid because dlg.run() is called and returns inside this
// function.
void finishDialog(core::ParamDialog& dlg, const std::vector<Criterion>& criteria,
                  const std::function<void()>& write) {
    for (std::size_t i = 0; i < criteria.size(); ++i) {
        const Criterion& c = criteria[i];
        core::setSlot(core::slotCrit(static_cast<int>(i + 1)), c.initial);
        dlg.criterion(c.initial.isDate() ? core::critDate(c.label) : core::critField(c.label, c.picture));
    }
    dlg.buttons({core::accept([&] { write(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([&] { write(); })});
    dlg.run();
}

// Starts from the ordinary text range row and clears only validFrom; every other check textRange
// sets stays in place.
core::RangeRow documentRange() {
    // A production document number is checked against no catalogue; the
    // "to" field keeps its from <= to check.
    core::RangeRow r = core::textRange("No Documento:");
    r.validFrom = nullptr;
    return r;
}

}  // namespace

// All four range slots are reset before the dialog is built, so values from an earlier run do not
// show through. The ...1 slots get empty dates and are the ones periodLine reads as the date
// range. The ...2 slots get 8 blanks for the document numbers.
void runDialog(const std::string& title, const std::vector<Criterion>& criteria,
               const std::function<void()>& write) {
    const Value blanks = Value::text(std::string(8, ' '));
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_I2", blanks);
    core::setSlot("CRGO_F2", blanks);
    core::ParamDialog dlg(title);
    dlg.range(core::dateRange("Fecha Emision:"));
    dlg.range(documentRange());
    finishDialog(dlg, criteria, write);
}

// Here the ...1 slots hold 8 blanks instead of dates. periodLine after this dialog therefore goes
// through dateText's non-date branch and prints the empty date for both ends.
void runDocumentDialog(const std::string& title, const std::vector<Criterion>& criteria,
                       const std::function<void()>& write) {
    const Value blanks = Value::text(std::string(8, ' '));
    core::setSlot("CRGO_I1", blanks);
    core::setSlot("CRGO_F1", blanks);
    core::ParamDialog dlg(title);
    dlg.range(core::textRange("No Documento:"));
    finishDialog(dlg, criteria, write);
}

// ---- the sheet ------------------------------------------------------------------

xls::Style Styles::centred() const {
    // Every detail style shares centuryBold and all four borders; they differ only in alignment
    // and number format.
    return {.font = centuryBold, .border = xls::kAllEdges, .align = xls::kCentre};
}
xls::Style Styles::plain() const { return {.font = centuryBold, .border = xls::kAllEdges}; }
xls::Style Styles::right() const {
    return {.font = centuryBold, .border = xls::kAllEdges, .align = xls::kAlignRight};
}
xls::Style Styles::amount() const {
    return {.font = centuryBold, .format = money, .border = xls::kAllEdges};
}
xls::Style Styles::totalLabel() const { return {.font = centuryBold, .border = xls::kAllEdges}; }
// The total cell uses the small font with the money format. This differs from amount(), which uses
// centuryBold.
xls::Style Styles::total() const { return {.font = small, .format = money, .border = xls::kAllEdges}; }

// The indices are taken from the C8 font set by position. The style fields are only right if that
// set registers its fonts in this order.
Styles registerStyles() {
    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> f = core::registerFontSet(core::FontSet::C8);
    Styles s;
    s.company = f[0];
    s.title = f[1];
    s.small = f[2];
    s.century = f[3];
    s.centuryBold = f[4];
    s.headBold = f[5];
    s.money = fmt.money;
    return s;
}

// The parameter line goes in the company's column, so both sit on the left edge.
void header(core::WorkbookSheet& wb, const Styles& s, int companyColumn, int dateColumn,
            const std::string& title, const std::string& params) {
    wb.header({.companyColumn = companyColumn,
               .title = title,
               .dateColumn = dateColumn,
               .date = core::FECHASYS(),
               .params = {params},
               .paramsColumn = companyColumn},
              s.company, s.title, s.small);
}

// Reads both ends of the date range; an unset end prints as the empty date's DTOC text.
std::string periodLine() {
    return "Desde: " + dateText(core::slot("CRGO_I1")) + " Hasta: " + dateText(core::slot("CRGO_F1"));
}

void heads(core::WorkbookSheet& wb, const Styles& s, const std::vector<std::string>& upper,
           const std::vector<std::string>& lower) {
    wb.heads2(4, 1, upper, lower, s.headBold);
}

// NC13 is advanced before anything is written, and the label and every formula land on that new
// row. With sums {7}, column 7 gets "_SUM(6,7,nc13-1,7)": rows 6 up to the row above the total,
// row 6 being the first after the heads in rows 4 and 5.
void totalRow(core::WorkbookSheet& wb, const Styles& s, core::RowCounter& NC13, int labelColumn,
              const std::string& label, const std::vector<int>& sums) {
    NC13 += 1;
    wb.text(NC13, labelColumn, label, s.totalLabel());
    for (int c : sums) {
        const std::string col = std::to_string(c);
        wb.formula(NC13, c, "_SUM(6," + col + ",nc13-1," + col + ")", s.total());
    }
}

// seek uses whatever order `cli` currently has. A miss returns 25 blanks so the cell keeps a fixed
// width. A hit converts the stored name from code page 850 to 1252.
std::string customerName(dbf::Table& cli, const Value& code) {
    if (!cli.seek(code)) return std::string(25, ' ');
    return xb::cp::cp850To1252(cli.field("CLI_NOMBRE").str());
}

// A non-date value, such as the blanks runDocumentDialog leaves in a slot, is shown as the empty
// date rather than rejected.
std::string dateText(const Value& v) { return xb::date::dtoc(v.isDate() ? v.day() : xb::kEmptyDate); }

std::string shown(const std::string& stored) { return xb::cp::cp850To1252(stored); }

}  // namespace production::workshop
