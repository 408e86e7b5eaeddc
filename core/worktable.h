// Work tables: the DBF tables a report fills with totals per key and then
// prints or writes in its index order. Two schemes:
//
//   NTX (fixed names, recreated every run): the table is created anew in
//   work area E from its structure list, opened there shared under the alias
//   "BD2" (data root) or "BD1T" (temporary folder), filled, then its NTX
//   index is built and the table reopened in area E with it, at the top.
//   The new table is created and filled beside its place under a name of
//   its own, and its index built beside it too; both go in place only when
//   whole (index(), or placeWhole() for a table without an index), so that a run
//   that fails on the way (a full disk) leaves the earlier table and index
//   as they were.
//
//       core::NtxWorkTable w{.name = "TABLA53", .place = core::WorkPlace::Root,
//                            .structure = {{"CODIGO", 'C', 20}, {"MONTO", 'N', 14, 2}},
//                            .key = "CODIGO"};
//       dbf::Table& t = w.create();
//       core::WorkFill fill(t, {"CODIGO"});
//       ... fill.row({code}); fill.add("MONTO", neto);
//       w.index();                                   // then read t in key order
//
//   CDX (per-user tables and a few fixed ones): the table is created only
//   when its file is missing, opened exclusively under the report's alias,
//   emptied, filled, and its tag ("TABLA1" as a rule) created only when the
//   index file is missing; then order 1, at the top. One whose tags are
//   built anew on every run (rebuildIndex) is filled beside its place and
//   put there with its index by index(), as the NTX tables are.
//
//       core::CdxWorkTable w{.path = core::perUserTable("ARC"), .alias = "TEX",
//                            .structure = {...}, .key = "CODIGO"};
//       dbf::Table& t = w.open();                    // created when missing, zapped
//       ... fill ...
//       w.index();
//
//   A table that another program reads by its fixed name (the label table
//   PRODETQ, which the launcher's templates read, and the index files built
//   with it) keeps its name and is guarded by a lock instead: the run takes
//   the table's WorkTableLock before it touches any of these files, fills
//   the table, and starts the reading program with the lock handed over; the
//   program holds it until it ends. Another run that wants the table in that
//   time is refused and says so, so a reader never prints rows that another
//   user wrote after the run that started it:
//
//       core::WorkTableLock lock(w.tablePath());
//       if (!lock.acquire()) return;                 // the user was told
//       dbf::Table& t = w.create();
//       ... fill, close ...
//       lock.startReader("\\VURUZORE\\EXE\\kvrlanza " + user);
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/dbf/settings.h"
#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace core {

// Where a fixed-name work table lives: the data root (BD2 / IND2) or the
// temporary folder (BD1T / IND1T).
enum class WorkPlace { Root, Temp };

// "\VURUZORE\KVRTEM\" + prefix + USU + ".DBF" (and ".CDX").
std::string perUserTable(std::string_view prefix);
std::string perUserIndex(std::string_view prefix);

// A work table (host path) that another run holds open, so that this run
// can neither make it anew nor open it: told in Spanish, naming the table
// and what to do. A table named with the user code is this user's own, so
// the person is told that they are already making this report (or another
// that uses the same work table) and to wait for it to end or close it;
// any other is held by a report of this user or another. The error
// (dbf::Error of `kind`, DBCREATE when the table is being made, USE when
// it is opened) offers "&Retry": the other run may end while the person
// waits.
std::string workTableHeldText(const std::string& hostPath);
[[noreturn]] void workTableHeld(const std::string& hostPath, dbf::ErrorKind kind = dbf::ErrorKind::Create,
                                const char* operation = "DBCREATE");

// Creates a work table (system path) whole: it is written beside its place
// under a name of its own (the table's name, "~", a number of the run, its
// extension) and then renamed over the old file, so that a run cut short
// never leaves a table of 0 bytes or half a header where the next run
// looks. Files of that form that a run cut short left behind are removed
// first. Returns false, with nothing changed, when another open uses the
// old table; any other failure (a full disk, a folder that cannot be
// written) is an error naming the file and the cause.
bool createWhole(const std::string& systemPath, const dbf::Structure& structure);

struct NtxWorkTable {
    std::string name;             // "TABLA53"
    WorkPlace place = WorkPlace::Root;
    dbf::Structure structure;
    std::string key;              // key expression ("CODIGO")
    std::string indexName;        // "" = name (TABLA is indexed into TABLA1 ...)
    bool descending = false;
    // The old table and index give way to the new ones (they do in any
    // case, once the new ones are whole: nothing is deleted before).
    bool deleteFirst = false;
    // Held form, for a fixed-name table that two runs must never share (the
    // payroll posting's TABLAP): the run takes the file lock of the table
    // before it empties it and holds it until it closes the table. The
    // table is emptied in place, not replaced (a replaced file would leave
    // the lock on the old one); it is created only when missing or when its
    // fields differ from the structure list, and only while no other open
    // uses it.
    bool held = false;

    std::string tablePath() const;  // BD2 / BD1T of name
    std::string indexPath() const;  // IND2 / IND1T of indexName
    std::string alias() const;      // "BD2" or "BD1T"

    // Steps 1-4: select area E, create the table beside its place, open it
    // there shared under its alias. Returns the open table, to be filled;
    // the earlier table stays in place until index() or placeWhole(). Another
    // open that uses the earlier table is told at once ("&Retry").
    dbf::Table& create() const;
    // For a table that gets no index: closes it and puts it in place whole.
    void placeWhole() const;
    // The held form of create(): (create whole when missing, different or
    // damaged,) open shared in area E under its alias, take the file lock,
    // empty the table. nullptr, with nothing changed and area E closed, when
    // another run uses the table (its lock, or an open that keeps it from
    // being created); a create that fails for another cause is an error
    // naming it.
    dbf::Table* createHeld() const;
    // Steps 6-7: build the NTX index into indexPath(), reopen the table in
    // area E with it, at the top. A table filled beside its place gets its
    // index beside it, and both then go in place. The held form keeps its
    // open (and so its lock): the index is added to it and controls.
    dbf::Table& index() const;

private:
    // One attempt of create(): create() offers "&Retry" when another run
    // holds the file.
    dbf::Table& createOnce() const;
};

// One tag of a CDX work table: its name and key expression.
struct WorkTag {
    std::string name;
    std::string key;
    bool descending = false;
};

// Whether the fields of an open table are those of a structure list, in
// order (names, types, lengths and decimals).
bool sameStructure(const dbf::Table& t, const dbf::Structure& s);
// The same for a table file on disk (a system path); false when the file is
// damaged; an open refused (the table held by another run) is an error.
bool sameStructure(const std::string& systemPath, const dbf::Structure& s);

struct CdxWorkTable {
    std::string path;             // system path of the DBF
    std::string alias;            // "TEX", "DB2", "ASM" ...
    dbf::Structure structure;
    std::string key;              // key expression of the tag
    std::string tag = "TABLA1";
    // Several tags instead of key / tag: orders 1, 2 ... in this order.
    std::vector<WorkTag> tags;
    std::string indexPath;        // "" = the table's own name with ".CDX"
    bool descending = false;
    bool zap = true;              // empty it on every run (as a rule)
    // Copies the structure of a business table (a path), with `structure`
    // as fields added after its own, instead of listing every field.
    std::string copyStructureOf;
    // After indexing, the table is reopened shared instead of exclusively
    // (for a step that reads it while another may have it open too).
    bool sharedAfterIndex = false;
    // The tags are built anew over every row on each run (instead of only
    // when the index file is missing): the table is filled beside its place
    // and index() puts it there with its new index file.
    bool rebuildIndex = false;

    std::string cdxPath() const;
    // The structure the table must have: the copied table's fields followed
    // by `structure`, or `structure` alone.
    dbf::Structure expectedStructure() const;

    // The tags: `tags`, or the one of key / tag.
    std::vector<WorkTag> allTags() const;


    // Steps 1-3: create (whole) when the table file is missing, close the
    // alias, open exclusively in a new area (a table held by another run is
    // a run-time error naming it), zap. A table on disk whose fields differ
    // from expectedStructure() (an older layout, or a copy of an older
    // structure of the business table, whose fields would be filled by
    // position into the wrong places) or that is damaged is deleted with its
    // index file and created anew, so that index() builds the tag again; a
    // damaged index file alone is deleted and built again.
    dbf::Table& open() const;
    // Whether the table on disk has exactly the fields of
    // expectedStructure() (see sameStructure).
    bool matchesDeclared() const;
    // Steps 5-6: when the index file is missing, reopen exclusively and
    // create the tags; reopen (shared when sharedAfterIndex); select order 1
    // and go to the top.
    dbf::Table& index() const;
    // The tags built at creation: when the index file is missing, create
    // them over the (empty or filled) open table; the table stays open on
    // order 1 at the top.
    dbf::Table& indexWhenMissing() const { return index(); }
    // Rebuilt after a fill: the table is closed, its index file deleted,
    // the tags built anew and the table reopened exclusively on order 1,
    // at the top.
    dbf::Table& rebuild() const;
    // Reindexed: the table is reopened exclusively (creating the tags when
    // the index file is missing), every tag rebuilt from the records, order
    // 1, top.
    dbf::Table& reindex() const;

    // The variant of the per-user tables that a run builds from nothing:
    // the table and its index file are deleted and created again (the
    // declared structure, the empty tag), then the table is opened shared
    // under its alias, order 1, at the top. Rows appended later go into
    // the tag as they are written.
    dbf::Table& recreate() const;

private:
    // One attempt of open(), index() and recreate(): these offer "&Retry"
    // when another run holds the table.
    dbf::Table& openOnce() const;
    dbf::Table& indexOnce() const;
    dbf::Table& recreateOnce() const;
};

// The lock of a work table that another program reads by its fixed name: a
// write lock on the first byte of the lock file of the same name with the
// extension ".LCK", beside the table ("\VURUZORE\PRODETQ.LCK"). The lock
// file is never deleted; it holds the user code of the run that took the
// lock last, for the message of a run that is refused. The lock is an open-
// file-description lock (platform/dbf/lock.h): it belongs to the open of
// the file, so the program that inherits that open holds it, and it goes
// when the last holder ends, however it ends. The table's own bytes are not
// locked: the reading program opens and reads the table as it always does.
class WorkTableLock {
public:
    // The lock of the table at this system path; nothing is taken yet.
    explicit WorkTableLock(std::string tablePath);
    // Lets go of a lock that was taken and not handed over.
    ~WorkTableLock();
    WorkTableLock(const WorkTableLock&) = delete;
    WorkTableLock& operator=(const WorkTableLock&) = delete;

    // Takes the lock without waiting, for the user of the run (USU), and
    // returns true; when another run, or the program it handed the lock to,
    // holds it, tells the user ("Aviso de la Red": the table is in use by the
    // print job of that user, which has not ended yet; try again when it has
    // printed) and returns false.
    bool acquire();
    // The same without a message: false when the lock is held elsewhere.
    bool tryTake(std::string_view user);
    // The user code of the run that holds (or last held) the lock; "" when
    // unknown.
    std::string holder() const;
    // The message a refused run shows.
    std::string busyMessage() const;

    // Starts the program that reads the table (kit::startProgram, not waited
    // for) with the lock handed over: the program inherits the locked open
    // and holds the lock until it ends; this run keeps no hold of its own.
    // When the program cannot be started, the lock is let go. Returns what
    // kit::startProgram returns.
    bool startReader(std::string_view commandLine);

    bool held() const { return fd_ >= 0; }
    std::string lockPath() const;  // system path of the lock file

private:
    void release();

    std::string table_;
    int fd_ = -1;
};

// The words of a number too large for a field (dbf::settings().widthWords,
// set at start-up). A work table's: the report's figure (the work table,
// the field and what it holds), the row it was writing (its key), the
// business record the figure came from (the table the run walks, the one
// that moved last with skip(), as far as it stands on a record: its codes
// and documents), and what to look at in the data. "" for a business table
// (the engine's own words).
std::string figureTooLarge(const dbf::Table& t, const dbf::WidthFault& fault);

// Whether two structures list the same fields (names without regard to
// letter case, types, lengths, and decimals of numeric fields) in the same
// order.
bool sameStructure(const dbf::Structure& a, const dbf::Structure& b);

// The fill of a work row (C_TABLA1): find the row of a key (a locate from
// the top over the key fields, or a seek in the controlling order), append
// a blank row when there is none, lock it, write the key fields; then add
// amounts to accumulating fields by name or by number.
// (A fill over many lines keeps its rows in memory instead: WorkRows,
// below, in its buffered mode.)
class WorkFill {
public:
    enum class Find { Locate, Seek };
    WorkFill(dbf::Table& t, std::vector<std::string> keyFields, Find how = Find::Locate);

    // Positions on (or appends) the row of these key values, one per key
    // field; returns whether it was there already. With Find::Seek the seek
    // key is the key values' texts joined (or the single value).
    bool row(const std::vector<xb::Value>& keys);
    // Field n (1-based) / the named field := its value + amount.
    void add(int fieldNumber, double amount);
    void add(std::string_view field, double amount);
    void put(std::string_view field, const xb::Value& v);

    dbf::Table& table() { return t_; }

private:
    dbf::Table& t_;
    std::vector<dbf::Field> keys_;
    Find how_;
};

// Hash of texts that finds a std::string key through a view of it (maps
// declared with it and std::equal_to<> look keys up without making a text).
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
};

// The work row of a key found through the keys already written in this
// fill (key text to row) instead of a locate from the top: a new key gets a
// new row. Memory grows with the work rows, never with the business table
// that is read. The caller forms the key text as its report compares keys
// (whole texts, or trimmed ones), so that the row found is the one a locate
// from the top would find.
//
// Direct: the row is a record, appended blank for a new key and left
// current and locked; the caller writes it through its own field handles.
//
// Buffered: rows live in memory; add() and put() change the current row's
// values, and flush() appends every row to the table once, field values as
// the per-line writes would have left them (each sum rounded to its field's
// decimals after every add; a sum that outgrows its field is refused at the
// line that makes it, as that line's write would be, while the record it
// came from is the current one). A business table read in record order on
// behalf of an index order passes each line's place in that order (a Stamp:
// the order's key, then the record number): rows are appended in the order
// of their first line, and putLast() keeps the value of the last line, so
// row order and "of the last line" fields are those of the ordered read.
//
//   core::WorkRows rows(work, core::WorkRows::Mode::Buffered);
//   const int exist = work.fieldIndex("EXIST"), grupo = work.fieldIndex("GRUPO");
//   for (mov.goTop(); !mov.eof(); mov.skip()) {
//       rows.row(code, {.key = l.date(), .recno = mov.recno()});
//       rows.put(0, codeValue);
//       rows.add(exist, l.signedQty());
//       rows.putLast(grupo, l.grupo.value());
//   }
//   rows.flush();
class WorkRows {
public:
    enum class Mode { Direct, Buffered };
    // A line's place in the order read on behalf of: its key (a date's day
    // number, or 0 when only record order matters), then its record number.
    struct Stamp {
        double key = 0;
        std::uint32_t recno = 0;
        bool operator<(const Stamp& o) const {
            return key != o.key ? key < o.key : recno < o.recno;
        }
    };

    explicit WorkRows(dbf::Table& t, Mode m = Mode::Direct);

    // The row of `key` becomes current; returns whether it had a row
    // already. Without a stamp, lines count in the order they are given.
    bool row(std::string_view key);
    bool row(std::string_view key, Stamp s);

    // Buffered (and Direct, on the current record): field i (0-based) :=
    // its value + amount, rounded to the field's decimals; := v; := v when
    // the current line is the row's last in the order read on behalf of.
    void add(int field, double amount);
    void put(int field, const xb::Value& v);
    void putLast(int field, const xb::Value& v);
    // The same for a text field, from a view of the text (no text is made
    // while the row already holds it).
    void putLast(int field, std::string_view text);
    // The current row's value of field i (blank / 0 when never written).
    xb::Value get(int field) const;

    // Number of rows found so far.
    std::size_t size() const { return rows_.size(); }
    // Buffered: appends every row, in the order of their first lines, and
    // commits. Direct: nothing.
    void flush();

private:
    struct Row {
        Stamp first, last;
        std::vector<xb::Value> values;  // nil: never written
    };
    dbf::Table& t_;
    Mode mode_;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> rows_;  // key -> record / row
    std::vector<Row> buf_;
    Row* cur_ = nullptr;
    Stamp stamp_;
    std::uint32_t seq_ = 0;
    std::vector<int> decimals_;
    std::vector<char> types_;
    std::vector<double> surely_;  // below this a sum surely fits its field
};

}  // namespace core
