// An index written anew over its file in place (CdxFile::writeOver,
// NtxFile::writeOver: the rebuild of a company's index): the same file
// (inode, mode), never made shorter, whatever it held before (a longer
// index, a cut one, bytes that are no index), and its keys those of the
// table; an exclusive open of the table changes nothing of that.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/table.h"
#include "tests/dbf/fixtures.h"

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

}  // namespace
