// The index commands of a work area as compiled texts call them (DBSETINDEX,
// ORDLISTADD, ORDLISTCLEAR, ORDCONDSET + ORDCREATE, DBCREATEINDEX,
// DBREINDEX) and as C++ calls them (Workspace::setIndex ...): which orders
// the area holds afterwards, which one controls, and the walk through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/compiler.h"
#include "tests/dbf/fixtures.h"

using xb::Value;

namespace {

// \DATA\WORK.DBF:
//   1 B02 20   2 A01 50   3 C03 50   4 A01 30   5 A00 5 (deleted)   6 D04 10
class WorkspaceIndexTest : public testing::Test {
protected:
    // Runs before every case, also when CommandsFromCompiledTexts calls it by hand. It saves the
    // drive root and settings and points the root at the scratch folder. It then rebuilds DATA
    // with WORK.DBF alone, so record numbers 1 to 6 always match the table in the class comment.
    void SetUp() override {
        savedRoot_ = dbf::path::driveRoot();
        savedSettings_ = dbf::settings();
        dbf::path::setDriveRoot(dir_.path());
        // The case loop calls SetUp again for each case. Without this, index files left by an
        // earlier case (W1.ntx, WORK.CDX) would stay behind, and the exists() check at the end of
        // a later case could pass on a stale file.
        std::filesystem::remove_all(dir_ / "DATA");  // every case starts from the table alone
        std::filesystem::create_directories(dir_ / "DATA");
        // Bare names such as 'W1' or 'W2' resolve under \DATA, which is why the cases expect files
        // like DATA/W2.ntx. Hiding deleted records keeps record 5 out of every walk, so the AMOUNT
        // order reads 6, 1, 4, 2, 3 and not 5, 6, 1, 4, 2, 3.
        dbf::settings().defaultFolder = "\\DATA";
        dbf::settings().hideDeleted = true;
        // Closes every area left open by a previous case before WORK.DBF is created again over the
        // same path.
        ws().closeAll();
        dbf::Table::create(dir_ / "DATA/WORK.DBF", {{"CODE", 'C', 6, 0}, {"AMOUNT", 'N', 10, 2}});
        // Opened exclusively and appended in the listed order, so record n is the nth row of the
        // array below.
        auto t = dbf::Table::open(dir_ / "DATA/WORK.DBF", {.shared = false});
        const struct {
            const char* code;
            double amount;
        } rows[] = {{"B02", 20}, {"A01", 50}, {"C03", 50}, {"A01", 30}, {"A00", 5}, {"D04", 10}};
        for (const auto& r : rows) {
            t->append();
            t->put("CODE", Value::text(r.code));
            t->put("AMOUNT", Value::number(r.amount, 10, 2));
        }
        // Record 5 (A00, amount 5) is deleted only after all rows are in. Its keys still go into
        // any order built later, but with hideDeleted it never shows in a walk.
        t->goTo(5);
        t->deleteRecord();
    }
    // Closes the areas first, so no area still refers to files under the scratch root when the
    // saved root and settings come back.
    void TearDown() override {
        ws().closeAll();
        dbf::path::setDriveRoot(savedRoot_);
        dbf::settings() = savedSettings_;
    }
    static dbf::Workspace& ws() { return dbf::workspace(); }

    // A failing use stops only this helper, not the calling test.
    void open(const std::string& driver, std::vector<std::string> indexes = {}) {
        dbf::Workspace::Use u;
        u.alias = "WRK";
        u.driver = driver;
        u.shared = false;
        u.indexes = std::move(indexes);
        ASSERT_TRUE(ws().use("WORK", u));
    }
    // Compiles the text and evaluates it at once. Commands act on whatever area is selected, which
    // after open() is WRK.
    static Value run(const std::string& text) { return xb::Expression::compile(text).eval(); }
    // Record numbers in the controlling order, top to bottom.
    static std::vector<std::uint32_t> walk() {
        // Walks the current table from goTop with skip, so it follows the controlling order and
        // leaves out deleted records.
        std::vector<std::uint32_t> r;
        dbf::Table& t = ws().current();
        for (t.goTop(); !t.eof(); t.skip()) r.push_back(t.recno());
        return r;
    }
    bool exists(const std::string& relative) const { return std::filesystem::exists(dir_ / relative); }

    dbftest::ScratchDir dir_;
    std::string savedRoot_;
    dbf::Settings savedSettings_;
};

using Recs = std::vector<std::uint32_t>;

// One case runs its texts in order on a fresh WORK.DBF, then checks the walk, ORDNAME(), the order
// count and one file on disk.
struct Case {
    const char* what;
    const char* driver;
    std::vector<std::string> texts;  // compiled and run in order, area WRK selected
    Recs order;                      // the walk of the controlling order afterwards
    const char* orderName;           // ORDNAME() of the controlling order
    int orderCount;
    // Checked only when it is not empty: the test looks at its first character.
    const char* file;                // a file the commands leave under the root ("" none)
};

// A worked example: the AMOUNT keys of the live records are 20 (record 1), 50 (2), 50 (3), 30 (4)
// and 10 (6). Ascending gives 6, 1, 4, 2, 3. Descending gives 2, 3, 4, 1, 6, because the two 50s
// stay in record order. The CODE ties of A01 on records 2 and 4 likewise give 2, 4, 1, 3, 6.
TEST_F(WorkspaceIndexTest, CommandsFromCompiledTexts) {
    const std::vector<Case> cases = {
        {"INDEX ON CODE TO file: an NTX, controlling, equal keys in record order", "DBFNTX",
         {"DBCREATEINDEX('\\DATA\\WORK1', 'CODE')"}, {2, 4, 1, 3, 6}, "WORK1", 1, "DATA/WORK1.ntx"},
        {"INDEX ON ... TO ... DESCENDING: ties still ascending by record", "DBFNTX",
         {"ORDCONDSET(,,,,,,RECNO(),,,, .T.)", "DBCREATEINDEX('\\DATA\\WORK1.NTX', 'AMOUNT')"},
         {2, 3, 4, 1, 6}, "WORK1", 1, "DATA/WORK1.NTX"},
        {"the conditions serve one creation only", "DBFNTX",
         {"ORDCONDSET('AMOUNT > 15',,,,,,,,,, .T.)", "DBCREATEINDEX('W1', 'AMOUNT')",
          "DBCREATEINDEX('W2', 'CODE')"},
         {2, 4, 1, 3, 6}, "W2", 1, "DATA/W2.ntx"},
        {"INDEX ON ... TO a second file closes the first", "DBFNTX",
         {"DBCREATEINDEX('W1', 'AMOUNT')", "DBCREATEINDEX('W2', 'CODE')"}, {2, 4, 1, 3, 6}, "W2", 1,
         "DATA/W1.ntx"},
        {"ORDCREATE on a DBFNTX table builds an NTX", "dbfntx", {"ORDCREATE('\\DATA\\BYAMT',, 'AMOUNT')"},
         {6, 1, 4, 2, 3}, "BYAMT", 1, "DATA/BYAMT.ntx"},
        {"INDEX ON CODE TAG TABLA1: the production index is made", "DBFCDX",
         {"ORDCREATE(, 'TABLA' + '1', 'CODE')"}, {2, 4, 1, 3, 6}, "TABLA1", 1, "DATA/WORK.CDX"},
        {"a second tag controls, the first stays", "DBFCDX",
         {"ORDCREATE(, 'TABLA1', 'CODE')", "ORDCREATE(, 'tabla2', 'AMOUNT')"}, {6, 1, 4, 2, 3}, "TABLA2", 2,
         "DATA/WORK.CDX"},
        {"INDEX ON ... TAG ... FOR ... DESCENDING", "DBFCDX",
         {"ORDCONDSET('AMOUNT > 15',,,,,,,,,, .T.)", "ORDCREATE(, 'BIG', 'AMOUNT')"}, {2, 3, 4, 1}, "BIG", 1,
         "DATA/WORK.CDX"},
        {"rebuilding a tag of the same name keeps its number", "DBFCDX",
         {"ORDCREATE(, 'T1', 'CODE')", "ORDCREATE(, 'T2', 'CODE')", "ORDCREATE(, 't1', 'AMOUNT')"},
         {6, 1, 4, 2, 3}, "T1", 2, "DATA/WORK.CDX"},
        {"a tag in a compound index of another name", "DBFCDX", {"ORDCREATE('\\DATA\\TABLA1', 'TABLA1', 'CODE')"},
         {2, 4, 1, 3, 6}, "TABLA1", 1, "DATA/TABLA1.cdx"},
        {"INDEX ON ... TO file.cdx: one tag named after the file", "DBFCDX",
         {"DBCREATEINDEX('\\DATA\\GRUCL1.CDX', 'CODE')"}, {2, 4, 1, 3, 6}, "GRUCL1", 1, "DATA/GRUCL1.CDX"},
        {"SET INDEX TO an NTX: its order controls", "DBFNTX",
         {"DBCREATEINDEX('W1', 'AMOUNT')", "ORDLISTCLEAR()", "DBGOTO(3)", "DBSETINDEX('W1')"}, {6, 1, 4, 2, 3},
         "W1", 1, "DATA/W1.ntx"},
        {"ORDLISTADD keeps the controlling order", "DBFNTX",
         {"DBCREATEINDEX('W1', 'AMOUNT')", "DBCREATEINDEX('W2', 'CODE')", "ORDLISTADD('\\data\\w1.NTX')"},
         {2, 4, 1, 3, 6}, "W2", 2, "DATA/W1.ntx"},
        {"ORDLISTCLEAR: record order", "DBFNTX", {"DBCREATEINDEX('W1', 'AMOUNT')", "ORDLISTCLEAR()"},
         {1, 2, 3, 4, 6}, "", 0, "DATA/W1.ntx"},
        {"ORDLISTCLEAR keeps the production index", "DBFCDX",
         {"ORDCREATE(, 'TABLA1', 'CODE')", "DBCREATEINDEX('W1.CDX', 'AMOUNT')", "DBSETORDER(1)",
          "ORDLISTCLEAR()"},
         {2, 4, 1, 3, 6}, "TABLA1", 1, "DATA/W1.CDX"},
        {"DBCLEARINDEX drops the controlling order when it was closed", "DBFCDX",
         {"ORDCREATE(, 'TABLA1', 'CODE')", "DBCREATEINDEX('W1.CDX', 'AMOUNT')", "DBCLEARINDEX()"},
         {1, 2, 3, 4, 6}, "", 1, "DATA/W1.CDX"},
        {"REINDEX after changes made while the index was closed", "DBFNTX",
         {"DBCREATEINDEX('W1', 'CODE')", "ORDLISTCLEAR()", "DBGOTO(6)", "FIELDPUT(1, 'A')", "DBCOMMIT()",
          "DBSETINDEX('W1')", "DBREINDEX()"},
         {6, 2, 4, 1, 3}, "W1", 1, "DATA/W1.ntx"},
    };
    // A TEST_F fixture is set up only once per test, so SetUp and TearDown are called by hand
    // around each case. This isolates files and settings between cases; gtest's own calls around
    // the test still run as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        open(c.driver);
        for (const std::string& text : c.texts) ASSERT_NO_THROW(run(text)) << text;
        EXPECT_EQ(walk(), c.order);
        // ORDNAME() gives an empty string when no order controls, as in the ORDLISTCLEAR and
        // DBCLEARINDEX cases.
        EXPECT_EQ(run("ORDNAME()").str(), c.orderName);
        EXPECT_EQ(ws().current().orderCount(), c.orderCount);
        if (*c.file) {
            EXPECT_TRUE(exists(c.file)) << c.file;
        }
        TearDown();
    }
}

// W1 is ascending on AMOUNT and W2 is descending on CODE. Both are built, then closed, so the USE
// below opens them from disk.
TEST_F(WorkspaceIndexTest, UseWithIndexesAndSeek) {
    open("DBFNTX");
    ws().createIndex("AMOUNT", "\\DATA\\W1");
    ws().createIndex("CODE", "\\DATA\\W2", {.descending = true});
    ws().closeAll();

    // USE ... INDEX W2, W1: the first file listed controls.
    open("DBFNTX", {"W2", "\\data\\W1.NTX"});
    dbf::Table& t = ws().current();
    EXPECT_EQ(t.orderCount(), 2);
    EXPECT_EQ(t.orderNumber(), 1);
    // Descending CODE gives D04 (6), C03 (3), B02 (1), then A01 on records 2 and 4, ties ascending
    // by record.
    EXPECT_EQ(walk(), (Recs{6, 3, 1, 2, 4}));
    // The seek lands on record 2, the first record of the two A01 keys.
    EXPECT_TRUE(run("DBSEEK('A01')").log());
    EXPECT_EQ(t.recno(), 2u);
    run("DBSETORDER(2)");
    EXPECT_TRUE(run("DBSEEK(30)").log());
    EXPECT_EQ(t.recno(), 4u);

    // An index file that is not there: an error naming it; the table stays.
    ws().closeAll();
    dbf::Workspace::Use u;
    u.alias = "WRK";
    u.driver = "DBFNTX";
    u.indexes = {"NADA"};
    // The driver adds the .ntx extension to the name in the error, and the table stays open in WRK
    // afterwards.
    try {
        ws().use("WORK", u);
        ADD_FAILURE() << "no error for a missing index";
    } catch (const dbf::Error& e) {
        EXPECT_NE(std::string(e.what()).find("NADA.ntx"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ws().isOpen("WRK"));
}

TEST_F(WorkspaceIndexTest, ProductionIndexOpensWithoutStartUp) {
    open("DBFCDX");
    ws().createTag("CODE", "TABLA1");
    ws().closeAll();
    // A tool that never called installIndexDrivers(): the first open installs it.
    dbf::Table::setProductionIndexHook(nullptr);
    open("DBFCDX");
    EXPECT_EQ(ws().current().orderCount(), 1);
    EXPECT_TRUE(static_cast<bool>(dbf::Table::productionIndexHook()));
    run("DBSETORDER(1)");
    EXPECT_EQ(walk(), (Recs{2, 4, 1, 3, 6}));
}

// A sought key whose only records are deleted, at either end of the order:
// stepping past them runs off the order, and the seek finds nothing (the
// phantom record, never a record of blank fields reported as found).
TEST_F(WorkspaceIndexTest, SeekPastDeletedKeysAtTheEnds) {
    struct SeekCase {
        const char* what;
        bool descending;
        const char* key;
        bool soft;
        bool last;
        bool found;
        // When this is 0, the seek must leave the table at end of file, where CODE reads as six
        // blanks, the field's width.
        std::uint32_t recno;  // 0: at the end of file
    };
    // Record 5 (A00, the lowest key) is deleted by the fixture; record 6
    // (D04, the highest) is deleted below, after the orders are built.
    const std::vector<SeekCase> cases = {
        {"the last key, hard", false, "D04", false, false, false, 0},
        {"the last key, soft", false, "D04", true, false, false, 0},
        {"the last key by its first letter", false, "D", false, false, false, 0},
        {"the last key, seek last", false, "D04", false, true, false, 0},
        {"the first key, seek last", false, "A00", false, true, false, 0},
        {"the first key, seek last, soft", false, "A00", true, true, false, 0},
        {"the last key of a descending order, hard", true, "A00", false, false, false, 0},
        {"the last key of a descending order, soft", true, "A00", true, false, false, 0},
        {"the first key of a descending order, soft", true, "D04", true, false, false, 3},
        {"a live key still found", false, "C03", false, false, true, 3},
        {"a live key of a descending order", true, "B02", false, false, true, 1},
    };
    // Both drivers get an ascending and a descending CODE order. NTX builds two files and then
    // reopens them for their order numbers, while CDX tags return their numbers directly.
    for (const char* driver : {"DBFNTX", "DBFCDX"}) {
        ws().closeAll();
        open(driver);
        const bool ntx = std::string(driver) == "DBFNTX";
        int up = 0, desc = 0;
        if (ntx) {
            ws().createIndex("CODE", "\\DATA\\WUP");
            ws().createIndex("CODE", "\\DATA\\WDOWN", {.descending = true});
            ws().clearIndexes();
            up = ws().setIndex("\\DATA\\WUP");
            desc = ws().setIndex("\\DATA\\WDOWN");
        } else {
            up = ws().createTag("CODE", "WUP");
            desc = ws().createTag("CODE", "WDOWN", {.descending = true});
        }
        dbf::Table& t = ws().current();
        // Record 6 is deleted only after the orders are built. D04 thus stays as a key whose only
        // record is deleted, just like A00 on record 5, and sits at the other end of each order.
        t.goTo(6);
        t.deleteRecord();
        for (const SeekCase& c : cases) {
            SCOPED_TRACE(std::string(driver) + ": " + c.what);
            t.setOrder(c.descending ? desc : up);
            // Every seek starts from record 1, so a miss must be seen moving to end of file, not
            // staying where it was. For example, a soft D04 on the descending order steps past
            // deleted record 6 to C03, record 3.
            t.goTo(1);
            EXPECT_EQ(t.seek(Value::text(c.key), c.soft, c.last), c.found);
            EXPECT_EQ(t.found(), c.found);
            if (c.recno) {
                EXPECT_FALSE(t.eof());
                EXPECT_EQ(t.recno(), c.recno);
            } else {
                EXPECT_TRUE(t.eof());
                EXPECT_EQ(t.get("CODE").str(), "      ");
            }
        }
    }
}

TEST_F(WorkspaceIndexTest, Refusals) {
    struct Bad {
        const char* what;
        // An empty driver means no table is opened; area 3 is selected empty instead.
        const char* driver;  // "" = no table in the area
        const char* text;
        const char* says;  // part of the error's text
    };
    const std::vector<Bad> bad = {
        {"an index file that is not there", "DBFNTX", "DBSETINDEX('NADA')", "NADA.ntx"},
        {"a damaged index file", "DBFNTX", "DBSETINDEX('JUNK.NTX')", "JUNK.NTX"},
        {"a key that does not compile", "DBFNTX", "DBCREATEINDEX('W1', 'CODE +')", "no se puede compilar"},
        {"a key on an unknown field", "DBFCDX", "ORDCREATE(, 'T1', 'NOFIELD')", "NOFIELD"},
        {"a key given only as a block", "DBFNTX", "DBCREATEINDEX('W1',, {|| CODE})", "key"},
        {"a WHILE scope", "DBFNTX", "ORDCONDSET(,,, {|| .T.})", "WHILE"},
        {"a tag without a name", "DBFCDX", "ORDCREATE(,, 'CODE')", "tag"},
        {"no table in the area", "", "DBCREATEINDEX('W1', 'CODE')", "work area"},
        {"no table for ORDLISTCLEAR", "", "ORDLISTCLEAR()", "work area"},
    };
    {
        // A file of 100 'x' bytes stands as the damaged NTX that DBSETINDEX('JUNK.NTX') must
        // refuse.
        std::ofstream junk(dir_ / "DATA/JUNK.NTX", std::ios::binary);
        junk << std::string(100, 'x');
    }
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        ws().closeAll();
        if (*b.driver) open(b.driver);
        else ws().selectNumber(3);
        try {
            run(b.text);
            // ADD_FAILURE records a failure without throwing, so the loop goes on to the next
            // refusal.
            ADD_FAILURE() << "no error for " << b.text;
        } catch (const xb::Error& e) {
            // Each refusal is matched only on part of its text, which is enough to tell the causes
            // apart.
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
