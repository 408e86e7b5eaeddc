// DBF and FPT files: structure, field round trips, header variants as real
// files carry them, navigation with deleted records, damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/dbf/settings.h"
#include "platform/dbf/table.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "tests/dbf/fixtures.h"

using dbftest::RawDbf;
using dbftest::ScratchDir;
using xb::Value;

namespace {

// Copies the process-wide settings when it is built and writes them back when it goes out of
// scope. A test that flips hideDeleted therefore hands every later test the settings it found.
// Declare it before the first change to the settings.
struct SettingsGuard {
    dbf::Settings saved = dbf::settings();
    ~SettingsGuard() { dbf::settings() = saved; }
};

// Options for a non-shared open. The tests that write, zap or check exact file sizes use it. A
// bare open(p) is the shared kind: the zap test expects such an open to refuse ZAP.
dbf::OpenOptions exclusive() {
    dbf::OpenOptions o;
    o.shared = false;
    return o;
}

// Shorthand that turns a calendar date into the day number that Value::date takes and
// get(...).day() returns.
xb::DayNumber ymd(int y, int m, int d) { return xb::date::fromYmd(y, m, d); }

}  // namespace

TEST(DbfTable, RoundTripOfDbaseAndFoxProTypes) {
    ScratchDir dir;
    std::string p = dir / "round.dbf";
    // Seven fields covering character, fixed and float numbers, date, logical and memo. The memo
    // field is what makes create write a companion memo file, and the version byte checked below
    // reflects it.
    dbf::Table::create(p, {{"NAME", 'C', 12, 0},
                           {"QTY", 'N', 8, 0},
                           {"AMOUNT", 'N', 12, 2},
                           {"RATE", 'F', 10, 4},
                           {"DAY", 'D', 8, 0},
                           {"OK", 'L', 1, 0},
                           {"NOTES", 'M', 10, 0}});
    {
        auto t = dbf::Table::open(p, exclusive());
        EXPECT_EQ(t->version(), 0xF5);  // FoxPro with FPT memo
        ASSERT_TRUE(t->append());
        t->put("NAME", Value::text("Cliente Uno"));
        t->put("QTY", Value::number(-42));
        // The third decimal is a five and the expected result rounds up. The stored text is
        // 1234.57, right-aligned in 12 places, as the raw() check further down shows.
        t->put("AMOUNT", Value::number(1234.565));  // half away from zero
        t->put("RATE", Value::number(0.125));
        t->put("DAY", Value::date(ymd(2024, 12, 31)));
        t->put("OK", Value::logical(true));
        t->put("NOTES", Value::text("linea 1\r\nlinea 2"));
        // This append is left untouched, so the reads after reopening show what each type gives
        // for a blank record.
        ASSERT_TRUE(t->append());  // blank record
    }
    // The block above ended the first open, so every read below goes through a fresh open of what
    // was written.
    auto t = dbf::Table::open(p, exclusive());
    ASSERT_EQ(t->recCount(), 2u);
    t->goTop();
    // Character fields come back padded to their width: eleven characters plus one blank for width
    // 12.
    EXPECT_EQ(t->get("NAME").str(), "Cliente Uno ");
    Value qty = t->get("QTY");
    EXPECT_EQ(qty.num(), -42);
    // get keeps the field's width and decimals on the number. That is what lets xb::str format
    // AMOUNT as five blanks and 1234.57, twelve places in all.
    EXPECT_EQ(qty.width(), 8);
    EXPECT_EQ(qty.decimals(), 0);
    Value amount = t->get("AMOUNT");
    EXPECT_DOUBLE_EQ(amount.num(), 1234.57);
    EXPECT_EQ(amount.width(), 12);
    EXPECT_EQ(amount.decimals(), 2);
    EXPECT_EQ(xb::str(amount), "     1234.57");
    EXPECT_DOUBLE_EQ(t->get("RATE").num(), 0.125);
    EXPECT_EQ(t->get("DAY").day(), ymd(2024, 12, 31));
    EXPECT_TRUE(t->get("OK").log());
    EXPECT_EQ(t->get("NOTES").str(), "linea 1\r\nlinea 2");
    EXPECT_EQ(t->field("AMOUNT").raw(), "     1234.57");
    t->skip();
    EXPECT_EQ(t->get("NAME").str(), std::string(12, ' '));
    EXPECT_EQ(t->get("QTY").num(), 0);
    // An empty date still reads as a date value, carrying xb::kEmptyDate, rather than as some
    // other type.
    EXPECT_TRUE(t->get("DAY").isDate());
    EXPECT_EQ(t->get("DAY").day(), xb::kEmptyDate);
    EXPECT_FALSE(t->get("OK").log());
    EXPECT_EQ(t->get("NOTES").str(), "");
    // The structure as listed, in order.
    dbf::Structure s = t->structure();
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[2].name, "AMOUNT");
    EXPECT_EQ(s[2].type, 'N');
    EXPECT_EQ(s[2].length, 12);
    EXPECT_EQ(s[2].decimals, 2);
    EXPECT_EQ(s[6].length, 10);
}

TEST(DbfTable, RoundTripOfVisualFoxProTypes) {
    ScratchDir dir;
    std::string p = dir / "vfp.dbf";
    dbf::Table::create(p, {{"N", 'I', 4, 0}, {"D", 'B', 8, 3}, {"Y", 'Y', 8, 4}, {"T", 'T', 8, 0}, {"M", 'M', 4, 0}});
    {
        auto t = dbf::Table::open(p, exclusive());
        EXPECT_EQ(t->version(), 0x30);
        // 32 for the header, plus five descriptors of 32, plus the terminator byte, plus 263,
        // gives 456. This is the same sum that computed() in the header-length test uses when
        // vfpBacklink is set.
        EXPECT_EQ(t->headerLength(), 32u + 5 * 32 + 1 + 263);
        ASSERT_TRUE(t->append());
        t->put(0, Value::number(-123456));
        t->put(1, Value::number(3.14159));
        t->put(2, Value::number(12.3456));
        // The T field is given a date value and must read back the same day.
        t->put(3, Value::date(ymd(2023, 2, 28)));
        // A 300-character memo checks that a long text survives the 4-byte memo pointer both ways.
        t->put(4, Value::text(std::string(300, 'x')));
    }
    auto t = dbf::Table::open(p, exclusive());
    EXPECT_EQ(t->get(0).num(), -123456);
    EXPECT_DOUBLE_EQ(t->get(1).num(), 3.14159);
    EXPECT_DOUBLE_EQ(t->get(2).num(), 12.3456);
    EXPECT_EQ(t->get(3).day(), ymd(2023, 2, 28));
    EXPECT_EQ(t->get(4).str(), std::string(300, 'x'));
}

TEST(DbfTable, MemoRewrittenInPlaceOrAppended) {
    ScratchDir dir;
    // The extension is upper case, and the check below expects the memo file created beside it to
    // follow that case.
    std::string p = dir / "memo.DBF";
    dbf::Table::create(p, {{"M", 'M', 10, 0}});
    EXPECT_TRUE(std::filesystem::exists(dir / "memo.FPT"));  // the table's case
    auto t = dbf::Table::open(p, exclusive());
    ASSERT_TRUE(t->append());
    t->put(0, Value::text("short"));
    // Committing before each file_size call means the size on disk can be compared against the
    // write just made.
    t->commit();
    auto sizeAfterFirst = std::filesystem::file_size(dir / "memo.FPT");
    // Two characters more than "short" still fit the block the first text took, so the memo file
    // must keep the size it had.
    t->put(0, Value::text("shorter"));  // fits the same block
    t->commit();
    EXPECT_EQ(std::filesystem::file_size(dir / "memo.FPT"), sizeAfterFirst);
    t->put(0, Value::text(std::string(200, 'z')));  // needs more blocks
    t->commit();
    EXPECT_GT(std::filesystem::file_size(dir / "memo.FPT"), sizeAfterFirst);
    t->goTop();
    EXPECT_EQ(t->get(0).str(), std::string(200, 'z'));
    // Emptying a memo leaves its pointer field all blanks rather than a block number.
    t->put(0, Value::text(""));
    EXPECT_EQ(t->field(0).raw(), std::string(10, ' '));
}

TEST(DbfTable, WritesAreCheckedBeforeAnythingChanges) {
    ScratchDir dir;
    std::string p = dir / "w.dbf";
    dbf::Table::create(p, {{"CODE", 'C', 3, 0}, {"AMT", 'N', 6, 2}, {"D", 'D', 8, 0}});
    auto t = dbf::Table::open(p, exclusive());
    ASSERT_TRUE(t->append());
    // Text longer than a C field is cut to the width, not refused: "ABCDEF" in a width of 3
    // becomes "ABC".
    t->put("CODE", Value::text("ABCDEF"));  // cut to the width
    EXPECT_EQ(t->get("CODE").str(), "ABC");
    t->put("AMT", Value::number(999.99));
    struct Case {
        const char* field;
        Value v;
        dbf::ErrorKind kind;
    } cases[] = {
        {"AMT", Value::number(1000.0), dbf::ErrorKind::DataWidth},  // 1000.00 needs 7 places
        {"AMT", Value::text("1"), dbf::ErrorKind::Argument},
        {"CODE", Value::number(1), dbf::ErrorKind::Argument},
        {"D", Value::text("20240101"), dbf::ErrorKind::Argument},
        {"NOPE", Value::number(1), dbf::ErrorKind::Argument},
    };
    // Each case must throw a dbf::Error of the listed kind. A put that returns normally is
    // reported, with the value described.
    for (const Case& c : cases) {
        try {
            t->put(c.field, c.v);
            ADD_FAILURE() << c.field << " accepted " << xb::describe(c.v);
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.field << ": " << e.what();
        }
    }
    // None of the refused puts above may have touched the record, so AMT still reads the last good
    // value, 999.99.
    EXPECT_EQ(t->get("AMT").num(), 999.99);
    // A number too large is told in Spanish with the field, what it holds
    // and the table; fits() says the same beforehand.
    EXPECT_FALSE(t->fits(t->fieldIndex("AMT"), Value::number(1000.0)));
    // -99.99 takes exactly six places (sign, two digits, point, two decimals), so it fits where
    // 1000.00, needing seven, does not.
    EXPECT_TRUE(t->fits(t->fieldIndex("AMT"), Value::number(-99.99)));
    try {
        t->put("AMT", Value::number(1000.0));
        ADD_FAILURE() << "accepted";
    } catch (const dbf::Error& e) {
        // problem() is the message alone. utf8To1252 turns the UTF-8 literal into the code page of
        // the engine's text, so the comparison is byte for byte: field, value, width, decimals,
        // largest value and table name.
        EXPECT_EQ(e.problem(), xb::cp::utf8To1252("el número 1000.00 no cabe en el campo AMT de la tabla W, que guarda "
                                                  "números de 6 posiciones con 2 decimales, hasta 999.99: revise el "
                                                  "dato de donde sale esa cifra"));
    }
    // Writing at the end of the file is an error, not a silent loss.
    t->goTo(99);
    EXPECT_TRUE(t->eof());
    EXPECT_THROW(t->put("CODE", Value::text("X")), dbf::Error);
}

TEST(DbfTable, StructureCopyWithAddedFieldAndBadStructures) {
    ScratchDir dir;
    dbf::Table::create(dir / "fac.dbf", {{"FAC_TIPO", 'C', 2, 0}, {"FAC_NETO", 'N', 14, 2}});
    auto src = dbf::Table::open(dir / "fac.dbf", exclusive());
    // The added field goes after the source's two, so FAC_SUB is index 2. The source's decimals
    // carry over, and no records are copied.
    dbf::copyStructure(*src, dir / "gfac.dbf", {{"FAC_SUB", 'C', 4, 0}});
    auto copy = dbf::Table::open(dir / "gfac.dbf", exclusive());
    ASSERT_EQ(copy->fieldCount(), 3);
    EXPECT_EQ(copy->fieldInfo(2).name, "FAC_SUB");
    EXPECT_EQ(copy->fieldInfo(1).decimals, 2);
    EXPECT_EQ(copy->recCount(), 0u);

    // Each structure breaks creation in one way. In order: no fields, an empty name, a long name,
    // a name starting with a digit, two names differing only in case, an unknown type, as many
    // decimals as places, and zero widths for N and C.
    const dbf::Structure bad[] = {
        {},
        {{"", 'C', 1, 0}},
        {{"TOO_LONG_NAME", 'C', 1, 0}},
        {{"1ST", 'C', 1, 0}},
        {{"A", 'C', 1, 0}, {"a", 'N', 3, 0}},
        {{"X", 'Q', 1, 0}},
        {{"X", 'N', 5, 5}},
        {{"X", 'N', 0, 0}},
        {{"X", 'C', 0, 0}},
    };
    // The trace shows the first field's name, or nothing for the empty structure.
    for (const dbf::Structure& s : bad)
        EXPECT_THROW(dbf::Table::create(dir / "bad.dbf", s), dbf::Error) << (s.empty() ? "" : s[0].name);
}

// ---- navigation and the deleted rule

namespace {

// Ten records N = 1..10; records 1, 4, 5 and 10 deleted.
std::unique_ptr<dbf::Table> tenWithDeleted(const ScratchDir& dir) {
    std::string p = dir / "ten.dbf";
    dbf::Table::create(p, {{"N", 'N', 3, 0}});
    {
        auto t = dbf::Table::open(p, exclusive());
        for (int i = 1; i <= 10; ++i) {
            // deleteRecord right after the put marks the record just appended. Records 1, 4, 5 and
            // 10 end up deleted.
            t->append();
            t->put(0, Value::number(i));
            if (i == 1 || i == 4 || i == 5 || i == 10) t->deleteRecord();
        }
    }
    // Returned through a fresh exclusive open, after the writing open has closed at the end of the
    // block.
    return dbf::Table::open(p, exclusive());
}

// Record numbers visited from goTop until eof, one skip at a time. Which records it collects
// depends on hideDeleted.
std::vector<int> forward(dbf::Table& t) {
    std::vector<int> v;
    for (t.goTop(); !t.eof(); t.skip()) v.push_back(static_cast<int>(t.recno()));
    return v;
}

// The same walk from goBottom back to bof, so the list comes out in descending order.
std::vector<int> backward(dbf::Table& t) {
    std::vector<int> v;
    for (t.goBottom(); !t.bof(); t.skip(-1)) v.push_back(static_cast<int>(t.recno()));
    return v;
}

}  // namespace

TEST(DbfTable, DeletedRecordsHiddenInSkipCountAndLocate) {
    SettingsGuard sg;
    ScratchDir dir;
    auto t = tenWithDeleted(dir);
    dbf::Field n = t->field("N");
    // With deleted records hidden, the visible records are 2, 3, 6, 7, 8 and 9. The backward walk
    // must give the same records in reverse.
    dbf::settings().hideDeleted = true;
    EXPECT_EQ(forward(*t), (std::vector<int>{2, 3, 6, 7, 8, 9}));
    EXPECT_EQ(backward(*t), (std::vector<int>{9, 8, 7, 6, 3, 2}));
    EXPECT_EQ(t->count(), 6u);
    // Of the six visible records, N > 3 holds for 6, 7, 8 and 9, giving 4.
    EXPECT_EQ(t->count([&] { return n.num() > 3; }), 4u);
    EXPECT_EQ(t->recCount(), 10u);  // RECCOUNT counts every record
    // N == 4 appears only in deleted record 4, so locate finds nothing and leaves the table at end
    // of file.
    EXPECT_FALSE(t->locate([&] { return n.num() == 4; }));
    EXPECT_TRUE(t->eof());
    // Records 4 and 5 are hidden, so the first match for N >= 4 is record 6. continueLocate then
    // resumes after it and stops at 7.
    EXPECT_TRUE(t->locate([&] { return n.num() >= 4; }));
    EXPECT_EQ(t->recno(), 6u);
    EXPECT_TRUE(t->found());
    EXPECT_TRUE(t->continueLocate());
    EXPECT_EQ(t->recno(), 7u);
    t->skip();
    EXPECT_FALSE(t->found());  // a movement clears FOUND
    // GOTO reaches a deleted record, as GOTO does.
    t->goTo(4);
    EXPECT_EQ(t->recno(), 4u);
    EXPECT_TRUE(t->deleted());
    // From deleted record 4, skip(2) counts only visible records: 6 is the first step and 7 the
    // second.
    t->skip(2);
    EXPECT_EQ(t->recno(), 7u);

    dbf::settings().hideDeleted = false;
    EXPECT_EQ(t->count(), 10u);
    // With deleted records shown, locate stops on record 4. recall undeletes it, so hiding again
    // counts seven visible records instead of six.
    EXPECT_TRUE(t->locate([&] { return n.num() == 4; }));
    t->recall();
    dbf::settings().hideDeleted = true;
    EXPECT_EQ(t->count(), 7u);
}

TEST(DbfTable, EndsOfFileAndEmptyTable) {
    SettingsGuard sg;
    ScratchDir dir;
    auto t = tenWithDeleted(dir);
    // The guard leaves the settings as this test found them, and under those settings goTop passes
    // deleted record 1 and lands on 2.
    t->goTop();
    EXPECT_EQ(t->recno(), 2u);
    t->skip(-1);  // before the first visible record: BOF, staying on it
    EXPECT_TRUE(t->bof());
    EXPECT_FALSE(t->eof());
    EXPECT_EQ(t->recno(), 2u);
    t->goBottom();
    t->skip();
    EXPECT_TRUE(t->eof());
    // recCount is 10, so end of file sits on record 11. Its fields read blank, so N gives 0.
    EXPECT_EQ(t->recno(), 11u);  // the phantom record
    EXPECT_EQ(t->get(0).num(), 0);
    t->skip();
    EXPECT_TRUE(t->eof());
    // A step back from end of file passes deleted record 10 and stops on the last visible record,
    // 9.
    t->skip(-1);  // back from the end: the last visible record
    EXPECT_EQ(t->recno(), 9u);
    // Record 0 is out of range and counts as end of file. Three steps back from there visit 9, 8
    // and then 7.
    t->goTo(0);
    EXPECT_TRUE(t->eof());
    t->skip(-3);
    EXPECT_EQ(t->recno(), 7u);

    dbf::Table::create(dir / "empty.dbf", {{"A", 'C', 1, 0}});
    auto e = dbf::Table::open(dir / "empty.dbf", exclusive());
    EXPECT_TRUE(e->eof());
    EXPECT_TRUE(e->bof());
    // An empty table is at both ends at once. Its record number is recCount + 1, which is 1, by
    // the same rule as record 11 above.
    EXPECT_EQ(e->recno(), 1u);
    e->goBottom();
    EXPECT_TRUE(e->eof() && e->bof());
    e->skip(-1);
    EXPECT_TRUE(e->eof() && e->bof());
}

TEST(DbfTable, ZapEmptiesTableAndMemo) {
    ScratchDir dir;
    std::string p = dir / "z.dbf";
    dbf::Table::create(p, {{"A", 'C', 5, 0}, {"M", 'M', 10, 0}});
    auto t = dbf::Table::open(p, exclusive());
    for (int i = 0; i < 3; ++i) {
        t->append();
        t->put("M", Value::text("memo text"));
    }
    t->zap();
    EXPECT_EQ(t->recCount(), 0u);
    EXPECT_TRUE(t->eof());
    // After zap the table file is its header and one more byte, with no record bytes left.
    EXPECT_EQ(std::filesystem::file_size(p), t->headerLength() + 1);
    // The memo file shrinks to 512 bytes, the same size as the header-only memo file the memo
    // tests write.
    EXPECT_EQ(std::filesystem::file_size(dir / "z.fpt"), 512u);
    t->append();
    t->put("A", Value::text("again"));
    t.reset();
    // Opened with no options, which is the shared kind, so the zap below must be refused.
    auto r = dbf::Table::open(p);
    EXPECT_EQ(r->recCount(), 1u);
    EXPECT_EQ(r->get("A").str(), "again");
    // A shared open may not zap.
    EXPECT_THROW(r->zap(), dbf::Error);
}

// ---- header variants of real files

TEST(DbfTable, ReadsHandMadeHeaderVariants) {
    ScratchDir dir;
    using dbftest::pad;
    using dbftest::padLeft;
    // For each variant: the version byte, the memo extension ("" for no memo), and whether to add
    // the backlink, the hidden null-flags field, 4-byte binary memo pointers and a trailing null
    // byte on each record.
    struct Variant {
        std::uint8_t version;
        const char* memoExt;  // "" none
        bool vfp;
    } variants[] = {
        {0x03, "", false}, {0x83, ".dbt", false}, {0x8B, ".dbt", false}, {0xF5, ".fpt", false},
        {0xFB, ".fpt", false}, {0x30, ".fpt", true}, {0x31, ".fpt", true}, {0x02, "", false},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << int(v.version));
        std::string name = "v" + std::to_string(v.version);
        RawDbf raw;
        raw.version = v.version;
        raw.vfpBacklink = v.vfp;
        raw.fields = {{"CODE", 'C', 6}, {"NETO", 'N', 10, 2}, {"FECHA", 'D', 8}, {"PAGADO", 'L', 1}};
        // A non-empty extension means the variant has a memo field.
        bool memo = *v.memoExt != 0;
        if (memo) raw.fields.push_back({"NOTA", 'M', v.vfp ? 4 : 10});
        // The _NullFlags field of type '0' goes last. fieldCount must still report only the four
        // or five visible fields.
        if (v.vfp) raw.fields.push_back({"_NullFlags", '0', 1, 0, 0x05});
        std::string memoPtr1, memoPtr2;
        if (memo) {
            // The memo file gets an upper-case extension beside a lower-case table name, so the
            // open must find the memo file whatever the case of its extension.
            std::string mp = dir / (name + (std::string(v.memoExt) == ".dbt" ? ".DBT" : ".FPT"));
            std::uint32_t block = 0;
            if (std::string(v.memoExt) == ".fpt") {
                // writeFpt builds a memo file with 32-byte blocks and returns the block number of
                // each text. The pointer uses the first one.
                block = dbftest::writeFpt(mp, 32, {"nota uno"})[0];
            } else if (v.version == 0x83) {
                std::string f(512, '\0');
                f[0] = 2;
                // The note, followed by two 0x1A bytes, starts at offset 512, and the pointer
                // names it as block 1.
                f += "nota uno\x1A\x1A";
                f.resize(1024, '\0');
                dbftest::writeFile(mp, f);
                block = 1;
            } else {  // dBase IV: block size at 20, blocks with a length header
                std::string f(512, '\0');
                f[0] = 2;
                f[20] = 0x00;
                f[21] = 0x02;  // 512
                std::string b("\xFF\xFF\x08\x00", 4);
                b += std::string("\x10\x00\x00\x00", 4);  // 8 + 8 bytes
                b += "nota uno";
                f += b;
                f.resize(1024, '\0');
                dbftest::writeFile(mp, f);
                block = 1;
            }
            // Variants marked vfp store the block number as four raw bytes in native byte order,
            // and four zero bytes for no memo. The others store it as right-aligned decimal text
            // in 10 places, and blanks for no memo.
            if (v.vfp) {
                memoPtr1 = std::string(4, '\0');
                std::memcpy(memoPtr1.data(), &block, 4);
                memoPtr2 = std::string(4, '\0');
            } else {
                memoPtr1 = padLeft(std::to_string(block), 10);
                memoPtr2 = std::string(10, ' ');
            }
        }
        // One extra byte per record in the vfp variants, for the null-flags field.
        std::string nul = v.vfp ? std::string(1, '\0') : "";
        // Record 1 is live with 1234.50, a date, T and the note. Record 2 is deleted, with -7, a
        // blank date and F. Record 3 is live, with a blank number, 29 February 2000 and a '?'
        // logical.
        raw.records.push_back(" " + pad("A-1", 6) + padLeft("1234.50", 10) + "20240131" + "T" + memoPtr1 + nul);
        raw.records.push_back("*" + pad("B-2", 6) + padLeft("-7", 10) + "        " + "F" + memoPtr2 + nul);
        raw.records.push_back(" " + pad("C-3", 6) + std::string(10, ' ') + "20000229" + "?" + memoPtr2 + nul);
        // Only the 0x02 file is written without the byte after the last record.
        raw.eofByte = v.version != 0x02;  // one file without the end byte
        dbftest::writeFile(dir / (name + ".dbf"), raw.bytes());

        auto t = dbf::Table::open(dir / (name + ".dbf"));
        EXPECT_EQ(t->version(), v.version);
        EXPECT_EQ(t->recCount(), 3u);
        EXPECT_EQ(t->fieldCount(), memo ? 5 : 4);  // the null flags stay hidden
        // The loop never sets the update year or the code page mark, so these values come from
        // what RawDbf writes.
        EXPECT_EQ(t->lastUpdate().year, 2024);
        EXPECT_EQ(t->codePageMark(), 0x02);
        t->goTop();
        EXPECT_EQ(t->get("CODE").str(), "A-1   ");
        EXPECT_DOUBLE_EQ(t->get("NETO").num(), 1234.5);
        EXPECT_EQ(t->get("FECHA").day(), ymd(2024, 1, 31));
        EXPECT_TRUE(t->get("PAGADO").log());
        if (memo) {
            EXPECT_EQ(t->get("NOTA").str(), "nota uno");
        }
        // skip passes deleted record 2 and lands on 3. There a blank NETO reads 0, '?' reads false
        // and the blank memo pointer reads as empty text.
        t->skip();  // record 2 is deleted
        EXPECT_EQ(t->recno(), 3u);
        EXPECT_EQ(t->get("NETO").num(), 0);
        EXPECT_FALSE(t->get("PAGADO").log());
        if (memo) {
            EXPECT_EQ(t->get("NOTA").str(), "");
        }
        // goTo still reaches the deleted record, whose -7 and blank date read as stored.
        t->goTo(2);
        EXPECT_TRUE(t->deleted());
        EXPECT_EQ(t->get("NETO").num(), -7);
        EXPECT_EQ(t->get("FECHA").day(), xb::kEmptyDate);
    }
}

TEST(DbfTable, LongTextFieldAndNumbersAsStored) {
    ScratchDir dir;
    RawDbf raw;
    raw.fields = {{"LONG", 'C', 300}, {"N", 'N', 12, 3}};
    // The number sits left-aligned in its 12 places and must still read 12.5.
    raw.records.push_back(" " + std::string(299, 'x') + "y" + "12.5        ");  // left-aligned number
    raw.records.push_back(" " + std::string(300, ' ') + "************");  // overflow stars
    raw.records.push_back(" " + std::string(300, ' ') + "  1.5E3     ");
    dbftest::writeFile(dir / "long.dbf", raw.bytes());
    auto t = dbf::Table::open(dir / "long.dbf");
    // A width of 300 survives the descriptor, and the value keeps all 300 characters with the y
    // last.
    EXPECT_EQ(t->fieldInfo(0).length, 300);
    EXPECT_EQ(t->get("LONG").str().size(), 300u);
    EXPECT_EQ(t->get("LONG").str().back(), 'y');
    EXPECT_DOUBLE_EQ(t->get("N").num(), 12.5);
    t->skip();
    // A field full of overflow stars reads as 0 rather than failing.
    EXPECT_EQ(t->get("N").num(), 0);
    t->skip();
    // Exponent notation is accepted: 1.5E3 reads 1500.
    EXPECT_EQ(t->get("N").num(), 1500);
}

TEST(DbfTable, FptBlockSizeComesFromTheHeader) {
    ScratchDir dir;
    // Block sizes from 1 to 16384 bytes. The pointers are whatever writeFpt returns, so each read
    // only lands on the right text if the block size is taken from the memo header.
    for (std::uint32_t bs : {1u, 32u, 64u, 512u, 16384u}) {
        SCOPED_TRACE(bs);
        RawDbf raw;
        raw.version = 0xF5;
        raw.fields = {{"M", 'M', 10}};
        auto blocks = dbftest::writeFpt(dir / "b.fpt", bs, {"uno", std::string(1000, 'd')});
        raw.records.push_back(" " + dbftest::padLeft(std::to_string(blocks[0]), 10));
        raw.records.push_back(" " + dbftest::padLeft(std::to_string(blocks[1]), 10));
        dbftest::writeFile(dir / "b.dbf", raw.bytes());
        auto t = dbf::Table::open(dir / "b.dbf", exclusive());
        EXPECT_EQ(t->get(0).str(), "uno");
        t->skip();
        EXPECT_EQ(t->get(0).str(), std::string(1000, 'd'));
        // A write appends at the header's next free block.
        t->put(0, Value::text(std::string(2000, 'e')));
        // Moving to the top and back to record 2 before reading means the 2000-character text
        // comes back through a new positioning, not straight after the put.
        t->goTop();
        t->goTo(2);
        EXPECT_EQ(t->get(0).str(), std::string(2000, 'e'));
        EXPECT_EQ(t->get(0).str().size(), 2000u);
    }
}

// ---- damaged files: each a clear error naming the file and the problem

TEST(DbfTable, DamagedFilesGiveClearErrors) {
    ScratchDir dir;
    // Two fields, so each record is 1 + 4 + 5 = 10 bytes, matching the two record strings given.
    auto good = [] {
        RawDbf r;
        r.fields = {{"A", 'C', 4}, {"N", 'N', 5, 1}};
        r.records = {" abcd  1.5", " efgh  2.5"};
        return r;
    };
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
        dbf::ErrorKind kind;
        const char* says;
    };
    // Worked sizes: in reclen the fields sum to 10 against the header's 12. In noend the header
    // length is 97 (32 + 2 × 32 + 1), so only the missing 0x0D is wrong. In count the header
    // claims 1000 records where two are stored.
    std::vector<Case> cases = {
        {"short", [] { return std::string("\x03\x7c\x05", 3); }, dbf::ErrorKind::Corrupt, "m\xE1s corto que su cabecera"},
        {"empty", [] { return std::string(); }, dbf::ErrorKind::Corrupt, "m\xE1s corto que su cabecera"},
        {"headpast", [&] { auto r = good(); r.headerLength = 5000; return r.bytes(); }, dbf::ErrorKind::Corrupt, "5000 bytes, m\xE1s all\xE1 del final del archivo"},
        {"headsmall", [&] { auto r = good(); r.headerLength = 20; return r.bytes(); }, dbf::ErrorKind::Corrupt, "20 bytes, menos que una cabecera"},
        {"reclen", [&] { auto r = good(); r.recordLength = 12; return r.bytes(); }, dbf::ErrorKind::Corrupt, "la cabecera da registros de 12 bytes, y los campos suman"},
        {"reclen0", [&] { auto r = good(); r.recordLength = 0; return r.bytes(); }, dbf::ErrorKind::Corrupt, "la cabecera da registros de 0 bytes"},
        {"count", [&] { auto r = good(); r.recordCount = 1000; return r.bytes(); }, dbf::ErrorKind::Corrupt, "los 1000 registros que dice la cabecera necesitan"},
        {"type", [&] { auto r = good(); r.fields[1].type = 'X'; return r.bytes(); }, dbf::ErrorKind::Corrupt, "tipo de campo desconocido 'X'"},
        {"noend", [&] { auto r = good(); r.terminator = false; r.headerLength = 32 + 64 + 1; return r.bytes(); }, dbf::ErrorKind::Corrupt, "no termina con 0x0D"},
        {"version", [&] { auto r = good(); r.version = 0x47; return r.bytes(); }, dbf::ErrorKind::Corrupt, "byte de versi\xF3n desconocido 0x47"},
        {"datewidth", [&] { auto r = good(); r.fields = {{"D", 'D', 6}}; r.records = {}; return r.bytes(); }, dbf::ErrorKind::Corrupt, "campo de fecha de ancho 6"},
        {"memomissing", [&] { RawDbf r; r.version = 0xF5; r.fields = {{"M", 'M', 10}}; return r.bytes(); }, dbf::ErrorKind::Open, "falta el archivo de memos"},
    };
    // Every case must fail at open with its kind, with the path in what() and the listed fragment
    // in problem().
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = dir / (std::string(c.name) + ".dbf");
        dbftest::writeFile(p, c.bytes());
        try {
            dbf::Table::open(p);
            ADD_FAILURE() << "opened";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
            EXPECT_NE(e.problem().find(c.says), std::string::npos) << e.problem();
        }
    }
    // A missing file is an open error naming it.
    try {
        // A file that does not exist is an Open error. The message names the table in upper case
        // without its extension: NOTHERE.
        dbf::Table::open(dir / "nothere.dbf");
        ADD_FAILURE() << "opened a missing file";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.kind(), dbf::ErrorKind::Open);
        EXPECT_NE(e.problem().find("no se encuentra la tabla NOTHERE"), std::string::npos) << e.problem();
    }
}

// A sound table of a format or variant the engine does not read is named as
// such (the format, the field type) with what to do, never as damage; a
// field list ended by 0x0A where the header length says the header ends is
// taken.
TEST(DbfTable, ForeignFormatsAreNamedAndTheLineFeedEndIsTaken) {
    ScratchDir dir;
    auto good = [] {
        RawDbf r;
        r.fields = {{"A", 'C', 4}, {"N", 'N', 5, 1}};
        r.records = {" abcd  1.5", " efgh  2.5"};
        return r;
    };
    struct Foreign {
        const char* name;
        std::function<std::string()> bytes;
        std::vector<const char*> says;  // UTF-8
    };
    // Two Visual FoxPro tables, with a Varchar and a Varbinary field, and two with version bytes
    // 0x04 and 0x8C. Each is sound, so the message must name the format rather than report damage.
    const std::vector<Foreign> foreign = {
        {"vfpvar",
         [&] {
             auto r = good();
             r.version = 0x30;
             r.vfpBacklink = true;
             r.fields[0].type = 'V';
             return r.bytes();
         },
         {"la tabla VFPVAR es una tabla de Visual FoxPro 9 (el campo A es de tipo Varchar (V))",
          "el archivo no está dañado y restaurarlo no sirve",
          "guárdela como tabla de FoxPro o de dBase III (DBF) con el mismo nombre"}},
        {"vfpbin",
         [&] {
             auto r = good();
             r.version = 0x32;
             r.vfpBacklink = true;
             r.fields[0].type = 'Q';
             return r.bytes();
         },
         {"Visual FoxPro 9 (el campo A es de tipo Varbinary (Q))"}},
        {"dbase7",
         [&] {
             auto r = good();
             r.version = 0x04;
             return r.bytes();
         },
         {"la tabla DBASE7 es una tabla de dBase 7 (byte de versión 0x04)", "no está dañado"}},
        {"dbase7memo",
         [&] {
             auto r = good();
             r.version = 0x8C;
             return r.bytes();
         },
         {"dBase 7 (byte de versión 0x8C)"}},
    };
    // Each must be refused as Format, and contain every listed part after code page conversion.
    // Neither damage word may appear, since restoring the file cannot help.
    for (const Foreign& c : foreign) {
        SCOPED_TRACE(c.name);
        std::string p = dir / (std::string(c.name) + ".dbf");
        dbftest::writeFile(p, c.bytes());
        try {
            dbf::Table::open(p);
            ADD_FAILURE() << "opened";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Format) << e.what();
            for (const char* part : c.says)
                EXPECT_NE(e.problem().find(xb::cp::utf8To1252(part)), std::string::npos) << part << "\n" << e.problem();
            EXPECT_EQ(e.problem().find(xb::cp::utf8To1252("dañada")), std::string::npos) << e.problem();
            EXPECT_EQ(e.problem().find(xb::cp::utf8To1252("restáurela")), std::string::npos) << e.problem();
        }
    }

    // 0x0A at the end of the field list, where the header ends.
    struct Ends {
        const char* name;
        std::function<RawDbf()> raw;
        bool opens;
    };
    // A 0x0A end is taken with nothing after it, with one zero pad byte, or before a backlink.
    // Sixty-four bytes after it leave room for two more 32-byte descriptors, so that list counts
    // as damaged.
    const std::vector<Ends> ends = {
        {"lf", [&] { auto r = good(); r.endByte = '\n'; return r; }, true},
        {"lfpad", [&] { auto r = good(); r.endByte = '\n'; r.headerPad = std::string(1, '\0'); return r; }, true},
        {"lfvfp", [&] { auto r = good(); r.version = 0x30; r.vfpBacklink = true; r.endByte = '\n'; return r; }, true},
        // Room for more descriptors after it: not an end, a damaged list.
        {"lfroom", [&] { auto r = good(); r.endByte = '\n'; r.headerPad = std::string(64, 'x'); return r; }, false},
    };
    for (const Ends& c : ends) {
        SCOPED_TRACE(c.name);
        std::string p = dir / (std::string(c.name) + ".dbf");
        dbftest::writeFile(p, c.raw().bytes());
        if (!c.opens) {
            try {
                dbf::Table::open(p);
                ADD_FAILURE() << "opened";
            } catch (const dbf::Error& e) {
                EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt) << e.what();
                EXPECT_NE(e.problem().find(xb::cp::utf8To1252("está dañada")), std::string::npos) << e.problem();
            }
            continue;
        }
        // The tables that open must show both fields and both records, read from the right
        // offsets.
        auto t = dbf::Table::open(p);
        ASSERT_EQ(t->fieldCount(), 2);
        ASSERT_EQ(t->recCount(), 2u);
        EXPECT_EQ(t->get("A").str(), "abcd");
        t->skip();
        EXPECT_EQ(t->get("N").num(), 2.5);
    }
}

TEST(DbfTable, DamagedMemoGivesClearErrors) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string pointer;   // the memo field's bytes
        std::string fpt;       // memo file contents
        const char* says;
    };
    std::string header(512, '\0');
    header[3] = 8;
    header[7] = 64;
    // The memo header followed by one 64-byte block (8 bytes then 56 filler), 576 bytes in all, as
    // the length case's message says.
    std::string lenTooBig = header + std::string("\0\0\0\1\0\0\x10\0", 8) + std::string(56, 'x');
    // The memo file and the table named, what is wrong, and what to do.
    std::vector<Case> cases = {
        {"past", dbftest::padLeft("900", 10), header,
         "el archivo de memos past.fpt de la tabla PAST está dañado (campo M del registro 1: un puntero de memo "
         "lleva al bloque 900, más allá del final del archivo (que tiene 512 bytes)); restáurelo desde la copia de "
         "respaldo junto con la tabla PAST, o repárelo con el sistema administrativo"},
        {"length", dbftest::padLeft("8", 10), lenTooBig,
         "(campo M del registro 1: el memo del bloque 8 dice medir 4096 bytes y se sale del archivo (que tiene 576 "
         "bytes)); restáurelo"},
        {"header", dbftest::padLeft("3", 10), header + std::string(64, '\0'),
         "un puntero de memo lleva al bloque 3, dentro de la cabecera del archivo"},
        {"junk", "12ab      ", header,
         "la tabla JUNK está dañada (el puntero de memo del campo M en el registro 1 no es un número); restáurela"},
    };
    // Each table opens; the memo damage shows only when field 0 is read. The error is Corrupt, its
    // problem matches the expected text, and its what() names the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawDbf raw;
        raw.version = 0xF5;
        raw.fields = {{"M", 'M', 10}};
        raw.records = {" " + c.pointer};
        std::string p = dir / (std::string(c.name) + ".dbf");
        dbftest::writeFile(p, raw.bytes());
        dbftest::writeFile(dir / (std::string(c.name) + ".fpt"), c.fpt);
        auto t = dbf::Table::open(p);
        try {
            t->get(0);
            ADD_FAILURE() << "read";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt);
            EXPECT_NE(e.problem().find(xb::cp::utf8To1252(c.says)), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
    }
    // A memo file too short for its header, or whose header gives blocks of
    // 0 bytes, is refused at open; a missing one says which file and what
    // to do.
    struct Open {
        const char* name;
        const char* fpt;  // nullptr: no memo file
        dbf::ErrorKind kind;
        const char* says;
    };
    const std::string zeroBlocks(512, '\0');
    const Open opens[] = {
        {"tiny", "", dbf::ErrorKind::Corrupt,
         "el archivo de memos tiny.fpt de la tabla TINY está dañado (el archivo es más corto que su cabecera (100 "
         "bytes)); restáurelo desde la copia de respaldo junto con la tabla TINY"},
        {"zero", "", dbf::ErrorKind::Corrupt,
         "el archivo de memos zero.fpt de la tabla ZERO está dañado (la cabecera da bloques de 0 bytes); restáurelo"},
        {"gone", nullptr, dbf::ErrorKind::Open,
         "falta el archivo de memos gone.fpt de la tabla GONE (debe estar en la misma carpeta que la tabla): sin él no "
         "se leen sus memos; restáurelo desde la copia de respaldo junto con la tabla, o repárelo con el sistema "
         "administrativo"},
    };
    // tiny gets a 100-byte memo file, zero gets 512 zero bytes, and gone gets no memo file. All
    // three must be refused at open.
    for (const Open& c : opens) {
        SCOPED_TRACE(c.name);
        RawDbf raw;
        raw.version = 0xF5;
        raw.fields = {{"M", 'M', 10}};
        dbftest::writeFile(dir / (std::string(c.name) + ".dbf"), raw.bytes());
        if (c.fpt)
            dbftest::writeFile(dir / (std::string(c.name) + ".fpt"),
                               std::string(c.name) == "tiny" ? std::string(100, '\0') : zeroBlocks);
        try {
            dbf::Table::open(dir / (std::string(c.name) + ".dbf"));
            ADD_FAILURE() << "opened";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_NE(e.problem().find(xb::cp::utf8To1252(c.says)), std::string::npos) << e.problem();
        }
    }
}

// The header length says where the records start. A header that a writer
// pads after the 0x0D is read; one whose length is off by a byte is
// refused at the open (the first record does not begin with its deletion
// flag), and a record read later that does not begin with one is an error
// too, instead of every field read shifted.
TEST(DbfTable, HeaderLengthMustAgreeWithTheRecords) {
    ScratchDir dir;
    auto base = [] {
        RawDbf r;
        r.fields = {{"A", 'C', 4}, {"N", 'N', 5, 1}};
        r.records = {" abcd  1.5", " efgh  2.5", "*ijkl  3.5"};
        return r;
    };
    // The header length a writer would give: 32 bytes, plus 32 per field, plus the terminator,
    // plus 263 with a backlink, plus any pad. For the base table that is 32 + 64 + 1 = 97.
    auto computed = [](const RawDbf& r) {
        return 32 + 32 * static_cast<long>(r.fields.size()) + 1 + (r.vfpBacklink ? 263 : 0) +
               static_cast<long>(r.headerPad.size());
    };
    struct Case {
        const char* name;
        std::function<RawDbf()> make;
        const char* reads;  // the codes read (top to bottom, then by GOTO), or nullptr
        const char* says;   // the error, or nullptr
    };
    // Worked cases: plus1 says 98 where the fields end at 97, so the byte read as the first flag
    // is the 'a' of abcd. minus1pad adds a pad (98) but says 97, so that byte is the zero pad. In
    // plus1blank the shifted first flag is a blank, so record 2, starting at 'e', tells.
    const std::vector<Case> cases = {
        {"plain", base, "abcd efgh | abcd efgh ijkl", nullptr},
        {"pad0", [&] { auto r = base(); r.headerPad = std::string(1, '\0'); return r; },
         "abcd efgh | abcd efgh ijkl", nullptr},
        {"padmore", [&] { auto r = base(); r.headerPad = std::string("\r\0\0\0", 4); return r; },
         "abcd efgh | abcd efgh ijkl", nullptr},
        {"backlink", [&] { auto r = base(); r.version = 0x30; r.vfpBacklink = true; return r; },
         "abcd efgh | abcd efgh ijkl", nullptr},
        {"plus1", [&] { auto r = base(); r.headerLength = computed(r) + 1; return r; }, nullptr,
         "la cabecera dice medir 98 bytes, y la lista de campos (97 bytes hasta el 0x0D) no concuerda: el "
         "primer registro empieza con 0x61, no con una marca de borrado (blanco o *)"},
        {"plus1backlink",
         [&] { auto r = base(); r.version = 0x30; r.vfpBacklink = true; r.headerLength = computed(r) + 1; return r; },
         nullptr, "el primer registro empieza con 0x61"},
        {"minus1pad",
         [&] { auto r = base(); r.headerPad = std::string(1, '\0'); r.headerLength = computed(r) - 1; return r; },
         nullptr, "el primer registro empieza con 0x00"},
        // The first record's shifted flag is a blank (an empty code): the
        // second record tells.
        {"plus1blank",
         [&] { auto r = base(); r.records[0] = "       1.5"; r.headerLength = computed(r) + 1; return r; },
         nullptr, "el registro 2 empieza con 0x65, no con una marca de borrado (blanco o *): el largo de la cabecera (98)"},
        {"flag", [&] { auto r = base(); r.records[1][0] = 'X'; return r; }, nullptr,
         "el registro 2 empieza con 0x58, no con una marca de borrado"},
    };
    // Each table is opened exclusive, then shared. got is cleared per open, so the compared text
    // is the shared reading, but both opens must read without error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = dir / (std::string(c.name) + ".dbf");
        dbftest::writeFile(p, c.make().bytes());
        std::string got;
        try {
            for (bool shared : {false, true}) {
                dbf::OpenOptions o;
                o.shared = shared;
                auto t = dbf::Table::open(p, o);
                got.clear();
                for (t->goTop(); !t->eof(); t->skip()) got += t->get("A").str() + " ";
                got += "|";
                for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
                    t->goTo(r);
                    got += " " + t->get("A").str();
                }
            }
            // Reaching here means nothing threw, which only the cases without an expected error
            // allow.
            EXPECT_EQ(c.says, nullptr) << "read: " << got;
            if (c.reads) {
                EXPECT_EQ(got, c.reads);
            }
        } catch (const dbf::Error& e) {
            ASSERT_NE(c.says, nullptr) << e.what();
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt);
            EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
            EXPECT_NE(e.problem().find(c.says), std::string::npos) << e.problem();
        }
    }
    // The tables this engine creates (a Visual FoxPro one too) pass the
    // checks, read ahead, at random and after appends.
    for (const char* type : {"C", "I"}) {
        SCOPED_TRACE(type);
        const std::string p = dir / (std::string("own") + type + ".dbf");
        dbf::Table::create(p, {{"A", 'C', 4, 0}, {"X", type[0], type[0] == 'C' ? 3 : 4, 0}});
        {
            auto t = dbf::Table::open(p, exclusive());
            // Three hundred blank appends, then record 7 deleted, leave 299 records for the scan
            // below.
            for (int i = 0; i < 300; ++i) t->append();
            t->goTo(7);
            t->deleteRecord();
        }
        auto t = dbf::Table::open(p);
        std::uint32_t n = 0;
        for (t->goTop(); !t->eof(); t->skip()) ++n;
        EXPECT_EQ(n, 299u);
        // Jumps in mixed order check that random positioning lands on the right record after many
        // appends.
        for (std::uint32_t r : {300u, 1u, 150u, 7u}) {
            t->goTo(r);
            EXPECT_EQ(t->recno(), r);
        }
    }
}

TEST(DbfTable, ShrunkFileIsAnErrorNotAnOverread) {
    ScratchDir dir;
    std::string p = dir / "s.dbf";
    // Each record is 101 bytes: the deletion flag plus the 100-character field.
    dbf::Table::create(p, {{"A", 'C', 100, 0}});
    {
        auto t = dbf::Table::open(p, exclusive());
        for (int i = 0; i < 50; ++i) t->append();
    }
    auto t = dbf::Table::open(p);  // shared: positioning re-reads the count
    // The header is kept plus 1050 bytes: records 1 to 10 whole (1010 bytes) and 40 bytes of
    // record 11. Record 40 starts far past the new end.
    std::filesystem::resize_file(p, t->headerLength() + 10 * 100 + 50);
    // The header still says 50; a record past the file's end is an error.
    try {
        t->goTo(40);
        ADD_FAILURE() << "read past the end";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt);
        EXPECT_NE(e.problem().find("el registro 40 queda m\xE1s all\xE1 del final"), std::string::npos) << e.what();
    }
    // Record 10 ends at byte 1010 of the record area, within the 1050 kept, so it still reads.
    t->goTo(10);
    EXPECT_FALSE(t->eof());
}
