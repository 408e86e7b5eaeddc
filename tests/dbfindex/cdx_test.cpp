// Compound (CDX) indexes: tags built over generated tables in the order a
// sort in the test gives, read back after reopening, the production index
// opening with its table, seeks, maintenance, the byte layout of a small
// file, a file made by hand, and damaged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "platform/xbase/builtins.h"
#include "tests/dbfindex/helpers.h"

using dbftest::ScratchDir;
using idxtest::Row;
using xb::Value;

namespace {

// Each test constructs one of these first, so `dbf::installIndexDrivers` has run before any table
// or index is opened in that test.
struct Install {
    Install() { dbf::installIndexDrivers(); }
};

// Reads the whole file in binary mode, so NUL and high bytes are kept exactly. The tests index
// into the result by byte offset.
std::string readFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
// Truncates before writing. A shorter damaged copy, such as the 1000-byte one, therefore replaces
// the file instead of overlaying only its start.
void writeFile(const std::string& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// Little-endian read of four bytes. The top byte is widened to 32 bits before the shift by 24, so
// a byte of 0x80 or more does not land in the sign bit of an int. Example: bytes 00 0A 00 00 give
// 2560.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
           (static_cast<unsigned char>(s[at + 2]) << 16) | (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24);
}
// Little-endian read of two bytes. Example: bytes 05 00 give 5.
std::uint16_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}
// Writes low byte first into bytes that already exist; operator[] does no bounds check, so the
// string must already hold at+4 bytes. Example: 0xFFFF becomes FF FF 00 00.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
// High byte first, the order handMadeCdx uses for record numbers and child offsets in an interior
// node. Example: 3584 becomes 00 00 0E 00.
void putBe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}
// Builds the expected keys of the UPPER(NAME) tag in check. Only the bytes a to z are shifted by
// 32; every other byte, including those above 127, stays as it is.
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// A generated table with six tags, created in an order that is not their
// name order.
struct Catalogue {
    // Owns the folder, so Work.dbf and the Work.cdx made beside it live only as long as the
    // Catalogue.
    ScratchDir dir;
    std::string path = dir / "Work.dbf";
    // The rows kept in memory are the expected contents. check sorts them by each key to get the
    // record order a tag must give, with record n being rows[n-1].
    std::vector<Row> rows = idxtest::generate(3000, 11);

    // Builds six tags after the rows are in place and checks them at once; the tests then reopen
    // and call check again. Each indexOnTag result is compared with 1 to 6, so the order number
    // follows creation order: ZCODE is 1 although AMT, BDAY and COMP sort before it by name.
    void create() {
        dbf::Table::create(path, idxtest::structure());
        auto t = dbf::Table::open(path, idxtest::exclusive());
        idxtest::fill(*t, rows);
        EXPECT_EQ(dbf::indexOnTag(*t, "CODE", "ZCODE"), 1);
        EXPECT_EQ(dbf::indexOnTag(*t, "AMOUNT", "AMT"), 2);
        EXPECT_EQ(dbf::indexOnTag(*t, "DAY", "BDAY"), 3);
        EXPECT_EQ(dbf::indexOnTag(*t, "CODE+DTOS(DAY)", "COMP"), 4);
        dbf::TagOptions desc;
        desc.descending = true;
        EXPECT_EQ(dbf::indexOnTag(*t, "UPPER(NAME)", "NAMEU", desc), 5);
        EXPECT_EQ(dbf::indexOnTag(*t, "STR(AMOUNT,12,2)", "STRAMT"), 6);
        check(*t);
    }

    // Works on a freshly built table or a reopened one. Each walk of an order is compared with the
    // record numbers that sortedBy gives when the rows are sorted by a key the test builds the way
    // the tag's expression would.
    void check(dbf::Table& t) {
        using idxtest::pad;
        using idxtest::sortedBy;
        // ASSERT rather than EXPECT, so order(1) to order(6) below are never reached when fewer
        // orders exist.
        ASSERT_EQ(t.orderCount(), 6);
        // CODE is padded to 8, its field width, so that shorter codes sort as the stored
        // fixed-width keys do.
        EXPECT_EQ(idxtest::walk(t.order(1)), sortedBy<std::string>(rows, [](const Row& r) { return pad(r.code, 8); }));
        EXPECT_EQ(idxtest::walk(t.order(2)), sortedBy<double>(rows, [](const Row& r) { return r.amount; }));
        EXPECT_EQ(idxtest::walk(t.order(3)), sortedBy<int>(rows, [](const Row& r) { return r.day; }));
        // The compound key is the padded code followed by the eight-character DTOS text, compared
        // as one string.
        EXPECT_EQ(idxtest::walk(t.order(4)), sortedBy<std::string>(rows, [](const Row& r) {
                      return pad(r.code, 8) + xb::date::dtos(r.day);
                  }));
        // std::greater gives the expected list of the descending NAMEU tag. The same list is then
        // required from both the forward and the backward walk.
        auto names = sortedBy<std::string>(
            rows, [](const Row& r) { return upperAscii(pad(r.name, 20)); }, std::greater<std::string>());
        EXPECT_EQ(idxtest::walk(t.order(5)), names);
        EXPECT_EQ(idxtest::walkBack(t.order(5)), names);
        EXPECT_EQ(idxtest::walk(t.order(6)),
                  sortedBy<std::string>(rows, [](const Row& r) { return xb::str(r.amount, 12, 2); }));
        EXPECT_EQ(t.order(1).name(), "ZCODE");
        // "amt" finds the tag AMT, so names match without regard to case. "Naméu" matches no tag
        // and gives 0.
        EXPECT_EQ(t.orderByName("amt"), 2);
        EXPECT_EQ(t.orderByName("Naméu"), 0);
        EXPECT_EQ(t.order(5).keyExpression(), "UPPER(NAME)");
        EXPECT_TRUE(t.order(5).descending());
        // Tag 1 has no FOR condition, so every one of the 3000 records holds a key.
        EXPECT_EQ(t.order(1).keyCount(), rows.size());
    }
};

}  // namespace

TEST(Cdx, TagsFollowASortInTheTestAndSurviveReopening) {
    Install install;
    Catalogue c;
    c.create();
    // The header marks the production index.
    EXPECT_EQ(readFile(c.path)[28] & 0x01, 0x01);
    // The production index takes the table's name with a .cdx extension.
    EXPECT_TRUE(std::filesystem::exists(c.dir / "Work.cdx"));
    // Reopened: the production index opens with the table, tags by
    // creation order although the directory sorts them by name.
    auto t = dbf::Table::open(c.path, idxtest::exclusive());
    // No openIndex is called here; the tags come back because the production index opens with the
    // table.
    c.check(*t);
    // A table without an index file opens with no orders.
    std::string bare = c.dir / "bare.dbf";
    dbf::Table::create(bare, idxtest::structure());
    EXPECT_EQ(dbf::Table::open(bare, idxtest::exclusive())->orderCount(), 0);
}

// The six rows become records 1 to 6 in the order listed. Record 4 has day 0, which the emptyDate
// case finds.
TEST(Cdx, SeeksExactPrefixSoftNumericAndDate) {
    Install install;
    ScratchDir dir;
    std::string p = dir / "seek.dbf";
    dbf::Table::create(p, idxtest::structure());
    auto t = dbf::Table::open(p, idxtest::exclusive());
    xb::DayNumber d0 = xb::date::fromYmd(2024, 3, 5);
    std::vector<Row> rows = {
        {"A001", "uno", -5.5, d0, false, false},     {"A002", "dos", 0, d0 + 1, true, false},
        {"A010", "tres", 3.25, d0 + 30, false, false}, {"B100", "cuatro", 3.25, 0, false, false},
        {"B200", "cinco", 100, d0 - 400, true, false}, {"C000", "seis", -100, d0 + 1, false, false},
    };
    idxtest::fill(*t, rows);
    int code = dbf::indexOnTag(*t, "CODE", "CODE");
    int amt = dbf::indexOnTag(*t, "AMOUNT", "AMT");
    int day = dbf::indexOnTag(*t, "DAY", "DAY");
    int dtos = dbf::indexOnTag(*t, "DTOS(DAY)+CODE", "DTOSC");
    int flag = dbf::indexOnTag(*t, "FLAG", "FLAG");

    struct Case {
        int order;
        Value key;
        bool soft;
        bool found;
        // This field doubles as the expected record number after the seek when it is not 0.
        std::uint32_t recno;  // 0: at the end
    };
    // Worked cases. A soft seek of "A003" lands on the next key, A010 (record 3). Amount 1 soft
    // lands on the first 3.25 (record 3), and -6 on -5.5 (record 1). A date of d0+2 soft reaches
    // d0+30 (record 3). d0+30 is 2024-04-04, whose DTOS starts with "202404". No DTOS key starts
    // at or after "2025".
    std::vector<Case> cases = {
        {code, Value::text("A002"), false, true, 2},
        {code, Value::text("A0"), false, true, 1},            // a prefix finds the first key
        {code, Value::text("A003"), false, false, 0},         // a miss: at the end
        {code, Value::text("A003"), true, false, 3},          // soft: the next key
        {code, Value::text("Z"), true, false, 0},             // soft past the end
        {code, Value::text("A001      XYZ"), false, true, 1}, // longer than the key
        {code, Value::text(""), false, true, 1},
        {amt, Value::number(3.25), false, true, 3},           // first of equal keys
        {amt, Value::number(-100), false, true, 6},
        {amt, Value::number(1), true, false, 3},
        {amt, Value::number(-6), true, false, 1},
        {amt, Value::text("3"), false, false, 0},             // a text in a numeric key
        {day, Value::date(d0 + 1), false, true, 2},
        {day, Value::emptyDate(), false, true, 4},
        {day, Value::date(d0 + 2), true, false, 3},
        {dtos, Value::date(d0), false, true, 1},               // a date on a DTOS key
        {dtos, Value::text("202404"), false, true, 3},        // the first six characters
        {dtos, Value::text("2025"), true, false, 0},
        {flag, Value::logical(true), false, true, 2},
    };
    // Each case first selects its order, because a seek searches only the current one. Both the
    // return value and found() are checked, and so is the position: eof when recno is 0.
    for (const Case& c : cases) {
        t->setOrder(c.order);
        bool f = t->seek(c.key, c.soft);
        EXPECT_EQ(f, c.found) << "order " << c.order << " " << xb::describe(c.key);
        EXPECT_EQ(t->found(), c.found);
        if (c.recno) {
            EXPECT_FALSE(t->eof());
            EXPECT_EQ(t->recno(), c.recno) << "order " << c.order << " " << xb::describe(c.key);
        } else {
            EXPECT_TRUE(t->eof()) << "order " << c.order << " " << xb::describe(c.key);
        }
    }
    // SEEK ... LAST, the position of a key in its order and the key count.
    t->setOrder(amt);
    // The third argument asks for the last of the equal keys. 3.25 belongs to records 3 and 4, so
    // the seek lands on 4.
    EXPECT_TRUE(t->seek(Value::number(3.25), false, true));
    EXPECT_EQ(t->recno(), 4u);
    dbf::Order& o = t->order(amt);
    EXPECT_EQ(o.position(), 5u);  // -100, -5.5, 0, 3.25, [3.25], 100
    EXPECT_EQ(o.keyCount(), 6u);
    // Moving in key order: from record 4 (3.25), one step reaches 100 (record 5). Two steps back
    // pass record 4 and stop at record 3, the other 3.25.
    t->skip(1);
    EXPECT_EQ(t->recno(), 5u);
    t->skip(-2);
    EXPECT_EQ(t->recno(), 3u);
}

// Only the first 1000 rows exist when the tags are built. The last 500 and the rewritten keys
// reach the tags through maintenance on append and put.
TEST(Cdx, AppendsWritesAndZapKeepTheTagsMaintained) {
    Install install;
    ScratchDir dir;
    std::string p = dir / "maint.dbf";
    dbf::Table::create(p, idxtest::structure());
    std::vector<Row> rows = idxtest::generate(1500, 5);
    std::vector<Row> first(rows.begin(), rows.begin() + 1000);
    {
        auto t = dbf::Table::open(p, idxtest::exclusive());
        idxtest::fill(*t, first);
        dbf::indexOnTag(*t, "CODE+STR(AMOUNT,12,2)", "K1");
        dbf::TagOptions desc;
        desc.descending = true;
        dbf::indexOnTag(*t, "AMOUNT", "K2", desc);
        // K3 keeps only records whose AMOUNT is above 0. The rewrites below can move records into
        // or out of that set.
        dbf::TagOptions cond;
        cond.forExpr = "AMOUNT > 0";
        dbf::indexOnTag(*t, "DAY", "K3", cond);
        // Append the rest, then rewrite some keys.
        idxtest::fill(*t, std::vector<Row>(rows.begin() + 1000, rows.end()));
        // Rewrites every 11th record from 7 (7, 18, 29, …). Record 7 becomes code "X7" with amount
        // -a+0.5. rows is updated in step, so the expectations built later follow the new values.
        for (std::uint32_t r = 7; r <= 1500; r += 11) {
            t->goTo(r);
            Row& row = rows[r - 1];
            row.code = "X" + std::to_string(r % 97);
            row.amount = -row.amount + 0.5;
            t->put("CODE", Value::text(row.code));
            t->put("AMOUNT", Value::number(row.amount, 12, 2));
        }
        // Commits before the block closes the table, so the reopened table reads the written keys.
        t->commit();
    }
    // Derives each tag's expected walk from rows. For K3 this is the day order filtered by amount
    // > 0, so the FOR condition is checked on rebuilt keys as well.
    auto expect = [&](dbf::Table& t) {
        using idxtest::pad;
        EXPECT_EQ(idxtest::walk(t.order(1)), idxtest::sortedBy<std::string>(rows, [](const Row& r) {
                      return pad(r.code, 8) + xb::str(r.amount, 12, 2);
                  }));
        EXPECT_EQ(idxtest::walk(t.order(2)),
                  idxtest::sortedBy<double>(rows, [](const Row& r) { return r.amount; }, std::greater<double>()));
        std::vector<std::uint32_t> want;
        for (std::uint32_t r : idxtest::sortedBy<int>(rows, [](const Row& x) { return x.day; }))
            if (rows[r - 1].amount > 0) want.push_back(r);
        EXPECT_EQ(idxtest::walk(t.order(3)), want);
        EXPECT_EQ(t.order(3).forExpression(), "AMOUNT > 0");
    };
    auto t = dbf::Table::open(p, idxtest::exclusive());
    expect(*t);
    // Zap empties every tag; appends after it are indexed again.
    t->zap();
    EXPECT_EQ(t->order(1).keyCount(), 0u);
    // A tag with no keys gives record 0 as its first entry.
    EXPECT_EQ(t->order(2).first(), 0u);
    // After the zap, the three rows appended become records 1 to 3. The shortened rows vector is
    // exactly what expect compares against.
    rows.resize(3);
    idxtest::fill(*t, rows);
    // Closes the table before reopening, so the second expect reads the tags back from the file.
    t.reset();
    t = dbf::Table::open(p, idxtest::exclusive());
    expect(*t);
}

TEST(Cdx, DescendingNumericKeepsTiesInRecordOrder) {
    Install install;
    ScratchDir dir;
    std::string p = dir / "rank.dbf";
    dbf::Table::create(p, idxtest::structure());
    auto t = dbf::Table::open(p, idxtest::exclusive());
    std::vector<Row> rows(400);
    // Amounts are (i*7)%9 - 3.5, nine values from -3.5 to 4.5 in steps of 1. Row 0 gets -3.5, row
    // 1 gets 3.5 and row 2 gets 1.5, so each value is shared by many records.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].amount = static_cast<double>((i * 7) % 9) - 3.5;
    idxtest::fill(*t, rows);
    dbf::TagOptions desc;
    desc.descending = true;
    int n = dbf::indexOnTag(*t, "AMOUNT", "TABLA1", desc);
    // The expected list keeps equal amounts in record order, and the tag's walk must match it.
    auto want = idxtest::sortedBy<double>(rows, [](const Row& r) { return r.amount; }, std::greater<double>());
    EXPECT_EQ(idxtest::walk(t->order(n)), want);
    t->setOrder(n);
    t->goTop();
    EXPECT_EQ(t->recno(), want[0]);
    // Seeking in a descending tag: the first key at or after in its order.
    EXPECT_TRUE(t->seek(Value::number(0.5)));
    // 0.5 comes from (i*7)%9 == 4, which first holds at i = 7, that is record 8. The seek must
    // land on the first 0.5 in the tag's order.
    std::uint32_t firstHalf = *std::find_if(want.begin(), want.end(), [&](std::uint32_t r) { return rows[r - 1].amount == 0.5; });
    EXPECT_EQ(t->recno(), firstHalf);
    // 0.7 is absent. In this descending tag the next key after it is the largest smaller value,
    // 0.5.
    EXPECT_FALSE(t->seek(Value::number(0.7), true));
    EXPECT_EQ(rows[t->recno() - 1].amount, 0.5);
}

TEST(Cdx, ReindexAndRebuildAfterTheFileIsDeleted) {
    Install install;
    Catalogue c;
    c.create();
    {
        auto t = dbf::Table::open(c.path, idxtest::exclusive());
        // Rebuilds every tag from the records. check then proves the names, expressions and order
        // numbers are kept.
        dbf::reindexTable(*t);
        c.check(*t);
    }
    // With the index file gone, the table opens with no orders.
    std::filesystem::remove(c.dir / "Work.cdx");
    auto t = dbf::Table::open(c.path, idxtest::exclusive());
    EXPECT_EQ(t->orderCount(), 0);
    EXPECT_EQ(dbf::indexOnTag(*t, "CODE", "TABLA1"), 1);
    EXPECT_EQ(idxtest::walk(t->order(1)),
              idxtest::sortedBy<std::string>(c.rows, [](const Row& r) { return idxtest::pad(r.code, 8); }));
    // The same tag name again rebuilds it in place.
    EXPECT_EQ(dbf::indexOnTag(*t, "AMOUNT", "tabla1"), 1);
    EXPECT_EQ(t->orderCount(), 1);
    EXPECT_EQ(idxtest::walk(t->order(1)), idxtest::sortedBy<double>(c.rows, [](const Row& r) { return r.amount; }));
}

TEST(Cdx, NtxOverASharedTableOpenedWithItsCdxIntoAnotherFolder) {
    Install install;
    Catalogue c;
    c.create();
    ScratchDir other;
    dbf::OpenOptions shared;
    shared.shared = true;
    shared.driver = "DBFCDX";
    // Opened shared through the CDX driver, so the six production tags are present before the NTX
    // is made.
    auto t = dbf::Table::open(c.path, shared);
    ASSERT_EQ(t->orderCount(), 6);
    std::string key = std::string("DTOS(DAY)") + "+CODE";  // a key chosen at run time
    // The NTX lives in another folder and becomes order 7, after the six tags. Its order name
    // comes from the file name BYDAY.
    int n = dbf::indexOnNtx(*t, key, other / "BYDAY.NTX");
    EXPECT_EQ(n, 7);
    EXPECT_EQ(idxtest::walk(t->order(n)), idxtest::sortedBy<std::string>(c.rows, [](const Row& r) {
                  return xb::date::dtos(r.day) + idxtest::pad(r.code, 8);
              }));
    EXPECT_EQ(t->order(n).name(), "BYDAY");
}

// The bytes of a small file, so that the layout stays what other tools read.
TEST(Cdx, LayoutOfASmallFileIsPinned) {
    Install install;
    ScratchDir dir;
    std::string p = dir / "tiny.dbf";
    dbf::Table::create(p, {{"CODE", 'C', 8, 0}});
    {
        auto t = dbf::Table::open(p, idxtest::exclusive());
        // Three records: AB, ABC and B. The keys AB and ABC share the prefix AB.
        for (const char* c : {"AB", "ABC", "B"}) {
            t->append();
            t->put("CODE", Value::text(c));
        }
        t->commit();
        dbf::indexOnTag(*t, "CODE", "T1");
    }
    std::string f = readFile(dir / "tiny.cdx");
    // 3072 is six 512-byte pages: two pages for the directory header, two for the tag header, the
    // tag's leaf at 2048 and the directory leaf at 2560.
    ASSERT_EQ(f.size(), 3072u);
    // File header: the tag directory.
    EXPECT_EQ(le32(f, 0), 2560u);          // root: the directory's leaf
    EXPECT_EQ(le32(f, 4), 0xFFFFFFFFu);    // no free pages
    // The directory's keys are tag names, 10 bytes long; the tag below has keys of 8 bytes, the
    // width of CODE.
    EXPECT_EQ(le16(f, 12), 10);            // tag names
    EXPECT_EQ(static_cast<unsigned char>(f[14]), 0xE0);
    // Tag header at 1024.
    EXPECT_EQ(le32(f, 1024), 2048u);
    EXPECT_EQ(le16(f, 1024 + 12), 8);
    EXPECT_EQ(static_cast<unsigned char>(f[1024 + 14]), 0x60);
    EXPECT_EQ(le16(f, 1024 + 502), 0);     // ascending
    // The key expression's length is counted with its NUL, and the expression text starts at 512
    // within the header.
    EXPECT_EQ(le16(f, 1024 + 510), 5);     // "CODE" and its NUL
    EXPECT_EQ(f.substr(1024 + 512, 5), std::string("CODE\0", 5));
    // The tag's only node: root and leaf.
    const std::size_t L = 2048;
    EXPECT_EQ(le16(f, L), 3);
    EXPECT_EQ(le16(f, L + 2), 3);
    EXPECT_EQ(le32(f, L + 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(f, L + 8), 0xFFFFFFFFu);
    // 488 is the page less its 24-byte header. Three entries of 2 bytes and 4 key bytes are used:
    // 488 - 6 - 4 = 478.
    EXPECT_EQ(le16(f, L + 12), 488 - 3 * 2 - 4);  // free bytes
    EXPECT_EQ(le32(f, L + 14), 0xFFu);             // record number mask
    EXPECT_EQ(f.substr(L + 18, 6), std::string("\x0F\x0F\x08\x04\x04\x02", 6));
    // Entries: record | duplicates << 8 | trailing << 12.
    EXPECT_EQ(f.substr(L + 24, 6), std::string("\x01\x60\x02\x52\x03\x70", 6));
    // Written from the end: AB at 510, then only C for ABC (AB is shared), then B at 508.
    EXPECT_EQ(f.substr(L + 508, 4), "BCAB");  // key bytes from the end backwards
    // The directory's leaf: "T1" pointing at the tag header 1024.
    EXPECT_EQ(le16(f, 2560 + 2), 1);
    EXPECT_EQ(static_cast<unsigned char>(f[2560 + 23]), 3);
    EXPECT_EQ(f.substr(2560 + 24, 3), std::string("\x00\x04\x80", 3));
    EXPECT_EQ(f.substr(2560 + 510, 2), "T1");
}

namespace {

// A compact leaf built by hand: 3-byte entries with 16 record bits and 4
// bits for each count.
std::string handLeaf(std::uint16_t attr, std::uint32_t left, std::uint32_t right,
                     const std::vector<std::tuple<std::uint32_t, int, int, std::string>>& entries) {
    // A page of 512 zero bytes. Entries are written upward from 24, and key bytes downward from
    // 512.
    std::string pg(512, '\0');
    pg[0] = static_cast<char>(attr);
    // Only one byte holds the count, so a leaf made here holds at most 255 entries.
    pg[2] = static_cast<char>(entries.size());
    put32(pg, 4, left);
    put32(pg, 8, right);
    put32(pg, 14, 0xFFFF);
    pg[18] = 0x0F;
    pg[19] = 0x0F;
    pg[20] = 16;
    pg[21] = 4;
    pg[22] = 4;
    pg[23] = 3;
    std::size_t end = 512, used = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto [rec, dup, trail, bytes] = entries[i];
        // Record in bits 0 to 15, duplicate count in 16 to 19, trailing count in 20 to 23, and
        // only the low three bytes stored. Example: {1, 5, 1, ""} gives 0x150001, stored as 01 00
        // 15.
        std::uint32_t v = rec | (static_cast<std::uint32_t>(dup) << 16) | (static_cast<std::uint32_t>(trail) << 20);
        pg[24 + 3 * i] = static_cast<char>(v);
        pg[25 + 3 * i] = static_cast<char>(v >> 8);
        pg[26 + 3 * i] = static_cast<char>(v >> 16);
        // Each entry stores only the key bytes it does not share with the previous key and that
        // are not trailing. An empty string therefore takes no room.
        end -= bytes.size();
        std::memcpy(pg.data() + end, bytes.data(), bytes.size());
        used += 3 + bytes.size();
    }
    // For the first ZNAME leaf: 3 entries × 3 bytes plus 5 + 0 + 4 key bytes use 18, leaving 470.
    pg[12] = static_cast<char>((488 - used) & 0xFF);
    pg[13] = static_cast<char>((488 - used) >> 8);
    return pg;
}

// Offsets match what the pinned layout reads. Root at 0, no free page at 4, key length at 12,
// options at 14, the expression's length at 510 and its text at 512.
std::string handHeader(std::uint32_t root, std::uint16_t keyLen, std::uint8_t opt, const std::string& expr,
                       const std::string& forExpr = "") {
    std::string h(1024, '\0');
    put32(h, 0, root);
    put32(h, 4, 0xFFFFFFFF);
    h[12] = static_cast<char>(keyLen);
    h[14] = static_cast<char>(opt);
    h[15] = 1;
    if (!expr.empty()) {
        h[510] = static_cast<char>(expr.size() + 1);
        // Cleared here and set again below when a FOR condition follows.
        h[506] = 0;
        std::memcpy(h.data() + 512, expr.data(), expr.size());
    }
    if (!forExpr.empty()) {
        // In the pool after the key expression and its NUL.
        h[504] = static_cast<char>(expr.size() + 1);
        h[506] = static_cast<char>(forExpr.size() + 1);
        std::memcpy(h.data() + 512 + expr.size() + 1, forExpr.data(), forExpr.size());
    }
    return h;
}

// A compound index made byte by byte, as another program would write it:
// two tags (created "ZNAME" first), one of them with an interior root over
// two leaves, the other with a FOR condition.
std::string handMadeCdx() {
    // 0: directory header, 1024: ZNAME header, 2048: AMT header,
    // 3072: ZNAME root (interior), 3584 and 4096: ZNAME leaves,
    // 4608: AMT leaf, 5120: directory leaf.
    std::string f = handHeader(5120, 10, 0xE0, "");
    // Key length 6 is the width of NAME in the table the hand test creates.
    f += handHeader(3072, 6, 0x60, "NAME");
    // Key length 8 is the sortable double that cdxDouble writes.
    f += handHeader(4608, 8, 0x68, "AMOUNT", "AMOUNT > 0");  // the records with an amount
    // Interior entries are a 6-byte key, a big-endian record and a big-endian child offset, 14
    // bytes each. BETA (record 3) points to the leaf at 3584, and GAMMA (record 2) to the leaf at
    // 4096.
    std::string root(512, '\0');
    root[0] = 1;
    root[2] = 2;
    put32(root, 4, 0xFFFFFFFF);
    put32(root, 8, 0xFFFFFFFF);
    std::memcpy(root.data() + 12, "BETA  ", 6);
    putBe32(root, 18, 3);
    putBe32(root, 22, 3584);
    std::memcpy(root.data() + 26, "GAMMA ", 6);
    putBe32(root, 32, 2);
    putBe32(root, 36, 4096);
    f += root;
    // Keys: ALPHA(4) ALPHA(1) BETA(3) | DELTA(5) GAMMA(2); equal keys out of
    // record order.
    f += handLeaf(2, 0xFFFFFFFF, 4096, {{4, 0, 1, "ALPHA"}, {1, 5, 1, ""}, {3, 0, 2, "BETA"}});
    // The second leaf points back to 3584 and has no right sibling.
    f += handLeaf(2, 3584, 0xFFFFFFFF, {{5, 0, 1, "DELTA"}, {2, 0, 1, "GAMMA"}});
    // AMT: 2.5 (rec 2), 10 (rec 1) as sortable doubles, trailing zero bytes cut.
    unsigned char a[8], b[8];
    // Each entry keeps only the first 2 bytes of the double. With a trailing count of 6, that
    // makes up the 8-byte key length.
    dbf::cdxDouble(2.5, a);
    dbf::cdxDouble(10, b);
    f += handLeaf(3, 0xFFFFFFFF, 0xFFFFFFFF,
                  {{2, 0, 6, std::string(reinterpret_cast<char*>(a), 2)}, {1, 0, 6, std::string(reinterpret_cast<char*>(b + 0), 2)}});
    // Directory keys are tag names padded to 10: 3 + 7 and 5 + 5. Each entry's record field holds
    // the offset of that tag's header. AMT comes before ZNAME, sorted by name.
    f += handLeaf(3, 0xFFFFFFFF, 0xFFFFFFFF, {{2048, 0, 7, "AMT"}, {1024, 0, 5, "ZNAME"}});
    return f;
}

}  // namespace

TEST(Cdx, ReadsAFileMadeByHand) {
    Install install;
    ScratchDir dir;
    std::string p = dir / "HAND.DBF";
    dbf::Table::create(p, {{"NAME", 'C', 6, 0}, {"AMOUNT", 'N', 6, 1}});
    {
        // The records are written through the NTX driver. The only index is then the HAND.CDX
        // written below, named after HAND.DBF.
        auto t = dbf::Table::open(p, idxtest::exclusive("DBFNTX"));
        const char* names[] = {"ALPHA", "GAMMA", "BETA", "ALPHA", "DELTA"};
        // Only records 1 and 2 have an amount above 0, so only they pass the AMT tag's FOR
        // condition.
        double amounts[] = {10, 2.5, 0, 0, 0};
        for (int i = 0; i < 5; ++i) {
            t->append();
            t->put("NAME", Value::text(names[i]));
            t->put("AMOUNT", Value::number(amounts[i], 6, 1));
        }
        t->commit();
    }
    writeFile(dir / "HAND.CDX", handMadeCdx());
    auto t = dbf::Table::open(p, idxtest::exclusive());
    ASSERT_EQ(t->orderCount(), 2);
    EXPECT_EQ(t->order(1).name(), "ZNAME");  // creation order, not name order
    EXPECT_EQ(t->order(2).name(), "AMT");
    // Equal keys come in record order even where the file has them otherwise.
    EXPECT_EQ(idxtest::walk(t->order(1)), (std::vector<std::uint32_t>{1, 4, 3, 5, 2}));
    EXPECT_EQ(idxtest::walk(t->order(2)), (std::vector<std::uint32_t>{2, 1}));
    t->setOrder(2);
    EXPECT_TRUE(t->seek(Value::number(10)));
    EXPECT_EQ(t->recno(), 1u);
    t->setOrder(1);
    // "DEL" is a prefix of DELTA, record 5, and is reached through the interior root.
    EXPECT_TRUE(t->seek(Value::text("DEL")));
    EXPECT_EQ(t->recno(), 5u);
}

TEST(Cdx, DamagedFilesGiveAnErrorNamingTheFile) {
    Install install;
    Catalogue c;
    c.create();
    const std::string cdx = c.dir / "Work.cdx";
    // Each case damages a fresh copy of these bytes, so one case's damage never carries into the
    // next.
    const std::string good = readFile(cdx);
    // The first tag's header sits at 1024, as in the pinned layout, with its root offset in its
    // first four bytes.
    const std::uint32_t tagHeader = 1024;
    const std::uint32_t tagRoot = le32(good, tagHeader);
    // Several cases patch an interior node, so the 3000-row tag must have a root that is not a
    // leaf.
    ASSERT_EQ(static_cast<unsigned char>(good[tagRoot]) & 2, 0) << "the first tag needs an interior root";
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    // Worked offsets. In the loop case the first interior entry's child is at root + 12 + 8 + 4:
    // an 8-byte key, then a 4-byte record, then the child. It is pointed back at the root. In the
    // impossible-length case the bytes F0 01 read 496.
    std::vector<Case> cases = {
        {"directory root outside", [](std::string& f) { put32(f, 0, 0x7FFFFE00); }, "fuera del archivo"},
        {"truncated", [](std::string& f) { f.resize(1000); }, "m\xE1s corto que"},
        {"tag root outside", [&](std::string& f) { put32(f, tagHeader, static_cast<std::uint32_t>(f.size())); },
         "fuera del archivo"},
        {"key length contradicts the key", [&](std::string& f) { f[tagHeader + 12] = 12; }, "claves de 12 bytes"},
        {"key length impossible", [&](std::string& f) { f[tagHeader + 12] = static_cast<char>(0xF0); f[tagHeader + 13] = 1; },
         "claves de 496 bytes, fuera de 1..240"},
        {"loop in the tree", [&](std::string& f) { putBe32(f, tagRoot + 12 + 8 + 4, tagRoot); }, "se llega dos veces"},
        {"interior node claims too many keys", [&](std::string& f) { f[tagRoot + 2] = 120; }, "dice tener"},
        {"leaf claims too many keys",
         [&](std::string& f) {
             // Finds the first page from 2048 whose attribute byte is exactly 2, a leaf that is
             // not the root, and sets its key count to 0x01FF.
             std::uint32_t leaf = 0;
             for (std::uint32_t o = 2048; o + 512 <= f.size(); o += 512)
                 if (o != tagRoot && (static_cast<unsigned char>(f[o]) == 2)) { leaf = o; break; }
             f[leaf + 2] = static_cast<char>(0xFF);
             f[leaf + 3] = 0x01;
         },
         "dice tener"},
        {"expression pool overrun", [&](std::string& f) { f[tagHeader + 510] = static_cast<char>(0xFF); f[tagHeader + 511] = 0x02; },
         "se sale del \xE1rea de expresiones"},
    };
    // Each damaged copy replaces Work.cdx. Every order is walked after the open, because some
    // damage shows only when its nodes are read. The error must name Work.cdx and carry the
    // expected problem text.
    for (const Case& k : cases) {
        std::string bad = good;
        k.damage(bad);
        writeFile(cdx, bad);
        try {
            auto t = dbf::Table::open(c.path, idxtest::exclusive());
            for (int n = 1; n <= t->orderCount(); ++n) idxtest::walk(t->order(n));
            ADD_FAILURE() << k.what << ": no error";
        } catch (const dbf::Error& e) {
            EXPECT_NE(std::string(e.what()).find("Work.cdx"), std::string::npos) << k.what << ": " << e.what();
            EXPECT_NE(e.problem().find(k.message), std::string::npos) << k.what << ": " << e.problem();
        }
    }
}

// An error of a key or FOR expression names the index file and the order as
// well as the cause: on INDEX ON, and on first use of a file whose key names
// a field the table no longer has.
TEST(Cdx, ExpressionErrorsNameTheIndexFileAndTheOrder) {
    Install install;
    ScratchDir dir;
    const std::string path = dir / "Orders.dbf";
    dbf::Table::create(path, idxtest::structure());
    {
        auto t = dbf::Table::open(path, idxtest::exclusive());
        idxtest::fill(*t, idxtest::generate(20, 3));
    }
    dbf::TagOptions badFor;
    badFor.forExpr = "NOFOR > 1";
    const std::string cdx = dir / "Orders.cdx";
    const std::string ntx = dir / "BYNOFLD.NTX";
    struct Case {
        const char* what;
        std::function<void(dbf::Table&)> run;
        std::vector<std::string> says;  // parts of the error's text
    };
    // The first expected part is also the exact file the error must report: Orders.cdx for tags,
    // the NTX path for the NTX case. The NTX's order is named after its file, BYNOFLD.
    const std::vector<Case> cases = {
        {"a tag key on an unknown field", [](dbf::Table& t) { dbf::indexOnTag(t, "NOFIELD", "BYNOFLD"); },
         {cdx, "order BYNOFLD", "key expression \"NOFIELD\"", "no existe la variable, ni un campo de la tabla seleccionada con ese nombre: NOFIELD"}},
        {"a FOR condition on an unknown field", [&](dbf::Table& t) { dbf::indexOnTag(t, "CODE", "CODEFOR", badFor); },
         {cdx, "order CODEFOR", "FOR expression \"NOFOR > 1\"", "NOFOR"}},
        {"a key that does not compile", [](dbf::Table& t) { dbf::indexOnTag(t, "CODE +", "BROKEN"); },
         {cdx, "order BROKEN", "key expression \"CODE +\"", "no se puede compilar"}},
        {"an NTX key on an unknown field", [&](dbf::Table& t) { dbf::indexOnNtx(t, "NOFIELD", ntx); },
         {ntx, "order BYNOFLD", "no existe la variable, ni un campo de la tabla seleccionada con ese nombre: NOFIELD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh table for each case, so a failed INDEX ON in one case leaves nothing that the
        // next case sees.
        auto t = dbf::Table::open(path, idxtest::exclusive());
        try {
            c.run(*t);
            ADD_FAILURE() << "no error";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.file(), c.says[0]);
            for (const std::string& part : c.says)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << part << " in " << e.what();
        }
    }

    // A tag written over a field that the table has lost: the open refuses
    // the file, naming it, the tag and the field.
    const std::string other = dir / "Other.dbf";
    // A separate index file, not the production one, passed by name to indexOnTag and later opened
    // with openIndex.
    const std::string otherCdx = dir / "NAMES.CDX";
    dbf::Table::create(other, idxtest::structure());
    {
        auto t = dbf::Table::open(other, idxtest::exclusive());
        idxtest::fill(*t, idxtest::generate(20, 4));
        dbf::indexOnTag(*t, "NAME", "BYNAME", {}, otherCdx);
    }
    // Recreates Other.dbf with only CODE, so NAMES.CDX now keys on a field the table lacks.
    dbf::Table::create(other, {{"CODE", 'C', 8, 0}});
    auto t = dbf::Table::open(other, idxtest::exclusive());
    for (int i = 0; i < 20; ++i) t->append();
    // The refusal may come from openIndex or from the first use of the order. In either case it
    // must name NAMES.CDX, the order BYNAME and the missing field.
    try {
        t->setOrder(dbf::openIndex(*t, otherCdx));
        t->goTop();
        t->append();
        ADD_FAILURE() << "no error";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.file(), otherCdx);
        for (const char* part : {"(orden BYNAME: ", "expresi\xF3n de clave \"NAME\"", "NAME no es un campo de Other.dbf"})
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << part << " in " << e.what();
    }
}
