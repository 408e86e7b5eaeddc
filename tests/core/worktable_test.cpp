// Work tables made whole and made anew: a table or index file left damaged
// (0 bytes, half a header, junk) by a run cut short is replaced instead of
// stopping the report; a table is written beside its place and renamed in,
// files a run cut short left there are removed; a table another open uses
// is never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/runtime.h"
#include "tests/core/fixture.h"

namespace {

namespace fs = std::filesystem;
using xb::Value;

const dbf::Structure kFields = {{"CODIGO", 'C', 6, 0}, {"MONTO", 'N', 10, 2}};

// The file names of the folder, sorted.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Fills the open work table with three codes and walks its order 1.
std::string fillAndWalk(dbf::Table& t, const std::function<dbf::Table&()>& index) {
    for (const char* c : {"C3", "A1", "B2"}) {
        t.append();
        t.lockRecord();
        t.put("CODIGO", Value::text(c));
    }
    t.commit();
    dbf::Table& r = index();
    std::string keys;
    for (r.goTop(); !r.eof(); r.skip()) keys += xb::alltrim(r.get("CODIGO").str()) + " ";
    return keys;
}

TEST(WorkTables, DamagedFilesAreMadeAnew) {
    struct Case {
        const char* what;
        const char* file;   // under \VURUZORE\KVRTEM, written before the run
        std::string bytes;
        bool ntx;           // the held NTX scheme; else the CDX one
    };
    const std::vector<Case> cases = {
        {"CDX scheme: a table of 0 bytes", "WT.DBF", "", false},
        {"CDX scheme: half a header", "WT.DBF", std::string("\x03\x7e\x0c", 3), false},
        {"CDX scheme: an index of junk", "WT.CDX", std::string(700, 'x'), false},
        {"CDX scheme: an index of 0 bytes", "WT.CDX", "", false},
        {"NTX held: a table of 0 bytes", "WT.DBF", "", true},
        {"NTX held: an index of junk", "WT1.NTX", std::string(100, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Drive d("worktable_damaged");
        fs::create_directories(d.root() / "VURUZORE" / "KVRTEM");
        auto& ws = dbf::workspace();
        ws.closeAll();
        if (c.ntx) {
            // A table of the right layout first, so that only the damage differs.
            const core::NtxWorkTable w{.name = "WT", .place = core::WorkPlace::Temp, .structure = kFields,
                                       .key = "CODIGO", .indexName = "WT1", .held = true};
            std::ofstream(d.root() / "VURUZORE" / "KVRTEM" / c.file, std::ios::binary) << c.bytes;
            dbf::Table* t = w.createHeld();
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(fillAndWalk(*t, [&]() -> dbf::Table& { return w.index(); }), "A1 B2 C3 ");
        } else {
            const core::CdxWorkTable w{.path = "\\VURUZORE\\KVRTEM\\WT.DBF", .alias = "WT", .structure = kFields,
                                       .key = "CODIGO"};
            if (std::string(c.file) == "WT.CDX") {
                // An earlier run's table and index, then the index damaged.
                w.open();
                w.index();
                ws.closeAll();
            }
            std::ofstream(d.root() / "VURUZORE" / "KVRTEM" / c.file, std::ios::binary) << c.bytes;
            dbf::Table& t = w.open();
            EXPECT_EQ(fillAndWalk(t, [&]() -> dbf::Table& { return w.index(); }), "A1 B2 C3 ");
        }
        ws.closeAll();
    }
}

TEST(WorkTables, MadeWholeBesideTheirPlace) {
    fixture::Drive d("worktable_whole");
    const fs::path data = d.root() / "VURUZORE";
    dbf::workspace().closeAll();

    // Files of a run cut short while it wrote the table beside its place:
    // removed; another table's are left alone.
    for (const char* f : {"WT~4242-1.DBF", "WT~4242-1.FPT", "WT~77-3.dbf", "WTX~1-1.DBF", "OTHER.DBF"})
        std::ofstream(data / f, std::ios::binary) << "x";
    ASSERT_TRUE(core::createWhole("\\VURUZORE\\WT.DBF", kFields));
    EXPECT_EQ(filesIn(data), (std::vector<std::string>{"OTHER.DBF", "VUVAVU", "WT.DBF", "WTX~1-1.DBF", "exe"}));
    {
        auto t = dbf::Table::open((data / "WT.DBF").string(), {.shared = false});
        EXPECT_TRUE(core::sameStructure(*t, kFields));
        EXPECT_EQ(t->recCount(), 0u);
    }

    // A table another open uses is never replaced: false, the table as it
    // was, nothing left beside it.
    {
        auto t = dbf::Table::open((data / "WT.DBF").string(), {.shared = true});
        t->append();
        t->put("CODIGO", Value::text("KEEP"));
        t->commit();
        EXPECT_FALSE(core::createWhole("\\VURUZORE\\WT.DBF", {{"OTRO", 'C', 3, 0}}));
    }
    EXPECT_EQ(filesIn(data), (std::vector<std::string>{"OTHER.DBF", "VUVAVU", "WT.DBF", "WTX~1-1.DBF", "exe"}));
    auto t = dbf::Table::open((data / "WT.DBF").string(), {.shared = false});
    EXPECT_TRUE(core::sameStructure(*t, kFields));
    EXPECT_EQ(t->recCount(), 1u);

    // A folder that cannot be written: an error naming the table and why.
    t.reset();
    try {
        core::createWhole("\\VURUZORE\\NOFOLDER\\WT.DBF", kFields);
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const dbf::Error& e) {
        EXPECT_NE(std::string(e.what()).find("WT.DBF"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No se pudo grabar el archivo "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("WT.DBF: la carpeta no existe"), std::string::npos) << e.what();
    }
}

// A work table that another open holds (another run) is refused in
// Spanish, naming it, with "&Retry", whether the run makes it anew or opens
// it: a table named with the user code is this user's own, so the person is
// told that they are already making this report (or another that uses the
// same work table) and to wait for it or close it.
TEST(WorkTables, OneHeldByAnotherRunIsToldInSpanish) {
    const std::string own =
        "el usuario 07 ya est\xE1 haciendo este reporte, u otro que usa la misma tabla de trabajo ";
    const std::string todo = ", en otra ventana que a\xFAn no ha terminado: espere a que termine (o ci\xE9rrelo) y "
                             "elija Retry, o ejecute el reporte de nuevo cuando termine";
    struct Case {
        std::string what;
        std::string file;  // under \VURUZORE
        bool cdx;          // the per-user CDX scheme (opened); else the NTX one (made anew)
        bool heldAlone;    // the other open holds it exclusively
        dbf::ErrorKind kind;
        std::string told;
    };
    const std::vector<Case> cases = {
        {"NTX, named with the user code", "TABLA907.DBF", false, false, dbf::ErrorKind::Create, own + "TABLA907" + todo},
        {"NTX, a name of every user", "TABLAFIJA.DBF", false, false, dbf::ErrorKind::Create,
         "la tabla de trabajo TABLAFIJA la tiene abierta otro reporte, de este usuario o de otro, que a\xFAn no ha "
         "terminado: espere a que termine (o ci\xE9rrelo) y elija Retry"},
        {"CDX per user, held exclusively", "KVRTEM/MTASM07.DBF", true, true, dbf::ErrorKind::Open,
         own + "MTASM07" + todo},
        {"CDX per user, held shared", "KVRTEM/MTASM07.DBF", true, false, dbf::ErrorKind::Open,
         own + "MTASM07" + todo},
    };
    fixture::Drive d("worktable_held");
    fs::create_directories(d.root() / "VURUZORE" / "KVRTEM");
    xb::rt().set("USU", Value::text("07"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& ws = dbf::workspace();
        ws.closeAll();
        const std::string name = fs::path(c.file).stem().string();
        const core::NtxWorkTable ntx{.name = name, .place = core::WorkPlace::Root, .structure = kFields,
                                     .key = "CODIGO"};
        const core::CdxWorkTable cdx{.path = core::perUserTable("MTASM"), .alias = "ASM", .structure = kFields,
                                     .key = "CODIGO"};
        const std::function<dbf::Table&()> make = [&]() -> dbf::Table& { return c.cdx ? cdx.open() : ntx.create(); };
        fillAndWalk(make(), [&]() -> dbf::Table& { return c.cdx ? cdx.index() : ntx.index(); });
        ws.closeAll();
        auto other = dbf::Table::open((d.root() / "VURUZORE" / c.file).string(), {.shared = !c.heldAlone});
        try {
            make();
            ADD_FAILURE() << "used under another open";
        } catch (const dbf::Error& e) {
            EXPECT_NE(e.description().find(c.told), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(name + ".DBF: "), std::string::npos) << e.description();
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_TRUE(e.canRetry());
        }
    }
    xb::rt().reset();
}

// A work table made anew on every run (the NTX scheme, and a CDX one whose
// tags are built anew) is filled beside its place: until its index is
// built the earlier table and index stay as they were, then both go in
// place together. A fill that never reaches its index leaves them too.
TEST(WorkTables, FilledBesideAndPutInPlaceWithTheirIndex) {
    struct Scheme {
        const char* what;
        const char* table;
        const char* index;
        std::function<dbf::Table&()> create;
        std::function<dbf::Table&()> index_;
    };
    const core::NtxWorkTable ntx{.name = "WN", .place = core::WorkPlace::Temp, .structure = kFields, .key = "CODIGO"};
    const core::CdxWorkTable cdx{.path = "\\VURUZORE\\KVRTEM\\WC.DBF", .alias = "WC", .structure = kFields,
                                 .key = "CODIGO", .rebuildIndex = true};
    const std::vector<Scheme> schemes = {
        {"NTX", "WN.DBF", "WN.NTX", [&]() -> dbf::Table& { return ntx.create(); },
         [&]() -> dbf::Table& { return ntx.index(); }},
        {"CDX built anew", "WC.DBF", "WC.CDX", [&]() -> dbf::Table& { return cdx.open(); },
         [&]() -> dbf::Table& { return cdx.index(); }},
    };
    for (const Scheme& s : schemes) {
        SCOPED_TRACE(s.what);
        fixture::Drive d(std::string("worktable_beside_") + s.index);
        const fs::path temp = d.root() / "VURUZORE" / "KVRTEM";
        fs::create_directories(temp);
        auto& ws = dbf::workspace();
        ws.closeAll();
        // An earlier run's table and index.
        EXPECT_EQ(fillAndWalk(s.create(), s.index_), "A1 B2 C3 ");
        ws.closeAll();
        const auto bytes = [&](const char* f) {
            std::ifstream in(temp / f, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::string table = bytes(s.table), index = bytes(s.index);
        std::vector<std::string> both = {s.table, s.index};
        std::sort(both.begin(), both.end());

        // Filled, not yet indexed: the earlier files as they were.
        {
            dbf::Table& t = s.create();
            t.append();
            t.lockRecord();
            t.put("CODIGO", Value::text("Z9"));
            t.commit();
            EXPECT_EQ(bytes(s.table), table);
            EXPECT_EQ(bytes(s.index), index);
            EXPECT_EQ(filesIn(temp).size(), 3u);  // the earlier two and the one beside
        }
        // A run that starts again gives up the table left beside.
        ws.closeAll();
        EXPECT_EQ(fillAndWalk(s.create(), s.index_), "A1 B2 C3 ");
        EXPECT_EQ(filesIn(temp), both);
        ws.closeAll();
        // Filled and indexed: both new, nothing left beside them.
        dbf::Table& t = s.create();
        t.append();
        t.lockRecord();
        t.put("CODIGO", Value::text("B0"));
        t.commit();
        dbf::Table& r = s.index_();
        std::string keys;
        for (r.goTop(); !r.eof(); r.skip()) keys += xb::alltrim(r.get("CODIGO").str()) + " ";
        EXPECT_EQ(keys, "B0 ");
        EXPECT_EQ(filesIn(temp), both);
        ws.closeAll();
    }
}

}  // namespace
