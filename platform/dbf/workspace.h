// The work areas of a run: numbered areas 1..kMaxAreas, each holding at most
// one open table known by its alias, and the selected area. The workspace is
// the xb::DataSource that compiled expressions read fields through.
//
//     dbf::Workspace& ws = dbf::workspace();
//     ws.use("\\VURUZORE\\QZFAC.DBF", {.alias = "FAC"});
//     dbf::Table& fac = ws.area("FAC");
//     fac.setOrder(3);
//     auto neto = fac.field("FAC_NETO");
//     for (fac.goTop(); !fac.eof(); fac.skip()) total += neto.num();
//
// Aliases ignore letter case. The one-letter names A to H name areas 1 to 8
// (they select an area, no table is opened under them). Opening under an
// alias that another area uses is a run-time error. A shared open refused
// because another open holds the table exclusively sets the network-error
// flag (netErr()) and leaves the area empty, so the next use of the alias is
// a run-time error, which then names the file and says who holds it; a
// missing file is a run-time error at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/indexkey.h"
#include "platform/dbf/table.h"
#include "platform/xbase/datasource.h"

namespace dbf {

class Workspace : public xb::DataSource {
public:
    static constexpr int kMaxAreas = 255;

    Workspace();
    ~Workspace() override;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // How USE opens a table.
    struct Use {
        bool newArea = true;         // false: in the selected area (closing what it holds)
        std::string driver;          // "" = the default driver; any letter case
        std::string alias;           // "" = the file name without extension
        std::optional<bool> shared;  // unset = the run's default (not exclusive)
        bool readOnly = false;
        // USE ... INDEX: index files (system paths) opened with the table,
        // as setIndex() opens them; the first one's order controls.
        std::vector<std::string> indexes;
    };
    // USE: opens a table given by its system path (see path.h; a relative
    // name resolves in the default folder; ".dbf" is added when the name has
    // no extension). Selects the area it opens in. Returns true on success;
    // false when another open holds the table exclusively (netErr() is then
    // set and the area stays empty). Throws Error for a missing or damaged
    // file, an alias in use, an unknown driver, or no free area.
    bool use(std::string_view file, const Use& how);
    bool use(std::string_view file) { return use(file, Use{}); }

    // DBCREATE: creates a table (system path, ".dbf" added when there is no
    // extension) from a structure list. The driver only checks its name.
    void create(std::string_view file, const Structure& structure, std::string_view driver = {});

    // The network-error flag of the last open or append (NETERR).
    bool netErr() const { return netErr_; }
    void setNetErr(bool b) { netErr_ = b; }

    // ---- indexes of the selected area's table
    // Every command below throws Error (NoTable) when the selected area is
    // empty, and Error for a missing or damaged index file or a key that
    // does not compile. Index files are system paths, resolved as tables
    // are; a name without extension gets ".ntx" for a DBFNTX table and
    // ".cdx" for a DBFCDX one.
    //
    // SET INDEX TO / DBSETINDEX / ORDLISTADD: opens an index file (NTX: one
    // order; CDX: every tag, in creation order) and adds its orders after
    // those open. When no order controlled the table, the first one added
    // does and the table goes to its top. Returns the number of the first
    // order added (a file already open: the number of its first order).
    int setIndex(std::string_view file);
    // ORDLISTCLEAR / DBCLEARINDEX: closes every index opened with
    // setIndex() or built with createIndex(); the production index of a
    // DBFCDX table stays. Record order controls when the controlling order
    // was closed.
    void clearIndexes();
    // INDEX ON key TAG name [OF file] [FOR cond] [DESCENDING] [UNIQUE] /
    // ORDCREATE: builds the tag (or rebuilds the one of that name) in a
    // compound index, by default the table's production index (created when
    // missing). The tag becomes the controlling order and the table goes to
    // its top. Returns the tag's order number.
    int createTag(std::string_view keyExpr, std::string_view tagName, const TagOptions& opts = {},
                  std::string_view cdxFile = {});
    // INDEX ON key TO file [FOR cond] [DESCENDING] [UNIQUE] / DBCREATEINDEX:
    // builds a one-key index file, replacing any file of that name: an NTX
    // file, or a compound index holding one tag named after the file when
    // the name ends in ".cdx" (or has no extension and the table's driver is
    // DBFCDX). An NTX index first closes the indexes setIndex() opened (the
    // production index stays) and is then the only one besides it. The new
    // order controls and the table goes to its top. Returns its number.
    int createIndex(std::string_view keyExpr, std::string_view file, const TagOptions& opts = {});
    // REINDEX / DBREINDEX: rebuilds every open index of the table from its
    // records (each file once) and goes to the top.
    void reindex();

    // ---- areas
    // The table of an alias (or of area letter A..H); throws Error (NoAlias)
    // naming the alias when none is open there.
    Table& area(std::string_view alias);
    Table& area(int n);
    // The table of the selected area; throws Error (NoTable) when empty.
    Table& current();
    // The table of an area, nullptr when the area is empty or out of range.
    Table* tableAt(int n) const;
    // SELECT: by alias or letter (throws when the alias is not open), by
    // number (0: the first free area). Returns the area number.
    int select(std::string_view aliasOrLetter);
    int selectNumber(int n);
    // Alias of an area ("" when empty; the selected area when n is 0).
    std::string aliasOf(int n = 0) const;
    // Whether an alias is open.
    bool isOpen(std::string_view alias) const { return findAlias(alias) > 0; }
    // The first free area, 0 when all are in use.
    int freeArea() const;

    // Evaluates fn with the area of `alias` selected, restoring the
    // selection afterwards (also when fn throws): ALIAS->(expr).
    template <class F>
    auto in(std::string_view alias, F&& fn) -> decltype(fn()) {
        SelectionGuard g(*this, areaOrThrow(alias));
        return fn();
    }

    // ---- closing
    void close(int n);                  // an empty area: nothing
    void close(std::string_view alias); // not open: nothing
    void closeCurrent() { close(selected_); }
    void closeAll();                    // CLOSE ALL / end of the run

    // ---- xb::DataSource
    int selectedArea() const override { return selected_; }
    int areaOf(std::string_view alias) const override;
    void select(int area) override;
    int fieldIndex(int area, std::string_view name) const override;
    xb::Value getField(int area, int index) const override;
    void putField(int area, int index, const xb::Value& v) override;
    void readField(int area, int index, xb::Value& out) const override;
    bool fieldText(int area, int index, std::string_view& out) const override;
    std::uint64_t generation() const override { return generation_; }
    // Why an alias is not open, when its last open was refused by another
    // open of the table: the file and who holds it ("" otherwise).
    std::string whyNotOpen(std::string_view alias) const override;

    // Restores the selected area when it goes out of scope.
    class SelectionGuard {
    public:
        SelectionGuard(Workspace& ws, int area) : ws_(ws), saved_(ws.selected_) { ws.select(area); }
        ~SelectionGuard() { ws_.select(saved_); }
        SelectionGuard(const SelectionGuard&) = delete;
        SelectionGuard& operator=(const SelectionGuard&) = delete;

    private:
        Workspace& ws_;
        int saved_;
    };

private:
    int findAlias(std::string_view alias) const;
    int areaOrThrow(std::string_view alias) const;
    Table& tableOrThrow(int area, const char* op) const;
    [[noreturn]] void noAlias(std::string_view alias, const char* op) const;

    // An open refused by another open of the table (an exclusive one, or
    // any when this open asked to be exclusive): the alias it was asked for,
    // the host path, the area of this run that holds the table (0: another
    // process, that is another user), and whether this open was exclusive.
    struct Refused {
        std::string alias;
        std::string file;
        int heldInArea = 0;
        bool exclusive = false;
    };

    std::vector<std::unique_ptr<Table>> tables_;  // index = area number
    std::vector<Refused> refused_;                // the last refusal per alias
    int selected_ = 1;
    bool netErr_ = false;
    std::uint64_t generation_ = 1;
};

// The run's workspace; it is the data source of xb::rt() from its first
// use on (registerTableFunctions() also sets it).
Workspace& workspace();

// Registers the record functions (RECNO, EOF, DBSEEK, SELECT, ALIAS,
// NETERR ...) into xb::functions() and makes workspace() the run time's
// data source. Idempotent.
void registerTableFunctions();

// While a key or a FOR condition of an order is worked out on a record of
// the table it indexes (indexkey.cpp), the record functions (RECNO(),
// DELETED(), RECCOUNT(), EOF(), BOF(), FOUND() ...) answer for that table
// and its record, whatever work area is selected (or none). Scopes nest;
// each puts back the one it found.
class KeyRecordScope {
public:
    explicit KeyRecordScope(Table& table);
    ~KeyRecordScope();
    KeyRecordScope(const KeyRecordScope&) = delete;
    KeyRecordScope& operator=(const KeyRecordScope&) = delete;
    // The table of the innermost scope; nullptr outside any.
    static Table* table();

private:
    Table* saved_;
};

}  // namespace dbf
