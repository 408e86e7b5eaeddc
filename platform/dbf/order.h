// An index order over an open table: a CDX tag or an NTX file. The table
// navigates through its controlling order when one is chosen (order 0 is
// record order) and tells every open order about appends, key writes and
// zaps so that they stay maintained.
//
// An order keeps its own cursor (the key it stands on). Record numbers are
// 1-based; 0 means "no record" (past the end or before the start).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xbase/value.h"

namespace dbf {

class Order {
public:
    virtual ~Order() = default;

    // Tag name (CDX) or file base name (NTX), upper case.
    virtual const std::string& name() const = 0;
    virtual const std::string& keyExpression() const = 0;
    virtual const std::string& forExpression() const = 0;  // "" when none
    virtual bool descending() const = 0;
    virtual bool unique() const = 0;

    // Cursor movement in key order; each returns the record number reached or
    // 0 when the order has no further key in that direction.
    virtual std::uint32_t first() = 0;
    virtual std::uint32_t last() = 0;
    virtual std::uint32_t next() = 0;
    virtual std::uint32_t prev() = 0;

    // Seek: the first key equal to `key` over the length of the shorter of
    // the two (a text shorter than the key matches the first key that begins
    // with it; a longer one is compared over the key's length). `found` tells
    // whether it matched; on a miss the cursor stands on the first key after
    // the one sought (the soft-seek position) and that record is returned, or
    // 0 when no key follows.
    struct SeekResult {
        bool found = false;
        std::uint32_t recno = 0;
    };
    virtual SeekResult seek(const xb::Value& key) = 0;
    // SEEK ... LAST: as seek, but the cursor stands on the last of the keys
    // that match; on a miss it stands where seek would.
    virtual SeekResult seekLast(const xb::Value& key) { return seek(key); }
    // Whether the key under the cursor matches `key` under the seek rule.
    // The table asks it when a sought key's record is hidden (deleted) and
    // it steps on to the next record of the order: the seek counts as found
    // only while the keys still match. The default says no match.
    virtual bool cursorMatches(const xb::Value& key) {
        (void)key;
        return false;
    }

    // The record `steps` keys away from the cursor (negative: before it),
    // without moving it; 0 when there is none or the order cannot tell
    // cheaply. A hint only: the table reads ahead of a walk through the
    // order with it.
    virtual std::uint32_t upcoming(long steps) {
        (void)steps;
        return 0;
    }
    // The same for a run of keys: the records of the `count` keys that lie
    // `steps`, steps+1, ... keys away (steps-1, ... when steps is negative),
    // into out; returns how many it told (it stops at the first it cannot
    // tell). The table asks for a run now and then instead of one record a
    // step, so that the memory is asked for many records at once.
    virtual std::size_t upcomingRun(long steps, std::uint32_t* out, std::size_t count) {
        std::size_t n = 0;
        for (; n < count; ++n) {
            long s = steps >= 0 ? steps + static_cast<long>(n) : steps - static_cast<long>(n);
            if (!(out[n] = upcoming(s))) break;
        }
        return n;
    }

    // Places the cursor on the key of `recno` as the record now stands
    // (after a GOTO, or when the order becomes the controlling one).
    virtual void sync(std::uint32_t recno) = 0;

    // 1-based position of the cursor's key in the order, and the number of
    // keys (for the pick-list's scroll bar).
    virtual std::uint32_t position() = 0;
    virtual std::uint32_t keyCount() = 0;

    // The cursor's key as a share of the order, from 0 (the first key) to 1
    // (the last); -1 when the cursor stands on no key. An order that reads
    // its file page by page estimates it from its place in the tree, without
    // counting the keys. This default counts them.
    virtual double share() {
        const std::uint32_t at = position(), n = keyCount();
        if (at == 0 || n == 0) return -1;
        return n > 1 ? double(at - 1) / double(n - 1) : 0.0;
    }
    // Places the cursor on a key near `share` of the order (0 the first, 1
    // the last; estimated like share()) and returns its record, or 0 when
    // the order has no keys. This default walks there from the first key.
    virtual std::uint32_t goShare(double share) {
        const std::uint32_t n = keyCount();
        std::uint32_t r = first();
        if (n < 2 || !(share > 0)) return r;
        const auto steps = static_cast<std::uint32_t>(std::min(1.0, share) * (n - 1) + 0.5);
        for (std::uint32_t i = 0; i < steps && r; ++i) r = next();
        return r ? r : last();
    }

    // After another program replaced the order's file (Table::revalidate):
    // the key bytes under the cursor, taken before the file is read afresh
    // ("" when the cursor stands on no key or the order cannot tell), and
    // the cursor placed on the entry of such bytes and a record, or the
    // first entry after it, in the order as it is now, returning its record
    // (0 when no entry follows). A key of another length than the order's
    // now goes to the first key.
    virtual std::string cursorKey() { return {}; }
    virtual std::uint32_t seekKey(const std::string& key, std::uint32_t recno) {
        (void)key;
        (void)recno;
        return first();
    }

    // Checks of the order against its table: an index that another program
    // left behind (rows added to the table without it, a key field edited,
    // another company's index copied in) disagrees with the records. The
    // table asks, for every record an order leads it to, whether the record
    // has the key of the entry that led there, and once per open (and per
    // re-read of the index file) whether a plain order holds one key per
    // record; it re-reads both before it refuses the order (other programs
    // writing correctly are normal use). The defaults check nothing.
    //
    // Whether the order is still to be checked whole against its table
    // before the table first moves through it (its keys, every entry
    // against its record, every record it should hold), and the check
    // made: false from then on for this open.
    virtual bool wholeCheckDue() { return false; }
    virtual void wholeCheckDone() {}
    //
    // Whether the key count is still to be compared with the table's record
    // count: a plain order (no FOR condition, not unique) holds one key per
    // record, deleted ones included; once per open and per re-read.
    virtual bool keyCountDue() { return false; }
    // The keys the order holds in its file, counted from its pages' own
    // counts (no key decoded).
    virtual std::uint64_t countKeys() { return 0; }
    // The count agreed: keyCountDue() is false until the file is read afresh.
    virtual void keyCountChecked() {}
    // Whether `recno`, the table's current record, has the key of the entry
    // the cursor stands on (and meets the FOR condition, where there is one).
    virtual bool agrees(std::uint32_t recno) {
        (void)recno;
        return true;
    }
    // Drops what was read of the order's file (its cached pages), so that
    // the next seek reads the file as it is now.
    virtual void reread() {}
    // For the refusal: the key bytes of a record as the order makes them
    // (false when the FOR condition leaves it out), and key bytes in words
    // ("\"00001000\"", a number, a date).
    virtual bool recordKey(std::uint32_t recno, std::string& out) {
        (void)recno;
        out.clear();
        return false;
    }
    virtual std::string keyText(const std::string& key) { return '"' + key + '"'; }
    // The index file the order is read from ("" when none).
    virtual std::string indexFile() const { return {}; }

    // Maintenance. The table calls beforeWrite with the record as it stands
    // before a field write (or a batch of writes) and afterWrite when the new
    // values are in place; the order moves the key only when it changed.
    // Before the table writes a record: the order made ready to take its
    // key (read as the file holds it now); an order that cannot be is
    // refused before the record changes.
    virtual void readyForWrite() {}
    // The changes not yet written are forgotten: the table took back the
    // records they came from.
    virtual void discard() {}
    // The changes the last write of the order's file took are taken out of
    // it again (after discard(), for the same records); forgetWritten():
    // they stay (the write of every order went through).
    virtual void undoWritten() {}
    virtual void forgetWritten() {}
    virtual void onAppend(std::uint32_t recno) = 0;
    virtual void beforeWrite(std::uint32_t recno) = 0;
    virtual void afterWrite(std::uint32_t recno) = 0;
    virtual void onZap() = 0;
    // Writes what is pending to the file.
    virtual void flush() = 0;
};

}  // namespace dbf
