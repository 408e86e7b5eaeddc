/*
 * Keeps one table per work area in tables_, indexed directly by area number 1..kMaxAreas, plus the
 * selected area that unqualified operations use. Aliases are matched upper-cased and trimmed, and
 * a one-letter name A..H falls back to its area number. use() selects its target area before
 * opening, and it records each lock refusal so that a later alias error can say who holds the
 * file. generation_ counts every open and close of an area's table. The field accessors serve the
 * run time, which workspace() attaches as its data source on first use, together with the record
 * functions.
 */
#include "platform/dbf/workspace.h"

#include "platform/dbf/advice.h"
#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/runtime.h"

namespace dbf {
namespace {

// ASCII only: bytes outside a..z, including accented letters of a code page, come back unchanged.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Spaces are trimmed at both ends only, so "  fac " gives "FAC" while inner spaces stay.
std::string upperTrim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    std::string out(s);
    for (char& c : out) c = upperAscii(c);
    return out;
}

// Area of a one-letter area name A..H, 0 otherwise.
int letterArea(std::string_view up) {
    // Expects upper-case input: "B" gives 2, while "b", "I" or "AB" give 0.
    if (up.size() == 1 && up[0] >= 'A' && up[0] <= 'H') return up[0] - 'A' + 1;
    return 0;
}

}  // namespace

// Always throws; the message carries the refusal reason that use() recorded for this alias when
// there is one.
void Workspace::noAlias(std::string_view alias, const char* op) const {
    std::string why = whyNotOpen(alias);
    throw xb::Error(op, {xb::Value::text(std::string(alias))},
                    why.empty() ? "alias not open: " + std::string(alias) : why + " (alias " + upperTrim(alias) + ")",
                    xb::ErrorCode::NoAlias, "DBF");
}

// Only the first matching refusal counts. use() erases an alias's old entries before each attempt
// and closeAll() clears them all, so a reason never outlives the next try. A nonzero heldInArea
// means the file is held by a table of this same workspace.
std::string Workspace::whyNotOpen(std::string_view alias) const {
    const std::string up = upperTrim(alias);
    for (const Refused& r : refused_) {
        if (r.alias != up) continue;
        if (r.heldInArea)
            return xb::cp::hostTo1252(r.file) + ": " + advice::tableHeldHere(r.file, r.exclusive, r.heldInArea);
        return xb::cp::hostTo1252(r.file) + ": " + advice::tableHeld(r.file, r.exclusive);
    }
    return {};
}

// kMaxAreas + 1 slots let area numbers index the vector directly; slot 0 stays empty.
Workspace::Workspace() : tables_(kMaxAreas + 1) {}

Workspace::~Workspace() {
    // The run time stops pointing at this workspace before its tables close.
    if (xb::rt().dataSource() == this) xb::rt().setDataSource(nullptr);
    closeAll();
}

Workspace& workspace() {
    // The run time is made first so that it outlives the workspace, whose
    // end closes every table (pending records and headers are written).
    xb::rt();
    static Workspace ws;
    // Runs once, on the first call, after ws exists, so the data source and the function table are
    // set up exactly once.
    static const bool ready = [] {
        xb::rt().setDataSource(&ws);
        registerTableFunctions();
        return true;
    }();
    (void)ready;
    return ws;
}

// ---------------------------------------------------------------- lookup

int Workspace::findAlias(std::string_view alias) const {
    // A blank alias matches nothing and gives 0 instead of the first open area.
    std::string up = upperTrim(alias);
    if (up.empty()) return 0;
    for (int i = 1; i <= kMaxAreas; ++i)
        if (tables_[static_cast<std::size_t>(i)] && tables_[static_cast<std::size_t>(i)]->alias() == up) return i;
    return 0;
}

// An open alias is tried before the letter name, e.g. "c" gives the area of alias C if one were
// open, else 3.
int Workspace::areaOf(std::string_view alias) const {
    std::string up = upperTrim(alias);
    if (int a = findAlias(up)) return a;
    return letterArea(up);
}

int Workspace::areaOrThrow(std::string_view alias) const {
    int a = areaOf(alias);
    if (a == 0) noAlias(alias, "SELECT");
    return a;
}

Table* Workspace::tableAt(int n) const {
    if (n < 1 || n > kMaxAreas) return nullptr;
    return tables_[static_cast<std::size_t>(n)].get();
}

Table& Workspace::tableOrThrow(int n, const char* op) const {
    Table* t = tableAt(n);
    if (!t)
        throw Error(ErrorKind::NoTable, op, "", "work area " + std::to_string(n) + " holds no open table");
    return *t;
}

Table& Workspace::area(std::string_view alias) {
    int a = areaOf(alias);
    if (a == 0 || !tableAt(a)) noAlias(alias, "ALIAS");
    return *tableAt(a);
}

Table& Workspace::area(int n) { return tableOrThrow(n, "SELECT"); }

Table& Workspace::current() { return tableOrThrow(selected_, "SELECT"); }

int Workspace::freeArea() const {
    for (int i = 1; i <= kMaxAreas; ++i)
        if (!tables_[static_cast<std::size_t>(i)]) return i;
    return 0;
}

std::string Workspace::aliasOf(int n) const {
    // 0 means the selected area; an empty or out-of-range area gives "".
    Table* t = tableAt(n == 0 ? selected_ : n);
    return t ? t->alias() : std::string();
}

// ---------------------------------------------------------------- select

void Workspace::select(int area) {
    // Only the range is checked; selecting an empty area is allowed.
    if (area < 1 || area > kMaxAreas)
        throw Error(ErrorKind::Argument, "SELECT", "", "work area " + std::to_string(area) + " does not exist");
    selected_ = area;
}

int Workspace::selectNumber(int n) {
    // SELECT 0 takes the lowest free area: with areas 1 and 2 in use it selects 3.
    if (n == 0) {
        n = freeArea();
        if (n == 0) throw Error(ErrorKind::Argument, "SELECT", "", "every work area is in use");
    }
    select(n);
    return n;
}

int Workspace::select(std::string_view aliasOrLetter) {
    int a = areaOrThrow(aliasOrLetter);
    select(a);
    return a;
}

// ---------------------------------------------------------------- open, close

bool Workspace::use(std::string_view file, const Use& how) {
    // An empty result marks an unknown driver name.
    std::string driver = normalizeDriver(how.driver);
    if (driver.empty())
        throw Error(ErrorKind::Argument, "USE", std::string(file), "unknown driver \"" + how.driver + "\"");
    // Without an explicit alias, the file's base name becomes the alias, upper-cased and trimmed.
    std::string alias = upperTrim(how.alias.empty() ? path::baseName(file) : std::string_view(how.alias));
    if (alias.empty()) throw Error(ErrorKind::Argument, "USE", std::string(file), "no alias and no file name");
    // Such an alias would clash with the letter names that areaOf() resolves to areas.
    if (letterArea(alias))
        throw Error(ErrorKind::AliasInUse, "USE", std::string(file),
                    "alias " + alias + " names a work area (A to H)");

    int target = selected_;
    if (how.newArea) {
        target = freeArea();
        if (target == 0) throw Error(ErrorKind::Argument, "USE", std::string(file), "every work area is in use");
    }
    // The area becomes the selected one whatever the outcome (SELECT 0 /
    // the current area, then USE).
    select(target);
    // Reusing the current area closes its table first, even when the open below then fails.
    if (!how.newArea) close(target);

    // Checked after the close, so reopening an alias in its own area succeeds.
    int holder = findAlias(alias);
    if (holder)
        throw Error(ErrorKind::AliasInUse, "USE", std::string(file),
                    "alias " + alias + " is already in use in work area " + std::to_string(holder));

    // Tools and tests that make a workspace without the run's start-up
    // still get the production indexes of their DBFCDX tables.
    if (!Table::productionIndexHook()) installIndexDrivers();
    std::string host = path::resolveWithDefaultExt(file, ".dbf", settings().defaultFolder);
    OpenOptions opts;
    // When the caller leaves sharing unset, it follows the exclusive setting.
    opts.shared = how.shared.value_or(!settings().exclusive);
    opts.readOnly = how.readOnly;
    opts.driver = driver;
    std::unique_ptr<Table> t;
    // A stale refusal must not explain a later failure of a different kind.
    std::erase_if(refused_, [&](const Refused& r) { return r.alias == alias; });
    try {
        // A missing file can be put back while the handler asks.
        t = xb::retrying([&] { return Table::open(host, opts); });
    } catch (const LockRefused&) {
        netErr_ = true;
        // Kept so that the error of the alias's next use can say why.
        Refused r{alias, host, 0, !opts.shared};
        // Finds the first area here whose table has the same path and conflicts: any holder when
        // exclusive use was asked, otherwise only a holder that is not shared.
        for (int i = 1; i <= kMaxAreas && !r.heldInArea; ++i)
            if (const Table* held = tableAt(i); held && held->path() == host && (r.exclusive || !held->shared()))
                r.heldInArea = i;
        refused_.push_back(std::move(r));
        // A lock refusal returns false with the net error set, leaving the target area selected
        // and empty.
        return false;
    }
    netErr_ = false;
    t->setAlias(alias);
    t->setArea(target);
    tables_[static_cast<std::size_t>(target)] = std::move(t);
    // Counts each change of which tables are open; the close() below bumps it too.
    ++generation_;
    // USE ... INDEX: an index that cannot be opened is an error; the table
    // stays open, as after USE followed by SET INDEX.
    for (const std::string& index : how.indexes) setIndex(index);
    return true;
}

void Workspace::create(std::string_view file, const Structure& structure, std::string_view driver) {
    if (normalizeDriver(driver).empty())
        throw Error(ErrorKind::Argument, "DBCREATE", std::string(file), "unknown driver \"" + std::string(driver) + "\"");
    Table::create(path::resolveWithDefaultExt(file, ".dbf", settings().defaultFolder), structure);
}

void Workspace::close(int n) {
    // Closing an empty or out-of-range area does nothing and leaves generation_ unchanged.
    if (n < 1 || n > kMaxAreas || !tables_[static_cast<std::size_t>(n)]) return;
    tables_[static_cast<std::size_t>(n)].reset();
    ++generation_;
}

void Workspace::close(std::string_view alias) {
    if (int a = findAlias(alias)) close(a);
}

void Workspace::closeAll() {
    for (int i = 1; i <= kMaxAreas; ++i) close(i);
    refused_.clear();
    // Area 1 becomes selected again.
    selected_ = 1;
}

// ---------------------------------------------------------------- fields

int Workspace::fieldIndex(int area, std::string_view name) const {
    Table* t = tableAt(area);
    // -1 when the area holds no table.
    return t ? t->fieldIndex(name) : -1;
}

xb::Value Workspace::getField(int area, int index) const {
    return tableOrThrow(area, "FIELDGET").get(index);
}

void Workspace::putField(int area, int index, const xb::Value& v) {
    tableOrThrow(area, "FIELDPUT").put(index, v);
}

// For C, N, F, D and L fields it fills out in place from the field's stored form; other types and
// bad indexes go through Table::get().
void Workspace::readField(int area, int index, xb::Value& out) const {
    Table& t = tableOrThrow(area, "FIELDGET");
    if (index >= 0 && index < t.fieldCount()) {
        const FieldInfo& f = t.fieldInfo(index);
        Field h = t.field(index);
        switch (f.type) {
        case 'C': out.setText(h.raw()); return;
        case 'N': case 'F': out.setNumber(h.num(), f.length, f.decimals); return;
        case 'D': out.setDate(h.day()); return;
        case 'L': out.setLogical(h.log()); return;
        default: break;
        }
    }
    out = t.get(index);
}

// Gives a view of the stored text of character fields only; it returns false for an empty area, a
// bad index or another field type, leaving out untouched.
bool Workspace::fieldText(int area, int index, std::string_view& out) const {
    Table* t = tableAt(area);
    if (!t || index < 0 || index >= t->fieldCount() || t->fieldInfo(index).type != 'C') return false;
    out = t->field(index).raw();
    return true;
}

}  // namespace dbf
