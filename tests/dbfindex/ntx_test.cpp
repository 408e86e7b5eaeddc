// Clipper (NTX) indexes: built over a generated table in the order a sort in
// the test gives, reopened, maintained, descending with ties in record
// order, the byte layout of a small file, and damaged files.
#include <gtest/gtest.h>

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

// The stream is opened in binary mode, so the bytes come back exactly as the file holds them; the
// damage cases below edit this copy by offset.
std::string readAll(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
// Truncating on open means a shorter copy, such as the 700-byte case, replaces the file instead of
// leaving its old tail behind.
void writeAll(const std::string& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// The top byte is widened to uint32 before the shift by 24, so a byte of 0x80 or more cannot reach
// an int's sign bit; bytes 00 04 00 00 give 1024.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
           (static_cast<unsigned char>(s[at + 2]) << 16) | (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24);
}
std::uint16_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}
// A text in a 256-byte field of the header, padded with bytes 0.
void putText(std::string& s, std::size_t at, const std::string& text) {
    // The 256 bytes at `at` are replaced exactly, so the file keeps its size; `text` must be at
    // most 256 bytes. The cases below write the key expression at offset 22 this way.
    s.replace(at, 256, text + std::string(256 - text.size(), '\0'));
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    // Lowest byte first: 0x00FFFC00 is written as 00 FC FF 00.
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// `dir` is declared before `path`, so the scratch directory exists when `path` is built from it.
// `rows` mirrors the table's contents, and the tests compute every expected order from it.
struct NtxTable {
    ScratchDir dir;
    std::string path = dir / "TEMPRODU.DBF";
    std::vector<Row> rows = idxtest::generate(4000, 23);
    NtxTable() {
        dbf::Table::create(path, idxtest::structure());
        auto t = dbf::Table::open(path, idxtest::exclusive("DBFNTX"));
        idxtest::fill(*t, rows);
    }
    // Each call opens a new exclusive handle with the NTX driver, so nothing is kept from an
    // earlier open.
    std::unique_ptr<dbf::Table> open() { return dbf::Table::open(path, idxtest::exclusive("DBFNTX")); }
};

}  // namespace

TEST(Ntx, KeysFollowASortInTheTestAndSurviveReopening) {
    NtxTable w;
    using idxtest::pad;
    using idxtest::sortedBy;
    // `want` is the record order a walk must give, worked out from the mirrored rows instead of
    // from the index.
    struct Case {
        const char* file;
        const char* key;
        bool descending;
        std::vector<std::uint32_t> want;
    };
    std::vector<Case> cases = {
        {"BYCODE.NTX", "CODE", false, sortedBy<std::string>(w.rows, [](const Row& r) { return pad(r.code, 8); })},
        {"BYAMT.NTX", "AMOUNT", false, sortedBy<double>(w.rows, [](const Row& r) { return r.amount; })},
        {"BYAMTD.NTX", "AMOUNT", true,
         sortedBy<double>(w.rows, [](const Row& r) { return r.amount; }, std::greater<double>())},
        {"BYDAY.NTX", "DAY", false, sortedBy<int>(w.rows, [](const Row& r) { return r.day; })},
        {"BYCOMP.NTX", "CODE+DTOS(DAY)", false,
         sortedBy<std::string>(w.rows, [](const Row& r) { return pad(r.code, 8) + xb::date::dtos(r.day); })},
    };
    {
        // The first handle lives only in this scope, so it is closed before the reopen below, and
        // those orders must be read back from the files.
        auto t = w.open();
        for (const Case& c : cases) {
            dbf::TagOptions o;
            o.descending = c.descending;
            int n = dbf::indexOnNtx(*t, c.key, w.dir / c.file, o);
            EXPECT_EQ(idxtest::walk(t->order(n)), c.want) << c.file;
            EXPECT_EQ(idxtest::walkBack(t->order(n)), c.want) << c.file;
        }
    }
    auto t = w.open();
    for (const Case& c : cases) {
        // Orders are numbered in the order the files are opened, so BYCODE.NTX, opened first, is
        // order 1, which the lookup by the lowercase name below relies on.
        int n = dbf::openNtxIndex(*t, w.dir / c.file);
        EXPECT_EQ(idxtest::walk(t->order(n)), c.want) << c.file;
        // After the reopen, the key expression and the direction can come only from each file's
        // header.
        EXPECT_EQ(t->order(n).keyExpression(), c.key);
        EXPECT_EQ(t->order(n).descending(), c.descending);
    }
    EXPECT_EQ(t->orderByName("bycode"), 1);
}

TEST(Ntx, SeeksMaintenanceAndZap) {
    NtxTable w;
    std::string idx = w.dir / "AMT.NTX";
    std::string idx2 = w.dir / "CODE.NTX";
    {
        auto t = w.open();
        dbf::indexOnNtx(*t, "AMOUNT", idx);
        dbf::indexOnNtx(*t, "UPPER(CODE)", idx2);
        // Every seventh record from 3 (3, 10, 17, ...) changes both key fields. The mirror is
        // updated first, so the sorted lists later match the files.
        for (std::uint32_t r = 3; r <= 4000; r += 7) {
            t->goTo(r);
            w.rows[r - 1].amount = -w.rows[r - 1].amount - 1.25;
            w.rows[r - 1].code = "Q" + std::to_string(r);
            t->put("AMOUNT", Value::number(w.rows[r - 1].amount, 12, 2));
            t->put("CODE", Value::text(w.rows[r - 1].code));
        }
        // These 300 appended rows are added to both open orders; the mirror grows to 4300 rows to
        // match.
        std::vector<Row> more = idxtest::generate(300, 99);
        idxtest::fill(*t, more);
        w.rows.insert(w.rows.end(), more.begin(), more.end());
    }
    auto t = w.open();
    int a = dbf::openNtxIndex(*t, idx);
    int c = dbf::openNtxIndex(*t, idx2);
    EXPECT_EQ(idxtest::walk(t->order(a)), idxtest::sortedBy<double>(w.rows, [](const Row& r) { return r.amount; }));
    EXPECT_EQ(idxtest::walk(t->order(c)),
              idxtest::sortedBy<std::string>(w.rows, [](const Row& r) { return idxtest::pad(r.code, 8); }));
    // A number sought in a numeric key; soft seek between keys.
    const Row* some = nullptr;
    for (const Row& r : w.rows)
        if (!r.deleted && r.amount < -10) { some = &r; break; }
    ASSERT_NE(some, nullptr);
    t->setOrder(a);
    // The match is checked by amount instead of record number, because other rows may hold an
    // equal amount.
    EXPECT_TRUE(t->seek(Value::number(some->amount)));
    EXPECT_EQ(w.rows[t->recno() - 1].amount, some->amount);
    // A soft seek past every key finds nothing and leaves the table at eof.
    EXPECT_FALSE(t->seek(Value::number(1e9), true));
    EXPECT_TRUE(t->eof());
    t->setOrder(c);
    // The changed codes begin with Q, so a prefix seek on UPPER(CODE) lands on one whose first two
    // letters are Q1, such as Q10.
    EXPECT_TRUE(t->seek(Value::text("Q1")));
    EXPECT_EQ(w.rows[t->recno() - 1].code.substr(0, 2), "Q1");
    t->zap();
    EXPECT_EQ(t->order(a).keyCount(), 0u);
    t.reset();
    t = w.open();
    // The emptied order is also empty after a reopen, so the zap reached the file.
    EXPECT_EQ(t->order(dbf::openNtxIndex(*t, idx)).keyCount(), 0u);
}

TEST(Ntx, LayoutOfASmallFileIsPinned) {
    ScratchDir dir;
    std::string p = dir / "t.dbf";
    dbf::Table::create(p, {{"CODE", 'C', 4, 0}});
    auto t = dbf::Table::open(p, idxtest::exclusive("DBFNTX"));
    for (const char* c : {"B", "A", "C"}) {
        t->append();
        t->put("CODE", Value::text(c));
    }
    t->commit();
    dbf::TagOptions o;
    o.unique = true;
    dbf::indexOnNtx(*t, "CODE", dir / "T.NTX", o);
    std::string f = readAll(dir / "T.NTX");
    // One 1024-byte header page plus one 1024-byte page that holds all three keys as the root.
    ASSERT_EQ(f.size(), 2048u);
    EXPECT_EQ(le16(f, 0), 6);           // signature
    EXPECT_EQ(le32(f, 4), 1024u);       // root
    EXPECT_EQ(le16(f, 12), 12);         // item size
    EXPECT_EQ(le16(f, 14), 4);          // key size
    EXPECT_EQ(le16(f, 16), 0);          // decimals
    EXPECT_EQ(le16(f, 18), 72);         // items per page: 1022 / 14 - 1
    // Half of the 72 items per page.
    EXPECT_EQ(le16(f, 20), 36);
    EXPECT_EQ(f.substr(22, 5), std::string("CODE\0", 5));
    EXPECT_EQ(f[278], 1);               // unique
    EXPECT_EQ(f[280], 0);               // ascending
    const std::size_t P = 1024;
    // The root holds all three unique keys: A, B and C.
    EXPECT_EQ(le16(f, P), 3);
    // 2 bytes of count plus 73 two-byte offsets (72 items and the last child-only slot) put the
    // first item at byte 148 of the page.
    const std::size_t first = 2 + 2 * 73;
    EXPECT_EQ(le16(f, P + 2), first);
    EXPECT_EQ(le16(f, P + 4), first + 12);
    // Items: child 0, record, key.
    EXPECT_EQ(le32(f, P + first), 0u);
    // Items are 12 bytes each: a child of 4 bytes, a record of 4 and a key of 4. In key order, A
    // is record 2.
    EXPECT_EQ(le32(f, P + first + 4), 2u);
    EXPECT_EQ(f.substr(P + first + 8, 4), "A   ");
    // The second item is B, record 1; the third, at 24 bytes from the first, holds C padded to the
    // key width.
    EXPECT_EQ(le32(f, P + first + 12 + 4), 1u);
    EXPECT_EQ(f.substr(P + first + 24 + 8, 4), "C   ");
}

TEST(Ntx, DamagedFilesGiveAnErrorNamingTheFile) {
    NtxTable w;
    std::string idx = w.dir / "DAMAGED.NTX";
    {
        auto t = w.open();
        dbf::indexOnNtx(*t, "CODE", idx);
    }
    const std::string good = readAll(idx);
    const std::uint32_t root = le32(good, 4);
    // The same 2 + 2 × (items + 1) offset as in the layout test, taken from this file's header.
    const std::size_t firstItem = 2 + 2 * (le16(good, 18) + 1);
    // The loop case points the root's first child back at the root, which needs a nonzero child
    // pointer here.
    ASSERT_NE(le32(good, root + firstItem), 0u) << "the root must be an interior page";
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    // Some numbers: 0x00FFFC00 is a multiple of 1024 yet far past the end; 700 bytes is less than
    // the header; in the key-size case 17 = 9 + 8 and 1022 / 19 − 1 = 52 agree with each other, so
    // only the key size clashes with the expression; and offset 0x03F8 = 1016 plus a 12-byte item
    // passes 1024.
    std::vector<Case> cases = {
        {"signature", [](std::string& f) { f[0] = 0x55; }, "firma"},
        {"truncated", [](std::string& f) { f.resize(700); }, "m\xE1s corto que"},
        {"root outside", [](std::string& f) { put32(f, 4, 0x00FFFC00); }, "fuera del archivo"},
        {"item size contradicts key size", [](std::string& f) { f[12] = 40; }, "el tama\xF1o de entrada"},
        {"key size contradicts the key", [](std::string& f) { f[14] = 9; f[12] = 17; f[18] = 52; }, "claves de 9 bytes"},
        {"too many items per page", [](std::string& f) { f[18] = static_cast<char>(0xF0); }, "no caben en una p\xE1gina"},
        {"loop", [&](std::string& f) { put32(f, root + firstItem, root); }, "se llega dos veces"},
        {"page claims too many items", [&](std::string& f) { f[root] = 120; }, "dice tener"},
        {"item offset past the page", [&](std::string& f) { f[root + 2] = static_cast<char>(0xF8); f[root + 3] = 0x03; },
         "se sale de la p\xE1gina"},
        // Widths that wrapped past 2^31 once built texts of gigabytes.
        {"key of a wrapped width", [](std::string& f) { putText(f, 22, "CODE+STR(1,-3000000000)+STR(1,4,4294967298)"); },
         "la cabecera da claves de"},
    };
    // Each case damages a fresh copy of the good bytes. The error may come at the open or during
    // the walk, so both run inside the try.
    for (const Case& k : cases) {
        std::string bad = good;
        k.damage(bad);
        writeAll(idx, bad);
        try {
            auto t = w.open();
            int n = dbf::openNtxIndex(*t, idx);
            idxtest::walk(t->order(n));
            ADD_FAILURE() << k.what << ": no error";
        } catch (const dbf::Error& e) {
            EXPECT_NE(std::string(e.what()).find("DAMAGED.NTX"), std::string::npos) << k.what << ": " << e.what();
            EXPECT_NE(e.problem().find(k.message), std::string::npos) << k.what << ": " << e.problem();
        }
    }
}

TEST(Ntx, AKeyOfGigabytesIsRefusedNotBuilt) {
    // A damaged header whose key expression asks for a text of gigabytes:
    // refused at the open with the run time's "texto demasiado largo", naming the
    // file, instead of taking gigabytes.
    NtxTable w;
    std::string idx = w.dir / "WIDE.NTX";
    {
        auto t = w.open();
        dbf::indexOnNtx(*t, "CODE", idx);
    }
    std::string bad = readAll(idx);
    // A width of ten billion does not fit in 32 bits.
    putText(bad, 22, "STR(AMOUNT,10000000000)");
    writeAll(idx, bad);
    auto t = w.open();
    try {
        dbf::openNtxIndex(*t, idx);
        ADD_FAILURE() << "no error";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.file(), idx);
        EXPECT_NE(std::string(e.what()).find("texto demasiado largo"), std::string::npos) << e.what();
    }
    // The refused open leaves no order attached to the table.
    EXPECT_EQ(t->orderCount(), 0);
}
