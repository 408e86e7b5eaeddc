// The whole check a writer runs before it writes a table: each order read
// whole against the records. A table of the ways an index goes stale when
// another program writes the table without it (rows appended, a key field
// edited, two records traded, rows packed, a FOR condition that no longer
// holds or now holds, another table's index of the same structure, an NTX
// behind its table); each is refused naming the index file, the tag, the
// table, the record or the counts, and what to do. Indexes that agree,
// unique and FOR tags among them, pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/indexcheck.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/table.h"
#include "tests/dbfindex/helpers.h"

namespace {

namespace fs = std::filesystem;
using dbftest::ScratchDir;

// T.dbf with its production index T.cdx (tags CODE; FLAGGED: CODE for the
// flagged rows; UNAME: one record per upper-case name) and the NTX
// T_AMT.ntx on AMOUNT, from the generated rows of `seed`.
void build(const ScratchDir& dir, unsigned seed = 7, const std::string& name = "T") {
    const std::string table = dir / (name + ".dbf");
    dbf::Table::create(table, idxtest::structure());
    auto t = dbf::Table::open(table, idxtest::exclusive("DBFNTX"));
    idxtest::fill(*t, idxtest::generate(200, seed));
    dbf::indexOnTag(*t, "CODE", "CODE", {}, dir / (name + ".cdx"));
    dbf::TagOptions flagged;
    flagged.forExpr = "FLAG";
    dbf::indexOnTag(*t, "CODE", "FLAGGED", flagged, dir / (name + ".cdx"));
    dbf::TagOptions unique;
    unique.unique = true;
    dbf::indexOnTag(*t, "UPPER(NAME)", "UNAME", unique, dir / (name + ".cdx"));
    dbf::indexOnNtx(*t, "AMOUNT", dir / (name + "_AMT.ntx"));
}

// The table opened as another program that keeps no index opens it.
std::unique_ptr<dbf::Table> withoutIndex(const ScratchDir& dir) {
    return dbf::Table::open(dir / "T.dbf", idxtest::exclusive("DBFNTX"));
}

// The first record whose FLAG is `flag`.
std::uint32_t firstFlagged(dbf::Table& t, bool flag) {
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (t.field("FLAG").log() == flag) return r;
    }
    return 0;
}

struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> change;
    const char* file;                // the index the error names ("" = it passes)
    std::vector<std::string> says;  // further parts of the error
};

}  // namespace

TEST(IndexCheck, EachStaleIndexIsRefusedNamingItAndAnAgreeingOnePasses) {
    dbf::installIndexDrivers();
    const std::vector<Case> cases = {
        {"indexes that agree with the table", nullptr, "", {}},
        {"indexes kept up by this engine's own writes",
         [](const ScratchDir& dir) {
             auto t = dbf::Table::open(dir / "T.dbf", idxtest::exclusive("DBFCDX"));
             dbf::openIndex(*t, dir / "T_AMT.ntx");
             t->append();
             t->put("CODE", xb::Value::text("ZZ1"));
             t->put("NAME", xb::Value::text("nuevo"));
             t->put("FLAG", xb::Value::logical(true));
             t->goTo(3);
             t->put("CODE", xb::Value::text("A0"));
             t->put("AMOUNT", xb::Value::number(-5, 12, 2));
             t->deleteRecord();
             t->commit();
         },
         "",
         {}},
        {"rows appended by a program that keeps no index",
         [](const ScratchDir& dir) {
             auto t = withoutIndex(dir);
             for (int i = 0; i < 3; ++i) {
                 t->append();
                 t->put("CODE", xb::Value::text("NEW" + std::to_string(i)));
             }
             t->commit();
         },
         "T.cdx",
         {"la tabla T (orden CODE:", "tiene 200 claves para los 203 registros"}},
        {"a key field edited",
         [](const ScratchDir& dir) {
             auto t = withoutIndex(dir);
             t->goTo(5);
             t->put("CODE", xb::Value::text("ZZZZ"));
             t->commit();
         },
         "T.cdx",
         {"la tabla T (orden CODE:", "registro 5 bajo la clave", "pero la clave del registro es \"ZZZZ\""}},
        {"two records that traded places",
         [](const ScratchDir& dir) {
             auto t = withoutIndex(dir);
             t->goTo(3);
             std::vector<xb::Value> three, four;
             for (int i = 0; i < t->fieldCount(); ++i) three.push_back(t->get(i));
             t->goTo(4);
             for (int i = 0; i < t->fieldCount(); ++i) four.push_back(t->get(i));
             for (int i = 0; i < t->fieldCount(); ++i) t->put(i, three[static_cast<std::size_t>(i)]);
             t->goTo(3);
             for (int i = 0; i < t->fieldCount(); ++i) t->put(i, four[static_cast<std::size_t>(i)]);
             t->commit();
         },
         "T.cdx",
         {"la tabla T (orden CODE:", "lleva al registro 3 bajo la clave"}},
        {"rows packed away",
         [](const ScratchDir& dir) {
             auto t = withoutIndex(dir);
             std::vector<std::vector<xb::Value>> kept;
             for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
                 t->goTo(r);
                 if (t->deleted()) continue;
                 kept.emplace_back();
                 for (int i = 0; i < t->fieldCount(); ++i) kept.back().push_back(t->get(i));
             }
             t.reset();
             dbf::Table::create(dir / "T.dbf", idxtest::structure());
             t = withoutIndex(dir);
             for (const auto& row : kept) {
                 t->append();
                 for (int i = 0; i < t->fieldCount(); ++i) t->put(i, row[static_cast<std::size_t>(i)]);
             }
             t->commit();
         },
         "T.cdx",
         {"la tabla T (orden CODE:", "claves para los"}},
        {"a FOR condition that no longer holds for a record",
         [](const ScratchDir& dir) {
             auto t = withoutIndex(dir);
             t->goTo(firstFlagged(*t, true));
             t->put("FLAG", xb::Value::logical(false));
             t->commit();
         },
         "T.cdx",
         {"la tabla T (orden FLAGGED:", "no cumple su condici", "FOR \"FLAG\""}},
        {"a FOR condition that now holds for a record",
         [](const ScratchDir& dir) {
             auto t = withoutIndex(dir);
             t->goTo(firstFlagged(*t, false));
             t->put("FLAG", xb::Value::logical(true));
             t->commit();
         },
         "T.cdx",
         {"la tabla T (orden FLAGGED:", "no tiene el registro"}},
        {"another table's index of the same structure",
         [](const ScratchDir& dir) {
             build(dir, 99, "OTHER");
             fs::copy_file(dir / "OTHER.cdx", dir / "T.cdx", fs::copy_options::overwrite_existing);
         },
         "T.cdx",
         {"la tabla T (orden CODE:", "pero la clave del registro es"}},
        {"an NTX behind its table",
         [](const ScratchDir& dir) {
             auto t = withoutIndex(dir);
             t->goTo(9);
             t->put("AMOUNT", xb::Value::number(123456.78, 12, 2));
             t->commit();
         },
         "T_AMT.ntx",
         {"la tabla T (orden T_AMT:", "lleva al registro 9 bajo la clave"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        build(dir);
        if (c.change) c.change(dir);
        auto t = dbf::Table::open(dir / "T.dbf", {.shared = true, .driver = "DBFCDX"});
        dbf::openIndex(*t, dir / "T_AMT.ntx");
        t->goTo(3);
        const std::uint32_t at = t->recno();
        try {
            dbf::checkIndexes(*t);
            EXPECT_EQ(*c.file, '\0') << "passed";
            // The table stands where it stood.
            EXPECT_EQ(t->recno(), at);
        } catch (const dbf::Error& e) {
            ASSERT_NE(*c.file, '\0') << e.what();
            EXPECT_EQ(fs::path(e.file()).filename().string(), c.file) << e.what();
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt) << e.what();
            EXPECT_NE(std::string(e.what()).find("con el sistema administrativo"), std::string::npos)
                << e.what();
            for (const std::string& part : c.says)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << part << " in " << e.what();
        }
    }
}
