/*
 * Builds the reports' parameter dialogs: a ParamDialog gathers range rows, criterion rows, radios,
 * buttons, an order toggle and free texts through chained calls, and build lays them out once,
 * lazily, into a kit::Dialog it owns. The layout helpers turn row counts into pixel frames and
 * widths, the row factories supply pictures and checks, and each check reaches the slots of any
 * row through the ParamDialog it gets in FieldCtx. All slots are bound before any control is
 * placed. Field, combo and button accessors return null before build, while the slot accessors
 * build on demand. RMOVER, RANGO, CRITERIO and REFGET are the shared actions that checks and
 * buttons call.
 */
#include "core/dialog.h"

#include <cmath>

#include "core/helpers.h"
#include "core/validate.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/error.h"
#include "platform/xbase/runtime.h"

namespace core {

// ---- layout ---------------------------------------------------------------------

namespace dialog_layout {

// Range rows, criterion rows and the extra share one scale, rounded to whole pixels.
int height(int nran, int ncri, double extra) {
    return static_cast<int>(xb::round((nran + ncri + extra) * kRowsToPixels, 0));
}

// The outer group covers the range block (nran + 4 steps), one step between blocks, the criteria
// and the added rows, and ends 10 short; with nran 2, ncri 1 and add 0 it ends at 8 * kRowStep -
// 10.
Frame paramsFrame(int nran, int ncri, double add) {
    return {4, 0, 234, (nran + 4 + 1 + ncri + add) * kRowStep - 10};
}

// Ends 5 above (nran + 4) * kRowStep, the top of the criterion frame, so the two groups never
// overlap.
Frame rangeFrame(int nran) { return {8, 10, 230, (nran + 4) * kRowStep - 5}; }

Frame criterionFrame(int nran, int ncri, double add) {
    return {8, (nran + 4) * kRowStep, 230, (nran + 4 + 1 + ncri + add) * kRowStep - 5};
}

// Range row 1 lies three steps down, leaving the top two steps to the frame and its headings.
double rangeRow(int n) { return (n + 2) * kRowStep; }

// Criterion row 1 lies one step below the top of the criterion frame.
double criterionRow(int nran, int n) { return (nran + 4 + n) * kRowStep; }

double dateWidth(const xb::Value& v) { return kK + 7 * xb::MN(10, v); }

double codeWidth(const xb::Value& v, double factor, double limit) {
    return kK * factor * xb::MN(limit, v);
}

}  // namespace dialog_layout

namespace {

// from <= to by the run time's rules; a slot without a value (a validator
// may leave one) compares as accepted, a type mismatch as refused.
bool lessEq(const xb::Value& a, const xb::Value& b) {
    // A nil on either side is accepted, so a slot a validator left empty never blocks the dialog.
    if (a.isNil() || b.isNil()) return true;
    try {
        // Comparing values of different types throws; the catch turns that into a refusal instead
        // of an error.
        return xb::opCompare("<=", a, b);
    } catch (const xb::Error&) {
        return false;
    }
}

}  // namespace

// ---- slots and rows ---------------------------------------------------------------

SlotRef SlotRef::var(std::string_view name) { return {std::string(name), kit::memvar(name)}; }

SlotRef SlotRef::module(std::string_view name, xb::Value& v) {
    return {std::string(name), kit::ref(v)};
}

namespace {

// Copies from into to when either is empty, refreshes the to field, then accepts when from <= to
// or to is still empty. From "B" with to "" makes to "B" and passes; from "C" with to "A" copies
// nothing and is refused.
bool fromCheckRange(FieldCtx& c) {
    auto& from = c.dlg.fromSlot(c.row);
    auto& to = c.dlg.toSlot(c.row);
    RMOVER(from, to, c.dlg.toField(c.row));
    return lessEq(from.get(), to.get()) || xb::empty(to.get());
}

// Only compares; it never copies, so a to below from is refused until it is changed.
bool toCheckRange(FieldCtx& c) {
    return lessEq(c.dlg.fromSlot(c.row).get(), c.dlg.toSlot(c.row).get());
}

}  // namespace

RangeRow dateRange(std::string label) {
    RangeRow r;
    r.label = std::move(label);
    r.picture = "99/99/9999";
    r.rule = FieldWidth::KPlus7;
    r.validFrom = fromCheckRange;
    r.validTo = toCheckRange;
    return r;
}

RangeRow textRange(std::string label, std::string picture) {
    RangeRow r;
    r.label = std::move(label);
    r.picture = std::move(picture);
    r.validFrom = fromCheckRange;
    r.validTo = toCheckRange;
    return r;
}

// The to field searches with its own lookup type when toLookupType is positive, else with the from
// field's. The from field's result is VENTANA_I's own, while the to field ignores VENTANA_I's
// result and lets the range comparison decide.
RangeRow lookupRange(std::string label, int lookupType, std::string picture, int toLookupType) {
    RangeRow r;
    r.label = std::move(label);
    r.picture = std::move(picture);
    const int toType = toLookupType > 0 ? toLookupType : lookupType;
    r.validFrom = [lookupType](FieldCtx& c) { return VENTANA_I(lookupType, c.slot, c.field); };
    r.validTo = [toType](FieldCtx& c) {
        VENTANA_I(toType, c.slot, c.field);
        return toCheckRange(c);
    };
    return r;
}

// The same validator checks both fields; it can tell them apart by FieldCtx's which.
RangeRow validatedRange(std::string label, FieldCheck validator, std::string picture) {
    RangeRow r;
    r.label = std::move(label);
    r.picture = std::move(picture);
    r.validFrom = validator;
    r.validTo = std::move(validator);
    return r;
}

// A single row gets only a from field and no check; build places no to field for it.
RangeRow singleRange(std::string label, std::string picture) {
    RangeRow r;
    r.label = std::move(label);
    r.picture = std::move(picture);
    r.single = true;
    return r;
}

// A combo row binds only its from slot at the given position in characters; build places no Get
// for it.
RangeRow rangeCombo(std::string label, std::vector<std::string> items, double row, double col) {
    RangeRow r;
    r.label = std::move(label);
    r.items = std::move(items);
    r.comboRow = row;
    r.comboCol = col;
    return r;
}

CriterionRow critField(std::string label, std::string picture) {
    CriterionRow c;
    c.label = std::move(label);
    c.picture = std::move(picture);
    return c;
}

CriterionRow critDate(std::string label) {
    CriterionRow c;
    c.label = std::move(label);
    c.picture = "99/99/9999";
    c.rule = FieldWidth::KPlus7;
    return c;
}

CriterionRow critCombo(std::string label, std::vector<std::string> items, double row, double col) {
    CriterionRow c;
    c.label = std::move(label);
    c.items = std::move(items);
    c.comboRow = row;
    c.comboCol = col;
    return c;
}

// This form places the combo on the criterion's own row in pixels instead of a given position in
// characters.
CriterionRow critCombo(std::string label, std::vector<std::string> items) {
    CriterionRow c;
    c.label = std::move(label);
    c.items = std::move(items);
    c.comboOnRow = true;
    return c;
}

// An empty value is accepted; otherwise xb::textContains of the value's text and the set decides.
FieldCheck memberOf(std::string set) {
    return [set](FieldCtx& c) {
        const xb::Value v = c.slot.get();
        return xb::empty(v) || xb::textContains(v.str(), set);
    };
}

// ---- buttons --------------------------------------------------------------------

ButtonSpec accept(std::function<void()> a, std::string caption) {
    return {ButtonRole::Accept, std::move(caption), std::move(a)};
}
ButtonSpec exitButton(std::string caption) { return {ButtonRole::Exit, std::move(caption), {}}; }
ButtonSpec rangeButton(std::string caption) { return {ButtonRole::Range, std::move(caption), {}}; }
ButtonSpec criterionButton(std::string caption) {
    return {ButtonRole::Criterion, std::move(caption), {}};
}

// The flag makes build give the button, when there is a counted criterion, an action that focuses
// criterion 1.
ButtonSpec criterionFirstButton(std::string caption) {
    ButtonSpec b{ButtonRole::Criterion, std::move(caption), {}};
    b.firstCriterion = true;
    return b;
}
ButtonSpec workbookButton(std::function<void()> a, std::string caption) {
    return {ButtonRole::Workbook, std::move(caption), std::move(a)};
}
ButtonSpec printerButton(std::string caption) {
    return {ButtonRole::Printer, std::move(caption), [] { kit::printerSetup(); }};
}
ButtonSpec orderButton(OrderToggle& t, std::string caption) {
    // The lambda holds the toggle by reference, so the toggle has to live as long as the dialog.
    return {ButtonRole::Order, std::move(caption), [&t] { t.press(); }, dialog_layout::kOrderRow};
}

// ---- order toggle -----------------------------------------------------------------

OrderToggle::OrderToggle(std::string trueCaption, std::string falseCaption)
    : trueCaption_(std::move(trueCaption)), falseCaption_(std::move(falseCaption)) {}

// Turns the toggle off and forgets its label and focus target, so a later build attaches its own.
void OrderToggle::reset() {
    on_ = false;
    label_ = nullptr;
    focus_ = nullptr;
}

// Flips the order, shows the new caption in the attached label and returns focus to the chosen
// button.
void OrderToggle::press() {
    on_ = !on_;
    if (label_) {
        label_->setText(caption());
        label_->refresh();
    }
    if (focus_) focus_->setFocus();
}

namespace orders {
OrderToggle numberDate() { return {"Ordenado por Numero", "Ordenado Por Fecha."}; }
OrderToggle documentsCustomer() { return {"Orden por Documentos", "Orden por Cliente"}; }
OrderToggle documentsSupplier() { return {"Orden por Documentos", "Orden por Proveedor"}; }
OrderToggle codeName() { return {"Ordenado por Codigo", "Ordenado Por Nombre"}; }
OrderToggle codeNameDot() { return {"Ordenado por Codigo", "Ordenado Por Nombre."}; }
OrderToggle codeDescription() { return {"Ordenado por Codigo", "Ordenado Por Descripcion."}; }
}  // namespace orders

// ---- the dialog -----------------------------------------------------------------------

struct ParamDialog::Built {
    // Everything build creates; each vector is indexed by row number minus one, with nullptr where
    // a row has no Get or combo so the indexes stay aligned.
    std::unique_ptr<kit::Dialog> dlg;
    std::vector<SlotRef> from, to, crit;
    std::vector<kit::Get*> fromGet, toGet, critGet;
    std::vector<kit::Combo*> critCombo;
    std::vector<std::pair<ButtonRole, kit::Button*>> buttons;
};

ParamDialog::ParamDialog(std::string title, DialogOptions o)
    : title_(std::move(title)), opt_(std::move(o)) {}

ParamDialog::~ParamDialog() = default;

ParamDialog& ParamDialog::range(RangeRow r) {
    ranges_.push_back(std::move(r));
    return *this;
}

ParamDialog& ParamDialog::radio(double row, double col, std::vector<std::string> items, kit::Binding b,
                                double width, double itemHeight, std::string name) {
    radios_.push_back({row, col, std::move(items), std::move(b), width, itemHeight, std::move(name)});
    return *this;
}

ParamDialog& ParamDialog::criterion(CriterionRow c) {
    criteria_.push_back(std::move(c));
    return *this;
}

ParamDialog& ParamDialog::buttons(std::vector<ButtonSpec> set, double firstRow) {
    buttons_ = std::move(set);
    firstButtonRow_ = firstRow;
    return *this;
}

ParamDialog& ParamDialog::orderLabel(OrderToggle& t, double row, double col, ButtonRole focusAfter) {
    order_ = &t;
    orderFocus_ = focusAfter;
    orderRow_ = row;
    orderCol_ = col;
    return *this;
}

ParamDialog& ParamDialog::say(double row, double col, std::string text) {
    says_.emplace_back(row, col, std::move(text));
    return *this;
}

kit::Dialog& ParamDialog::build() {
    using namespace dialog_layout;
    // A second call returns the dialog already built, so controls and slot bindings are made once.
    if (b_) return *b_->dlg;
    registerReportHelpers();
    b_ = std::make_unique<Built>();
    // C sizes the layout and enables the criterion button, while shown decides how many criterion
    // rows are built; the two can differ.
    const int R = nran(), C = countedCriteria(), shown = ncri();
    // Puts the counts and the layout constants in the run time as NRAN, NCRI, K and KALTO for the
    // code that reads them by name.
    if (opt_.publishCounts) {
        auto& r = xb::rt();
        r.set("NRAN", xb::Value::number(R));
        r.set("NCRI", xb::Value::number(C));
        r.set("K", xb::Value::number(kK));
        r.set("KALTO", xb::Value::number(kKalto));
    }
    b_->dlg = std::make_unique<kit::Dialog>(title_, height(R, C, opt_.extra), kDialogWidth);
    kit::Dialog& d = *b_->dlg;

    const Frame p = paramsFrame(R, C, opt_.paramsBottomAdd);
    d.group(p.left, p.top, p.right, p.bottom, opt_.paramsCaption);
    // Without ranges the criterion group starts at 10 and ends at (C + 2) * kRowStep + 5, a lower
    // group follows 5 below it for 35 pixels, and no from and to headings are shown.
    if (opt_.criteriaOnly) {
        const double bottom = (C + 2) * kRowStep + 5;
        d.group(8, 10, 230, bottom, opt_.criterionCaption);
        d.group(8, bottom + 5, 230, bottom + 40, opt_.lowerCaption);
    } else {
        const Frame rf = rangeFrame(R);
        d.group(rf.left, rf.top, rf.right, rf.bottom, opt_.rangeCaption);
        const Frame cf = criterionFrame(R, C, opt_.criterionBottomAdd);
        d.group(cf.left, cf.top, cf.right, cf.bottom, opt_.criterionCaption);
        d.say(kHeadRow, kFromCol, opt_.fromHead);
        d.say(kHeadRow, kToCol, opt_.toHead);
    }

    // Slots first, so that every check can reach every row's slots.
    for (int n = 1; n <= R; ++n) {
        const RangeRow& row = ranges_[static_cast<std::size_t>(n - 1)];
        // A row's own slot wins; otherwise the memory variable named by slotFrom(n) is bound.
        b_->from.push_back(row.from ? *row.from : SlotRef::var(slotFrom(n)));
        b_->to.push_back(row.to ? *row.to : SlotRef::var(slotTo(n)));
    }
    for (int n = 1; n <= shown; ++n) {
        const CriterionRow& row = criteria_[static_cast<std::size_t>(n - 1)];
        b_->crit.push_back(row.slot ? *row.slot : SlotRef::var(slotCrit(n)));
    }

    // A fixed width wins; a date picture gets kK plus 7 per MN(limit, v); anything else takes
    // codeWidth.
    auto widthOf = [](FieldWidth rule, double fixed, double factor, double limit, const xb::Value& v) {
        if (fixed > 0) return fixed;
        if (rule == FieldWidth::KPlus7) return kK + 7 * xb::MN(limit, v);
        return codeWidth(v, factor, limit);
    };
    // which is 1 for a from field, 2 for a to field and 0 for a criterion; the slot is looked up
    // when the check runs, and a row without a check gets no valid clause.
    auto wire = [this](kit::Get& g, const FieldCheck& check, int row, int which) {
        if (!check) return;
        g.valid([this, check, row, which, &g] {
            const SlotRef& s = which == 1   ? fromSlot(row)
                               : which == 2 ? toSlot(row)
                                            : critSlot(row);
            FieldCtx ctx{*this, row, which, s, &g};
            return check(ctx);
        });
    };

    for (int n = 1; n <= R; ++n) {
        const RangeRow& row = ranges_[static_cast<std::size_t>(n - 1)];
        const double y = rangeRow(n);
        d.say(y, kLabelCol, row.label);
        const SlotRef& from = b_->from[static_cast<std::size_t>(n - 1)];
        const SlotRef& to = b_->to[static_cast<std::size_t>(n - 1)];
        // Pushes nullptr for both fields so the next row's Gets stay at their row numbers.
        if (row.isCombo()) {
            kit::Combo& cb = d.combo(row.comboRow, row.comboCol, row.items, from.bind, row.comboWidth,
                                     row.comboHeight, kit::Units::Chars, mixedCase(from.name));
            // Each change of the combo retitles the dialog as the prefix followed by the combo's
            // current text.
            if (row.titlePrefix) {
                std::string prefix = *row.titlePrefix;
                cb.onChange([&d, &cb, prefix] { d.setTitle(prefix + cb.currentText()); });
            }
            b_->fromGet.push_back(nullptr);
            b_->toGet.push_back(nullptr);
            continue;
        }
        kit::Get& gf = d.get(y, kFromCol, from.bind,
                             {mixedCase(from.name), row.picture,
                              widthOf(row.rule, row.width, row.factor, row.limit, from.get()), kKalto});
        // A single row keeps the to vectors aligned with a nullptr and wires only the from check.
        if (row.single) {
            b_->fromGet.push_back(&gf);
            b_->toGet.push_back(nullptr);
            wire(gf, row.validFrom, n, 1);
            continue;
        }
        kit::Get& gt = d.get(y, kToCol, to.bind,
                             {mixedCase(to.name), row.picture,
                              widthOf(row.rule, row.width, row.factor, row.limit, to.get()), kKalto});
        b_->fromGet.push_back(&gf);
        b_->toGet.push_back(&gt);
        wire(gf, row.validFrom, n, 1);
        wire(gt, row.validTo, n, 2);
        // A row's own when wins; by default the to field is enterable only after the from slot
        // holds a value.
        if (row.whenTo) {
            FieldCheck w = row.whenTo;
            gt.when([this, w, n, &gt] {
                FieldCtx ctx{*this, n, 2, toSlot(n), &gt};
                return w(ctx);
            });
        } else {
            gt.when([this, n] { return !xb::empty(fromSlot(n).get()); });
        }
    }

    for (int n = 1; n <= shown; ++n) {
        const CriterionRow& row = criteria_[static_cast<std::size_t>(n - 1)];
        // An explicit row wins; criteria-only dialogs start at two steps, others below the range
        // block.
        const double y = row.row > 0 ? row.row : opt_.criteriaOnly ? (n + 1) * kRowStep : criterionRow(R, n);
        d.say(y, kLabelCol, row.label);
        const SlotRef& s = b_->crit[static_cast<std::size_t>(n - 1)];
        if (row.isCombo()) {
            // A combo on its row is placed at y in pixels; any other at its given position in
            // characters.
            kit::Combo& cb = row.comboOnRow
                                 ? d.combo(y, kFromCol, row.items, s.bind, row.comboWidth, row.comboHeight,
                                           kit::Units::Pixels, mixedCase(s.name))
                                 : d.combo(row.comboRow, row.comboCol, row.items, s.bind, row.comboWidth,
                                           row.comboHeight, kit::Units::Chars, mixedCase(s.name));
            if (row.titlePrefix) {
                std::string prefix = *row.titlePrefix;
                cb.onChange([&d, &cb, prefix] { d.setTitle(prefix + cb.currentText()); });
            }
            // Keeps critGet and critCombo aligned, so critField and critCombo of the same number
            // are never both set.
            b_->critGet.push_back(nullptr);
            b_->critCombo.push_back(&cb);
            continue;
        }
        kit::Get& g = d.get(y, kFromCol, s.bind,
                            {mixedCase(s.name), row.picture,
                             widthOf(row.rule, row.width, row.factor, row.limit, s.get()), kKalto});
        wire(g, row.valid, n, 0);
        if (row.when) {
            FieldCheck w = row.when;
            g.when([this, w, n, &g] {
                FieldCtx ctx{*this, n, 0, critSlot(n), &g};
                return w(ctx);
            });
        }
        b_->critGet.push_back(&g);
        b_->critCombo.push_back(nullptr);
    }

    // Buttons with a negative row stack from firstButtonRow_ by kButtonStep; an explicit row does
    // not advance the stack. First row 10 with rows -1, 30, -1 gives 10, 30 and 10 + kButtonStep.
    double y = firstButtonRow_;
    kit::Button* focusBtn = nullptr;
    for (const ButtonSpec& bs : buttons_) {
        double row = bs.row;
        if (row < 0) {
            row = y;
            y += kButtonStep;
        }
        std::function<void()> action = bs.action;
        switch (bs.role) {
        // Without its own action Exit ends the dialog, Range focuses the first field and Criterion
        // focuses the first criterion field.
        case ButtonRole::Exit:
            if (!action) action = [&d] { d.end(); };
            break;
        case ButtonRole::Range:
            if (!action) action = [&d] { RANGO(d); };
            break;
        case ButtonRole::Criterion:
            // Focuses criterion 1's field, or its combo when the row is a combo; the text is
            // selected only for a field.
            if (!action && bs.firstCriterion && C > 0)
                action = [this] {
                    kit::Control* c = critField(1);
                    if (!c) c = critCombo(1);
                    if (c && c->setFocus())
                        if (kit::Get* g = critField(1)) g->selectAll();
                };
            if (!action) action = [&d, R] { CRITERIO(d, R); };
            break;
        default:
            break;
        }
        kit::Button& btn =
            d.button(row, kButtonCol, bs.caption, std::move(action), kButtonWidth, kButtonHeight);
        // Marks the exit button as the dialog's cancel button.
        if (bs.role == ButtonRole::Exit) btn.cancel();
        // Range and criterion buttons are disabled when there are no rows of their kind to reach.
        if ((bs.role == ButtonRole::Range && R == 0) || (bs.role == ButtonRole::Criterion && C == 0))
            btn.disable();
        // The first button of the chosen role is where the toggle returns focus after a press.
        if (bs.role == orderFocus_ && !focusBtn) focusBtn = &btn;
        b_->buttons.emplace_back(bs.role, &btn);
    }

    if (order_) {
        kit::Say& label = d.say(orderRow_, orderCol_, order_->caption());
        order_->attach(&label);
        order_->focusAfter(focusBtn);
    }
    for (auto& [r, c, t] : says_) d.say(r, c, t);
    // Radio positions are given in characters and scaled to pixels by kCharRow and kCharCol.
    for (const RadioSpec& rs : radios_)
        d.radio(rs.row * kCharRow, rs.col * kCharCol, rs.items, rs.bind, rs.width, rs.itemHeight, rs.name);

    // Every repaint refreshes all fields, so values changed by checks or buttons show.
    d.onPaint([&d] { REFGET(d); });
    return d;
}

void ParamDialog::run() {
    build().activate();
}

// Does nothing when the dialog was never built.
void ParamDialog::close() {
    if (b_) b_->dlg->end();
}

kit::Dialog& ParamDialog::dialog() { return build(); }

namespace {
// Row numbers are 1-based; numbers outside the vector give nullptr instead of an error.
template <class T>
T* at(const std::vector<T*>& v, int n) {
    return n >= 1 && static_cast<std::size_t>(n) <= v.size() ? v[static_cast<std::size_t>(n - 1)]
                                                              : nullptr;
}
// Unlike the control accessors, an unknown slot number throws xb::Error naming the kind of row.
const SlotRef& slotAt(const std::vector<SlotRef>& v, int n, const char* what) {
    if (n < 1 || static_cast<std::size_t>(n) > v.size())
        throw xb::Error("ParamDialog", {xb::Value::number(n)},
                        std::string("no ") + what + " row of that number");
    return v[static_cast<std::size_t>(n - 1)];
}
}  // namespace

kit::Get* ParamDialog::fromField(int n) const { return b_ ? at(b_->fromGet, n) : nullptr; }
kit::Get* ParamDialog::toField(int n) const { return b_ ? at(b_->toGet, n) : nullptr; }
kit::Get* ParamDialog::critField(int n) const { return b_ ? at(b_->critGet, n) : nullptr; }
kit::Combo* ParamDialog::critCombo(int n) const { return b_ ? at(b_->critCombo, n) : nullptr; }

kit::Button* ParamDialog::button(ButtonRole r) const {
    if (!b_) return nullptr;
    for (auto& [role, b] : b_->buttons)
        if (role == r) return b;
    return nullptr;
}

const SlotRef& ParamDialog::fromSlot(int n) const {
    // The checks may ask for slots before the dialog exists, so the const accessors build it on
    // demand.
    if (!b_) const_cast<ParamDialog*>(this)->build();
    return slotAt(b_->from, n, "range");
}
const SlotRef& ParamDialog::toSlot(int n) const {
    if (!b_) const_cast<ParamDialog*>(this)->build();
    return slotAt(b_->to, n, "range");
}
const SlotRef& ParamDialog::critSlot(int n) const {
    if (!b_) const_cast<ParamDialog*>(this)->build();
    return slotAt(b_->crit, n, "criterion");
}

// ---- helpers ------------------------------------------------------------------------

bool RMOVER(const SlotRef& from, const SlotRef& to, kit::Get* toField) {
    // When either side is empty, from is copied into to, so an empty from clears to as well;
    // always returns true so it can serve as a valid clause.
    const xb::Value f = from.get();
    if (xb::empty(f) || xb::empty(to.get())) to.set(f);
    if (toField) toField->refresh();
    return true;
}

// The same rule on plain values, assigning to directly.
bool RMOVER(xb::Value& from, xb::Value& to, kit::Get* toField) {
    if (xb::empty(from) || xb::empty(to)) to = from;
    if (toField) toField->refresh();
    return true;
}

// Focuses the dialog's first field and selects its text; a dialog without fields is left alone.
void RANGO(kit::Dialog& d) {
    auto gets = d.gets();
    if (gets.empty()) return;
    kit::Get* g = gets.front();
    if (g->setFocus()) g->selectAll();
}

// Skips the two fields of each range row; with nran 3 it focuses index 6, and a negative count or
// too few fields leaves focus where it is.
void CRITERIO(kit::Dialog& d, int nran) {
    auto gets = d.gets();
    const std::size_t i = static_cast<std::size_t>(2 * nran);  // field number 2R + 1
    if (nran < 0 || i >= gets.size()) return;
    if (gets[i]->setFocus()) gets[i]->selectAll();
}

// Redisplays every field from its bound value.
void REFGET(kit::Dialog& d) { d.refreshGets(); }

}  // namespace core
