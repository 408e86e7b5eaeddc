// Key encoding and the in-memory key list: sortable numbers and dates, NTX
// number texts, seek keys, and the list against a sorted reference under
// random inserts and erases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dbf/indexkey.h"
#include "platform/xbase/date.h"

using dbf::KeyFormat;
using dbf::KeyShape;
using dbf::KeyType;
using xb::Value;

namespace {

// Copies the eight bytes cdxDouble writes into a string, because std::string compares its chars as
// unsigned bytes; EXPECT_LT then checks the byte order the index uses.
std::string cdxNum(double v) {
    unsigned char b[8];
    dbf::cdxDouble(v, b);
    return std::string(reinterpret_cast<char*>(b), 8);
}

}  // namespace

// The values cross the sign, the fraction and large magnitudes, so the encoding must order
// negatives below zero and the smaller negatives above the larger ones.
TEST(IndexKey, CdxNumbersSortAsTheirValues) {
    std::vector<double> vals = {-1e12, -12345.67, -100, -99.99, -1, -0.5, -0.01, 0, 0.01, 0.5, 1, 2, 99.99, 100,
                                12345.67, 1e12};
    for (std::size_t i = 1; i < vals.size(); ++i)
        EXPECT_LT(cdxNum(vals[i - 1]), cdxNum(vals[i])) << vals[i - 1] << " vs " << vals[i];
    // Negative zero and zero give one key, so a seek for either finds both.
    EXPECT_EQ(cdxNum(-0.0), cdxNum(0.0));
    // Known bytes: 1.0 is 3FF0... with the sign bit set; -1.0 is BFF0...
    // with every bit flipped.
    EXPECT_EQ(cdxNum(1.0), std::string("\xBF\xF0\0\0\0\0\0\0", 8));
    EXPECT_EQ(cdxNum(-1.0), std::string("\x40\x0F\xFF\xFF\xFF\xFF\xFF\xFF", 8));
    // Decoding each encoded value must give back the same double exactly, not just a close one.
    for (double v : vals) {
        unsigned char b[8];
        dbf::cdxDouble(v, b);
        EXPECT_EQ(dbf::cdxDoubleValue(b), v);
    }
}

// NTX keys are texts of the field's width and decimals (8 and 2 here), and they must sort as the
// numbers do.
TEST(IndexKey, NtxNumbersSortAsTheirValues) {
    std::vector<double> vals = {-9999.99, -100, -12.5, -12.49, -1, -0.01, 0, 0.01, 1, 12.49, 12.5, 100, 9999.99};
    for (std::size_t i = 1; i < vals.size(); ++i)
        EXPECT_LT(dbf::ntxNumber(vals[i - 1], 8, 2), dbf::ntxNumber(vals[i], 8, 2))
            << vals[i - 1] << " vs " << vals[i];
    // A value that fits is zero-padded to the full width: 12.5 at 8,2 becomes "00012.50".
    EXPECT_EQ(dbf::ntxNumber(12.5, 8, 2), "00012.50");
    EXPECT_EQ(dbf::ntxNumber(-12.5, 8, 2), ",,,+*.'," );
    // A value too wide for five digits, positive or negative, gives a fixed run of five equal
    // characters; the two signs give different runs.
    EXPECT_EQ(dbf::ntxNumber(123456789, 5, 0), ":::::");
    EXPECT_EQ(dbf::ntxNumber(-123456789, 5, 0), "!!!!!");
}

// Each case takes its key shape from `sample` and encodes `sought` as a seek key; `ok` false means
// encodeSeek refuses the value's type, and then `bytes` is not checked.
TEST(IndexKey, SpecsAndSeekKeys) {
    struct Case {
        KeyFormat format;
        Value sample;
        Value sought;
        bool ok;
        std::string bytes;
    };
    xb::DayNumber d = xb::date::fromYmd(2024, 3, 5);
    // Traced cases: a text key of length 8 sought with "ABC" keeps the three bytes as a prefix; a
    // length-4 key sought with "ABCDEFG" cuts it to "ABCD"; a number against a text key is
    // refused; a blank 8-character text key takes a date as its eight-digit DTOS text, while a CDX
    // date key takes the day number encoded as a CDX double.
    std::vector<Case> cases = {
        {KeyFormat::Cdx, Value::text("ABCDEFGH"), Value::text("ABC"), true, "ABC"},
        {KeyFormat::Cdx, Value::text("ABCD"), Value::text("ABCDEFG"), true, "ABCD"},
        {KeyFormat::Cdx, Value::text("ABCD"), Value::number(1), false, ""},
        {KeyFormat::Cdx, Value::number(0, 10, 2), Value::number(1), true, cdxNum(1)},
        {KeyFormat::Cdx, Value::number(0, 10, 2), Value::text("1"), false, ""},
        {KeyFormat::Cdx, Value::emptyDate(), Value::date(d), true, cdxNum(d)},
        {KeyFormat::Cdx, Value::text("        "), Value::date(d), true, "20240305"},  // DTOS key
        {KeyFormat::Cdx, Value::text("        XX"), Value::text("202403"), true, "202403"},
        {KeyFormat::Cdx, Value::logical(false), Value::logical(true), true, "T"},
        {KeyFormat::Ntx, Value::number(0, 8, 2), Value::number(-12.5), true, ",,,+*.',"},
        {KeyFormat::Ntx, Value::emptyDate(), Value::date(d), true, "20240305"},
        {KeyFormat::Ntx, Value::text("ABCD"), Value::text("AB"), true, "AB"},
    };
    for (const Case& c : cases) {
        // keySpecOf takes the key's type, length and decimals from the sample value, not from the
        // sought one.
        KeyShape s = dbf::keySpecOf(c.format, c.sample);
        std::string out;
        EXPECT_EQ(dbf::encodeSeek(s, c.sought, out), c.ok) << xb::describe(c.sought);
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << xb::describe(c.sought);
        }
    }
    // NTX numeric shapes keep the field's width and decimals, because their keys are number texts.
    KeyShape n = dbf::keySpecOf(KeyFormat::Ntx, Value::number(0, 8, 2));
    EXPECT_EQ(n.length, 8);
    EXPECT_EQ(n.decimals, 2);
    // A CDX numeric key is eight bytes, the size cdxNum shows, and a logical key is one byte.
    EXPECT_EQ(dbf::keySpecOf(KeyFormat::Cdx, Value::number(0, 8, 2)).length, 8);
    EXPECT_EQ(dbf::keySpecOf(KeyFormat::Cdx, Value::logical(true)).length, 1);
    std::string k;
    // Unlike encodeSeek, which returns false, encodeKey throws dbf::Error when the value does not
    // fit the key's type.
    EXPECT_THROW(dbf::encodeKey(dbf::keySpecOf(KeyFormat::Cdx, Value::text("AB")), Value::number(1), k, "x.cdx"),
                 dbf::Error);
}

// The KeyList is checked against a std::set ordered the same way: key descending or ascending, and
// record number always ascending among equal keys.
TEST(IndexKey, KeyListFollowsASortedReferenceAscendingAndDescending) {
    for (bool desc : {false, true}) {
        dbf::KeyList l;
        // Keys are four bytes; the fourth byte is always 'A' below.
        l.reset(4, desc);
        std::mt19937 rng(desc ? 7 : 3);
        auto less = [desc](const std::pair<std::string, std::uint32_t>& a,
                           const std::pair<std::string, std::uint32_t>& b) {
            if (a.first != b.first) return desc ? a.first > b.first : a.first < b.first;
            return a.second < b.second;
        };
        std::set<std::pair<std::string, std::uint32_t>, decltype(less)> ref(less);
        for (int step = 0; step < 20000; ++step) {
            // The small alphabet gives only 108 distinct keys for 20000 steps, so equal keys with
            // different records are common, and so are repeated key-and-record pairs.
            std::string key(4, 'A');
            key[0] = static_cast<char>('A' + rng() % 6);
            key[1] = static_cast<char>('A' + rng() % 6);
            key[2] = static_cast<char>('A' + rng() % 3);
            std::uint32_t rec = 1 + rng() % 3000;
            const auto* kp = reinterpret_cast<const unsigned char*>(key.data());
            // One step in four erases a random entry that is present, so erase must report success
            // every time.
            if (rng() % 4 == 0 && !ref.empty()) {
                auto it = ref.begin();
                std::advance(it, static_cast<long>(rng() % ref.size()));
                auto e = *it;
                ref.erase(it);
                ASSERT_TRUE(l.erase(reinterpret_cast<const unsigned char*>(e.first.data()), e.second));
            } else {
                // Insert must return false exactly when that key-and-record pair is already held.
                bool inserted = ref.insert({key, rec}).second;
                ASSERT_EQ(l.insert(kp, rec), inserted);
            }
        }
        ASSERT_EQ(l.size(), ref.size());
        std::size_t i = 0;
        for (const auto& e : ref) {
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(l.key(i)), 4), e.first);
            ASSERT_EQ(l.rec(i), e.second);
            ++i;
        }
        // Prefix bounds against the reference.
        for (const char* pre : {"A", "CC", "FFC", "G", "", "BA"}) {
            std::size_t n = std::strlen(pre);
            // With 0 as the third argument, lowerBound must land on the first entry with the
            // prefix, or where that entry would go: the count of entries ordered before the
            // prefix.
            std::size_t lo = l.lowerBound(reinterpret_cast<const unsigned char*>(pre), n, 0);
            std::size_t want = 0;
            for (const auto& e : ref) {
                int c = e.first.compare(0, n, pre);
                if (desc ? c <= 0 : c >= 0) break;
                ++want;
            }
            EXPECT_EQ(lo, want) << pre;
            // upperBound counts the entries before the first one ordered after the prefix, so hi
            // minus lo is the number of keys starting with it.
            std::size_t hi = l.upperBound(reinterpret_cast<const unsigned char*>(pre), n);
            std::size_t wantHi = 0;
            for (const auto& e : ref) {
                int c = e.first.compare(0, n, pre);
                if (desc ? c < 0 : c > 0) break;
                ++wantHi;
            }
            EXPECT_EQ(hi, wantHi) << pre;
        }
    }
}

namespace {

// An index file that holds nothing on disk: the cursor tests need only the
// keys.
class NoFile : public dbf::IndexFile {
public:
    // The path, flush and reindex are all the cursor needs from its file; flush and reindex do
    // nothing here.
    const std::string& path() const override { return path_; }
    void flush() override {}
    void reindex() override {}

private:
    std::string path_ = "none.cdx";
};

}  // namespace

// The cursor against a sorted reference: walks both ways across blocks,
// the look-ahead, and keys added and removed under it (the cursor keeps its
// entry, or stands between its neighbours when the entry goes).
TEST(IndexKey, CursorWalksLikeAReferenceWhileKeysChange) {
    for (bool desc : {false, true}) {
        std::mt19937 rng(desc ? 11 : 5);
        // Record 0 holds a blank key but is never indexed, because recordCount reports size minus
        // one, so build covers records 1 to 4000.
        std::vector<std::string> keyOf(1);  // record 0: the blank record
        keyOf[0] = "   ";
        for (int r = 1; r <= 4000; ++r)
            keyOf.push_back(std::string{static_cast<char>('A' + rng() % 5), static_cast<char>('A' + rng() % 9),
                                        static_cast<char>('A' + rng() % 3)});
        dbf::KeyIndex idx;
        idx.file = "none.cdx";
        idx.name = "T";
        idx.descending = desc;
        dbf::KeyBinding b;
        // The binding reads keyOf by reference, so records pushed onto keyOf later can be keyed
        // through it.
        b.key = [&keyOf](std::uint32_t r) { return Value::text(keyOf[r]); };
        b.recordCount = [&keyOf] { return static_cast<std::uint32_t>(keyOf.size() - 1); };
        idx.bind(b);
        idx.build();
        // The cursor reads idx directly, so the adds and removes below change what it walks.
        dbf::KeyOrder cur(std::make_shared<NoFile>(), &idx);

        using Entry = std::pair<std::string, std::uint32_t>;
        auto less = [desc](const Entry& a, const Entry& b) {
            if (a.first != b.first) return desc ? a.first > b.first : a.first < b.first;
            return a.second < b.second;
        };
        std::vector<Entry> ref;
        for (std::uint32_t r = 1; r < keyOf.size(); ++r) ref.push_back({keyOf[r], r});
        std::sort(ref.begin(), ref.end(), less);

        // Whole walks, forwards and backwards.
        std::vector<std::uint32_t> walk;
        // first and next give record numbers, with 0 past the end.
        for (std::uint32_t r = cur.first(); r; r = cur.next()) walk.push_back(r);
        ASSERT_EQ(walk.size(), ref.size());
        for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(walk[i], ref[i].second) << i;
        EXPECT_EQ(cur.next(), 0u);  // stays past the end
        walk.clear();
        for (std::uint32_t r = cur.last(); r; r = cur.prev()) walk.push_back(r);
        ASSERT_EQ(walk.size(), ref.size());
        for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(walk[i], ref[ref.size() - 1 - i].second) << i;
        EXPECT_EQ(cur.prev(), 0u);  // stays before the start

        // A random walk with changes. `at` is the cursor's entry in ref;
        // `between` when that entry was removed (then `gone` is it).
        std::size_t at = 0;
        bool between = false;
        Entry gone;
        ASSERT_EQ(cur.first(), ref[0].second);
        // Ops 0 to 6 (next or prev) repeat for 1 to 300 steps. Op 9 is one next, op 8 one add, and
        // op 7 one removal, or an add when ref has 100 entries or fewer.
        unsigned run = 0, op = 0;  // steps go in runs, so the walk crosses blocks
        for (int step = 0; step < 40000; ++step) {
            if (run == 0) {
                op = rng() % 10;
                run = op < 7 ? 1 + rng() % 300 : 1;
            }
            --run;
            if (op < 4 || op == 9) {  // next
                // Once the cursor's entry has gone, next must give the first entry ordered after
                // it; gone is no longer in ref, so lower_bound on gone is that entry.
                std::size_t want = between ? static_cast<std::size_t>(std::lower_bound(ref.begin(), ref.end(), gone, less) - ref.begin())
                                           : at + 1;
                // Past the end, next gives 0; the model then restarts the cursor at first.
                if (want >= ref.size()) {
                    ASSERT_EQ(cur.next(), 0u);
                    at = 0;
                    between = false;
                    ASSERT_EQ(cur.first(), ref[0].second);
                    continue;
                }
                ASSERT_EQ(cur.next(), ref[want].second) << step;
                at = want;
                between = false;
            } else if (op < 7) {  // prev
                std::size_t after = between ? static_cast<std::size_t>(std::lower_bound(ref.begin(), ref.end(), gone, less) - ref.begin())
                                            : at;
                // Before the start, prev gives 0; the cursor is then sent to last.
                if (after == 0) {
                    ASSERT_EQ(cur.prev(), 0u);
                    at = ref.size() - 1;
                    between = false;
                    ASSERT_EQ(cur.last(), ref[at].second);
                    continue;
                }
                ASSERT_EQ(cur.prev(), ref[after - 1].second) << step;
                at = after - 1;
                between = false;
            } else if (op == 7 && ref.size() > 100) {  // a key goes (sometimes the cursor's)
                // One removal in eight takes the cursor's own entry, if it still has one.
                std::size_t i = rng() % 8 == 0 && !between ? at : rng() % ref.size();
                Entry e = ref[i];
                idx.remove(e.second, e.first);
                ref.erase(ref.begin() + static_cast<std::ptrdiff_t>(i));
                // While between, only `gone` locates the cursor, so later removals need no shift.
                if (!between) {
                    if (i == at) {
                        between = true;
                        gone = e;
                    } else if (i < at) {
                        --at;
                    }
                }
            } else {  // a key comes
                std::uint32_t r = static_cast<std::uint32_t>(keyOf.size());
                keyOf.push_back(std::string{static_cast<char>('A' + rng() % 5), static_cast<char>('A' + rng() % 9),
                                            static_cast<char>('A' + rng() % 3)});
                idx.add(r, keyOf[r]);
                Entry e{keyOf[r], r};
                auto it = std::lower_bound(ref.begin(), ref.end(), e, less);
                std::size_t i = static_cast<std::size_t>(it - ref.begin());
                ref.insert(it, e);
                // An entry inserted at or before the cursor's index pushes the cursor's entry one
                // place on.
                if (!between && i <= at) ++at;
            }
            if (!between && cur.position() != 0) {
                // position is one-based: entry `at` is position at + 1.
                ASSERT_EQ(cur.position(), at + 1) << step;
                // The look-ahead tells the right records or nothing.
                for (long s : {-40L, -3L, -1L, 1L, 5L, 32L}) {
                    long i = static_cast<long>(at) + s;
                    // upcoming may give 0 when it cannot tell, but never a wrong record, and out
                    // of range it must give 0.
                    std::uint32_t u = cur.upcoming(s);
                    if (i < 0 || i >= static_cast<long>(ref.size())) {
                        ASSERT_EQ(u, 0u);
                    } else if (u) {
                        ASSERT_EQ(u, ref[static_cast<std::size_t>(i)].second) << step << " " << s;
                    }
                    std::uint32_t run[20];
                    // upcomingRun fills at most 20 records, forward for s >= 0 and backward
                    // otherwise, starting s steps away; each one given must match ref in that
                    // direction.
                    std::size_t n = cur.upcomingRun(s, run, 20);
                    for (std::size_t k = 0; k < n; ++k) {
                        long j = s >= 0 ? i + static_cast<long>(k) : i - static_cast<long>(k);
                        ASSERT_TRUE(j >= 0 && j < static_cast<long>(ref.size())) << step << " " << s;
                        ASSERT_EQ(run[k], ref[static_cast<std::size_t>(j)].second) << step << " " << s << " " << k;
                    }
                }
            }
        }

        // The list replaced by another (a tag rebuilt in place): the cursor
        // finds its key in the new list instead of reading the old one.
        ASSERT_EQ(cur.first(), ref[0].second);
        ASSERT_EQ(cur.next(), ref[1].second);
        // The copy must carry a different version from idx.list, so the cursor can tell that its
        // list has been replaced.
        dbf::KeyList rebuilt = idx.list;
        EXPECT_NE(rebuilt.version(), idx.list.version());
        rebuilt.erase(reinterpret_cast<const unsigned char*>(ref[1].first.data()), ref[1].second);
        idx.list = std::move(rebuilt);
        // The cursor stood on ref[1], whose entry is missing from the new list, yet next must
        // still give ref[2].
        EXPECT_EQ(cur.next(), ref[2].second);
    }
}
