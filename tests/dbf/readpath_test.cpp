// How records are read: ahead in record order, one at a time through the
// file's mapping otherwise, however large the table. Every way of moving
// must give the record as the
// file holds it, after this open's writes and appends, after another open's
// appends past the mapping, and a file cut short under the mapping must be
// an error, not the end of the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/filemap.h"
#include "platform/dbf/table.h"
#include "tests/dbf/fixtures.h"

using dbftest::ScratchDir;
using xb::Value;

namespace {

// Record r holds the code "R<r>" (C(8)) and the amount r (N(8,0)).
std::string code(std::uint32_t r) {
    char b[16];
    std::snprintf(b, sizeof b, "R%-7u", r);
    return b;
}

void fill(const std::string& p, std::uint32_t from, std::uint32_t to, bool shared = false) {
    dbf::OpenOptions o;
    o.shared = shared;
    auto t = dbf::Table::open(p, o);
    for (std::uint32_t r = from; r <= to; ++r) {
        ASSERT_TRUE(t->append());
        t->put(0, Value::text(code(r)));
        t->put(1, Value::number(r, 8, 0));
    }
}

// Whether the table stands on record r holding what fill() wrote.
::testing::AssertionResult holds(dbf::Table& t, std::uint32_t r) {
    if (t.eof() || t.recno() != r) return ::testing::AssertionFailure() << "stands on " << t.recno() << ", not " << r;
    if (t.field(0).str() != code(r) || t.field(1).num() != r)
        return ::testing::AssertionFailure() << "record " << r << " reads " << t.field(0).str();
    return ::testing::AssertionSuccess();
}

class ReadPath : public testing::TestWithParam<bool> {  // shared open?
protected:
    void SetUp() override {
        path_ = dir_ / "r.dbf";
        dbf::Table::create(path_, {{"CODE", 'C', 8, 0}, {"N", 'N', 8, 0}});
        fill(path_, 1, kRows);
    }
    std::unique_ptr<dbf::Table> open() {
        dbf::OpenOptions o;
        o.shared = GetParam();
        o.driver = "DBFNTX";
        return dbf::Table::open(path_, o);
    }
    // More than one read-ahead buffer of 17-byte records.
    static constexpr std::uint32_t kRows = 12000;
    ScratchDir dir_;
    std::string path_;
};

TEST_P(ReadPath, EveryMovementReadsTheRecordAsWritten) {
    auto t = open();
    std::uint32_t n = 0;
    for (t->goTop(); !t->eof(); t->skip()) ASSERT_TRUE(holds(*t, ++n));
    EXPECT_EQ(n, kRows);
    for (t->goBottom(); !t->bof(); t->skip(-1)) ASSERT_TRUE(holds(*t, n--));
    EXPECT_EQ(n, 0u);

    // At random, in runs, in steps of a few, and back and forth.
    std::vector<std::uint32_t> order(kRows);
    std::iota(order.begin(), order.end(), 1u);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (std::uint32_t i = 0; i < 3000; ++i) {
        t->goTo(order[i]);
        ASSERT_TRUE(holds(*t, order[i]));
        if (i % 100 == 0) {
            for (int k = 0; k < 20 && !t->eof(); ++k) t->skip();
            if (!t->eof()) {
                ASSERT_TRUE(holds(*t, std::min(order[i] + 20, kRows + 1)));
            }
        }
    }
    for (std::uint32_t r = 1; r <= kRows; r += 7) {
        t->goTo(r);
        ASSERT_TRUE(holds(*t, r));
        t->skip(-1);
        if (r > 1) {
            ASSERT_TRUE(holds(*t, r - 1));
        }
    }
}

TEST_P(ReadPath, WritesAndAppendsAreReadBack) {
    auto t = open();
    std::mt19937 rng(9);
    std::vector<std::uint32_t> changed;
    for (int i = 0; i < 200; ++i) {
        std::uint32_t r = rng() % kRows + 1;
        t->goTo(r);  // read through the mapping, then changed in the buffer
        ASSERT_TRUE(t->lockRecord());
        t->put(1, Value::number(r + 1000000, 8, 0));
        t->unlock();
        changed.push_back(r);
    }
    // A sequential pass (read ahead) and random reads agree.
    for (t->goTop(); !t->eof(); t->skip()) {
        bool was = std::find(changed.begin(), changed.end(), t->recno()) != changed.end();
        ASSERT_EQ(t->field(1).num(), t->recno() + (was ? 1000000 : 0)) << t->recno();
    }
    for (std::uint32_t r : changed) {
        t->goTo(r);
        ASSERT_EQ(t->field(1).num(), r + 1000000);
    }
    // This open's appends, read at random right after.
    ASSERT_TRUE(t->append());
    t->put(0, Value::text(code(kRows + 1)));
    t->put(1, Value::number(kRows + 1, 8, 0));
    t->goTo(3);
    t->goTo(kRows + 1);
    EXPECT_TRUE(holds(*t, kRows + 1));
}

INSTANTIATE_TEST_SUITE_P(ExclusiveAndShared, ReadPath, testing::Bool(),
                         [](const auto& info) { return info.param ? "Shared" : "Exclusive"; });

TEST(DbfReadPath, AnotherOpensAppendsPastTheMappingAreSeen) {
    ScratchDir dir;
    std::string p = dir / "g.dbf";
    dbf::Table::create(p, {{"CODE", 'C', 8, 0}, {"N", 'N', 8, 0}, {"FILL", 'C', 250, 0}});
    fill(p, 1, 100);
    auto reader = dbf::Table::open(p);
    reader->goTo(50);  // maps the file as it is
    ASSERT_TRUE(holds(*reader, 50));
    // About 2 MiB more: past the room the mapping keeps for growth.
    fill(p, 101, 8000, true);
    for (std::uint32_t r : {7999u, 7u, 8000u, 4000u, 101u}) {
        reader->goTo(r);
        ASSERT_TRUE(holds(*reader, r));
    }
    EXPECT_EQ(reader->recCount(), 8000u);
}

TEST(DbfReadPath, FileCutShortUnderTheMappingIsAnError) {
    // A small table, and one of several MiB.
    struct Case {
        std::uint32_t rows;
        bool wide;
    };
    for (const Case c : {Case{2000, false}, Case{20000, true}}) {
        SCOPED_TRACE(c.rows);
        ScratchDir dir;
        std::string p = dir / "c.dbf";
        std::vector<dbf::FieldSpec> fields = {{"CODE", 'C', 8, 0}, {"N", 'N', 8, 0}};
        if (c.wide) fields.push_back({"FILL", 'C', 250, 0});
        dbf::Table::create(p, fields);
        fill(p, 1, c.rows);
        auto t = dbf::Table::open(p);  // shared
        const std::uint32_t near = c.rows - 100, past = c.rows - 50, before = c.rows - 200;
        t->goTo(near);
        ASSERT_TRUE(holds(*t, near));
        // Another program (not this engine) cuts the file to 10 records and
        // leaves the header's count as it was.
        std::filesystem::resize_file(p, t->headerLength() + 10 * t->recordLength());
        for (std::uint32_t r : {past, before}) {
            try {
                t->goTo(r);
                ADD_FAILURE() << "record " << r << " read from a file cut short";
            } catch (const dbf::Error& e) {
                EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt) << e.what();
                EXPECT_NE(e.problem().find("queda m\xE1s all\xE1 del final"), std::string::npos) << e.what();
            }
        }
        // What the file still holds reads as before.
        t->goTo(9);
        EXPECT_TRUE(holds(*t, 9));
        t->skip();
        EXPECT_TRUE(holds(*t, 10));
    }
}

// Another program cuts the table inside a memory page and leaves the
// header's count as it was: the records past the new end inside that page
// (which the system shows as bytes 0, without a fault), and the one cut in
// two, are past the end of the file, not records of NUL bytes.
TEST_P(ReadPath, FileCutInsideAPageIsAnErrorPastTheNewEnd) {
    auto t = open();
    const std::uint32_t rec = t->recordLength();
    t->goTo(kRows - 1);  // maps the file
    ASSERT_TRUE(holds(*t, kRows - 1));
    // The new end: half-way through record 1000, inside a page that holds
    // whole records after it.
    const std::uint64_t cut = t->headerLength() + 999ull * rec + rec / 2;
    ASSERT_LT(cut % 4096 + 3 * rec, 4096u) << "the cut is meant inside a page, records after it";
    std::filesystem::resize_file(path_, cut);
    for (std::uint32_t r : {1001u, 1002u, 1000u}) {
        try {
            t->goTo(r);
            ADD_FAILURE() << "record " << r << " read as \"" << t->field(0).str() << "\"";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt) << e.what();
            EXPECT_NE(e.problem().find("el registro " + std::to_string(r) + " queda m\xE1s all\xE1 del final"), std::string::npos)
                << e.what();
        }
    }
    for (std::uint32_t r : {999u, 3u}) {
        t->goTo(r);
        EXPECT_TRUE(holds(*t, r));
    }
}

// A range read through the map lies inside the file as it is now: not past
// its end inside its last page, not past an end that another program cut.
TEST(DbfFileMap, CopyIsBoundedByTheFilesCurrentLength) {
    ScratchDir dir;
    const std::string p = dir / "m.bin";
    std::string bytes(10000, 'x');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    dbftest::writeFile(p, bytes);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    dbf::FileMap map;
    char buf[64];
    struct Case {
        std::uint64_t offset;
        std::size_t length;
        bool inside;
    };
    auto check = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
            std::memset(buf, '#', sizeof buf);
            EXPECT_EQ(map.copy(fd, c.offset, buf, c.length), c.inside);
            if (c.inside) {
                EXPECT_EQ(std::string(buf, c.length), bytes.substr(c.offset, c.length));
            }
        }
    };
    // 10000 bytes: the last page runs from 8192 to 12288.
    check({{0, 8, true}, {9990, 10, true}, {9990, 11, false}, {10000, 16, false}, {11000, 16, false},
           {12280, 8, false}, {20000, 8, false}, {5000, 64, true}});
    // Cut to 4500 bytes, inside the page from 4096.
    ::truncate(p.c_str(), 4500);
    bytes.resize(4500);
    check({{4400, 64, true}, {4490, 10, true}, {4490, 11, false}, {4600, 16, false}, {4500, 1, false},
           {9990, 10, false}, {0, 8, true}});
    // It grows again: the bytes written are read.
    std::ofstream(p, std::ios::binary | std::ios::app) << std::string(3000, 'z');
    bytes += std::string(3000, 'z');
    check({{4490, 20, true}, {7400, 64, true}, {7500, 1, false}});
    ::close(fd);
}

// The read system calls this process has made (/proc/self/io).
long readCalls() {
    std::ifstream in("/proc/self/io");
    for (std::string key; in >> key;) {
        long n = 0;
        in >> n;
        if (key == "syscr:") return n;
    }
    return -1;
}

// A table of many MiB read at random (GOTO, seeks) is read through its
// mapping, not with a read of the file per record.
TEST(DbfReadPath, ALargeTableIsReadAtRandomWithoutASystemCallPerRecord) {
    ScratchDir dir;
    const std::string p = dir / "big.dbf";
    constexpr std::uint32_t kBig = 40000;  // 275-byte records: about 11 MiB
    dbf::Table::create(p, {{"CODE", 'C', 8, 0}, {"N", 'N', 8, 0}, {"FILL", 'C', 250, 0}});
    fill(p, 1, kBig);
    std::vector<std::uint32_t> order(kBig);
    std::iota(order.begin(), order.end(), 1u);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "exclusive");
        dbf::OpenOptions o;
        o.shared = shared;
        auto t = dbf::Table::open(p, o);
        const long before = readCalls();
        ASSERT_GE(before, 0) << "/proc/self/io cannot be read";
        for (std::uint32_t i = 0; i < 5000; ++i) {
            t->goTo(order[i]);
            ASSERT_TRUE(holds(*t, order[i]));
        }
        EXPECT_LT(readCalls() - before, 100);
    }
    // Seeks through a tag of the production index: the records they reach
    // are read through the mapping too.
    auto t = dbf::Table::open(p, {});
    t->setOrder(dbf::indexOnTag(*t, "CODE", "CODE"));
    ASSERT_TRUE(t->seek(Value::text(code(order[0]))));
    const long before = readCalls();
    for (std::uint32_t i = 1; i < 3000; ++i) {
        ASSERT_TRUE(t->seek(Value::text(code(order[i]))));
        ASSERT_TRUE(holds(*t, order[i]));
    }
    EXPECT_LT(readCalls() - before, 300);
}

}  // namespace
