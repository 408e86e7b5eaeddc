/*
 * Lists the pick-list types, wraps the current work area's table as a browse row source, and runs
 * the "F5" pick dialog with incremental search. AYUDAF69 finds the type by name, builds a
 * TableRows over the selected table and hands it to the browse. Keys from the browse go to
 * KEYSEEK, which seeks through TableRows::seekOrStay. Every TableRows move goes through fresh,
 * which sets the replaced flag that the key handler reads with takeReplaced to redraw the list.
 * The dialog and the row source share the workspace's current table, whose order AYUDAF69 saves
 * before it starts and restores after the dialog closes.
 */
#include "core/picklist.h"

#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/error.h"

namespace core {

// The function-local static is built once, on the first call, so the pointers that findPickType
// returns stay valid for the rest of the run.
const std::vector<PickType>& pickTypes() {
    static const std::vector<PickType> types = {
        {"CLI", "QZCLI", {"QZCLI2", "QZCLI1", "QZCLI3", "QZCLI4", "QZCLI5"}, "QZCLI2",
         {{"Codigo ", "CLI_CODIGO"}, {"Nombre", "CLI_NOMBRE"}}},
        {"PRO", "QZPRO", {"QZPRO1", "QZPRO2"}, "QZPRO2",
         {{"Codigo ", "CLI_CODIGO"}, {"Nombre", "CLI_NOMBRE"}}},
        {"VEN", "QZVEN", {"QZVEN1", "QZVEN2"}, "QZVEN2",
         {{"Codigo", "VEN_CODIGO"}, {"Nombre del Vendedor", "VEN_NOMBRE"}}},
        {"INV", "QZINV", {"QZINV1", "QZINV2"}, "QZINV2",
         {{"Codigo ", "INV_CODIGO"}, {"Nombre", "INV_DESCRI"}}},
        {"BEN", "QZBEN", {"QZBEN1", "QZBEN2"}, "QZBEN2",
         {{"Codigo ", "BEN_CODIGO"}, {"Nombre", "BEN_NOMBRE"}}},
        {"SUB", "QZSUBGRU", {"QZSUBGRU1", "QZSUBGRU2"}, "QZSUBGRU2",
         {{"Codigo", "SUB_CODIGO"}, {"Nombre del Sub Grupo", "SUB_NOMBRE"}}},
        {"SGRU", "QZSUBGRU", {"QZSUBGRU1"}, "QZSUBGRU1",
         {{"Codigo", "SUB_CODIGO"}, {"Nombre", "SUB_NOMBRE"}}},
        {"GRUPOS", "QZGRU", {"QZGRU1", "QZGRU2"}, "QZGRU2",
         {{"Codigo", "GRU_CODIGO"}, {"Nombre", "GRU_DESCRI"}}},
        {"MARCAS", "QZMARCA", {"QZMARCA1", "QZMARCA2"}, "QZMARCA2",
         {{"Codigo", "MAR_CODIGO"}, {"Nombre", "MAR_DESCRI"}}},
        {"ALM", "QZALM", {"QZALM1", "QZALM2"}, "QZALM2",
         {{"Cod ", "ALM_CODIGO"}, {"Nombre", "ALM_DESCRI"}}},
        {"BCO", "QZBCO", {"QZBCO1", "QZBCO2"}, "QZBCO2",
         {{"Codigo ", "BCO_CODIGO"}, {"Nombre", "BCO_DESCRI"}, {"", "BCO_CTABAN"}}},
        // The class, zone and bank-transaction lists offer the catalogue's
        // own tags 1 and 2 and start on tag 2 (left empty here: read from
        // the table when the list opens).
        {"CLA", "QZCLICLA", {}, "", {{"Codigo", "CLI_CLACOD"}, {"Nombre", "CLI_CLANOM"}}},
        {"ZON", "QZZONA", {}, "", {{"Codigo ", "ZON_CODIGO"}, {"Nombre", "ZON_DESCRI"}}},
        {"TBCO", "TRABAN", {}, "", {{"Codigo ", "TRA_CODIGO"}, {"Descripcion", "TRA_DESCRI"}}},
        // The chart of accounts, in code order.
        {"CTA", "QZCTA", {"QZCTA1"}, "QZCTA1", {{"Codigo", "CTA_CODIGO"}, {"Nombre", "CTA_DESCRI"}}},
    };
    return types;
}

// The scan runs in table order and the first entry that xb::textEquals accepts wins.
const PickType* findPickType(std::string_view name) {
    for (const auto& t : pickTypes())
        if (xb::textEquals(name, t.name)) return &t;
    return nullptr;
}

// ---- rows ----------------------------------------------------------------------------

TableRows::TableRows(dbf::Table& t, std::vector<PickColumn> columns) : t_(t) {
    // Fields are resolved once here, in column order, so each row from columns() lines up with the
    // heads that AYUDAF69 passes to the browse.
    for (const auto& c : columns) fields_.push_back(t_.field(c.field));
}

template <class F>
auto TableRows::fresh(F move) -> decltype(move()) {
    // A true result means the files were read afresh, and that is remembered until takeReplaced is
    // called.
    if (t_.revalidate()) replaced_ = true;
    try {
        return move();
    } catch (const dbf::Error& e) {
        // Only a Corrupt or Read error is retried, and only when revalidate reports that the files
        // changed; any other error, or a damaged file that did not change, is rethrown.
        const bool damaged = e.kind() == dbf::ErrorKind::Corrupt || e.kind() == dbf::ErrorKind::Read;
        if (!damaged || !t_.revalidate()) throw;
        replaced_ = true;
    }
    // The retry runs once, outside the try, so a second failure propagates to the caller.
    return move();
}

void TableRows::goTop() {
    fresh([this] { t_.goTop(); });
}

void TableRows::goBottom() {
    fresh([this] { t_.goBottom(); });
}

long TableRows::skip(long n) {
    return fresh([this, n] { return skipRows(n); });
}

// Moves one row at a time so the return value counts real rows only. For example, with 3 rows and
// the table on row 2, skipRows(5) reaches row 3, meets eof, steps back and returns 1; skipRows(-5)
// from row 2 reaches row 1, stops at bof and returns -1.
long TableRows::skipRows(long n) {
    long moved = 0;
    // From eof, counting starts at the last row; if the table is still at eof after goBottom, it
    // has no rows and 0 is returned.
    if (t_.eof()) {
        t_.goBottom();
        if (t_.eof()) return 0;
    }
    while (moved < n) {
        t_.skip(1);
        if (t_.eof()) {
            // Steps back off eof so the table always rests on a real row.
            t_.skip(-1);
            break;
        }
        ++moved;
    }
    while (moved > n) {
        const auto before = t_.recno();
        t_.skip(-1);
        // The recno check ends the loop when a step back does not move the table at all.
        if (t_.bof() || t_.recno() == before) break;
        --moved;
    }
    return moved;
}

bool TableRows::empty() {
    return fresh([this] { return noRows(); });
}

// An empty table is one where goTop lands on eof. The old row is restored only if the table was
// not at eof; otherwise it is left where goTop put it.
bool TableRows::noRows() {
    const auto at = t_.recno();
    const bool wasEof = t_.eof();
    t_.goTop();
    const bool none = t_.eof();
    if (!wasEof) t_.goTo(at);
    return none;
}

std::vector<std::string> TableRows::columns() {
    std::vector<std::string> out;
    out.reserve(fields_.size());
    for (const auto& f : fields_) {
        const xb::Value v = f.value();
        // Text is converted from CP850 for display; dates and all other types are formatted with
        // an empty picture.
        if (v.isText())
            out.push_back(xb::cp::cp850To1252(v.str()));
        else if (v.isNumber())
            out.push_back(xb::str(v));
        else if (v.isDate())
            out.push_back(xb::transform(v, ""));
        else
            out.push_back(xb::transform(v, ""));
    }
    return out;
}

bool TableRows::seek(std::string_view text) {
    return fresh([this, text] { return seekText(text); });
}

bool TableRows::seekText(std::string_view text) {
    // The search starts as CP850 text to match the stored keys.
    xb::Value key = xb::Value::text(xb::cp::cp1252To850(text));
    if (t_.orderNumber() > 0) {
        // The order's key decides: a number key is sought as a number.
        auto& ws = dbf::workspace();
        if (t_.area() > 0) {
            // The key expression is evaluated with this table's area selected, so that the field
            // names in the key resolve against this table.
            dbf::Workspace::SelectionGuard g(ws, t_.area());
            try {
                if (xb::evaluate(t_.order(t_.orderNumber()).keyExpression()).isNumber())
                    key = xb::val(text);
            } catch (const xb::Error&) {
                // a key that cannot be evaluated here is sought as text
            }
        }
    }
    // The true argument makes this a soft seek.
    return t_.seek(key, true);
}

bool TableRows::seekOrStay(std::string_view text) {
    // The row stood on is taken after the files are read afresh: the same
    // key in a replaced catalogue, whatever its record number there.
    return fresh([this, text] {
        // The start row is read inside the lambda, so a retry by fresh restores a position taken
        // after the files were read again.
        const auto start = t_.recno();
        const bool startEof = t_.eof();
        if (seekText(text)) return true;
        if (startEof) {
            // Going to the bottom and skipping one returns the table to eof, where the search
            // started.
            t_.goBottom();
            t_.skip(1);
        } else {
            t_.goTo(start);
        }
        return false;
    });
}

double TableRows::share() {
    return fresh([this] { return t_.share(); });
}

void TableRows::goShare(double share) {
    fresh([this, share] {
        t_.goShare(share);
        // A share past the last row would leave the table at eof, so it goes back to the bottom
        // row instead.
        if (t_.eof()) t_.goBottom();
    });
}

// ---- the dialog ------------------------------------------------------------------------

namespace {

// The tags a list offers and the one it shows first.
void tagsOf(const PickType& pt, dbf::Table& t, std::vector<std::string>& tags, std::string& start) {
    // For the entries whose tags are left empty (CLA, ZON, TBCO), the catalogue's first two orders
    // are used, and the list starts on the last of them: tag 2 when there are two, tag 1 when
    // there is only one, and an empty start when there are none.
    tags = pt.tags;
    start = pt.startTag;
    if (!tags.empty()) return;
    for (int n = 1; n <= std::min(2, t.orderCount()); ++n) tags.push_back(t.order(n).name());
    start = tags.empty() ? std::string() : tags.back();
}

}  // namespace

bool AYUDAF69(std::string_view type, kit::Get* field) {
    (void)field;  // the caller copies the chosen code into its slot
    auto& ws = dbf::workspace();
    dbf::Table& t = ws.current();
    const int saved = t.orderNumber();
    // While the dialog is open, the list shows tag 2 when the table has one.
    if (t.orderCount() >= 2) t.setOrder(2);
    std::string text;
    bool chosen = false;

    auto dlg = kit::Dialog::fromTemplate("F5");
    kit::Combo& order = dlg->combo(705);
    kit::Say& reg = dlg->say(105);
    kit::Say& search = dlg->say(110);
    kit::Browse& list = dlg->browse(405);

    const PickType* pt = findPickType(type);
    std::unique_ptr<TableRows> rows;
    if (pt) {
        std::vector<std::string> tags;
        std::string start;
        tagsOf(*pt, t, tags, start);
        order.setItems(tags);
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (xb::textExactEquals(tags[i], start)) order.set(static_cast<int>(i));
        order.onChange([&] {
            kit::setWaitCursor();
            const int n = t.orderByName(order.currentText());
            if (n > 0) t.setOrder(n);
            if (rows) rows->goTop();
            else t.goTop();
            list.refresh();
            list.setFocus();
            reg.setText(" ");
            reg.refresh();
            kit::setArrowCursor();
        });
    }
    reg.setText(" ");
    search.setText("Buscando: ");
    t.goTop();
    if (pt) {
        rows = std::make_unique<TableRows>(t, pt->columns);
        std::vector<std::string> heads;
        for (const auto& c : pt->columns) heads.push_back(c.head);
        list.setSource(rows.get(), heads);
    }
    list.onRowChange([&] {
        reg.setText(" ");
        reg.refresh();
    });
    // With an unknown type there is no row source and choosing does nothing, so only button 2
    // closes the dialog.
    auto choose = [&] {
        if (!pt) return;
        chosen = true;
        dlg->end(1);
    };
    list.onChoose(choose);
    list.onKey([&](int k) {
        if (pt) KEYSEEK(k, list, search, text, reg);
        // Another program replaced the catalogue: the rows shown are its.
        if (rows && rows->takeReplaced()) list.refresh();
    });
    // The keys go to the list: the search and the moves; the order choice
    // changes only when the user goes to it.
    dlg->onInit([&] { list.setFocus(); });
    dlg->button(1).setAction(choose);
    dlg->button(2).setAction([&] { dlg->end(0); });

    dlg->activate();
    // The row stays where the user left it; the order returns.
    t.setOrder(saved);
    return chosen;
}

// The navigation keys clear the search; Left and Right only redraw it; Backspace drops one
// character; bytes 32 to 255 are appended. Backspace and appended characters then trigger a new
// seek.
std::string KEYSEEK(int key, kit::Browse& browse, kit::Say& searchSay, std::string& text,
                    kit::Say& registerSay, std::string_view prefix) {
    auto show = [&] {
        searchSay.setText("Buscando: " + text);
        searchSay.refresh();
    };
    switch (key) {
    case kit::kKeyUp:
    case kit::kKeyDown:
    case kit::kKeyPageUp:
    case kit::kKeyPageDown:
    case kit::kKeyHome:
    case kit::kKeyEnd:
        // The list has moved already; the search starts again.
        text.clear();
        show();
        return text;
    case kit::kKeyLeft:
    case kit::kKeyRight:
        show();
        return text;
    case kit::kKeyBackspace:
        if (!text.empty()) text.pop_back();
        break;
    default:
        if (key < 32 || key > 255) {  // no character: nothing to search
            show();
            return text;
        }
        text.push_back(static_cast<char>(key));
        break;
    }

    // A source other than TableRows is sought through its seek method, and the table's row is
    // restored here if that seek fails.
    auto* rows = dynamic_cast<TableRows*>(browse.source());
    auto& t = dbf::workspace().current();
    bool found = false;
    if (rows) {
        found = rows->seekOrStay(text);
    } else if (browse.source()) {
        const auto start = t.recno();
        const bool startEof = t.eof();
        found = browse.source()->seek(text);
        if (!found) {
            if (startEof)
                t.goBottom(), t.skip(1);
            else
                t.goTo(start);
        }
    }
    if (found) {
        searchSay.setTextColor({255, 0, 0});
        // The position is shown within the current order, or as the record number when there is no
        // order. For example, 1234 of 5000 shows "Registro: 1,234/5,000".
        const double pos = t.orderNumber() > 0 ? t.order(t.orderNumber()).position() : t.recno();
        registerSay.setText(std::string(prefix) +
                            xb::alltrim(xb::transform(xb::Value::number(pos), "99,999")) + "/" +
                            xb::alltrim(xb::transform(xb::Value::number(t.recCount()), "99,999")));
        registerSay.refresh();
        browse.refresh();
    } else {
        // The table is back on the row where the step started.
        searchSay.setTextColor({0, 0, 0});
        // The character that found nothing is dropped, so the text stays the last one that found a
        // row. For example, "GAR" plus a typed "Z" goes back to "GAR".
        if (!text.empty()) text.pop_back();
        browse.refresh();
    }
    show();
    return text;
}

void MOVER(kit::Say& registerSay) { registerSay.refresh(); }

}  // namespace core
