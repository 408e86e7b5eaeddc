// Index keys: how values become key bytes, the in-memory key list of one
// order, and the cursor that walks it. The file formats (cdx.h, ntx.h) decode
// their pages one at a time (indexkeypages.h), read a list of (key bytes,
// record number) pairs in key order, and write one back; seeking, skipping
// and maintenance happen here.
//
// An order that is only read (seeks, skips, top and bottom) is read page by
// page as the cursor reaches the pages: its memory does not follow the size
// of the index. It is read whole into the key list only when it is to change
// (an append or a key write maintains it there, and the file is then written
// whole) or when its file keeps its keys in the other direction. A writer
// of a shared file keeps the list its write left (the file's keys as they
// are then) for its next change and reads the order whole again only when
// another program wrote the file meanwhile; its cursors go on reading the
// pages.
//
// Key bytes
//   CDX  text     the text, padded with blanks / cut to the key length
//        number   8 bytes: the IEEE double, big-endian, sortable: a positive
//                 value (or zero) gets its sign bit set, a negative one has
//                 every bit flipped
//        date     the Julian day number as such a double (empty date: 0)
//        logical  "T" or "F"
//   NTX  every key is text: numbers as STR with the index's width and
//        decimals, leading blanks as zeros, and a negative number with each
//        digit d written as the byte 0x5C - d (so "-" values sort below the
//        positive ones, larger magnitudes first); a number too wide for the
//        key becomes ":" (positive) or "!" (negative) in every place, after
//        or before every key; dates as DTOS; logicals "T"/"F".
//
// Order of keys: by key bytes (descending indexes reverse that), and equal
// keys by record number, ascending in every index.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/error.h"
#include "platform/dbf/indexkeypages.h"
#include "platform/dbf/order.h"
#include "platform/xbase/value.h"

namespace dbf {

enum class KeyFormat : std::uint8_t { Cdx, Ntx };
enum class KeyType : std::uint8_t { Text, Number, Date, Logical };

// What the keys of one order are.
struct KeyShape {
    KeyFormat format = KeyFormat::Cdx;
    KeyType type = KeyType::Text;
    std::uint16_t length = 0;  // bytes of every key
    std::int16_t width = 0;    // NTX numbers: STR width (= length)
    std::int16_t decimals = 0; // NTX numbers: STR decimals
};

// The shape of a key expression from its value on the blank record (the
// value's type, a text's length, a number's width and decimals).
KeyShape keySpecOf(KeyFormat format, const xb::Value& sample);

// Key bytes of a value (exactly shape.length bytes). Throws when the value's
// type is not the key's type (the key expression changed its type).
void encodeKey(const KeyShape& shape, const xb::Value& v, std::string& out,
               const std::string& file);
// Bytes to seek with: a prefix of a key (a text shorter than the key) or a
// whole key. False when the value cannot be sought in this key (a text
// sought in a numeric CDX key ...).
bool encodeSeek(const KeyShape& shape, const xb::Value& v, std::string& out);

// The sortable CDX double and back.
void cdxDouble(double v, unsigned char out[8]);
double cdxDoubleValue(const unsigned char in[8]);
// Whether a CDX date key's value is a day number (0, the empty date, or a
// whole day of the calendar's range); a damaged key may hold any double.
bool cdxDayKey(double v);
// A number of a key in words ("%.15g"; NaN and infinities as such).
std::string numberText(double v);
// The NTX text of a number (width bytes).
std::string ntxNumber(double v, int width, int decimals);

// The keys of one order in key order: blocks of at most kMaxBlock entries,
// each block's keys in one flat buffer, so that a million keys need a few
// thousand allocations and an insert moves at most one block.
class KeyList {
public:
    static constexpr std::size_t kMaxBlock = 1024;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    void reset(std::uint16_t keyLength, bool descending);
    std::uint16_t keyLength() const { return keyLen_; }
    bool descending() const { return desc_; }
    std::size_t size() const { return size_; }
    // Changes with every insert, erase or reset (cursors re-locate). Unique
    // over every list of the process, and taken anew when a list is copied
    // or moved into another: a cursor that holds a version holds the state
    // of one list, so what it remembers of that list (an entry's place, a
    // pointer into a block) is good while the version is the same.
    std::uint64_t version() const { return version_.value; }

    // Replaces the content with entries already in key order
    // (keys: size * keyLength bytes).
    void assignSorted(const std::vector<unsigned char>& keys, const std::vector<std::uint32_t>& recs);

    // First entry at or after (key, recno) in order; `len` < keyLength
    // compares a prefix only (recno then does not count). size() when none.
    std::size_t lowerBound(const unsigned char* key, std::size_t len, std::uint32_t recno) const;
    // Whether entry i's key begins with key[0..len).
    bool matches(std::size_t i, const unsigned char* key, std::size_t len) const;

    const unsigned char* key(std::size_t i) const;
    std::uint32_t rec(std::size_t i) const;

    // Inserts (key, recno) in its place; false when it is already there.
    bool insert(const unsigned char* key, std::uint32_t recno);
    // First entry after every key that begins with key[0..len) (after
    // (key, any record) when len is the key length).
    std::size_t upperBound(const unsigned char* key, std::size_t len) const;
    // Removes (key, recno); false when it is not there.
    bool erase(const unsigned char* key, std::uint32_t recno);
    // Index of the entry of a record, searched entry by entry; npos if none.
    std::size_t findRecord(std::uint32_t recno) const;
    // The blocks, for cursors that walk the list. Block b holds blockSize(b)
    // entries: their keys one after another (keyLength() bytes each) and
    // their records. The pointers are good until the list changes.
    std::size_t blockCount() const { return blocks_.size(); }
    std::size_t blockSize(std::size_t b) const { return blocks_[b].recs.size(); }
    const unsigned char* blockKeys(std::size_t b) const { return blocks_[b].keys.data(); }
    const std::uint32_t* blockRecs(std::size_t b) const { return blocks_[b].recs.data(); }
    // The block that holds entry i (i < size()) and i's place in it.
    std::size_t blockOf(std::size_t i, std::size_t& offset) const;

    // Calls f(key, recno) for every entry in order.
    void forEach(const std::function<void(const unsigned char*, std::uint32_t)>& f) const;
    std::uint32_t maxRecord() const;

    // -1/0/1: entry (a, ra) against (b, rb) in this list's order.
    int compare(const unsigned char* a, std::uint32_t ra, const unsigned char* b, std::uint32_t rb) const;

private:
    struct Block {
        std::vector<unsigned char> keys;
        std::vector<std::uint32_t> recs;
        std::size_t size() const { return recs.size(); }
    };
    void locate(std::size_t i) const;  // sets cacheBlock_/cacheStart_
    void rebuildStarts() const;
    std::size_t findBlock(const unsigned char* key, std::size_t len, std::uint32_t recno) const;
    int comparePrefix(const unsigned char* entry, const unsigned char* key, std::size_t len) const;

    // A version number drawn from one counter of the process: a new list,
    // and every copy or move of one, gets a number no other list had.
    struct Version {
        std::uint64_t value = next();
        Version() = default;
        Version(const Version&) : value(next()) {}
        Version& operator=(const Version&) {
            value = next();
            return *this;
        }
        void bump() { value = next(); }
        static std::uint64_t next();
    };

    std::uint16_t keyLen_ = 0;
    bool desc_ = false;
    std::size_t size_ = 0;
    Version version_;
    std::vector<Block> blocks_;
    mutable std::vector<std::size_t> starts_;  // first global index of each block
    mutable bool startsValid_ = false;
    mutable std::size_t cacheBlock_ = 0;
    mutable std::size_t cacheStart_ = 0;
    mutable bool cacheValid_ = false;
};

// Options of INDEX ON: FOR condition, DESCENDING, UNIQUE.
struct TagOptions {
    std::string forExpr;    // "" = every record
    bool descending = false;
    bool unique = false;
};

// What an order asks of its table: the value of the key expression and of
// the FOR condition on a record. Record 0 is the blank record (the value
// there fixes the key's type and length).
struct KeyBinding {
    std::function<xb::Value(std::uint32_t recno)> key;
    std::function<bool(std::uint32_t recno)> condition;  // empty: no FOR
    std::function<std::uint32_t()> recordCount;
    // Host path of the table the key is worked out on (for messages).
    std::string table;
    // Whether others may write the table and its indexes meanwhile (a shared
    // open): an order read page by page then checks the file for changes.
    bool shared = true;
    // The key as the record's own bytes, for the check of a record reached
    // through the order: the parts (offset in the record, length) whose
    // bytes one after another are the key's text (C fields as they stand,
    // D fields as DTOS gives them); empty when the key is any other
    // expression. `rawDate`: the key is one D field (a date key). `record`
    // stands the table on a record and gives its bytes.
    struct RawPart {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    std::vector<RawPart> raw;
    bool rawDate = false;
    std::function<const char*(std::uint32_t recno)> record;
    // A name the key (FOR) expression reads that the table does not have,
    // found when the text was compiled, in words ("" when every name is
    // the table's field).
    std::string keyUnknown, forUnknown;
    // That name alone, as the text writes it without its ALIAS-> ("" when
    // there is none).
    std::string keyUnknownName, forUnknownName;
    // Runs `f` with record 1 at hand for key(1) and condition(1) (a table
    // with no records: f is not run), and puts the table back where it
    // stood after. Empty: the first record is not looked at.
    std::function<void(const std::function<void()>& f)> onFirstRecord;
};

class IndexFile;

// One change of an order's keys, as made: a key added or removed.
struct KeyChange {
    bool add = true;
    std::uint32_t recno = 0;
    std::string key;  // the key's bytes (the order's key length)
};

// The keys of one order (a CDX tag or an NTX file) and how they are made.
// Shared by the file object and the cursors (KeyOrder) over it.
class KeyIndex {
public:
    std::string file;          // host path of the index file (for errors)
    std::string name;          // tag name / NTX base name, upper case
    std::string keyExpr;
    std::string forExpr;
    bool descending = false;
    bool unique = false;
    KeyFormat format = KeyFormat::Cdx;
    std::uint16_t fileKeyLength = 0;  // key length the file header gives (0: new)
    std::int16_t fileDecimals = 0;     // NTX header decimals

    KeyShape shape;
    KeyList list;
    KeyBinding binding;
    bool bound() const { return static_cast<bool>(binding.key); }

    // Reads the keys from the file whole (set by the file object): before
    // the order changes.
    std::function<void(KeyIndex&)> loader;
    // Reads the keys from the file page by page (set by the file object):
    // seeks and walks while the order is not read whole. Dropped when the
    // file's keys are not in the order's direction (read whole instead).
    std::unique_ptr<KeyPages> pages;
    bool pagesChecked = false;  // the direction of the file's keys was checked
    bool countChecked = false;  // the key count agreed with the table's records
    bool wholeChecked = false;  // checked whole against the table (this open)
    std::uint64_t generation = 0;  // taken up by one each time the file is read afresh
    bool loaded = false;
    bool dirty = false;
    // The changes of this open are recorded without the keys read whole
    // (set by the file object for an order of a file shared with other
    // programs, changed in place page by page): the upkeep finds each
    // change's place from the root. The keys are read whole (and the
    // changes made on them) only when the order is read before they are
    // written.
    bool byPages = false;
    // The changes made since the file was last written, in order: a file
    // shared with other programs applies them to its pages in place.
    // `rebuilt`: the keys were built anew or emptied (the file is then
    // written whole).
    std::vector<KeyChange> changes;
    bool rebuilt = false;
    // The changes the last write of the file took (kept until the table
    // says the write of its records is whole): taken out again should the
    // write of another order of the table fail.
    std::vector<KeyChange> lastWritten;
    // After the changes were written in place: the keys held in memory are
    // put aside and the cursors find their places again in the file, read
    // page by page. `alone`: no other program wrote the file since this
    // open last read or wrote it, so the keys put aside are the file's as
    // it is now; otherwise they are dropped (the file holds them, with what
    // other programs added).
    void written(bool alone = false);
    // The keys put aside by the last write of this open, taken up again for
    // the next change: the caller found under the index file's lock that
    // no other program wrote the file since (its change counter and stamp
    // as this open left them). False when none were put aside.
    bool resume();
    // Forgets the keys put aside (another program wrote the file, or the
    // keys are read or built anew).
    void dropKept() {
        kept_.reset(0, false);
        haveKept_ = false;
    }
    bool keysKept() const { return haveKept_; }

    void bind(KeyBinding b);
    // Checks an order read from a file against the table it is opened
    // with, before any use: the key and FOR expressions name only the
    // table's fields, and the key on the blank record has the length the
    // header gives (and, for an NTX whose header gives decimals, is a
    // number). Throws Error (Corrupt) naming the file, the order and the
    // cause: such an index was made for another table. So is a key or FOR
    // condition that cannot be worked out on the blank record or on the
    // first record (a text that does not compile, a function of a field of
    // the wrong type, a function this program does not have): the first
    // index upkeep would fail on it.
    void verify();
    // Fixes shape from the blank record (or, unbound, from the file header)
    // and checks it against the file's key length; empties the list.
    void fixSpec();
    // Fixes shape from the blank record and checks it against the file's key
    // length; then loads the keys.
    void ensureReady();
    // Makes the order ready to take a change: its keys read whole, or only
    // its shape fixed when the changes go by pages (byPages).
    void readyForChange();
    // For a change recorded by pages: whether the order's file can be read
    // page by page in its direction (the path to its first key is read,
    // a damaged one throws); sets byPages when so.
    bool readyByPages();
    // Another program wrote the file since the keys were read whole: they
    // are read again and the changes of this open not yet written are made
    // on them once more (keys not held, or to be written whole: nothing).
    void reread();
    // Forgets the changes of this open not yet written (the records they
    // came from were taken back): the keys are read from the file again.
    void discard();
    // Takes the changes of the last write out of the file again (the
    // records they came from were taken back); nothing when there were none.
    void undoWritten(IndexFile& file);
    // Whether the keys are to be read page by page now (not loaded, a page
    // reader there and the file's keys in the order's direction); fixes
    // the shape first.
    bool readByPages();
    // Whether a page reader is there and the file's keys are in the
    // order's direction (checked once); fixes the shape first.
    bool pagesUsable();
    // Builds the keys from every record of the table.
    void build();
    // Takes the header of the same order read afresh from its replaced
    // file (`from`: its expressions, flags and key length) and forgets the
    // keys read before: they are read again (page by page, or whole), and
    // the shape is fixed again at first use (bind the key anew first when
    // the expressions changed).
    void takeHeader(const KeyIndex& from);
    // Whether `other`, the same order read from the file again, has this
    // one's expressions, flags and key length.
    bool sameHeader(const KeyIndex& other) const;
    // Loads entries read from the file (in file order): checks their order,
    // puts equal keys in record order; throws when the keys are not sorted.
    void loadEntries(std::vector<unsigned char>& keys, std::vector<std::uint32_t>& recs);

private:
    // The keys as this open's last write left them in the file (written()).
    KeyList kept_;
    bool haveKept_ = false;
    // Whether the key can be compared in place (binding.raw matches the
    // shape): 0 not known yet, 1 yes, 2 no.
    int rawUse_ = 0;
    bool rawUsable();
    // The CDX date key of a D field's 8 bytes into lastDateKey_ (kept for
    // the next record of the same date); false when they are no date.
    bool rawDateKey(const char* d);
    std::string keyBuf_;  // reused by hasKey
    // The last CDX date worked out in place: the field's 8 bytes and its
    // key (a walk in date order meets the same date record after record).
    char lastDate_[8] = {};
    unsigned char lastDateKey_[8] = {};
    bool haveLastDate_ = false;

public:

    // Key of a record (exactly shape.length bytes); false when the FOR
    // condition leaves the record out.
    bool keyOf(std::uint32_t recno, std::string& out);
    // The same, taken from the record's bytes where the key is a plain run
    // of fields (as hasKey compares them), else worked out: for a pass over
    // every record. Bytes that are no valid date give the key worked out.
    bool keyOfRecord(std::uint32_t recno, std::string& out);
    // Whether a record has the key `key` (keyLength bytes) and meets the
    // FOR condition: the record's bytes compared in place where the key is
    // a plain run of fields, else its key worked out and compared.
    bool hasKey(std::uint32_t recno, const std::string& key);
    // Key bytes in words: a text in quotes, a number, a date (dd/mm/yyyy).
    // A CDX date key that holds no day number (not a whole number in the
    // calendar's range, NaN) is a damaged index: Error (Corrupt) naming
    // the file and the order.
    std::string keyText(const std::string& key) const;
    // The key expression's value and the FOR condition on a record, through
    // the binding; an error of the expression (an unknown name, a bad
    // argument, a text that does not compile) comes out naming this index
    // file and the order as well as what went wrong.
    xb::Value keyValue(std::uint32_t recno);
    bool included(std::uint32_t recno);
    void add(std::uint32_t recno, const std::string& key);
    void remove(std::uint32_t recno, const std::string& key);
    void clear();
};

// A file that holds orders (CdxFile, NtxFile).
class IndexFile {
public:
    virtual ~IndexFile() = default;
    virtual const std::string& path() const = 0;
    // Writes the file when an order in it changed.
    virtual void flush() = 0;
    // REINDEX: rebuilds every order of the file from the records.
    virtual void reindex() = 0;
    // Makes an order ready for a change of the table's records: its keys
    // read whole, as the file holds them now. A file shared with other
    // programs is read under its lock, and what this open holds of it is
    // read afresh when another program wrote it since.
    virtual void readyForWrite(KeyIndex& k) { k.ensureReady(); }
    // Whether another program replaced the file (another file renamed over
    // its path) or rewrote it (its length or time of change differs) since
    // this open read or wrote it; when so, reads it afresh in place: every
    // order keeps its KeyIndex, which takes its header from the file as it
    // is now and reads its keys again. Returns whether it did. A file with
    // changes of this open not yet written is left as it is (writing them
    // replaces the file). Throws Error (Corrupt) naming the file when the
    // new file is damaged or lacks an order this open has; the file is then
    // checked again at the next call.
    virtual bool reloadIfReplaced() { return false; }
    // Whether the file is no longer the one this open read: another file
    // stands at its path (another device or inode), or the file was written
    // anew in place with its orders elsewhere or of other expressions (a
    // rebuild by another program). A file another program wrote in place
    // with its orders where they were (keys added or taken out, pages split:
    // its length, its times and its change counters moved) is the same
    // file: its pages are read afresh where they are (KeyPages::reread),
    // never taken for a replaced one. A path where no file stands is the
    // same file too (the open one is still read). Changes nothing of this
    // open. Throws Error (Corrupt) when the file at the path cannot be read.
    virtual bool replaced() { return false; }
};

// An order over a KeyIndex, with its own cursor; keeps its file open.
class KeyOrder : public Order {
public:
    KeyOrder(std::shared_ptr<IndexFile> file, KeyIndex* index);

    const std::string& name() const override { return idx_->name; }
    const std::string& keyExpression() const override { return idx_->keyExpr; }
    const std::string& forExpression() const override { return idx_->forExpr; }
    bool descending() const override { return idx_->descending; }
    bool unique() const override { return idx_->unique; }

    std::uint32_t first() override;
    std::uint32_t last() override;
    std::uint32_t next() override;
    std::uint32_t prev() override;
    SeekResult seek(const xb::Value& key) override;
    void sync(std::uint32_t recno) override;
    std::uint32_t position() override;
    std::uint32_t keyCount() override;
    double share() override;
    std::uint32_t goShare(double share) override;

    void readyForWrite() override;
    void discard() override;
    void undoWritten() override;
    void forgetWritten() override { idx_->lastWritten.clear(); }
    void onAppend(std::uint32_t recno) override;
    void beforeWrite(std::uint32_t recno) override;
    void afterWrite(std::uint32_t recno) override;
    void onZap() override;
    void flush() override;

    KeyIndex& index() { return *idx_; }
    IndexFile& file() { return *file_; }
    SeekResult seekLast(const xb::Value& key) override;
    bool cursorMatches(const xb::Value& key) override;
    std::uint32_t upcoming(long steps) override;
    std::size_t upcomingRun(long steps, std::uint32_t* out, std::size_t count) override;
    std::string cursorKey() override;
    std::uint32_t seekKey(const std::string& key, std::uint32_t recno) override;
    bool wholeCheckDue() override { return !idx_->wholeChecked && idx_->bound() && !idx_->dirty; }
    void wholeCheckDone() override { idx_->wholeChecked = true; }
    bool keyCountDue() override;
    std::uint64_t countKeys() override;
    void keyCountChecked() override { idx_->countChecked = true; }
    bool agrees(std::uint32_t recno) override;
    void reread() override;
    bool recordKey(std::uint32_t recno, std::string& out) override;
    std::string keyText(const std::string& key) override { return idx_->keyText(key); }
    std::string indexFile() const override { return idx_->file; }
    // Forgets where the cursor stood and the key writes it remembered: its
    // file was read afresh.
    void forget();

    KeyOrder(const KeyOrder&) = delete;
    KeyOrder& operator=(const KeyOrder&) = delete;

private:
    enum class State : std::uint8_t { Bof, Eof, On, Between };
    void refresh();
    // Another program writes the index beside it and renames it over the
    // old one: a cursor read page by page would go on in the old file. Now
    // and then (kFollowEvery) a move looks whether the file was replaced and
    // then reads it afresh, the cursor standing where it stood.
    static constexpr std::chrono::milliseconds kFollowEvery{50};
    void follow();
    // At the end of a walk: the file looked at at once; true when it was
    // read afresh and the cursor stands where it stood (the step is taken
    // again).
    bool lookAtTheEnd();
    std::chrono::steady_clock::time_point lastLook_{};
    // Moves since the clock was last read: it is read every kFollowMoves
    // moves only (a move costs far less than the time between looks).
    static constexpr unsigned kFollowMoves = 64;
    unsigned movesUnlooked_ = 0;
    std::uint64_t generation_ = 0;  // of the file the cursor's place was found in
    std::uint32_t stand(std::size_t i);
    // Points the block view at entry i (i < size()).
    void view(std::size_t i);
    // Whether the cursor stands on an entry of the list as it is now, with
    // the index ready: a step can then move through the block view without
    // searching (what refresh() would do is nothing).
    bool current() const {
        return state_ == State::On && version_ == idx_->list.version() && idx_->shape.length != 0 && idx_->loaded;
    }
    // Takes the entry under the block view as the cursor's key and record.
    std::uint32_t take();
    // The block and the place in it of the entry `steps` keys from the
    // cursor, looked for in the cursor's block and the two on either side;
    // false when it is not there (or the cursor is not on an entry).
    bool near(long steps, std::size_t& block, std::size_t& at) const;
    std::uint32_t nextSlow();
    std::uint32_t prevSlow();

    // Reading through the file's pages (the index not read whole). The
    // cursor stands in a run of equal keys read from the file, its records
    // put in ascending order.
    struct Run {
        std::string key;                  // the run's key
        std::vector<std::uint32_t> recs;  // its records, ascending
        KeyPages::Path first, last;       // its first and last entries in the file
    };
    // Gathers the run of the entry at `at` (its first entry when forward,
    // its last when not) into run_.
    void gather(const KeyPages::Path& at, bool forward);
    std::uint32_t pagedStand(std::size_t i);
    std::uint32_t pagedFirst();
    std::uint32_t pagedLast();
    std::uint32_t pagedNext();
    std::uint32_t pagedPrev();
    std::uint32_t pagedStepNext();
    std::uint32_t pagedStepPrev();
    // Finds the cursor's place again in the file as it is now; when the
    // entry it stood on is gone (another program changed the record's key),
    // the record is remembered in gone_ and the next step passes it over.
    void replace();
    std::uint32_t gone_ = 0;
    SeekResult pagedSeek(const std::string& s, bool last);
    // Stands on (key, recno), or between its neighbours when it is not there.
    void pagedPlace(const std::string& key, std::uint32_t recno);
    // Runs a paged step; when it meets a damaged page and the file has
    // changed under it since its pages were read (another program rewrote
    // it), finds its place again in the file as it is now and runs it again.
    template <class F>
    auto guarded(F f) -> decltype(f());

    Run run_;
    bool haveRun_ = false;  // run_ holds a run (Between without one: after every key)
    std::size_t ri_ = 0;    // entry of run_ the cursor is on (Between: the one after)
    KeyPages::Path scratch_;  // reused by the steps

    std::shared_ptr<IndexFile> file_;
    KeyIndex* idx_;
    State state_ = State::Eof;
    std::size_t pos_ = 0;              // entry (On) or the entry after (Between)
    std::uint64_t version_ = 0;        // list version pos_ belongs to
    std::string curKey_;               // key and record the cursor stands on
    std::uint32_t curRec_ = 0;
    // The block of entry pos_ (state On): its index, pos_'s place in it, and
    // its entries, good while version_ is the list's version.
    std::size_t blk_ = 0;
    std::size_t off_ = 0;
    std::size_t blkLen_ = 0;
    const unsigned char* blkKeys_ = nullptr;
    const std::uint32_t* blkRecs_ = nullptr;
    std::string seekBuf_;              // reused by seek (no allocation per seek)
    // Keys of records about to be written (beforeWrite).
    std::vector<std::pair<std::uint32_t, std::pair<bool, std::string>>> pending_;
};

class Table;

// The key and FOR expressions of an order compiled against a table. Each
// evaluation stands the table on the record (record 0: the blank record)
// and evaluates with the table's fields visible by name.
KeyBinding bindToTable(Table& table, const std::string& keyExpr, const std::string& forExpr);

// REINDEX: rebuilds every index order of a table (each file once).
void reindexTable(Table& table);

// Reads afresh the index files of a table's orders that another program
// replaced or rewrote (IndexFile::reloadIfReplaced), binds their keys to
// the table again and puts their cursors nowhere; true when any was read.
// (The table's index-reload hook.)
bool reloadReplacedIndexes(Table& table);

// Makes every DBFCDX table open its production index (registers
// openProductionIndex, cdx.h, as the table's production-index hook). Call
// once at start-up.
void installIndexDrivers();

}  // namespace dbf
