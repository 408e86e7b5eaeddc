// The parameter dialog every report entry builds: range rows with a "from"
// and a "to" field, criterion rows, and a column of buttons, laid out at the
// fixed positions of the template (pixel units of the dialog).
//
// A report entry reads like this:
//
//   core::setSlot("CRGO_I1", xb::Value::emptyDate()); ...
//   core::ParamDialog dlg("Listado de Documentos Vencidos");
//   dlg.range(core::dateRange("Fecha de Emisi\xF3n"));
//   dlg.range(core::validatedRange("C\xF3digo del Cliente", EVALCLI55.fieldCheck()));
//   dlg.range(core::lookupRange("C\xF3d de Vendedor", 11));          // VENTANA_I
//   dlg.criterion(core::critField("Para el d\xEDa:", "99/99/9999").widthFactor(1.2));
//   dlg.criterion(core::critCombo("Tipo documento", items, 8.6, 8.8)
//                     .titleOnChange("Listado de Documentos Vencidos: "));
//   dlg.buttons({core::accept([&] { INF(); }), core::exitButton(), core::rangeButton(),
//                core::criterionButton(), core::workbookButton([&] { EXCEL(); }),
//                core::orderButton(order)});
//   dlg.orderLabel(order, 98, 237, core::ButtonRole::Workbook);
//   dlg.run();                       // builds, shows modal; returns when closed
//
// The dialog's height is ROUND((NRAN + NCRI + extra) x 19.4); the frames,
// heads, rows and buttons follow the template (see dialog.cpp for the
// arithmetic, and dialog_layout below for the numbers).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/xbase/value.h"

namespace core {

// ---- the template's numbers -------------------------------------------------

namespace dialog_layout {
inline constexpr double kRowStep = 10;     // row of line i is i x 10
inline constexpr double kK = 7;            // K: width unit of an edit field
inline constexpr double kKalto = 9;        // KALTO: height of an edit field
inline constexpr double kLabelCol = 16;    // left edge of the row labels
inline constexpr double kFromCol = 70;     // "from" fields and criterion fields
inline constexpr double kToCol = 150;      // "to" fields
inline constexpr double kHeadRow = 20;     // "Desde:   " / "Hasta:   "
inline constexpr double kButtonCol = 245;  // left edge of the buttons
inline constexpr double kButtonWidth = 50;
inline constexpr double kButtonHeight = 11;
inline constexpr double kButtonFirstRow = 5;
inline constexpr double kButtonStep = 15;
inline constexpr double kOrderRow = 80;    // "&Ordenar" is always here
inline constexpr double kDialogWidth = 600;
inline constexpr double kRowsToPixels = 19.4;
// The kit's character units of radio menus: a row of 14 and a column of 8
// control units.
inline constexpr double kCharRow = 14;
inline constexpr double kCharCol = 8;

// ROUND((nran + ncri + extra) x 19.4): 194 for 1 range, 2 criteria, extra 7.
int height(int nran, int ncri, double extra);

struct Frame {
    double left, top, right, bottom;
};
// "Parametros de Impresion:": 4, 0, 234, (R + 4 + 1 + C + add) x 10 - 10.
Frame paramsFrame(int nran, int ncri, double add = 2);
// "Rango:": 8, 10, 230, (R + 4) x 10 - 5.
Frame rangeFrame(int nran);
// "Criterio:": 8, (R + 4) x 10, 230, (R + 4 + 1 + C + add) x 10 - 5.
Frame criterionFrame(int nran, int ncri, double add = 1);
// Row of range row n (1-based): line n + 2, so row 30 for the first.
double rangeRow(int n);
// Row of criterion row n: line NRAN + 4 + n (60 and 70 for NRAN = 1).
double criterionRow(int nran, int n);
// Field widths: a date K + 7 x MN(10, value) (42), else factor x K x
// MN(limit, value).
double dateWidth(const xb::Value& v);
double codeWidth(const xb::Value& v, double factor = 1, double limit = 10);
}  // namespace dialog_layout

class ParamDialog;

// ---- rows -------------------------------------------------------------------

// Where a field keeps its value.
struct SlotRef {
    std::string name;     // the variable's name ("CRGO_I1"); the field carries mixedCase(name)
    kit::Binding bind;    // how the field reads and writes it

    // A memory variable (a global slot, or a private variable of the entry).
    static SlotRef var(std::string_view name);
    // A variable of the report module itself (shown under `name`).
    static SlotRef module(std::string_view name, xb::Value& v);

    xb::Value get() const { return bind.get(); }
    void set(const xb::Value& v) const { bind.set(v); }
};

// What a check of a field is given: the dialog, the row (1-based), which
// field of it (1 "from", 2 "to", 0 a criterion), its slot and its edit field.
struct FieldCtx {
    ParamDialog& dlg;
    int row;
    int which;
    const SlotRef& slot;
    kit::Get* field;
};
using FieldCheck = std::function<bool(FieldCtx&)>;

// How an edit field's width follows from its slot's value v: K + 7 x
// MN(limit, v) (dates as a rule: 42), or factor x K x MN(limit, v) (codes
// and criteria; some rows use a factor of 1.2 or 2).
enum class FieldWidth { KPlus7, KTimes };

struct RangeRow {
    std::string label;
    std::string picture;            // "99/99/9999", "@!", ""
    FieldWidth rule = FieldWidth::KTimes;
    double factor = 1;              // KTimes: factor x K x MN(limit, v)
    double limit = 10;
    double width = 0;               // > 0: fixed width instead of the rule
    std::optional<SlotRef> from;    // default CRGO_I<n>
    std::optional<SlotRef> to;      // default CRGO_F<n>
    FieldCheck validFrom, validTo;  // none: accepted
    FieldCheck whenTo;              // default: "from" not empty

    RangeRow& widthFactor(double f) { rule = FieldWidth::KTimes; factor = f; return *this; }
    RangeRow& widthKPlus7() { rule = FieldWidth::KPlus7; return *this; }
    RangeRow& widthLimit(double l) { limit = l; return *this; }
    RangeRow& fixedWidth(double w) { width = w; return *this; }
    RangeRow& slots(SlotRef f, SlotRef t) { from = std::move(f); to = std::move(t); return *this; }

    // A range row with one field only (the "from" slot; no "to" field), or
    // with a combo box on the "from" slot instead of fields: its items and
    // its place in the kit's character units, width and list height.
    bool single = false;
    std::vector<std::string> items;
    double comboRow = 0, comboCol = 0;
    double comboWidth = 40, comboHeight = 60;
    // A range-row combo box may also write the title text followed by the
    // choice into the dialog's title after a change.
    std::optional<std::string> titlePrefix;
    bool isCombo() const { return !items.empty(); }
    RangeRow& singleField() { single = true; return *this; }
    RangeRow& titleOnChange(std::string prefix) { titlePrefix = std::move(prefix); return *this; }
};

struct CriterionRow {
    std::string label;
    std::string picture;
    FieldWidth rule = FieldWidth::KTimes;
    double factor = 1;
    double limit = 10;
    double width = 0;
    std::optional<SlotRef> slot;    // default CRGO_C<n> (a report may map it elsewhere)
    FieldCheck valid, when;
    double row = 0;                 // > 0: a fixed pixel row instead of the template's line
    // A combo box instead of an edit field: its items, its place in the kit's
    // character units (or, `comboOnRow`, the place of the row's field), its
    // width and list height (pixels), and the title text that precedes the
    // choice in the dialog's title after a change.
    std::vector<std::string> items;
    double comboRow = 0, comboCol = 0;
    bool comboOnRow = false;
    double comboWidth = 40, comboHeight = 60;
    std::optional<std::string> titlePrefix;

    bool isCombo() const { return !items.empty(); }
    CriterionRow& widthFactor(double f) { rule = FieldWidth::KTimes; factor = f; return *this; }
    CriterionRow& widthKPlus7() { rule = FieldWidth::KPlus7; return *this; }
    CriterionRow& widthLimit(double l) { limit = l; return *this; }
    CriterionRow& fixedWidth(double w) { width = w; return *this; }
    CriterionRow& bindTo(SlotRef s) { slot = std::move(s); return *this; }
    CriterionRow& at(double pixelRow) { row = pixelRow; return *this; }
    CriterionRow& check(FieldCheck c) { valid = std::move(c); return *this; }
    CriterionRow& titleOnChange(std::string prefix) { titlePrefix = std::move(prefix); return *this; }
    CriterionRow& listSize(double w, double h) { comboWidth = w; comboHeight = h; return *this; }
};

// A date range: "from" checks RMOVER then from <= to or to empty; "to"
// checks from <= to and is editable only while "from" is filled.
RangeRow dateRange(std::string label);
// A text range with its checks (RMOVER then from <= to or to empty / from <=
// to), as the document-number ranges use it.
RangeRow textRange(std::string label, std::string picture = "@!");
// A code range checked by VENTANA_I with a lookup type ("to": also from <= to;
// the "to" field may use another type, such as the one that also lists an
// empty code).
RangeRow lookupRange(std::string label, int lookupType, std::string picture = "@!",
                     int toLookupType = 0);
// A code range checked by a report's validator (see validate.h), called
// for the "from" field (ctx.which 1) and the "to" field (ctx.which 2).
RangeRow validatedRange(std::string label, FieldCheck validator, std::string picture = "@!");
// A range row of one edit field without checks ("Cantidad").
RangeRow singleRange(std::string label, std::string picture);
// A range row that is a combo box on its "from" slot, at (row, col) in the
// kit's character units ("Nro Etq Colum").
RangeRow rangeCombo(std::string label, std::vector<std::string> items, double row, double col);

// A criterion edit field (picture, optional check such as a membership test).
CriterionRow critField(std::string label, std::string picture = "@!");
CriterionRow critDate(std::string label);
// A criterion combo box at (row, col) in the kit's character units.
CriterionRow critCombo(std::string label, std::vector<std::string> items, double row, double col);
// A criterion combo box where the row's field would be, beside its label
// (for a dialog that gives it no place of its own).
CriterionRow critCombo(std::string label, std::vector<std::string> items);

// "value is one of the letters of `set` or empty" (CRGO_C1 $ "APC").
FieldCheck memberOf(std::string set);

// ---- buttons ------------------------------------------------------------------

enum class ButtonRole { Accept, Exit, Range, Criterion, Workbook, Printer, Order, Other };

struct ButtonSpec {
    ButtonRole role = ButtonRole::Other;
    std::string caption;
    std::function<void()> action;  // Exit, Range, Criterion, Printer: the template's
    double row = -1;               // < 0: the next place of the column
    // "&Criterio" gives the focus to the first criterion control (a field
    // or a combo box) instead of the edit field number 2 x R + 1, which
    // misses it when range rows hold one field or none.
    bool firstCriterion = false;
};

ButtonSpec accept(std::function<void()> a, std::string caption = "&Aceptar");
ButtonSpec exitButton(std::string caption = "&Salir   ");
ButtonSpec rangeButton(std::string caption = "&Rango   ");
ButtonSpec criterionButton(std::string caption = "&Criterio");
// "&Criterio" on the first criterion control (see ButtonSpec).
ButtonSpec criterionFirstButton(std::string caption = "&Criterio");
ButtonSpec workbookButton(std::function<void()> a, std::string caption = "Salida a &Excel");
ButtonSpec printerButton(std::string caption = "&Impresora");
class OrderToggle;
ButtonSpec orderButton(OrderToggle& t, std::string caption = "&Ordenar");

// ---- the order toggle (PERALT / PERALT11) ---------------------------------

// A logical kept by the module, false at the start, and a label with the
// caption of the current order (the second caption of the pair while
// false). Each press flips it, shows the matching caption and gives the
// focus to the button named with focusAfter (default: "&Ordenar" itself).
class OrderToggle {
public:
    OrderToggle(std::string trueCaption, std::string falseCaption);

    // Back to the start (false, second caption); the entry calls it.
    void reset();
    bool on() const { return on_; }
    const std::string& caption() const { return on_ ? trueCaption_ : falseCaption_; }
    // PERALT: flip, update and refresh the label, focus the button.
    void press();

    // Wiring (ParamDialog does it).
    void attach(kit::Say* label) { label_ = label; }
    void focusAfter(kit::Button* b) { focus_ = b; }

private:
    std::string trueCaption_, falseCaption_;
    bool on_ = false;
    kit::Say* label_ = nullptr;
    kit::Button* focus_ = nullptr;
};

// The caption pairs in use.
namespace orders {
OrderToggle numberDate();        // "Ordenado por Numero" / "Ordenado Por Fecha."
OrderToggle documentsCustomer(); // "Orden por Documentos" / "Orden por Cliente"
OrderToggle documentsSupplier(); // "Orden por Documentos" / "Orden por Proveedor"
OrderToggle codeName();          // "Ordenado por Codigo" / "Ordenado Por Nombre"
OrderToggle codeNameDot();       // "Ordenado por Codigo" / "Ordenado Por Nombre."
OrderToggle codeDescription();   // "Ordenado por Codigo" / "Ordenado Por Descripcion."
}  // namespace orders

// ---- the dialog -----------------------------------------------------------------

struct DialogOptions {
    double extra = 7;              // 7, or 9 / 7.5 / 9.5 in the taller entries
    double paramsBottomAdd = 2;    // + 2, or + 4 / + 2.5 in the taller entries
    double criterionBottomAdd = 1; // + 1, or + 1.5 / + 2
    std::string paramsCaption = "Parametros de Impresion:";
    std::string rangeCaption = "Rango:";
    std::string criterionCaption = "Criterio:";  // "Procesando:", "Criterios:" ...
    std::string fromHead = "Desde:   ";
    std::string toHead = "Hasta:   ";
    bool publishCounts = true;     // NRAN, NCRI, K, KALTO as variables
    // The number of criterion rows the dialog counts, when it counts more
    // than it shows (a row left out of a shared layout): the height, the
    // frames and NCRI follow this count. 0: the rows shown.
    int countedCriteria = 0;
    // A dialog of criterion rows only: no range frame and no "Desde:" /
    // "Hasta:" heads; the criterion rows from row 20, one every 10, in the
    // criterion frame from row 10 to (C + 2) x 10 + 5, and under it a frame
    // of 35 rows that holds nothing, captioned `lowerCaption`.
    bool criteriaOnly = false;
    std::string lowerCaption = "Procesando:";
};

class ParamDialog {
public:
    explicit ParamDialog(std::string title, DialogOptions o = {});
    ~ParamDialog();
    ParamDialog(const ParamDialog&) = delete;
    ParamDialog& operator=(const ParamDialog&) = delete;

    // Rows in order; their number fixes NRAN and NCRI.
    ParamDialog& range(RangeRow r);
    ParamDialog& criterion(CriterionRow c);
    // The button set (the one on top); rows follow from 5 in steps of 15
    // unless a button gives its own; "&Ordenar" is always at row 80.
    ParamDialog& buttons(std::vector<ButtonSpec> set, double firstRow = dialog_layout::kButtonFirstRow);
    // The order label at (row, col) (95, 237 as a rule; 98, 237 or 95, 230)
    // and the button that takes the focus after each press ("&Ordenar"
    // itself, or "Salida a &Excel" in the receivables reports).
    ParamDialog& orderLabel(OrderToggle& t, double row = 95, double col = 237,
                            ButtonRole focusAfter = ButtonRole::Order);
    // Further says of the report (a note under the buttons ...), placed when
    // the dialog is built.
    ParamDialog& say(double row, double col, std::string text);
    // A radio menu at (row, col) in the kit's character units (a row of 14
    // and a column of 8 control units), bound to a 1-based choice; placed
    // when the dialog is built.
    ParamDialog& radio(double row, double col, std::vector<std::string> items, kit::Binding b,
                       double width, double itemHeight = 10, std::string name = {});

    int nran() const { return static_cast<int>(ranges_.size()); }
    int ncri() const { return static_cast<int>(criteria_.size()); }
    // The criterion rows counted for the height and the frames (NCRI).
    int countedCriteria() const { return opt_.countedCriteria > ncri() ? opt_.countedCriteria : ncri(); }

    // Creates the kit dialog with every control (idempotent).
    kit::Dialog& build();
    // Builds when needed, shows modal and centred (REFGET on every paint);
    // returns when the dialog is closed.
    void run();
    void close();

    kit::Dialog& dialog();
    // The edit fields (ORGO_I<n>, ORGO_F<n>, ORGO_C<n>); nullptr before the
    // dialog is built or when the row is a combo box.
    kit::Get* fromField(int n) const;
    kit::Get* toField(int n) const;
    kit::Get* critField(int n) const;
    kit::Combo* critCombo(int n) const;
    kit::Button* button(ButtonRole r) const;
    // The slots of the rows.
    const SlotRef& fromSlot(int n) const;
    const SlotRef& toSlot(int n) const;
    const SlotRef& critSlot(int n) const;

private:
    struct Built;
    std::string title_;
    DialogOptions opt_;
    std::vector<RangeRow> ranges_;
    std::vector<CriterionRow> criteria_;
    std::vector<ButtonSpec> buttons_;
    double firstButtonRow_ = dialog_layout::kButtonFirstRow;
    OrderToggle* order_ = nullptr;
    double orderRow_ = 95, orderCol_ = 237;
    ButtonRole orderFocus_ = ButtonRole::Order;
    std::vector<std::tuple<double, double, std::string>> says_;
    struct RadioSpec {
        double row, col;
        std::vector<std::string> items;
        kit::Binding bind;
        double width, itemHeight;
        std::string name;
    };
    std::vector<RadioSpec> radios_;
    std::unique_ptr<Built> b_;
};

// ---- helpers that the steps call -----------------------------------------------

// RMOVER: when either slot is empty, the "to" slot takes the "from" value;
// the "to" field is refreshed. Returns true.
bool RMOVER(const SlotRef& from, const SlotRef& to, kit::Get* toField);
bool RMOVER(xb::Value& from, xb::Value& to, kit::Get* toField);
// RANGO: focus the dialog's first edit field and select its text.
void RANGO(kit::Dialog& d);
// CRITERIO: focus the edit field number 2 x R + 1 (creation order) and
// select its text; nothing when there is no such field.
void CRITERIO(kit::Dialog& d, int nran);
// REFGET: refresh every edit field.
void REFGET(kit::Dialog& d);

}  // namespace core
