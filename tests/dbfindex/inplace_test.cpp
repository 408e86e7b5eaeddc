// A shared table's indexes are changed in place: the file keeps its place on
// the disk and never gets shorter, only the pages that change are written,
// the tree stays whole through splits of leaves, interior pages and the
// root and through leaves that empty, and keys another open of the table
// added meanwhile are kept. For CDX tags and NTX files alike.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/dbf/cdx.h"
#include "platform/dbf/indexcheck.h"
#include "platform/dbf/ntx.h"
#include "tests/dbfindex/helpers.h"
#include "tests/support/files.h"

using dbftest::ScratchDir;
using xb::Value;

namespace {

struct Format {
    const char* name;
    bool ntx;
};

const Format kFormats[] = {{"CDX", false}, {"NTX", true}};

dbf::OpenOptions sharedOpen() {
    dbf::OpenOptions o;
    o.shared = true;
    o.driver = "DBFCDX";
    return o;
}

std::string code(unsigned i) {
    char b[16];
    std::snprintf(b, sizeof b, "K%07u", i);
    return b;
}

// A table of `rows` rows with orders on CODE (a C(8) field), on AMOUNT and
// on NAME (descending): three tags of the production index, or three NTX
// files.
void makeTable(const ScratchDir& dir, bool ntx, unsigned rows) {
    dbf::Table::create(dir / "T.dbf", idxtest::structure());
    auto t = dbf::Table::open(dir / "T.dbf", idxtest::exclusive());
    for (unsigned i = 1; i <= rows; ++i) {
        t->append();
        t->put("CODE", Value::text(code(i * 2)));
        t->put("NAME", Value::text("N" + std::to_string(i % 97)));
        t->put("AMOUNT", Value::number(static_cast<double>(i % 500) - 250, 12, 2));
    }
    dbf::TagOptions desc;
    desc.descending = true;
    if (ntx) {
        dbf::indexOnNtx(*t, "CODE", dir / "CODE.ntx");
        dbf::indexOnNtx(*t, "AMOUNT", dir / "AMOUNT.ntx");
        dbf::indexOnNtx(*t, "NAME", dir / "NAME.ntx", desc);
    } else {
        dbf::indexOnTag(*t, "CODE", "CODE");
        dbf::indexOnTag(*t, "AMOUNT", "AMOUNT");
        dbf::indexOnTag(*t, "NAME", "NAME", desc);
    }
    t->commit();
}

std::unique_ptr<dbf::Table> openShared(const ScratchDir& dir, bool ntx) {
    auto t = dbf::Table::open(dir / "T.dbf", sharedOpen());
    if (ntx)
        for (const char* f : {"CODE.ntx", "AMOUNT.ntx", "NAME.ntx"}) dbf::openIndex(*t, dir / f);
    else if (t->orderCount() == 0)
        dbf::openProductionIndex(*t);
    return t;
}

std::vector<std::string> indexFiles(const ScratchDir& dir, bool ntx) {
    if (ntx) return {dir / "CODE.ntx", dir / "AMOUNT.ntx", dir / "NAME.ntx"};
    return {dir / "T.cdx"};
}

using testfiles::slurp;

// Pages (of `page` bytes) that differ between two images of a file.
std::size_t changedPages(const std::string& a, const std::string& b, std::size_t page) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < std::max(a.size(), b.size()); at += page)
        if (at >= a.size() || at >= b.size() || a.compare(at, page, b, at, page) != 0) ++n;
    return n;
}

}  // namespace

// Appends that split leaves, interior pages and the root, key writes that
// move keys across the tree and empty whole leaves: after each commit every
// order agrees with the table, and the files are the same files, never
// shorter.
TEST(InPlaceIndex, SplitsAndEmptiedPagesKeepEveryOrderWhole) {
    dbf::installIndexDrivers();
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        ScratchDir dir;
        makeTable(dir, f.ntx, 400);
        std::vector<struct stat> before;
        for (const auto& p : indexFiles(dir, f.ntx)) {
            struct stat st {};
            ASSERT_EQ(::stat(p.c_str(), &st), 0);
            before.push_back(st);
        }
        auto t = openShared(dir, f.ntx);
        ASSERT_EQ(t->orderCount(), 3);
        std::mt19937 rng(11);
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(t->lockFile());
            if (round % 3 == 0) {
                // Many new keys at one place: splits up to the root.
                for (unsigned i = 0; i < 700; ++i) {
                    ASSERT_TRUE(t->append());
                    t->put("CODE", Value::text(code(1 + 2 * (rng() % 300))));
                    t->put("NAME", Value::text("M" + std::to_string(rng() % 1000)));
                    t->put("AMOUNT", Value::number(static_cast<double>(rng() % 10000), 12, 2));
                }
            } else {
                // A run of neighbouring keys moved far away: the leaves that
                // held them empty.
                const std::uint32_t from = 1 + static_cast<std::uint32_t>(rng() % 300);
                for (std::uint32_t r = from; r < from + 90 && r <= t->recCount(); ++r) {
                    t->goTo(r);
                    t->put("CODE", Value::text("Z" + code(r).substr(1)));
                    t->put("AMOUNT", Value::number(-static_cast<double>(r), 12, 2));
                    t->put("NAME", Value::text("A"));
                }
            }
            t->commit();
            EXPECT_NO_THROW(dbf::checkIndexes(*t));
            t->unlock();
            if (::testing::Test::HasFailure()) break;
        }
        t.reset();
        const auto files = indexFiles(dir, f.ntx);
        for (std::size_t i = 0; i < files.size(); ++i) {
            struct stat st {};
            ASSERT_EQ(::stat(files[i].c_str(), &st), 0);
            EXPECT_EQ(st.st_ino, before[i].st_ino) << files[i];
            EXPECT_GE(st.st_size, before[i].st_size) << files[i];
        }
        // Opened afresh, and rebuilt in place: the same keys.
        auto again = openShared(dir, f.ntx);
        ASSERT_TRUE(again->lockFile());
        EXPECT_NO_THROW(dbf::checkIndexes(*again));
        dbf::reindexTable(*again);
        EXPECT_NO_THROW(dbf::checkIndexes(*again));
        again.reset();
        for (std::size_t i = 0; i < files.size(); ++i) {
            struct stat st {};
            ASSERT_EQ(::stat(files[i].c_str(), &st), 0);
            EXPECT_EQ(st.st_ino, before[i].st_ino) << files[i] << " after REINDEX";
        }
    }
}

// A few appends to a large table write a few pages of its indexes, not the
// files whole; the change counter moves on.
TEST(InPlaceIndex, AFewAppendsWriteAFewPages) {
    dbf::installIndexDrivers();
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        ScratchDir dir;
        makeTable(dir, f.ntx, 20000);
        const auto files = indexFiles(dir, f.ntx);
        std::vector<std::string> images;
        for (const auto& p : files) images.push_back(slurp(p));
        {
            auto t = openShared(dir, f.ntx);
            ASSERT_TRUE(t->lockFile());
            for (unsigned i = 0; i < 30; ++i) {
                ASSERT_TRUE(t->append());
                t->put("CODE", Value::text(code(40001 + i)));
                t->put("NAME", Value::text("N5"));
                t->put("AMOUNT", Value::number(7, 12, 2));
            }
            t->commit();
            t->unlock();
        }
        const std::size_t page = f.ntx ? 1024 : 512;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string now = slurp(files[i]);
            const std::size_t changed = changedPages(images[i], now, page);
            EXPECT_GT(changed, 0u) << files[i];
            EXPECT_LE(changed * page * 10, images[i].size()) << files[i] << ": " << changed << " pages changed";
        }
        auto t = openShared(dir, f.ntx);
        EXPECT_NO_THROW(dbf::checkIndexes(*t));
    }
}

// Two opens of the table (two programs): one takes up a change of its keys
// in memory, the other appends and writes its index meanwhile; the first
// then writes its own change. Both keys are in the index: the first applies
// its change to the file as it is now, never writes an old copy back.
TEST(InPlaceIndex, KeysAnotherOpenAddedMeanwhileAreKept) {
    dbf::installIndexDrivers();
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        ScratchDir dir;
        makeTable(dir, f.ntx, 3000);
        auto a = openShared(dir, f.ntx);
        auto b = openShared(dir, f.ntx);
        a->setOrder(1);
        b->setOrder(1);
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text("AAAAAAAA"));
        a->put("AMOUNT", Value::number(1, 12, 2));
        a->goTop();  // the record written: its key in a's memory, not in the file yet
        ASSERT_TRUE(b->append());
        b->put("CODE", Value::text("BBBBBBBB"));
        b->commit();
        b->unlock();
        a->commit();
        a->unlock();
        for (auto* t : {a.get(), b.get()}) {
            EXPECT_TRUE(t->seek(Value::text("AAAAAAAA")));
            EXPECT_TRUE(t->seek(Value::text("BBBBBBBB")));
        }
        a.reset();
        b.reset();
        auto c = openShared(dir, f.ntx);
        ASSERT_TRUE(c->lockFile());
        EXPECT_NO_THROW(dbf::checkIndexes(*c));
    }
}

// A writer keeps the keys its own write left for its next change and reads
// the index again only when another open wrote it meanwhile: two opens take
// turns, each changing the key of the record the other appended just
// before (a key it only knows from the file). Each change takes the old key
// out: no key is left behind and none goes missing, with several writes of
// one open in a row between the turns.
// A shared open's changes (an append, a key write) go into the pages from
// the root without any order read whole, a unique order keeping a key it
// holds once; an order read between the change and the commit is read
// whole then and holds the change.
TEST(InPlaceIndex, ChangesGoInWithoutTheOrdersReadWhole) {
    dbf::installIndexDrivers();
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        ScratchDir dir;
        makeTable(dir, f.ntx, 3000);
        dbf::TagOptions unique;
        unique.unique = true;
        {
            auto t = dbf::Table::open(dir / "T.dbf", idxtest::exclusive());
            if (f.ntx) {
                dbf::indexOnNtx(*t, "NAME", dir / "UNAME.ntx", unique);
            } else {
                if (t->orderCount() == 0) dbf::openProductionIndex(*t);
                dbf::indexOnTag(*t, "NAME", "UNAME", unique);
            }
            t->commit();
        }
        auto t = openShared(dir, f.ntx);
        if (f.ntx) dbf::openIndex(*t, dir / "UNAME.ntx");
        ASSERT_EQ(t->orderCount(), 4);
        auto loaded = [&] {
            int n = 0;
            for (int o = 1; o <= t->orderCount(); ++o)
                n += dynamic_cast<dbf::KeyOrder&>(t->order(o)).index().loaded ? 1 : 0;
            return n;
        };
        ASSERT_TRUE(t->append());
        t->put("CODE", Value::text("A0000001"));
        t->put("NAME", Value::text("N7"));  // the unique order has it (record 7)
        t->commit();
        t->unlock();
        const std::uint32_t appended = t->recno();
        ASSERT_TRUE(t->lockRecord(5));
        t->goTo(5);
        t->put("CODE", Value::text("B0000005"));
        t->commit();
        t->unlock();
        EXPECT_EQ(loaded(), 0);

        t->setOrder(1);
        EXPECT_TRUE(t->seek(Value::text("A0000001")));
        EXPECT_EQ(t->recno(), appended);
        EXPECT_TRUE(t->seek(Value::text("B0000005")));
        EXPECT_EQ(t->recno(), 5u);
        EXPECT_FALSE(t->seek(Value::text(code(10))));  // record 5's key before
        t->setOrder(4);
        EXPECT_TRUE(t->seek(Value::text("N7")));
        EXPECT_EQ(t->recno(), 7u);
        EXPECT_EQ(loaded(), 0);

        // Read between the change and the commit: the order holds the change.
        ASSERT_TRUE(t->append());
        t->put("CODE", Value::text("C0000001"));
        t->setOrder(1);
        EXPECT_TRUE(t->seek(Value::text("C0000001")));
        t->commit();
        t->unlock();
        t.reset();
        auto c = openShared(dir, f.ntx);
        if (f.ntx) dbf::openIndex(*c, dir / "UNAME.ntx");
        ASSERT_TRUE(c->lockFile());
        EXPECT_NO_THROW(dbf::checkIndexes(*c));
    }
}

TEST(InPlaceIndex, AWriterKeepsItsKeysUntilAnotherOpenWrites) {
    dbf::installIndexDrivers();
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        ScratchDir dir;
        makeTable(dir, f.ntx, 3000);
        auto a = openShared(dir, f.ntx);
        auto b = openShared(dir, f.ntx);
        a->setOrder(1);
        b->setOrder(1);
        std::uint32_t last = 0;  // the record the other open appended last
        for (int turn = 0; turn < 6; ++turn) {
            dbf::Table& t = *(turn % 2 ? b : a);
            if (last) {
                t.goTo(last);
                ASSERT_TRUE(t.lockRecord(last));
                t.put("CODE", Value::text("M" + std::to_string(1000000 + turn)));
                t.commit();
                t.unlock();
                EXPECT_FALSE(t.seek(Value::text("L" + std::to_string(1000000 + turn - 1))));
            }
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(t.append());
                t.put("CODE", Value::text("A" + std::to_string(1000000 + turn * 10 + i)));
                t.commit();
                t.unlock();
            }
            // The last of them keeps a key the other open changes next.
            ASSERT_TRUE(t.lockRecord(t.recno()));
            t.put("CODE", Value::text("L" + std::to_string(1000000 + turn)));
            t.commit();
            t.unlock();
            last = t.recno();
            EXPECT_TRUE(t.seek(Value::text("L" + std::to_string(1000000 + turn))));
        }
        for (auto* t : {a.get(), b.get()}) {
            for (int turn = 1; turn < 6; ++turn) EXPECT_TRUE(t->seek(Value::text("M" + std::to_string(1000000 + turn))));
            EXPECT_FALSE(t->seek(Value::text("L" + std::to_string(1000000 + 4))));
            EXPECT_TRUE(t->seek(Value::text("L" + std::to_string(1000000 + 5))));
        }
        a.reset();
        b.reset();
        auto c = openShared(dir, f.ntx);
        ASSERT_TRUE(c->lockFile());
        EXPECT_NO_THROW(dbf::checkIndexes(*c));
    }
}
