// Work tables: the NTX and CDX schemes and the fill of a work row.
#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
