// Orders read page by page from their files (CDX and NTX alike): walks
// across many leaves both ways, runs of equal keys that span pages, seeks
// at every key (so at every page boundary), soft seeks, steps around a
// seek, hidden deleted records, the change to the order read whole when a
// record is appended, and damaged page pointers met in the middle of a walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "tests/dbfindex/helpers.h"

using dbftest::ScratchDir;
using idxtest::Row;
using xb::Value;

namespace {

struct Install {
    Install() { dbf::installIndexDrivers(); }
};

std::string readFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
void writeFile(const std::string& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
           (static_cast<unsigned char>(s[at + 2]) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24);
}
std::uint16_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}
std::uint32_t be32(const std::string& s, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<unsigned char>(s[at + 1]) << 16) | (static_cast<unsigned char>(s[at + 2]) << 8) |
           static_cast<unsigned char>(s[at + 3]);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
void putBe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

enum class Format { Cdx, Ntx };

// One order over the generated table: its key as the test computes it.
struct Case {
    const char* name;
    Format format;
    const char* expr;
    bool descending;
    std::function<std::string(const Row&)> key;
};

std::string codeKey(const Row& r) { return idxtest::pad(r.code, 8); }
std::string nameKey(const Row& r) { return upperAscii(idxtest::pad(r.name, 20)); }
std::string dayKey(const Row& r) { return r.day ? xb::date::dtos(r.day) : std::string(8, ' '); }

const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"CDX code", Format::Cdx, "CODE", false, codeKey},
        {"CDX name descending", Format::Cdx, "UPPER(NAME)", true, nameKey},
        {"CDX day (a run of empty dates over many pages)", Format::Cdx, "DTOS(DAY)", false, dayKey},
        {"NTX code", Format::Ntx, "CODE", false, codeKey},
        {"NTX name descending", Format::Ntx, "UPPER(NAME)", true, nameKey},
        {"NTX day", Format::Ntx, "DTOS(DAY)", false, dayKey},
    };
    return c;
}

// A table of a few thousand rows with the orders of `cases()` (each CDX
// case a tag of the production index, each NTX case a file of its own).
struct Store {
    ScratchDir dir;
    std::string path = dir / "Paged.dbf";
    std::vector<Row> rows = idxtest::generate(6000, 29);

    std::string ntxPath(std::size_t i) const { return dir / ("P" + std::to_string(i) + ".NTX"); }

    Store() {
        dbf::Table::create(path, idxtest::structure());
        auto t = dbf::Table::open(path, idxtest::exclusive());
        idxtest::fill(*t, rows);
        for (std::size_t i = 0; i < cases().size(); ++i) {
            const Case& c = cases()[i];
            dbf::TagOptions o;
            o.descending = c.descending;
            if (c.format == Format::Cdx) dbf::indexOnTag(*t, c.expr, "T" + std::to_string(i), o);
            else dbf::indexOnNtx(*t, c.expr, ntxPath(i), o);
        }
    }

    // The table reopened with case i's order; returns its number.
    std::unique_ptr<dbf::Table> open(std::size_t i, int& order) const {
        auto t = dbf::Table::open(path, idxtest::exclusive());
        if (cases()[i].format == Format::Cdx) order = t->orderByName("T" + std::to_string(i));
        else order = dbf::openNtxIndex(*t, ntxPath(i));
        return t;
    }

    // Records in case i's order, equal keys in record order.
    std::vector<std::uint32_t> expected(std::size_t i) const {
        const Case& c = cases()[i];
        if (c.descending) return idxtest::sortedBy<std::string>(rows, c.key, std::greater<std::string>());
        return idxtest::sortedBy<std::string>(rows, c.key);
    }
};

dbf::KeyIndex& indexOf(dbf::Table& t, int order) { return dynamic_cast<dbf::KeyOrder&>(t.order(order)).index(); }

}  // namespace

TEST(IndexPages, WalksSeeksAndStepsWithoutReadingTheWholeOrder) {
    Install install;
    Store s;
    for (std::size_t ci = 0; ci < cases().size(); ++ci) {
        const Case& c = cases()[ci];
        SCOPED_TRACE(c.name);
        int n = 0;
        auto t = s.open(ci, n);
        ASSERT_GT(n, 0);
        dbf::Order& o = t->order(n);
        const std::vector<std::uint32_t> want = s.expected(ci);
        std::vector<std::string> keys;  // key of each entry of `want`
        for (std::uint32_t r : want) keys.push_back(c.key(s.rows[r - 1]));
        auto before = [&](const std::string& a, const std::string& b) { return c.descending ? a > b : a < b; };

        EXPECT_EQ(idxtest::walk(o), want);
        EXPECT_EQ(idxtest::walkBack(o), want);
        EXPECT_EQ(o.keyCount(), want.size());

        // Every key sought whole, as a prefix, and just past it (a soft
        // seek): the first and the last of equal keys, wherever a page ends.
        std::map<std::string, std::size_t> firstOf, lastOf;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            firstOf.emplace(keys[i], i);
            lastOf[keys[i]] = i;
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string& k = keys[i];
            auto r = o.seek(Value::text(k));
            ASSERT_TRUE(r.found) << k;
            ASSERT_EQ(r.recno, want[firstOf[k]]) << k;
            r = o.seekLast(Value::text(k));
            ASSERT_TRUE(r.found) << k;
            ASSERT_EQ(r.recno, want[lastOf[k]]) << k;

            const std::string prefix = k.substr(0, 3);
            std::size_t p = 0;
            while (keys[p].compare(0, 3, prefix) != 0) ++p;
            r = o.seek(Value::text(prefix));
            ASSERT_TRUE(r.found) << prefix;
            ASSERT_EQ(r.recno, want[p]) << prefix;

            const std::string past = k.substr(0, 4) + (c.descending ? "\x01" : "\x7f");
            std::size_t q = 0;
            while (q < keys.size() && before(keys[q].substr(0, 5), past)) ++q;
            r = o.seek(Value::text(past));
            ASSERT_FALSE(r.found) << past;
            ASSERT_EQ(r.recno, q < want.size() ? want[q] : 0u) << past;
        }

        // Steps both ways from a seek, and the position of the key.
        for (std::size_t i = 0; i < keys.size(); i += 97) {
            const std::size_t f = firstOf[keys[i]];
            ASSERT_EQ(o.seek(Value::text(keys[i])).recno, want[f]);
            EXPECT_EQ(o.position(), f + 1);
            EXPECT_EQ(o.prev(), f ? want[f - 1] : 0u);
            EXPECT_EQ(o.next(), want[f]);
            EXPECT_EQ(o.next(), f + 1 < want.size() ? want[f + 1] : 0u);
        }
        // None of it read the order whole.
        EXPECT_FALSE(indexOf(*t, n).loaded);

        // Through the table: deleted records hidden, both ways.
        std::vector<std::uint32_t> visible;
        for (std::uint32_t r : want)
            if (!s.rows[r - 1].deleted) visible.push_back(r);
        t->setOrder(n);
        std::vector<std::uint32_t> got;
        for (t->goTop(); !t->eof(); t->skip(1)) got.push_back(t->recno());
        EXPECT_EQ(got, visible);
        got.clear();
        for (t->goBottom(); !t->bof(); t->skip(-1)) got.push_back(t->recno());
        std::reverse(got.begin(), got.end());
        EXPECT_EQ(got, visible);
        // A seek through the table steps over deleted records of its key.
        for (std::size_t i = 0; i < keys.size(); i += 11) {
            std::size_t v = 0;
            while (v < visible.size() && c.key(s.rows[visible[v] - 1]) != keys[i] &&
                   before(c.key(s.rows[visible[v] - 1]), keys[i]))
                ++v;
            const bool there = v < visible.size() && c.key(s.rows[visible[v] - 1]) == keys[i];
            EXPECT_EQ(t->seek(Value::text(keys[i])), there) << keys[i];
            if (there) {
                EXPECT_EQ(t->recno(), visible[v]) << keys[i];
            }
        }
        EXPECT_FALSE(indexOf(*t, n).loaded);
    }
}

// The place of a key as a share of the order, and going to a share, as a
// scroll bar over a long list asks for them: from the tree's pages without
// counting the keys (an estimate close to the key's rank), exact once the
// order is read whole; the first and the last key at the ends; through the
// table, deleted records stepped over.
TEST(IndexPages, ShareOfAKeyAndGoingToAShare) {
    Install install;
    for (std::size_t ci = 0; ci < cases().size(); ++ci) {
        const Case& c = cases()[ci];
        SCOPED_TRACE(c.name);
        Store s;  // the second half appends to the table
        int n = 0;
        auto t = s.open(ci, n);
        dbf::Order& o = t->order(n);
        std::vector<std::uint32_t> want = s.expected(ci);
        double last = static_cast<double>(want.size() - 1);
        auto rank = [&](std::uint32_t r) {
            return static_cast<double>(std::find(want.begin(), want.end(), r) - want.begin());
        };
        for (bool whole : {false, true}) {
            SCOPED_TRACE(whole ? "read whole" : "page by page");
            const double slack = whole ? 0.5 / last : 0.05;
            EXPECT_EQ(o.goShare(0), want.front());
            EXPECT_EQ(o.share(), 0.0);
            EXPECT_EQ(o.goShare(1), want.back());
            EXPECT_NEAR(o.share(), 1.0, slack);
            double before = -1;
            for (int i = 0; i <= 20; ++i) {
                const double share = i / 20.0;
                const std::uint32_t r = o.goShare(share);
                ASSERT_NE(r, 0u);
                const double at = rank(r) / last;
                EXPECT_NEAR(at, share, slack) << share;
                EXPECT_GE(at, before) << share;  // further down the bar, further down the order
                before = at;
                EXPECT_NEAR(o.share(), at, slack) << share;
                // A walk goes on from there.
                const std::size_t k = static_cast<std::size_t>(rank(r));
                EXPECT_EQ(o.next(), k + 1 < want.size() ? want[k + 1] : 0u);
            }
            // After a seek, the key sought.
            for (std::size_t k = 0; k < want.size(); k += 499) {
                o.seek(Value::text(c.key(s.rows[want[k] - 1])));
                EXPECT_NEAR(o.share(), rank(o.seek(Value::text(c.key(s.rows[want[k] - 1]))).recno) / last, slack);
            }
            EXPECT_EQ(indexOf(*t, n).loaded, whole);

            // Through the table: visible records only.
            t->setOrder(n);
            for (int i = 0; i <= 10; ++i) {
                t->goShare(i / 10.0);
                ASSERT_FALSE(t->eof());
                EXPECT_FALSE(t->deleted());
                EXPECT_NEAR(t->share(), rank(t->recno()) / last, slack);
            }
            t->goShare(1);
            std::uint32_t lastVisible = 0;
            for (std::uint32_t r : want)
                if (!s.rows[r - 1].deleted) lastVisible = r;
            EXPECT_EQ(t->recno(), lastVisible);
            t->goBottom();
            t->skip(1);
            EXPECT_EQ(t->share(), -1);
            t->setOrder(0);
            t->goShare(0.5);
            EXPECT_NEAR(t->share(), 0.5, 2.0 / last);
            EXPECT_FALSE(t->deleted());

            if (!whole) {
                // An append has the order read whole.
                Row added = s.rows[want.back() - 1];
                added.deleted = false;
                idxtest::fill(*t, {added});
                ASSERT_TRUE(indexOf(*t, n).loaded);
                s.rows.push_back(added);
                want = c.descending ? idxtest::sortedBy<std::string>(s.rows, c.key, std::greater<std::string>())
                                    : idxtest::sortedBy<std::string>(s.rows, c.key);
                last = static_cast<double>(want.size() - 1);
            }
        }
    }
}

// An append maintains the order, which is then read whole: a cursor that
// was walking the pages goes on from where it stood.
TEST(IndexPages, AnAppendMidWalkGoesOnFromTheCursor) {
    Install install;
    for (std::size_t ci = 0; ci < cases().size(); ++ci) {
        const Case& c = cases()[ci];
        SCOPED_TRACE(c.name);
        Store s;  // each case appends to a table of its own
        int n = 0;
        auto t = s.open(ci, n);
        dbf::Order& o = t->order(n);
        std::vector<std::uint32_t> want = s.expected(ci);
        std::uint32_t r = o.first();
        for (int i = 0; i < 1500; ++i) r = o.next();
        ASSERT_EQ(r, want[1500]);
        ASSERT_FALSE(indexOf(*t, n).loaded);

        Row added = s.rows[want[10] - 1];  // sorts beside an early key
        added.deleted = false;
        idxtest::fill(*t, {added});
        EXPECT_TRUE(indexOf(*t, n).loaded);
        EXPECT_EQ(o.next(), want[1501]);
        EXPECT_EQ(o.prev(), want[1500]);

        std::vector<Row> rows = s.rows;
        rows.push_back(added);
        std::vector<std::uint32_t> now =
            c.descending ? idxtest::sortedBy<std::string>(rows, c.key, std::greater<std::string>())
                         : idxtest::sortedBy<std::string>(rows, c.key);
        EXPECT_EQ(idxtest::walk(o), now);
    }
}

// A damaged child pointer in the middle of the tree: the seek to the first
// and the last key work, the walk stops where it meets the page with an
// error naming the index file.
TEST(IndexPages, ADamagedPagePointerMetMidWalkNamesTheFile) {
    Install install;
    Store s;
    struct Damage {
        const char* what;
        bool outside;  // past the end of the file, or back to an earlier page
        const char* message;
    };
    const std::vector<Damage> damages = {
        {"a child pointer past the end of the file", true, "fuera del archivo"},
        {"a child pointer back to an earlier page", false, "fuera de orden"},
    };
    for (std::size_t ci : {std::size_t{1}, std::size_t{4}}) {  // the name orders, CDX and NTX
        const Case& c = cases()[ci];
        const bool cdx = c.format == Format::Cdx;
        const std::string file = cdx ? s.dir / "Paged.cdx" : s.ntxPath(ci);
        const std::string good = readFile(file);
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(c.name) + ": " + d.what);
            std::string bad = good;
            if (cdx) {
                // The tag's header: the directory leaf names it.
                int n = 0;
                std::uint32_t header = 0;
                {
                    auto t = s.open(ci, n);
                    ASSERT_GT(n, 0);
                }
                const std::string pool = std::string(c.expr) + '\0';
                for (std::uint32_t at = 1024; at + 1024 <= good.size(); at += 512)
                    if (good.compare(at + 512, pool.size(), pool) == 0) {
                        header = at;
                        break;
                    }
                ASSERT_NE(header, 0u);
                const std::uint32_t root = le32(good, header);
                const std::uint16_t keyLen = le16(good, header + 12);
                ASSERT_EQ(le16(good, root) & 2, 0) << "the root must be interior";
                ASSERT_GE(le16(good, root + 2), 3) << "the root needs a middle child";
                const std::size_t child1 = root + 12 + (keyLen + 8u) + keyLen + 4;
                const std::uint32_t child0 = be32(good, root + 12 + keyLen + 4);
                putBe32(bad, child1, d.outside ? static_cast<std::uint32_t>(good.size()) + 512 : child0);
            } else {
                const std::uint32_t root = le32(good, 4);
                ASSERT_GE(le16(good, root), 2) << "the root needs a middle child";
                const std::uint16_t item1 = le16(good, root + 2 + 2);
                const std::uint16_t item0 = le16(good, root + 2);
                ASSERT_NE(le32(good, root + item1), 0u) << "the root must be interior";
                put32(bad, root + item1, d.outside ? static_cast<std::uint32_t>(good.size()) + 1024
                                                   : le32(good, root + item0));
            }
            writeFile(file, bad);
            std::size_t walked = 0;
            try {
                int n = 0;
                auto t = s.open(ci, n);
                dbf::Order& o = t->order(n);
                EXPECT_NE(o.last(), 0u);
                for (std::uint32_t r = o.first(); r && walked < 100000; r = o.next()) ++walked;
                ADD_FAILURE() << "no error";
            } catch (const dbf::Error& e) {
                EXPECT_GT(walked, 0u);
                EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt);
                EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
                EXPECT_NE(e.problem().find(d.message), std::string::npos) << e.problem();
            }
            writeFile(file, good);
        }
    }
}

// A descending tag whose file keeps its keys ascending (as some writers do)
// is read whole and turned round.
TEST(IndexPages, ADescendingTagStoredAscendingIsReadWhole) {
    Install install;
    Store s;
    const std::string cdx = s.dir / "Paged.cdx";
    std::string f = readFile(cdx);
    const std::string pool = std::string("CODE") + '\0';
    std::uint32_t header = 0;
    for (std::uint32_t at = 1024; at + 1024 <= f.size() && !header; at += 512)
        if (f.compare(at + 512, pool.size(), pool) == 0) header = at;
    ASSERT_NE(header, 0u);
    f[header + 502] = 1;
    writeFile(cdx, f);
    int n = 0;
    auto t = s.open(0, n);
    EXPECT_TRUE(t->order(n).descending());
    EXPECT_EQ(idxtest::walk(t->order(n)), idxtest::sortedBy<std::string>(s.rows, codeKey, std::greater<std::string>()));
    EXPECT_TRUE(indexOf(*t, n).loaded);
}

// Another user's append rewrites the index file while a walk is under way:
// the walk finds its place in the new file and goes on, without an error.
TEST(IndexPages, AWalkGoesOnWhenAnotherOpenRewritesTheFile) {
    Install install;
    Store s;
    dbf::OpenOptions shared;
    shared.shared = true;
    shared.driver = "DBFCDX";
    auto reader = dbf::Table::open(s.path, shared);
    const int n = reader->orderByName("T0");
    dbf::Order& o = reader->order(n);
    const std::vector<std::uint32_t> want = s.expected(0);
    std::vector<std::uint32_t> got;
    got.push_back(o.first());
    while (got.size() < 2000) got.push_back(o.next());
    {
        auto writer = dbf::Table::open(s.path, shared);
        Row last = s.rows[0];
        last.code = "ZZZZ";
        last.deleted = false;
        ASSERT_TRUE(writer->append());
        writer->put("CODE", Value::text(last.code));
        writer->commit();
    }
    for (std::uint32_t r = o.next(); r; r = o.next()) got.push_back(r);
    std::vector<std::uint32_t> now = want;
    now.push_back(static_cast<std::uint32_t>(s.rows.size() + 1));
    EXPECT_EQ(got.size(), now.size());
    for (std::size_t i = 0; i < std::min(got.size(), now.size()); ++i)
        if (got[i] != now[i]) {
            ADD_FAILURE() << "at " << i << ": " << got[i] << " instead of " << now[i];
            break;
        }

    // The same through the table (which reads ahead of its walk through the
    // order): another append while it walks.
    reader->setOrder(n);
    got.clear();
    for (reader->goTop(); !reader->eof() && got.size() < 3000; reader->skip(1)) got.push_back(reader->recno());
    {
        auto writer = dbf::Table::open(s.path, shared);
        ASSERT_TRUE(writer->append());
        writer->put("CODE", Value::text("ZZZZZ"));
        writer->commit();
    }
    for (; !reader->eof(); reader->skip(1)) got.push_back(reader->recno());
    now.clear();
    for (std::uint32_t r : want)
        if (!s.rows[r - 1].deleted) now.push_back(r);
    now.push_back(static_cast<std::uint32_t>(s.rows.size() + 1));
    now.push_back(static_cast<std::uint32_t>(s.rows.size() + 2));
    EXPECT_EQ(got.size(), now.size());
    for (std::size_t i = 0; i < std::min(got.size(), now.size()); ++i)
        if (got[i] != now[i]) {
            ADD_FAILURE() << "at " << i << ": " << got[i] << " instead of " << now[i];
            break;
        }
}
