// One open table: its DBF file, its memo file (FPT, or DBT for dBase
// tables) and its index orders.
//
// Records are numbered from 1. The table keeps a current record; at the end
// of the file it stands on the "phantom" record recCount()+1 whose fields are
// blank, with eof() true. Deleted records are skipped by every movement when
// settings().hideDeleted is on (goTo() still reaches them, as GOTO does).
//
// Every record read must begin with its deletion flag (a blank or '*'):
// one that does not is an error (Corrupt) naming the file and the record,
// never a record read shifted.
//
// Records are read into one buffer that is reused (at most about 64 KiB), so
// a scan allocates nothing per record and the memory used does not grow with
// the table. Reads run ahead only while they follow record order (a skip in
// record order, or in an order whose keys follow it), growing from about
// 4 KiB to the whole buffer; a seek, a GOTO or a step to an unrelated record
// reads that one record, through the file's mapping (made whole at the first
// such read), and from then on every record is read there. In a shared open the record count is re-read from
// the header on every positioning (goTop, goBottom, goTo, seek, and a skip
// that reaches the end) so appends by other processes are seen, and
// positioning drops the buffer so the records read are the ones on disk at
// that moment; a sequential skip may read ahead. Locking a record re-reads
// it.
//
// Field changes go into the current record and reach the file when the
// record is left (any movement), committed, unlocked or the table closed. In
// a shared open a write needs a lock on the record or the file (the lock that
// APPEND takes on the new record counts).
//
// Index orders (CDX tags, NTX files) come from the index module through
// addOrder(); the table navigates through the controlling order (order 0 is
// record order) and tells every open order about appends, writes and zaps
// (see order.h). The production index of a DBFCDX table is opened by a hook
// that the index module registers with setProductionIndexHook(), so this
// library does not depend on the index code.
//
// A long-lived open (a browse list) asks revalidate() before each of the
// person's moves whether another program replaced or rewrote the table or
// its index files meanwhile (for example copied another company's files
// over them), and then reads them afresh in place: this Table object, its
// field handles and its orders stay valid. The check costs a few system
// calls, so no movement makes it by itself.
//
// Field handles (Field) are bound once by name and read the current record
// each time they are used:
//     dbf::Field neto = table.field("FAC_NETO");
//     for (table.goTop(); !table.eof(); table.skip()) total += neto.num();
// A handle stays valid while its table is open.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/error.h"
#include "platform/dbf/filemap.h"
#include "platform/dbf/io.h"
#include "platform/dbf/order.h"
#include "platform/xbase/date.h"
#include "platform/xbase/value.h"

namespace dbf {

class Table;
class MemoFile;

// One entry of a structure list: name, type letter, length, decimals.
struct FieldSpec {
    std::string name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};
using Structure = std::vector<FieldSpec>;

// A field as the table's header describes it.
struct FieldInfo {
    std::string name;         // upper case, at most 10 characters
    char type = 'C';          // C N F D L M I B Y T G (P W are read as M)
    int length = 0;           // width in the record (C fields up to 65535)
    int decimals = 0;
    std::uint32_t offset = 0; // position in the record (byte 0 is the deleted flag)
    std::uint8_t flags = 0;   // FoxPro field flags (0x01 system, 0x02 nullable, 0x04 binary)

    bool isMemo() const { return type == 'M' || type == 'G'; }
    bool isNumeric() const { return type == 'N' || type == 'F'; }
};

// How a table is opened.
struct OpenOptions {
    bool shared = true;     // false: exclusive (no other open anywhere)
    bool readOnly = false;
    std::string driver;     // upper-case driver name; "" = settings().defaultDriver
};

// A field of a table, bound once. Reads and writes the current record.
class Field {
public:
    Field() = default;

    bool valid() const { return table_ != nullptr; }
    int index() const { return index_; }  // 0-based
    const FieldInfo& info() const;

    // Typed reads of the current record, without allocating (except str()
    // and memo texts). A blank numeric field reads as 0, a blank date as the
    // empty date.
    double num() const;
    xb::DayNumber day() const;
    bool log() const;
    // The bytes of the field in the record (C fields: the text with its
    // trailing blanks; memo fields: the block pointer).
    std::string_view raw() const;
    // The text of a C field or of a memo.
    std::string str() const;
    // The value as the data language sees it (numbers keep the field's
    // width and decimals).
    xb::Value value() const;

    void put(const xb::Value& v) const;

private:
    friend class Table;
    Field(Table* t, int i) : table_(t), index_(i) {}
    Table* table_ = nullptr;
    int index_ = -1;
};

class Table {
public:
    // Opens a table (host path, see path.h for system paths). Throws Error
    // (Open) when the file is missing or cannot be opened, Error (Corrupt)
    // when its header, fields or memo file contradict each other or the file
    // sizes, or the first record does not begin (with its deletion flag)
    // where the header length says, and LockRefused when another open holds it exclusively (or it is
    // opened exclusively here while another open exists).
    static std::unique_ptr<Table> open(const std::string& hostPath, const OpenOptions& opts = {});

    // Creates a table (replacing any file of that name and its memo file)
    // from a structure list. Types C N F D L M, and I B Y T (which make a
    // Visual FoxPro table). A table with memo fields gets an FPT file. Throws
    // Error (Create) for a bad structure or when another open uses the file.
    static void create(const std::string& hostPath, const Structure& structure);

    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // ---- Files and header
    const std::string& path() const { return path_; }          // host path of the DBF
    const std::string& memoPath() const { return memoPath_; }  // "" when none
    const std::string& driver() const { return driver_; }      // "DBFCDX", "DBFNTX"
    bool shared() const { return shared_; }
    bool readOnly() const { return readOnly_; }
    std::uint8_t version() const { return version_; }          // header byte 0
    std::uint32_t headerLength() const { return headerLen_; }
    std::uint32_t recordLength() const { return recLen_; }
    std::uint8_t codePageMark() const { return codePage_; }    // header byte 29
    xb::Ymd lastUpdate() const { return lastUpdate_; }

    // ---- Structure
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldInfo& fieldInfo(int i) const { return fields_.at(static_cast<std::size_t>(i)); }
    // 0-based index of a field, without regard to case; -1 when none.
    int fieldIndex(std::string_view name) const;
    // A handle; throws Error (Argument) for an unknown name or position.
    Field field(std::string_view name);
    Field field(int index);
    Structure structure() const;

    // ---- Records and position
    // Number of records in the file, deleted ones included (RECCOUNT).
    std::uint32_t recCount();
    std::uint32_t recno() const { return recno_; }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool found() const { return found_; }
    bool deleted() const { return !eof_ && cur_[0] == '*'; }

    void goTop();
    void goBottom();
    void goTo(std::uint32_t recno);
    void skip(long n = 1);

    // LOCATE: from the top, the first visible record for which `cond` holds
    // (found() and the position tell); CONTINUE goes on from the next one.
    bool locate(std::function<bool()> cond);
    bool continueLocate();
    // COUNT: the visible records (for which `cond` holds, when given),
    // scanned from the top; leaves the table at the end.
    std::uint32_t count(const std::function<bool()>& cond = {});

    // ---- Field values of the current record
    xb::Value get(int index) const;
    void put(int index, const xb::Value& v);
    xb::Value get(std::string_view name) const;
    void put(std::string_view name, const xb::Value& v);
    // Whether put(index, v) would take the number `v` (a numeric field:
    // its width and decimals; other fields: true). refuseWidth throws the
    // refusal put() throws for a number that does not fit (DataWidth, in
    // the words of settings().widthWords when it gives some), for a fill
    // that keeps its rows in memory and checks each sum when it is made.
    bool fits(int index, const xb::Value& v) const;
    [[noreturn]] void refuseWidth(int index, const xb::Value& v) const;

    // ---- Changes
    // APPEND BLANK: adds a blank record and stands on it. In a shared open
    // without the file lock, the new record is locked while the header byte
    // is still held (other record locks are released), so an append that
    // returns true always holds its record's lock: no other program can
    // take the file lock between the append and the first FIELDPUT. False
    // (the caller sets NETERR) when the header byte or the new record's
    // byte cannot be had within a bounded wait (another program holds the
    // file lock, or is appending); then nothing was written, the record
    // count is as it was and the record locks held stay.
    bool append();
    void deleteRecord();
    void recall();
    // Removes every record (exclusive open only); empties the memo file and
    // tells the orders.
    void zap();
    // Writes the pending record and the header to the file.
    void commit();

    // ---- Locks (shared opens; an exclusive open holds everything)
    // RLOCK / DBRLOCK: locks a record (0 = the current one), keeping other
    // record locks; false when another open holds it or the file.
    bool lockRecord(std::uint32_t recno = 0);
    // FLOCK: locks the whole file (which takes in this open's record
    // locks); false, keeping the record locks, when another open holds a
    // record or the file.
    bool lockFile();
    // Releases one record lock, or every lock of this table (recno 0).
    void unlock(std::uint32_t recno = 0);
    bool isRecordLocked(std::uint32_t recno) const;
    bool isFileLocked() const { return fileLocked_; }

    // ---- Index orders
    // Adds an open order (from the index module); returns its number
    // (1-based). The controlling order is not changed.
    int addOrder(std::unique_ptr<Order> order);
    int orderCount() const { return static_cast<int>(orders_.size()); }
    Order& order(int n);                          // 1-based
    int orderNumber() const { return orderNo_; }  // 0 = record order
    // Number of the order named `name` (case-insensitive), 0 when none.
    int orderByName(std::string_view name) const;
    // Sets the controlling order (0: record order). Throws Error (NoOrder)
    // when n is above orderCount() (the catalogue's missing tag, see
    // compareWithCatalogue), and compareWithCatalogue's refusal. The
    // position is kept.
    void setOrder(int n);
    // Compares order n with the tag the company's catalogue gives it
    // (settings().catalogueTag) once per order of this open: its key
    // (blanks outside quotes, letter case and ALIAS-> before a field
    // aside), its FOR condition (likewise), whether it is unique and whether
    // it is descending. Another table's index copied over this one's throws
    // Error (Corrupt) naming the index file, the order and both keys
    // (advice::foreignIndex); a tag of the catalogue's key that differs in
    // the rest throws Error (Corrupt) naming what differs
    // (advice::notTheCompanys). An n past the last order that the
    // catalogue gives the production index throws Error (NoOrder) naming
    // the missing tag (advice::missingTag); otherwise nothing.
    void compareWithCatalogue(int n);
    // Closes every order (their files too).
    void clearOrders();
    // Closes order n (its file when no other order holds it); the orders
    // after it move down by one. The controlling order stays the same one,
    // or becomes record order when it is n. Throws Error (NoOrder).
    void removeOrder(int n);
    // SEEK through the controlling order. Exact: found() tells and the
    // table stands on the record or at the end. Soft: stands on the first key
    // at or after the one sought. `last`: the last of equal keys.
    bool seek(const xb::Value& key, bool soft = false, bool last = false);
    // The current record's place in the controlling order as a share from
    // 0 (the first key) to 1 (the last); in record order, by its number
    // among the records. An order read page by page estimates it from its
    // place in the index's tree, without counting. -1 at the end of the file.
    double share();
    // Goes to a record near `share` of the controlling order (estimated like
    // share()): the first visible record from there on, else the last one
    // before it; the end of the file when there is none.
    void goShare(double share);

    // ---- Files replaced under the open
    // Whether another program replaced the table's files since they were
    // read (another file renamed over a path) or rewrote them (their length
    // or time of change differs); one fstat and one stat per file when
    // nothing changed. When the DBF changed, its header is read again: the
    // record count is taken, and a header of another structure (header or
    // record length, fields) is refused with Error (Corrupt) naming the
    // file; a file renamed over the path is opened in place of the old one
    // (this open's record and file locks, which were on the old file, are
    // gone), and the memo file is opened again in either case. Index files found changed are read afresh
    // (index module, setIndexReloadHook); a damaged one raises its Corrupt
    // error naming it, and is checked again at the next call. A file being
    // written at that moment is given a moment to be complete, and an index
    // file renamed aside (another program rebuilding it) a moment to come
    // back (io::readSettled); one still missing then raises its Open error
    // naming it.
    // When a file was read afresh, or the current record is no longer in
    // the table, the table stands on the same key of the controlling order
    // (on the same record while it carries that key, else on the key's first
    // row: a soft seek; the last row when no key follows, the top when it stood
    // on none), or in record order on the same record number (else the
    // top), and true is returned. A pending record write is written first.
    // An exclusive writable open is this program's alone: nothing is done.
    bool revalidate();
    // Set by the index module: reads afresh the index files of the table's
    // orders that were replaced or rewritten, keeping every order in its
    // place; true when it read any.
    using IndexReloadHook = std::function<bool(Table&)>;
    static void setIndexReloadHook(IndexReloadHook hook);
    // Set by the index module: checks an order of a shared open whole
    // against the table (order.h, wholeCheckDue) before the table first
    // moves through it; throws the refusal of an order that disagrees.
    // The table stands where it stood after.
    using WholeCheckHook = std::function<void(Table&, Order&)>;
    static void setWholeCheckHook(WholeCheckHook hook);

    // ---- For the index module
    // Makes `recno` the current record as it stands in the file, bypassing
    // the order, the deleted rule and the position flags (index build and
    // key evaluation). False when recno is outside 1..recCount(). The table's
    // position is then that record; the caller restores it with goTo().
    bool loadRecord(std::uint32_t recno);
    // As loadRecord, the record read from the file as it is now (never from
    // what was read ahead): a look again at a record another program may
    // have written.
    bool reloadRecord(std::uint32_t recno);
    // The current record's bytes (recordLength(), byte 0 the deleted flag).
    const char* record() const { return cur_; }
    // What an order holds of a record: nothing, its FOR condition leaving
    // the record out; no entry of the record's key; its entry.
    enum class Entry { LeftOut, Lacking, Held };
    // The records another program is adding (APPEND BLANK done, its keys
    // not yet written): records that another open (another program, or
    // another open of this one) holds locked, by their record lock or its
    // file lock, and for which `entry` finds no entry: no sign of a stale
    // index, but no proof of a record being added either (awaitKeys waits
    // for their keys). Of the records one lock covers (a file lock
    // covers them all) those after the last one that has its entry count,
    // the highest first: a program appends at the end. At most `enough`,
    // highest first; none in an exclusive open or under this open's file
    // lock. Records 1 to `records` are looked at (the count the caller
    // compares with). The table is left on another record (the caller puts
    // it back).
    std::vector<std::uint32_t> recordsBeingAdded(std::uint32_t records,
                                                 const std::function<Entry(std::uint32_t)>& entry,
                                                 std::size_t enough);
    // A lock alone proves no record is being added (a person viewing a
    // record holds its lock, a batch the file lock): the records that
    // recordsBeingAdded found (`held`) are waited for until they get their
    // keys. Each is waited for up to settings().addingWait from when this
    // process first found it so (in any open of the table), and never again
    // after that: a run waits once for a record, however often it opens
    // the table and reads its orders. `reread` reads
    // the index afresh (false: the caller must look again from the start,
    // its index file replaced) and `entry` then tells what it holds of a
    // record (read afresh here). Keyed when every record of `held` got its
    // entry (nothing is left out: another program that keeps writing is
    // normal use); Waited when those still without their entry are still
    // held by another open once their wait is over: the caller leaves them
    // out and tells the run (tellLeftOut); Changed as soon as one was let go
    // without its entry, or the index was met while another program writes
    // it: the caller looks again (a record let go without its keys is a
    // stale index). The table is left on another record (the caller puts it
    // back).
    enum class KeysAwaited { Keyed, Waited, Changed };
    KeysAwaited awaitKeys(const std::vector<std::uint32_t>& held, const std::function<Entry(std::uint32_t)>& entry,
                          const std::function<bool()>& reread);
    // Tells the run (settings().recordsLeftOut) that `records` records of
    // this table, held by another program without their keys after
    // awaitKeys, were left out of what it reads through an order. Nothing
    // for a work table of the run's own.
    void tellLeftOut(std::uint32_t records) const;
    // Whether the current record is visible under the deleted rule.
    bool visible() const { return eof_ || !hidden(cur_); }
    // Work area the table stands in (0 when it is not in a work area).
    int area() const { return area_; }
    void setArea(int a) { area_ = a; }
    // Alias under which the table is open ("" outside a work area).
    const std::string& alias() const { return alias_; }
    void setAlias(std::string a) { alias_ = std::move(a); }

    // Called after a DBFCDX table is opened, to open its production index
    // (the CDX of the table's name, when it exists) through addOrder().
    using ProductionIndexHook = std::function<void(Table&)>;
    static void setProductionIndexHook(ProductionIndexHook hook);
    static const ProductionIndexHook& productionIndexHook();
    // The host path of the production index that the hook did not find
    // beside the table; an order asked for by number then names it in its
    // error. "" when the index was found (or none is looked for).
    void setMissingIndex(std::string hostPath) { missingIndex_ = std::move(hostPath); }
    // A work table of this program's own (built by a run, its index with
    // it): an index of it that disagrees with it (two runs of one user at
    // once) is refused telling the person to run the report again, and its
    // orders are not checked whole before their first use (the run built
    // them; the checks of every record reached stay).
    // `key`: the key of its rows (the expression of its index), by which
    // a refusal names the row it was writing.
    void setWorkTable(bool work, std::string key = {}) {
        workTable_ = work;
        workKey_ = std::move(key);
    }
    bool workTable() const { return workTable_; }
    const std::string& workKey() const { return workKey_; }
    // When the table last moved with goTop(), goBottom() or skip() (not
    // inside locate() or count()), on a clock that every table of the
    // process shares (0: never): the table a run walks is the one that
    // moved so last; the ones it looks records up in move by seek.
    std::uint64_t lastStep() const { return lastStep_; }
    // The refusal's words for an index order of this table that disagrees
    // with it (`what`, advice.h): rebuild the index, or for a work table
    // run the report again.
    std::string staleAdvice(const std::string& order, const std::string& what) const;
    const std::string& missingIndex() const { return missingIndex_; }

private:
    friend class Field;
    Table() = default;

    // Reads and checks the header of the file fd_ (open's checks).
    void readHeader();
    void parseHeader(const unsigned char* h, std::size_t headLen, std::uint64_t fileSize);
    // The DBF part of revalidate(): true when the file was replaced (opened
    // anew) or the current record is gone.
    bool revalidateFile();
    void openMemo();
    bool hidden(const char* rec) const;
    void refreshCount();
    void flush();
    void markDirty();
    void requireWritable(const char* op);
    // Makes `recno` the current record (false outside 1..count_); throws
    // when it does not begin with a deletion flag.
    bool readRecord(std::uint32_t recno, bool fresh);
    bool fetchRecord(std::uint32_t recno, bool fresh);
    [[noreturn]] void badRecord(std::uint32_t recno);
    void checkFirstRecord();
    // The header's record count read through the file's mapping, when the
    // file is mapped (no system call); false to read it from the file.
    bool headerFromMap(unsigned char count[4]);
    bool mapRecord(std::uint64_t offset);
    std::uint32_t minAhead() const;
    void setPhantom();
    void positionFirstVisible(std::uint32_t from, int dir);
    bool orderStep(int dir);
    void prefetchAhead(Order& o, int dir);
    // The checks of an index against the table (order.h): `r`, just read
    // into the current record, was reached through `o`. Its key must be the
    // entry's, and a plain order's key count the record count (at its first
    // use). A disagreement is looked at again with the record and the index
    // read afresh, for a bounded while (another program may be between
    // writing the record and writing the index); one that stays refuses the
    // index (Error, Corrupt) naming the table, the index file, the order and
    // what disagrees. On return the table stands on r and o's cursor on its
    // entry.
    void checkReached(Order& o, std::uint32_t r);
    // Before the table moves through the controlling order: the order
    // checked whole when it is due (the whole-check hook), the table put
    // back on its record.
    void checkWholeFirst();
    // A plain order's key count against the record count; the records
    // another program holds without keys (recordsBeingAdded) are waited
    // for (awaitKeys), and those still without keys then left out and told.
    void checkCount(Order& o, std::uint32_t r);
    // Their number in `adding`, and how their wait ended (awaitKeys);
    // Changed at once, without a wait, when they are fewer than `enough`.
    KeysAwaited addedByOthers(Order& o, std::uint32_t records, std::size_t enough, std::uint32_t r, std::size_t& adding);
    void recheckKey(Order& o, std::uint32_t r, const std::string& entry);  // the entry's key bytes
    // Reads the order's file afresh (a replaced file through the reload
    // hook, the cached pages dropped) and places its cursor on r's entry.
    void rereadOrder(Order& o, std::uint32_t r);
    // An order that points past the last record: refused naming its index.
    [[noreturn]] void pastTheEnd(Order& o, std::uint32_t r, const char* op);
    void writeHeaderCount();
    void beforeChange();
    // Takes the open byte on `fd` (lock.h) as this open holds it, and for
    // an exclusive open that can only hold it with a read lock, looks that
    // no other open holds it; throws LockRefused naming the file otherwise.
    void holdOpenByte(int fd) const;

    std::string path_;
    std::string memoPath_;
    std::string driver_;
    int fd_ = -1;
    io::FileStamp stamp_;  // the DBF as its header was last read
    bool shared_ = true;
    std::string missingIndex_;  // production index not found at open
    bool workTable_ = false;    // a work table of this program's (setWorkTable)
    std::string workKey_;       // its rows' key (setWorkTable)
    std::uint64_t lastStep_ = 0;  // see lastStep()
    bool readOnly_ = false;
    // The open byte held with a write lock (lock.h): an exclusive open
    // whose descriptor is open for writing, a read-only one included.
    bool heldAlone_ = false;
    std::uint8_t version_ = 0x03;
    std::uint8_t codePage_ = 0;
    xb::Ymd lastUpdate_;
    std::uint32_t headerLen_ = 0;
    std::uint32_t fieldsEnd_ = 0;  // bytes of the header up to the 0x0D, included
    std::uint32_t recLen_ = 0;
    std::uint32_t count_ = 0;  // record count as last read
    bool memoBinaryPtr_ = false;
    std::vector<FieldInfo> fields_;       // visible fields
    std::unique_ptr<MemoFile> memo_;

    // Block of records read ahead, and the current record.
    std::vector<char> block_;
    std::uint32_t blockFirst_ = 0;  // first record in the block (0: empty)
    std::uint32_t blockCount_ = 0;
    std::uint32_t blockCap_ = 0;
    std::uint32_t ahead_ = 1;       // records the last read brought in
    std::uint32_t lastRead_ = 0;    // the record read last (0: none)
    FileMap map_;                   // the file, mapped at the first read at random; every read after goes there
    bool mapOff_ = false;           // the file shrank under the mapping: no more mapping
    std::vector<char> blank_;       // the phantom record
    char* cur_ = nullptr;
    std::uint32_t recno_ = 0;
    bool eof_ = true;
    bool bof_ = false;
    bool found_ = false;
    bool dirty_ = false;
    bool headerDirty_ = false;

    // Locks.
    bool fileLocked_ = false;
    bool appending_ = false;  // an append writes the count, under the header lock
    std::vector<std::uint32_t> lockedRecords_;

    // Orders.
    std::vector<std::unique_ptr<Order>> orders_;
    // What the take-back needs of the records written since the orders'
    // files last took their keys (commit, close, clearOrders): should a
    // file not take the keys, the records are put back as they were
    // (takeBack), so that no record stays in the table without its keys.
    // A record that was there before is kept as it was, its bytes, from its
    // first change until the files take the keys; a record this open
    // appended needs nothing but its number, kept as runs of numbers in a
    // row (first, last), so that appends that follow one another (every
    // append of an exclusive open or under the file lock) cost nothing per
    // record; another program's appends between them start a new run.
    std::map<std::uint32_t, std::vector<char>> before_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> appended_;
    void noteAppended(std::uint32_t recno);
    bool appendedHere(std::uint32_t recno) const;
    // `undoWrites`: the orders' files that took keys of the failed write of
    // them all have those keys taken out again.
    void takeBack(bool undoWrites = false) noexcept;
    // Writes what the orders hold to their files; on failure the records
    // are taken back and the error comes out.
    void flushOrders();
    int orderNo_ = 0;
    std::vector<bool> keyCompared_;  // orders found the catalogue's tags (compareWithCatalogue)
    bool orderSynced_ = false;
    bool checkingWhole_ = false;  // an order is being checked whole (no second check inside it)
    std::uint32_t orderSteps_ = 0;  // steps through an order (read-ahead runs)

    std::function<bool()> locateCond_;
    int area_ = 0;
    std::string alias_;
};

// Copies the structure of `source` into a new table at `hostPath`, with
// `extra` fields appended (COPY STRUCTURE plus a field).
void copyStructure(Table& source, const std::string& hostPath, const Structure& extra = {});

}  // namespace dbf
