/*
 * Checks codes typed into dialog fields against the company's catalogue tables, and offers the
 * pick-list when a code is blank or not found. VENTANA_I works from the fixed kLookups table by
 * type number. CodeValidator works from a ValidatorRules record, such as the one customerValidator
 * builds. Both reopen their catalogue through reopenCatalogue before seeking, so each check starts
 * on order 1 at the top. A row chosen from the list writes its code into the caller's slot, and
 * the field is redrawn.
 */
#include "core/validate.h"

#include "core/globals.h"
#include "core/picklist.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/error.h"

namespace core {

// Closing the alias first lets the same alias open again in a new area. The table comes from
// DIR3() and is opened shared, and order 1 is set only when the file has an order at all.
dbf::Table& reopenCatalogue(std::string_view table, std::string_view alias) {
    auto& ws = dbf::workspace();
    ws.close(alias);
    dbf::Workspace::Use how;
    how.newArea = true;
    how.driver = "DBFCDX";
    how.alias = std::string(alias);
    how.shared = true;
    ws.use(DIR3() + std::string(table), how);
    dbf::Table& t = ws.area(alias);
    if (t.orderCount() >= 1) t.setOrder(1);
    t.goTop();
    return t;
}

namespace {

struct Lookup {
    int type;
    const char* alias;
    const char* pickType;
    const char* codeField;
    bool listWhenEmpty;
};

// The lookup types: catalogue alias, pick-list type, code field, and
// whether an empty code opens the list too.
constexpr Lookup kLookups[] = {
    {1, "INV", "INV", "INV_CODIGO", false},   {2, "INV", "INV", "INV_CODIGO", true},
    {3, "GRU", "GRUPOS", "GRU_CODIGO", false}, {4, "GRU", "GRUPOS", "GRU_CODIGO", true},
    {5, "MAR", "MARCAS", "MAR_CODIGO", false}, {6, "MAR", "MARCAS", "MAR_CODIGO", true},
    {7, "ALM", "ALM", "ALM_CODIGO", false},    {8, "CLI", "CLI", "CLI_CODIGO", false},
    {10, "PRO", "PRO", "CLI_CODIGO", false},   {11, "VEN", "VEN", "VEN_CODIGO", false},
    {12, "BCO", "BCO", "BCO_CODIGO", false},   {13, "TBCO", "TBCO", "TRA_CODIGO", false},
    {14, "SUB", "SUB", "SUB_CODIGO", false},
    {16, "CTA", "CTA", "CTA_CODIGO", false},  // the chart of accounts (opened by the report)
};

// The eight catalogues VENTANA_I reopens every time.
constexpr std::pair<const char*, const char*> kCatalogues[] = {
    {"QZINV", "INV"}, {"QZGRU", "GRU"}, {"QZMARCA", "MAR"}, {"QZALM", "ALM"},
    {"QZCLI", "CLI"}, {"QZPRO", "PRO"}, {"QZVEN", "VEN"},   {"QZSUBGRU", "SUB"},
};

// Runs the pick-list of `type` in the area of `t`; a chosen row's code goes
// into the slot and the field.
bool pick(dbf::Table& t, std::string_view type, std::string_view codeField, const SlotRef& slot,
          kit::Get* field) {
    auto& ws = dbf::workspace();
    ws.selectNumber(t.area());
    // A list left without a choice returns false, with the slot and the field untouched.
    if (!AYUDAF69(type, field)) return false;
    slot.set(t.get(codeField));
    if (field) field->refresh();
    return true;
}

}  // namespace

// The last kLookups entry with this type is used. The eight catalogues are reopened even for an
// unknown type, which then returns true at once. Every path returns true, so this never holds the
// person in the field.
bool VENTANA_I(int type, const SlotRef& slot, kit::Get* field) {
    const Lookup* lk = nullptr;
    for (const auto& l : kLookups)
        if (l.type == type) lk = &l;
    for (auto [table, alias] : kCatalogues) reopenCatalogue(table, alias);
    if (!lk) return true;

    auto& ws = dbf::workspace();
    dbf::Table& t = ws.area(lk->alias);  // BCO, TBCO and CTA: opened by the report
    const xb::Value code = slot.get();
    const bool blank = xb::empty(code);
    bool list = false;
    // A blank code opens the list only for the types marked for it (2, 4 and 6). A code that is
    // not blank opens the list when the seek misses.
    if (blank)
        list = lk->listWhenEmpty;
    else
        list = !t.seek(code);
    if (list) {
        kit::msgBeep();
        pick(t, lk->pickType, lk->codeField, slot, field);
    }
    if (type == 11) ws.close("VEN");
    return true;
}

// ---- the validator pattern ------------------------------------------------------------

std::string CodeValidator::normalise(std::string_view code, int pad) {
    // With pad 8, "42" becomes "00000042". A blank code comes back exactly as given, so its width
    // is kept.
    if (xb::alltrimView(code).empty()) return std::string(code);
    return xb::strzero(xb::val(code).num(), pad, 0);
}

bool CodeValidator::check(const SlotRef& slot, kit::Get* field, int which) const {
    // which 2 is the "to" end of a range. It selects the To rules, label and question, and an
    // empty To label or question falls back to the From one.
    const bool to = which == 2;
    dbf::Table& t = reopenCatalogue(s_.table, s_.alias);
    auto refresh = [field] {
        if (field) field->refresh();
    };
    using Taken = ValidatorRules::Taken;
    auto tell = [&](Taken how) {
        if (s_.taken) s_.taken(how, t);
    };
    auto takeCurrent = [&](Taken how = Taken::Current) {
        slot.set(t.get(s_.codeField));
        refresh();
        tell(how);
        return true;
    };

    xb::Value code = slot.get();
    if (s_.pad > 0 && code.isText()) {
        // An empty code stays as it was (blanks): the field keeps its type.
        slot.set(xb::Value::text(normalise(code.str(), s_.pad)));
        code = slot.get();
        refresh();
    }

    if (xb::empty(code)) {
        switch (to ? s_.blankTo : s_.blankFrom) {
        case ValidatorRules::Blank::Accept:
            break;
        case ValidatorRules::Blank::TakeCurrent:
            takeCurrent();
            break;
        case ValidatorRules::Blank::Pick:  // the list at once, without a beep
            if (pick(t, s_.pickType, s_.codeField, slot, field))
                tell(Taken::Chosen);
            else
                takeCurrent();
            break;
        case ValidatorRules::Blank::PickOrBlank:
            if (pick(t, s_.pickType, s_.codeField, slot, field)) tell(Taken::Chosen);
            break;
        }
    } else if (!t.seek(code)) {
        kit::msgBeep();
        const std::string& label = to && !s_.labelTo.empty() ? s_.labelTo : s_.labelFrom;
        const std::string& question = to && !s_.questionTo.empty() ? s_.questionTo : s_.question;
        const std::string text = label + code.str() + " No Existe" + "\r\n" + question;
        bool chosen = false;
        if (kit::msgYesNo(text, "Error en Captura"))
            chosen = pick(t, s_.pickType, s_.codeField, slot, field);
        if (chosen) tell(Taken::Chosen);
        // When the person answers no or leaves the list without a row, declineAccepts decides the
        // outcome. Either the current record's code replaces the typed one, or false refuses the
        // field.
        if (!chosen) {
            if (to ? s_.declineAcceptsTo : s_.declineAcceptsFrom)
                takeCurrent();
            else
                return false;
        }
    } else if (to ? s_.copyFoundTo : s_.copyFoundFrom) {
        // The typed code is replaced by the code as stored in the catalogue.
        takeCurrent(Taken::Found);
    } else {
        tell(Taken::Found);
    }
    return true;
}

FieldCheck CodeValidator::fieldCheck() const {
    // The validator is copied into the closure, so the check still works after this object is
    // gone.
    CodeValidator self = *this;
    return [self](FieldCtx& c) {
        if (!self.check(c.slot, c.field, c.which)) return false;
        // The range is refused only when both ends are set, share a type and the from value is
        // greater. For example, from "00000050" with to "00000010" fails.
        if (c.which == 2 && self.rules().toNotBelowFrom) {
            const xb::Value f = c.dlg.fromSlot(c.row).get(), t = c.slot.get();
            if (!f.isNil() && !t.isNil() && f.type() == t.type() && !xb::opCompare("<=", f, t))
                return false;
        }
        return true;
    };
}

ValidatorRules customerValidator() {
    ValidatorRules s;
    s.table = "QZCLI";
    s.alias = "CLI";
    s.codeField = "CLI_CODIGO";
    s.pickType = "CLI";
    s.labelFrom = "El Cliente numero: ";
    s.labelTo = "El cliente numero: ";
    s.question = "\xBF" "Desea Seleccionar del Catalogo de cliente?";
    // Customer codes are padded to eight digits, and a blank in either field opens the list at
    // once.
    s.pad = 8;
    s.blankFrom = s.blankTo = ValidatorRules::Blank::Pick;
    return s;
}

}  // namespace core
