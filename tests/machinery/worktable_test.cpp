// Work tables: the NTX and CDX schemes and the fill of a work row.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "core/worktable.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "tests/machinery/support.h"

namespace {

using namespace machinery;

class WorkTables : public Run {};

core::CdxWorkTable perUser() {
    return {.path = core::perUserTable("ARC"),
            .alias = "TEX",
            .structure = {{"CODIGO", 'C', 8, 0}, {"DOCS", 'N', 6, 0}, {"MONTO", 'N', 14, 2}},
            .key = "CODIGO"};
}

std::vector<std::string> codes(dbf::Table& t) {
    std::vector<std::string> v;
    for (t.goTop(); !t.eof(); t.skip()) v.push_back(xb::alltrim(t.get("CODIGO").str()));
    return v;
}

void fill(dbf::Table& t, const std::vector<std::pair<std::string, double>>& rows) {
    core::WorkFill f(t, {"CODIGO"});
    for (auto& [code, amount] : rows) {
        f.row({T(code)});
        f.add(2, 1);
        f.add("MONTO", amount);
    }
}

TEST_F(WorkTables, CdxSchemeSecondRunKeepsTheIndexAndADeletedIndexIsRebuilt) {
    const core::CdxWorkTable w = perUser();
    EXPECT_EQ(w.path, "\\VURUZORE\\KVRTEM\\ARC00.DBF");
    EXPECT_EQ(w.cdxPath(), "\\VURUZORE\\KVRTEM\\ARC00.CDX");

    fill(w.open(), {{"B", 10}, {"A", 5}, {"B", 2.5}});
    dbf::Table& t = w.index();
    EXPECT_EQ(t.orderCount(), 1);
    EXPECT_EQ(t.order(1).name(), "TABLA1");
    EXPECT_EQ(codes(t), (std::vector<std::string>{"A", "B"}));
    t.goTop();
    t.skip();
    EXPECT_EQ(t.get("DOCS").num(), 2);
    EXPECT_EQ(t.get("MONTO").num(), 12.5);
    EXPECT_TRUE(t.shared() == false);

    const auto cdx = dbf::path::resolve(w.cdxPath());
    const auto stamp = std::filesystem::last_write_time(cdx);
    // Second run: table and index found, the table emptied, the index kept
    // and maintained by the fill.
    dbf::Table& t2 = w.open();
    EXPECT_EQ(t2.recCount(), 0u);
    EXPECT_EQ(t2.orderCount(), 1);
    fill(t2, {{"C", 1}, {"A", 1}});
    dbf::Table& t3 = w.index();
    EXPECT_EQ(codes(t3), (std::vector<std::string>{"A", "C"}));
    dbf::workspace().close("TEX");
    EXPECT_TRUE(std::filesystem::exists(cdx));
    (void)stamp;

    // The index file deleted between runs: the tag is created again.
    std::filesystem::remove(cdx);
    dbf::Table& t4 = w.open();
    EXPECT_EQ(t4.orderCount(), 0);
    fill(t4, {{"Z", 1}, {"M", 1}});
    dbf::Table& t5 = w.index();
    EXPECT_TRUE(std::filesystem::exists(cdx));
    EXPECT_EQ(codes(t5), (std::vector<std::string>{"M", "Z"}));
}

TEST_F(WorkTables, DescendingIndexKeepsTiesInRecordOrder) {
    core::CdxWorkTable w = perUser();
    w.path = core::perUserTable("RNK");
    w.alias = "RNK";
    w.key = "MONTO";
    w.descending = true;
    fill(w.open(), {{"A", 5}, {"B", 10}, {"C", 5}, {"D", 7}});
    EXPECT_EQ(codes(w.index()), (std::vector<std::string>{"B", "D", "A", "C"}));
}

TEST_F(WorkTables, RowsFoundByTheirWholeKey) {
    const core::CdxWorkTable w = perUser();
    dbf::Table& t = w.open();
    core::WorkRows rows(t);
    core::WorkFill f(t, {});
    const std::pair<const char*, double> keys[] = {{"12", 1}, {"123", 2}, {"12", 4}, {"1", 8}};
    for (auto [key, amount] : keys) {
        const bool had = rows.row(key);
        EXPECT_EQ(had, std::string(key) == "12" && amount == 4) << key;
        t.put("CODIGO", T(key));
        f.add("MONTO", amount);
    }
    ASSERT_EQ(t.recCount(), 3u);
    const double want[] = {5, 2, 8};  // "12" twice, "123" and "1" apart
    for (std::uint32_t r = 1; r <= 3; ++r) {
        t.goTo(r);
        EXPECT_EQ(t.get("MONTO").num(), want[r - 1]) << r;
    }
}

// Buffered rows: the table written once at the end holds what a per-line
// fill in date order would leave: rows in the order of their first lines,
// "last line" fields from the latest line, sums rounded to the field.
TEST_F(WorkTables, BufferedRowsFollowTheOrderReadOnBehalfOf) {
    core::CdxWorkTable w = perUser();
    w.structure.push_back({"GRUPO", 'C', 4, 0});
    dbf::Table& t = w.open();
    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    const int codigo = t.fieldIndex("CODIGO"), docs = t.fieldIndex("DOCS"), monto = t.fieldIndex("MONTO"),
              grupo = t.fieldIndex("GRUPO");
    // (key, date, record number, amount, group), read in record order.
    struct Line {
        const char* key;
        double day;
        std::uint32_t recno;
        double amount;
        const char* group;
    };
    const Line lines[] = {{"B", 20, 1, 1.004, "LATE"}, {"A", 15, 2, 2, "A1"}, {"B", 10, 3, 1.004, "EARL"},
                          {"A", 15, 4, 3, "A2"}};
    for (const Line& l : lines) {
        EXPECT_EQ(rows.row(l.key, {l.day, l.recno}), std::string(l.key) == "B" ? l.recno == 3 : l.recno == 4);
        rows.put(codigo, T(l.key));
        rows.add(docs, 1);
        rows.add(monto, l.amount);
        rows.putLast(grupo, T(l.group));
    }
    EXPECT_EQ(t.recCount(), 0u);  // nothing written before the flush
    rows.flush();
    ASSERT_EQ(t.recCount(), 2u);
    t.goTo(1);  // B's first line (day 10) comes before A's (day 15)
    EXPECT_EQ(xb::alltrim(t.get("CODIGO").str()), "B");
    EXPECT_EQ(t.get("MONTO").num(), 2.0);  // 1.00 + 1.00, rounded on each add
    EXPECT_EQ(xb::alltrim(t.get("GRUPO").str()), "LATE");
    t.goTo(2);
    EXPECT_EQ(t.get("DOCS").num(), 2);
    EXPECT_EQ(xb::alltrim(t.get("GRUPO").str()), "A2");  // equal days: the later record
}

TEST_F(WorkTables, NtxSchemeIsRecreatedEveryRun) {
    core::NtxWorkTable w{.name = "TABLA53",
                         .place = core::WorkPlace::Root,
                         .structure = {{"CODIGO", 'C', 8, 0}, {"DOCS", 'N', 6, 0}, {"MONTO", 'N', 14, 2}},
                         .key = "CODIGO",
                         .indexName = "TABLA531"};
    EXPECT_EQ(w.tablePath(), "\\VURUZORE\\TABLA53.DBF");
    EXPECT_EQ(w.indexPath(), "\\VURUZORE\\TABLA531.NTX");
    for (int run = 0; run < 2; ++run) {
        dbf::Table& t = w.create();
        auto& ws = dbf::workspace();
        EXPECT_EQ(ws.areaOf("BD2"), 5);
        EXPECT_EQ(ws.areaOf("E"), 5);
        EXPECT_EQ(t.recCount(), 0u);  // recreated
        fill(t, {{"Q", 3}, {"B", 1}, {"Q", 4}});
        dbf::Table& r = w.index();
        EXPECT_EQ(ws.areaOf("BD2"), 5);
        EXPECT_EQ(codes(r), (std::vector<std::string>{"B", "Q"}));
        r.goBottom();
        EXPECT_EQ(r.get("MONTO").num(), 7);
    }
    EXPECT_TRUE(dbf::path::exists(w.indexPath()));

    core::NtxWorkTable temp{.name = "TEMPOSLD", .place = core::WorkPlace::Temp};
    EXPECT_EQ(temp.tablePath(), "\\VURUZORE\\KVRTEM\\TEMPOSLD.DBF");
    EXPECT_EQ(temp.indexPath(), "\\VURUZORE\\KVRTEM\\TEMPOSLD.NTX");
    EXPECT_EQ(temp.alias(), "BD1T");
}

TEST_F(WorkTables, StructureCopyOfABusinessTableWithAnAddedField) {
    makeTable("QZFAC", {});
    core::CdxWorkTable w{.path = "\\VURUZORE\\QZGFAC99.DBF",
                         .alias = "GFA",
                         .structure = {{"FAC_SUB", 'C', 4, 0}},
                         .key = "FAC_SUB",
                         .copyStructureOf = "\\VURUZORE\\QZFAC.dbf"};
    dbf::Table& t = w.open();
    EXPECT_GE(t.fieldIndex("FAC_NETO"), 0);
    EXPECT_EQ(t.fieldIndex("FAC_SUB"), t.fieldCount() - 1);
}

TEST_F(WorkTables, CdxSchemeCanReopenTheTableSharedAfterIndexing) {
    core::CdxWorkTable w = perUser();
    w.sharedAfterIndex = true;
    fill(w.open(), {{"B", 1}, {"A", 1}});
    dbf::Table& t = w.index();
    EXPECT_TRUE(t.shared());
    EXPECT_EQ(codes(t), (std::vector<std::string>{"A", "B"}));
    // The next run opens it exclusively again to empty it.
    dbf::Table& t2 = w.open();
    EXPECT_FALSE(t2.shared());
    EXPECT_EQ(t2.recCount(), 0u);
    dbf::workspace().close("TEX");
}

TEST_F(WorkTables, CdxTableOfAnOlderLayoutIsCreatedAnewWithItsIndex) {
    // An older run left the table with a narrower CODIGO and its index.
    core::CdxWorkTable old = perUser();
    old.structure[0].length = 6;
    fill(old.open(), {{"A", 1}});
    old.index();
    dbf::workspace().close("TEX");
    EXPECT_FALSE(perUser().matchesDeclared());

    const core::CdxWorkTable w = perUser();
    dbf::Table& t = w.open();
    EXPECT_EQ(t.fieldInfo(0).length, 8);
    EXPECT_EQ(t.orderCount(), 0);  // the old index went with the old table
    fill(t, {{"12345678", 1}, {"00000001", 1}});
    dbf::Table& t2 = w.index();
    EXPECT_EQ(t2.orderCount(), 1);
    EXPECT_EQ(codes(t2), (std::vector<std::string>{"00000001", "12345678"}));
    dbf::workspace().close("TEX");
    EXPECT_TRUE(w.matchesDeclared());
    // A table of the declared layout is kept: the next run finds its index.
    EXPECT_EQ(w.open().orderCount(), 1);
    dbf::workspace().close("TEX");
}

// The lock of a table that another program reads by its fixed name: one
// holder at a time, also within one process (each lock is an open of its
// own); the lock file beside the table keeps the holder's code for the
// message of a refused run; the table itself is not locked; the lock goes
// with its holder.
TEST_F(WorkTables, ATableReadByAnotherProgramIsGuardedByOneHolderAtATime) {
    script({"answer ok"});
    const core::NtxWorkTable prodetq{.name = "PRODETQ", .structure = {{"INV_CODIG1", 'C', 22, 0}}};
    {
        core::WorkTableLock first(prodetq.tablePath());
        EXPECT_EQ(first.lockPath(), "\\VURUZORE\\PRODETQ.LCK");
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(std::filesystem::exists(root / "VURUZORE" / "PRODETQ.LCK"));

        // The table is created, filled and read as ever while the lock is held.
        dbf::Table& t = prodetq.create();
        t.append();
        t.put("INV_CODIG1", T("*A-100*"));
        prodetq.placeWhole();  // closed and put in place for the reading program
        auto reader = dbf::Table::open(dbf::path::resolve(prodetq.tablePath()),
                                       {.shared = true, .readOnly = true, .driver = "DBFNTX"});
        EXPECT_EQ(reader->recCount(), 1u);

        core::WorkTableLock second("\\VURUZORE\\prodetq.dbf");
        EXPECT_FALSE(second.tryTake("08"));
        EXPECT_EQ(second.holder(), "00");
        EXPECT_FALSE(second.acquire());
        EXPECT_FALSE(second.held());
    }
    EXPECT_NE(transcript().find("box stop [Aviso de la Red]: La tabla prodetq est\u00e1 en uso por el trabajo de "
                                "impresi\u00f3n del usuario 00, que a\u00fan no ha terminado.\n  Intente de nuevo "
                                "cuando se haya impreso."),
              std::string::npos)
        << transcript();
    core::WorkTableLock again(prodetq.tablePath());
    EXPECT_TRUE(again.tryTake("08"));
    EXPECT_EQ(again.holder(), "08");
}

TEST_F(WorkTables, StructuresCompareByNameTypeLengthAndDecimals) {
    const dbf::Structure a = {{"CODIGO", 'C', 8, 0}, {"MONTO", 'N', 14, 2}};
    EXPECT_TRUE(core::sameStructure(a, {{"codigo", 'C', 8, 0}, {"MONTO", 'N', 14, 2}}));
    EXPECT_FALSE(core::sameStructure(a, {{"CODIGO", 'C', 8, 0}, {"MONTO", 'N', 14, 3}}));
    EXPECT_FALSE(core::sameStructure(a, {{"CODIGO", 'C', 10, 0}, {"MONTO", 'N', 14, 2}}));
    EXPECT_FALSE(core::sameStructure(a, {{"MONTO", 'N', 14, 2}, {"CODIGO", 'C', 8, 0}}));
    EXPECT_FALSE(core::sameStructure(a, {{"CODIGO", 'C', 8, 0}}));
}

// A copy made from an older structure of the business table is made anew
// (with its index) before it is filled by position; a current one is kept.
TEST_F(WorkTables, StaleStructureCopyIsMadeAnewAndItsIndexRebuiltEveryRun) {
    makeTable("QZFAC", {});
    core::CdxWorkTable w{.path = "\\VURUZORE\\KVRTEM\\QZGFAC9900.DBF",
                         .alias = "GFA",
                         .structure = {{"FAC_SUB", 'C', 4, 0}},
                         .key = "FAC_SUB",
                         .tag = "QZGFAC1",
                         .copyStructureOf = "\\VURUZORE\\QZFAC.dbf",
                         .rebuildIndex = true};
    // A table of that name left by an older structure.
    dbf::workspace().create(w.path, {{"FAC_TIPO", 'C', 2, 0}, {"FAC_SUB", 'C', 4, 0}});
    dbf::Table& t = w.open();
    EXPECT_TRUE(core::sameStructure(t.structure(), w.expectedStructure()));
    t.append();
    t.put("FAC_SUB", T("0002"));
    t.append();
    t.put("FAC_SUB", T("0001"));
    dbf::Table& i = w.index();
    EXPECT_EQ(i.order(1).name(), "QZGFAC1");
    EXPECT_EQ(xb::alltrim(i.get("FAC_SUB").str()), "0001");
    dbf::workspace().close("GFA");

    // A second run keeps the table, empties it and builds its tag anew.
    const auto host = dbf::path::resolve(w.path);
    dbf::Table& t2 = w.open();
    EXPECT_EQ(t2.recCount(), 0u);
    EXPECT_EQ(t2.orderCount(), 0);  // the old index file is gone until rebuilt
    t2.append();
    t2.put("FAC_SUB", T("0003"));
    EXPECT_EQ(w.index().orderCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(host));
}

TEST_F(WorkTables, TableHeldByAnotherOpenIsAnErrorNamingIt) {
    const core::CdxWorkTable w = perUser();
    w.open();
    dbf::workspace().close("TEX");
    auto other = dbf::Table::open(dbf::path::resolve(w.path), {.shared = false});
    try {
        w.open();
        FAIL() << "the exclusive open should be refused";
    } catch (const xb::Error& e) {
        EXPECT_NE(std::string(e.what()).find("ARC00.DBF"), std::string::npos) << e.what();
    }
}

// A table of the same name in another layout (another report's) is created
// anew, and its index with it; a table in the asked layout is kept.
TEST_F(WorkTables, TableOfAnotherLayoutIsCreatedAnew) {
    core::CdxWorkTable a = perUser();
    a.path = core::perUserTable("UMESC");
    fill(a.open(), {{"A", 1}});
    a.index();
    dbf::workspace().close("TEX");
    EXPECT_TRUE(core::sameStructure(a.path, a.structure));

    core::CdxWorkTable b = a;
    b.structure = {{"CODIGO", 'C', 6, 0}, {"MONTO", 'N', 16, 2}};
    b.tags = {{"TEMZUMIR1", "CODIGO"}, {"TEMZUMIR2", "MONTO"}};
    EXPECT_FALSE(core::sameStructure(b.path, b.structure));
    dbf::Table& t = b.open();
    EXPECT_EQ(t.fieldCount(), 2);
    EXPECT_EQ(t.orderCount(), 0);  // the old index went with the old table
    dbf::Table& i = b.index();
    ASSERT_EQ(i.orderCount(), 2);
    EXPECT_EQ(i.order(1).name(), "TEMZUMIR1");
    EXPECT_EQ(i.order(2).name(), "TEMZUMIR2");
}

// Several tags rebuilt after a fill: the index file is deleted first, the
// tags built in their order, order 1 controls.
TEST_F(WorkTables, SeveralTagsRebuiltAfterAFill) {
    core::CdxWorkTable w = perUser();
    w.path = core::perUserTable("MMESC98");
    w.tags = {{"TEMZUMIR1", "MONTO"}, {"TEMZUMIR2", "CODIGO"}};
    fill(w.open(), {{"B", 1}, {"A", 3}, {"C", 2}});
    dbf::Table& t = w.rebuild();
    ASSERT_EQ(t.orderCount(), 2);
    EXPECT_EQ(codes(t), (std::vector<std::string>{"B", "C", "A"}));
    t.setOrder(2);
    EXPECT_EQ(codes(t), (std::vector<std::string>{"A", "B", "C"}));
    // A second run: emptied, filled, rebuilt; the tags follow the new rows.
    fill(w.open(), {{"Z", 9}, {"Y", 8}});
    dbf::Table& u = w.reindex();
    EXPECT_EQ(codes(u), (std::vector<std::string>{"Y", "Z"}));
}

// The buffered work rows leave the rows the per-record fill leaves: same
// rows in the same order with the same sums; keys are compared whole.
TEST_F(WorkTables, BufferedRowsLeaveWhatTheLocateLeaves) {
    const std::vector<std::pair<std::string, double>> rows = {
        {"B", 10}, {"A", 5}, {"B", 2.5}, {"C", 1}, {"A", -5}, {"B", 0.25}};
    core::CdxWorkTable slow = perUser();
    slow.path = core::perUserTable("SLOW");
    slow.alias = "SLW";
    fill(slow.open(), rows);
    core::CdxWorkTable fast = perUser();
    fast.path = core::perUserTable("FAST");
    fast.alias = "FST";
    dbf::Table& f = fast.open();
    {
        core::WorkRows k(f, core::WorkRows::Mode::Buffered);
        const int codigo = f.fieldIndex("CODIGO"), docs = f.fieldIndex("DOCS"), monto = f.fieldIndex("MONTO");
        const std::vector<bool> there = {false, false, true, false, true, true};
        for (std::size_t n = 0; n < rows.size(); ++n) {
            const auto& [code, amount] = rows[n];
            EXPECT_EQ(k.row(code), there[n]);
            if (!there[n]) k.put(codigo, T(code));
            k.add(docs, 1);
            k.add(monto, amount);
        }
        EXPECT_EQ(f.recCount(), 0u);  // nothing written before flush
        EXPECT_EQ(k.size(), 3u);
        k.flush();
    }
    dbf::Table& s = dbf::workspace().area("SLW");
    ASSERT_EQ(f.recCount(), s.recCount());
    for (std::uint32_t n = 1; n <= s.recCount(); ++n) {
        s.goTo(n);
        f.goTo(n);
        EXPECT_EQ(f.get("CODIGO").str(), s.get("CODIGO").str());
        EXPECT_EQ(f.get("DOCS").num(), s.get("DOCS").num());
        EXPECT_EQ(f.get("MONTO").num(), s.get("MONTO").num());
    }

    core::CdxWorkTable whole = perUser();
    whole.path = core::perUserTable("WHOLE");
    whole.alias = "WHL";
    dbf::Table& w = whole.open();
    core::WorkRows k(w, core::WorkRows::Mode::Buffered);
    k.row("AB");
    EXPECT_FALSE(k.row("A"));
    k.flush();
    EXPECT_EQ(w.recCount(), 2u);
}

TEST_F(WorkTables, HeldNtxTableIsEmptiedInPlaceUnderItsLockAndNeverShared) {
    core::NtxWorkTable w{.name = "TABLAP",
                         .place = core::WorkPlace::Root,
                         .structure = {{"CODIGO", 'C', 8, 0}, {"DOCS", 'N', 6, 0}, {"MONTO", 'N', 14, 2}},
                         .key = "CODIGO",
                         .indexName = "TABLAP1",
                         .held = true};
    auto& ws = dbf::workspace();
    const auto host = dbf::path::resolve(w.tablePath());
    std::uintmax_t inode = 0;
    for (int run = 0; run < 2; ++run) {
        dbf::Table* t = w.createHeld();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(ws.areaOf("BD2"), 5);
        EXPECT_TRUE(t->isFileLocked());
        EXPECT_EQ(t->recCount(), 0u);
        fill(*t, {{"Q", 3}, {"B", 1}, {"Q", 4}});
        dbf::Table& r = w.index();
        EXPECT_EQ(&r, t);  // the same open, so the same lock
        EXPECT_TRUE(r.isFileLocked());
        EXPECT_EQ(codes(r), (std::vector<std::string>{"B", "Q"}));
        // Emptied in place: the second run keeps the file.
        struct stat st {};
        ASSERT_EQ(::stat(host.c_str(), &st), 0);
        if (run == 0) inode = st.st_ino;
        else EXPECT_EQ(st.st_ino, inode);
    }
    ws.close("BD2");

    // Another run holds it: refused, its rows untouched.
    {
        auto other = dbf::Table::open(host, {.shared = true, .driver = "DBFNTX"});
        ASSERT_TRUE(other->lockFile());
        EXPECT_EQ(w.createHeld(), nullptr);
        EXPECT_EQ(ws.areaOf("BD2"), 0);
        EXPECT_EQ(other->recCount(), 2u);
    }
    // A table of another layout is created anew.
    dbf::Table::create(host, {{"CODIGO", 'C', 2, 0}});
    dbf::Table* t = w.createHeld();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fieldCount(), 3);
    ws.close("BD2");
}

}  // namespace
