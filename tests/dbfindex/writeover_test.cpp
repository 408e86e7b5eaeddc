// An index written anew over its file in place (CdxFile::writeOver,
// NtxFile::writeOver: the rebuild of a company's index): the same file
// (inode, mode), never made shorter, whatever it held before (a longer
// index, a cut one, bytes that are no index), and its keys those of the
// table; an exclusive open of the table changes nothing of that. The pages
// past the new tree go to the file's free list, where the upkeep takes its
// new pages from before the file grows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/indexcheck.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/table.h"
#include "tests/dbf/fixtures.h"
#include "tests/dbfindex/pagewalk.h"
#include "tests/support/files.h"

using xb::Value;

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* what;
    bool cdx;
    std::string before;  // the file's bytes before ("" a file of a larger index of the table)
};

std::uint32_t walkCount(dbf::Order& o) {
    std::uint32_t n = 0;
    for (std::uint32_t r = o.first(); r && n < 100000; r = o.next()) ++n;
    return n;
}

TEST(WriteOver, TheSameFileWrittenAnewInPlace) {
    const std::vector<Case> cases = {
        {"CDX over a larger index of the table", true, ""},
        {"CDX over one cut short", true, std::string(700, '\x01')},
        {"CDX over bytes that are no index", true, std::string(5000, 'x')},
        {"NTX over a larger index of the table", false, ""},
        {"NTX over one cut short", false, std::string(300, '\x06')},
        {"NTX over bytes that are no index", false, std::string(5000, 'x')},
    };
    dbf::installIndexDrivers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbftest::ScratchDir dir;
        const std::string table = dir / "T.DBF", index = dir / (c.cdx ? "T.CDX" : "T.NTX");
        dbf::Table::create(table, {{"CODE", 'C', 6, 0}});
        auto t = dbf::Table::open(table, {.shared = false, .driver = "DBFNTX"});
        for (int i = 0; i < 3000; ++i) {
            t->append();
            t->put("CODE", Value::text(std::to_string(i * 7919 % 3001)));
        }
        t->commit();
        if (c.before.empty()) {
            // A larger index: a longer key, made the ordinary way.
            if (c.cdx) dbf::indexOnTag(*t, "CODE+CODE+CODE", "BIG", {}, index);
            else dbf::indexOnNtx(*t, "CODE+CODE+CODE", index);
            t->clearOrders();
        } else {
            std::ofstream(index, std::ios::binary | std::ios::trunc) << c.before;
        }
        ASSERT_EQ(::chmod(index.c_str(), 0604), 0);
        struct stat before {};
        ASSERT_EQ(::stat(index.c_str(), &before), 0);
        if (c.cdx) {
            std::vector<dbf::CdxFile::NewTag> tags;
            tags.push_back({"T1", "CODE", {}, dbf::bindToTable(*t, "CODE", "")});
            dbf::TagOptions half;
            half.forExpr = "RECNO() % 2 = 0";
            tags.push_back({"T2", "CODE", half, dbf::bindToTable(*t, "CODE", half.forExpr)});
            dbf::CdxFile::writeOver(index, std::move(tags));
        } else {
            dbf::NtxFile::writeOver(index, "CODE", {}, dbf::bindToTable(*t, "CODE", ""));
        }
        struct stat after {};
        ASSERT_EQ(::stat(index.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_GE(after.st_size, before.st_size);
        // Read back through the table as a report reads it.
        t.reset();
        auto back = dbf::Table::open(table, {.shared = true, .driver = "DBFNTX"});
        dbf::openIndex(*back, index);
        ASSERT_EQ(back->orderCount(), c.cdx ? 2 : 1);
        EXPECT_EQ(walkCount(back->order(1)), 3000u);
        if (c.cdx) EXPECT_EQ(walkCount(back->order(2)), 1500u);
        back->setOrder(1);
        back->goTop();
        EXPECT_EQ(back->get("CODE").str(), "0     ");
    }
}

// An index grown through the upkeep (its pages filled unevenly) and then
// rebuilt, twice: the file keeps its length, and the pages the new tree no
// longer uses are on its free list, every page of the file the tree's (or
// a header's) or the list's, never both. Appends then take their new pages
// from the list: the file grows only once the list is used up. Throughout,
// the order agrees with the table by the engine's whole check and by a walk
// of the pages written from the format.
TEST(WriteOver, PagesTheNewTreeNoLongerUsesAreTakenAgainBeforeTheFileGrows) {
    dbf::installIndexDrivers();
    for (const bool cdx : {true, false}) {
        SCOPED_TRACE(cdx ? "CDX" : "NTX");
        dbftest::ScratchDir dir;
        const std::string table = dir / "T.DBF", index = dir / (cdx ? "T.CDX" : "T.NTX");
        dbf::Table::create(table, {{"CODE", 'C', 10, 0}});
        std::mt19937 rng(5);
        std::vector<std::string> codes;  // by record
        auto add = [&](dbf::Table& t, int n) {
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(t.append());
                std::string c;
                for (int d = 0; d < 10; ++d) c += static_cast<char>('0' + rng() % 10);
                t.put("CODE", Value::text(c));
                codes.push_back(c);
            }
            t.commit();
        };
        auto rebuild = [&] {
            auto t = dbf::Table::open(table, {.shared = false, .driver = "DBFNTX"});
            if (cdx) {
                std::vector<dbf::CdxFile::NewTag> tags;
                tags.push_back({"CODE", "CODE", {}, dbf::bindToTable(*t, "CODE", "")});
                dbf::CdxFile::writeOver(index, std::move(tags));
            } else {
                dbf::NtxFile::writeOver(index, "CODE", {}, dbf::bindToTable(*t, "CODE", ""));
            }
        };
        auto shared = [&] {
            auto t = dbf::Table::open(table, {.shared = true, .driver = "DBFNTX"});
            dbf::openIndex(*t, index);
            return t;
        };
        // The file's pages, and its keys against the table's.
        auto pagesOf = [&](pagewalk::PageUse& u) {
            const std::string bytes = testfiles::slurp(index);
            std::map<std::string, pagewalk::Entries> tags;
            ASSERT_NO_FATAL_FAILURE(pagewalk::pageUse(bytes, !cdx, u, &tags));
            EXPECT_EQ(u.both, 0u) << "pages on the free list that a tree reaches";
            EXPECT_EQ(u.reached + u.free, u.pages) << "pages neither a tree's nor free";
            ASSERT_EQ(tags.size(), 1u);
            const pagewalk::Entries& got = tags.begin()->second;
            std::multiset<std::pair<std::string, std::uint32_t>> want, have(got.begin(), got.end());
            for (std::size_t r = 0; r < codes.size(); ++r) want.emplace(codes[r], static_cast<std::uint32_t>(r + 1));
            EXPECT_TRUE(have == want) << "the walk of the pages finds other keys than the records give";
            for (std::size_t i = 1; i < got.size(); ++i) ASSERT_LE(got[i - 1].first, got[i].first) << "entry " << i;
        };
        auto sizeOf = [&] { return fs::file_size(index); };
        {
            auto t = dbf::Table::open(table, {.shared = false, .driver = "DBFNTX"});
            add(*t, 3000);
        }
        rebuild();
        {
            // Grown through the upkeep: keys in no order, pages split.
            auto t = shared();
            ASSERT_TRUE(t->lockFile());
            add(*t, 3000);
            t->unlock();
        }
        const std::uintmax_t grown = sizeOf();
        struct stat before {};
        ASSERT_EQ(::stat(index.c_str(), &before), 0);
        std::size_t freed = 0;
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("rebuild " + std::to_string(round));
            rebuild();
            EXPECT_EQ(sizeOf(), grown);
            struct stat after {};
            ASSERT_EQ(::stat(index.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            pagewalk::PageUse u;
            ASSERT_NO_FATAL_FAILURE(pagesOf(u));
            EXPECT_GT(u.free, u.pages / 10) << "the rebuild freed few pages";
            if (round == 2) EXPECT_EQ(u.free, freed);
            freed = u.free;
            auto t = shared();
            EXPECT_NO_THROW(dbf::checkIndexes(*t));
        }
        // Appends in small batches until the file grows: each batch's new
        // pages come from the list while it lasts.
        auto t = shared();
        bool tookFromTheList = false;
        for (int batch = 0; batch < 400 && sizeOf() == grown; ++batch) {
            ASSERT_TRUE(t->lockFile());
            add(*t, 10);
            t->unlock();
            pagewalk::PageUse u;
            ASSERT_NO_FATAL_FAILURE(pagesOf(u));
            if (sizeOf() > grown) EXPECT_EQ(u.free, 0u) << "the file grew while the list held pages";
            else tookFromTheList = tookFromTheList || u.free < freed;
            EXPECT_LE(u.free, freed);
            freed = u.free;
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_TRUE(tookFromTheList);
        EXPECT_GT(sizeOf(), grown) << "the list was never used up";
        EXPECT_NO_THROW(dbf::checkIndexes(*t));
    }
}

}  // namespace
