// Whole checks of index orders against their tables. An index that another
// program left behind (rows added without it, a key field edited, a record
// that now meets a FOR condition, another company's index copied in) may
// disagree with the table in places that a walk never reaches: a record
// whose key was moved into the range a report reads keeps its old entry
// outside that range. A whole check looks at every entry and every record
// once.
//
// What is checked, for one order:
//   - a tag without a FOR condition that is not unique holds one key per
//     record, deleted ones included: its key count is the record count;
//   - every entry leads to a record of the table, no record twice, and its
//     key is the record's key as the key expression gives it now (and the
//     record meets the FOR condition);
//   - every record the order should hold (its FOR condition met) has its
//     entry;
//   - a unique tag holds each key once. A key it lacks is no fault: its
//     upkeep (this engine's and the xBase programs') drops the key with the
//     entry of the record that held it when that record takes another key,
//     and gives it to none of the other records that still have it, until
//     the tag is rebuilt.
// How: one walk over the order's pages in key order, a bit per record for
// the records met, and a sum of a hash of every (key, record) pair; then
// one pass over the table in record order, each record's key (from its
// bytes where the key is a plain run of fields) summed the same way. The
// sums agree when every entry holds its record's key; only when they do
// not is each entry compared with its record to find which. The program's
// memory grows by one bit per record, and the order's pages are read as a
// walk reads them (a few cached at a time).
//
// Other programs write the store while it is checked (normal use): a
// record that disagrees is looked at again, the record and the path to its
// key read afresh, for settings().staleWait (relook.h) before the order is
// refused, and a walk whose file changed under it goes on from its key in
// the file as it is now. A file written in place is the same file, never a
// replaced one (IndexFile::replaced): the check goes on in it; only a file
// replaced meanwhile starts the check again, a few times at most. The check
// says an order agrees only after it met every entry and every record and
// found them agreeing; one that cannot get to its end because the file
// keeps being replaced throws CheckUnfinished, never agreement. Records
// past the keys that another program holds locked (APPEND BLANK done and
// the record locked, its keys not yet written; or a lock alone: a person
// viewing the record, a batch holding the table) are waited for until they
// get their keys (Table::awaitKeys); those still without keys then are left
// out, never a disagreement, and counted.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/dbf/io.h"
#include "platform/dbf/table.h"

namespace dbf {

class KeyIndex;

// The first disagreement of an order with its table that stayed when
// looked at again.
struct Disagreement {
    enum class Kind : std::uint8_t {
        Count,       // a plain order's key count is not the record count
        PastEnd,     // an entry leads past the last record
        Twice,       // two entries lead to one record
        KeyTwice,    // a unique order holds one key twice (records `other` and `recno`)
        NotMet,      // an entry leads to a record that does not meet the FOR condition
        KeyDiffers,  // an entry's key is not its record's key
        Missing,     // a record the order should hold has no entry
    };
    Kind kind = Kind::Count;
    std::uint32_t recno = 0;
    std::string entry;          // the entry's key bytes (PastEnd, Twice, NotMet, KeyDiffers)
    std::string record;         // the record's key bytes (KeyDiffers, Missing)
    std::uint64_t keys = 0;     // Count: the keys the order holds
    std::uint64_t records = 0;  // Count, PastEnd: the table's records
    std::uint32_t other = 0;    // KeyTwice: the record of the key's first entry
};

// Checks one order whole as said above and returns its first
// disagreement, or nothing when it agrees. `othersMayWrite`: the table is
// shared and others may write it meanwhile (each disagreement is then
// looked at again before it counts). Moves the table's current record (the
// caller puts it back). Throws Error (Corrupt) naming the index file when
// its pages are damaged, CheckUnfinished naming it when the check could not
// get to its end (see above). Records another program holds without their
// keys (Table::recordsBeingAdded) after their wait (Table::awaitKeys) are
// left out, their number in `beingAdded`.
std::optional<Disagreement> findDisagreement(Table& table, KeyIndex& order, bool othersMayWrite,
                                             std::uint32_t* beingAdded = nullptr);

// Key bytes of an order in words (KeyIndex::keyText).
std::string keyInWords(KeyIndex& order, const std::string& key);

// The check of an order before a run first moves through it (the table's
// whole-check hook, installed by installIndexDrivers): skipped when the
// table and the index file are unchanged since the last whole check of
// that order that passed (settings().checkCacheFile: device, inode, size,
// time of modification and time of status change to the nanosecond of
// both files, and the order's root page and change counter), else made,
// and remembered there when it passes, neither file changed meanwhile and
// both were last changed settings().checkSettle or more before it began
// (settledForCheck), and it left out no record (records another program
// still holds without keys after their wait are left out, and told to the
// run: Table::tellLeftOut, before the order counts as checked). The time
// of status change is the system's own (no
// program can set it back as `touch -d` sets the time of modification), so
// a file written and dated back by hand is checked again. Temporary files
// of the file of checks that a killed run left beside it are removed when
// it is written, once they are old enough to be no other run's write under
// way. A disagreement throws Error
// (Corrupt) naming the index file, the order, the table and what
// disagrees, as a walk that meets it does; a check that cannot get to its
// end throws CheckUnfinished (the run stops, nothing is remembered). Marks
// the order checked for this open either way. Also the entry point of a check of every index:
// call it for each order of the table.
void checkOrderWhole(Table& table, Order& order);

// Whether a whole check that starts at `startNs` (nanoseconds since the
// epoch, by the system's clock) may be remembered for a file of stamp
// `file`: its last change (the later of its time of modification and of
// status change) lies `settle` or more before the start. A file changed
// after the start, or dated in the future, never is.
bool settledForCheck(const io::FileStamp& file, std::int64_t startNs, std::chrono::nanoseconds settle);

// The same check made now, whatever was remembered, and nothing
// remembered: the refusal a run would give (Error, Corrupt, naming the
// index file), or nothing when the order agrees (or is no index order).
// Throws CheckUnfinished as checkOrderWhole does.
// For a check of every index of the company's tables.
std::optional<Error> orderDisagreement(Table& table, Order& order);

// Whole checks made by this process (not those the remembered ones let
// skip): what tells a test that a check was skipped.
std::uint64_t wholeChecksMade();

// Checks every index order of `table` (CDX tags and NTX files alike) whole
// (after each order is compared with the catalogue's tag, and the tags of
// the catalogue that the production index lacks are looked for:
// Table::compareWithCatalogue), for a program that is about to write the
// table: an index that disagrees
// with the table would be kept up to date wrongly by the write and the
// disagreement would spread. Throws Error (Corrupt) naming the index file,
// the tag, the table, the record and both keys (or both counts), and
// telling the person how to rebuild the index (advice.h). A table
// that others may write while it is checked (shared, without this
// program's file lock) has each disagreement looked at again first. The
// table is put back on its record (or at the top when it stood at the end).
// A check that cannot get to its end throws CheckUnfinished naming the
// index file. Records another program holds without keys are left out
// after their wait (findDisagreement); the most any order left out in
// `beingAdded`: the check then proved nothing of them, and is to be made
// again once that program is done. Nothing is told to the run here (the
// caller says).
void checkIndexes(Table& table, std::uint32_t* beingAdded = nullptr);

}  // namespace dbf
