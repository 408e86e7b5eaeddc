// Record functions in keys and FOR conditions (RECNO(), DELETED() ...) are
// worked out on the record of the table the order indexes, whatever the
// workspace has selected: at INDEX ON, in the upkeep of an append, a field
// write and a deletion, and in the whole check. The keys are read back
// from the file's pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/indexcheck.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/workspace.h"
#include "tests/dbf/fixtures.h"

using xb::Value;

namespace {

// Entries of an order as its file holds them: key bytes by record.
using Entries = std::multimap<std::uint32_t, std::string>;

Entries fromPages(dbf::KeyIndex& k) {
    // Unbound: the keys are read as the file's bytes.
    k.ensureReady();
    Entries out;
    k.list.forEach([&](const unsigned char* key, std::uint32_t rec) {
        out.emplace(rec, std::string(reinterpret_cast<const char*>(key), k.list.keyLength()));
    });
    return out;
}

Entries cdxEntries(const std::string& path, const std::string& tag) {
    auto f = dbf::CdxFile::open(path, true);
    const int at = f->findTag(tag);
    if (at < 0) return {};
    return fromPages(f->tag(static_cast<std::size_t>(at)));
}

Entries ntxEntries(const std::string& path) { return fromPages(dbf::NtxFile::open(path, true)->index()); }

std::string str7(std::uint32_t n) {
    char b[16];
    std::snprintf(b, sizeof b, "%7u", n);
    return b;
}

// What the record keyed order must hold: CODE + STR(RECNO(),7) for every
// record; and the FOR !DELETED() order: CODE of each record not deleted.
Entries expectedRecno(dbf::Table& t) {
    Entries e;
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
        t.loadRecord(r);
        e.emplace(r, t.get("CODE").str() + str7(r));
    }
    return e;
}
Entries expectedLive(dbf::Table& t) {
    Entries e;
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
        t.loadRecord(r);
        if (!t.deleted()) e.emplace(r, t.get("CODE").str());
    }
    return e;
}

class KeyRecordTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        savedRoot_ = dbf::path::driveRoot();
        savedSettings_ = dbf::settings();
        dbf::path::setDriveRoot(dir_.path());
        std::filesystem::create_directories(dir_ / "DATA");
        dbf::settings().defaultFolder = "\\DATA";
        dbf::settings().hideDeleted = true;
        dbf::installIndexDrivers();
        dbf::workspace().closeAll();
        // Another table of the workspace, selected and standing on its
        // record 3, as a report's area is while it writes the indexed one.
        dbf::Table::create(dir_ / "DATA/OTHER.DBF", {{"CODE", 'C', 6, 0}});
        {
            auto o = dbf::Table::open(dir_ / "DATA/OTHER.DBF", {.shared = false});
            for (int i = 0; i < 5; ++i) {
                o->append();
                o->put("CODE", Value::text("X"));
            }
            o->goTo(3);
            o->deleteRecord();
            o->commit();
        }
        dbf::Table::create(dir_ / "DATA/DOCS.DBF", {{"CODE", 'C', 6, 0}});
        auto t = dbf::Table::open(dir_ / "DATA/DOCS.DBF", {.shared = false});
        for (const char* code : {"B02", "A01", "C03", "A01", "A00", "D04"}) {
            t->append();
            t->put("CODE", Value::text(code));
        }
        t->goTo(5);
        t->deleteRecord();
        t->commit();
    }
    void TearDown() override {
        dbf::workspace().closeAll();
        dbf::path::setDriveRoot(savedRoot_);
        dbf::settings() = savedSettings_;
    }
    // The workspace as the case puts it: another table selected on its
    // (deleted) record 3, or an empty area selected.
    void selectInWorkspace(bool other) {
        dbf::Workspace& ws = dbf::workspace();
        if (other) {
            dbf::Workspace::Use u;
            u.shared = false;
            ASSERT_TRUE(ws.use("OTHER", u));
            ws.current().goTo(3);
        } else {
            ws.select(9);
        }
    }

    dbftest::ScratchDir dir_;
    std::string savedRoot_;
    dbf::Settings savedSettings_;
};

TEST_P(KeyRecordTest, RecordFunctionsAnswerForTheIndexedRecord) {
    const std::string format = GetParam();
    for (const bool other : {true, false}) {
        SCOPED_TRACE(format + (other ? ": another table selected" : ": an empty area selected"));
        dbf::workspace().closeAll();
        for (const char* f : {"DOCS.CDX", "BYREC.ntx", "LIVE.ntx"})
            std::filesystem::remove(dir_ / ("DATA/" + std::string(f)));
        selectInWorkspace(other);
        auto t = dbf::Table::open(dir_ / "DATA/DOCS.DBF", {.shared = false});
        dbf::TagOptions live;
        live.forExpr = "!DELETED()";
        const std::string cdx = dir_ / "DATA/DOCS.CDX";
        const std::string byRec = dir_ / "DATA/BYREC.ntx", liveNtx = dir_ / "DATA/LIVE.ntx";
        auto read = [&](bool recnoOrder) {
            t->commit();
            if (format == "CDX") return cdxEntries(cdx, recnoOrder ? "BYREC" : "LIVE");
            return ntxEntries(recnoOrder ? byRec : liveNtx);
        };
        // INDEX ON.
        if (format == "CDX") {
            dbf::indexOnTag(*t, "CODE+STR(RECNO(),7)", "BYREC");
            dbf::indexOnTag(*t, "CODE", "LIVE", live);
        } else {
            dbf::indexOnNtx(*t, "CODE+STR(RECNO(),7)", byRec);
            dbf::indexOnNtx(*t, "CODE", liveNtx, live);
        }
        EXPECT_EQ(read(true), expectedRecno(*t)) << "INDEX ON";
        EXPECT_EQ(read(false), expectedLive(*t)) << "INDEX ON";
        // The upkeep: an append, a key field written, a deletion, a recall.
        t->append();
        t->put("CODE", Value::text("E05"));
        t->goTo(2);
        t->put("CODE", Value::text("Z09"));
        t->goTo(4);
        t->deleteRecord();
        t->goTo(5);
        t->recall();
        t->commit();
        EXPECT_EQ(read(true), expectedRecno(*t)) << "upkeep";
        EXPECT_EQ(read(false), expectedLive(*t)) << "upkeep";
        // The whole check agrees, and so does REINDEX.
        EXPECT_NO_THROW(dbf::checkIndexes(*t));
        dbf::reindexTable(*t);
        EXPECT_EQ(read(true), expectedRecno(*t)) << "REINDEX";
        EXPECT_EQ(read(false), expectedLive(*t)) << "REINDEX";
        EXPECT_NO_THROW(dbf::checkIndexes(*t));
        // The workspace's table is where it stood.
        if (other) EXPECT_EQ(dbf::workspace().current().recno(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, KeyRecordTest, testing::Values("CDX", "NTX"));

}  // namespace
