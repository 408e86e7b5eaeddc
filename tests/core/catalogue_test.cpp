// The catalogue: names, fields and tags, and tables created from it.
#include "core/catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "core/paths.h"
#include "core/startup.h"
#include "fixture.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/runtime.h"

namespace {

// Returns what catalogue() gives plus five tables looked up by name; each lookup is dereferenced,
// so every one of these names must be found.
std::vector<core::TableDef> everyTable() {
    std::vector<core::TableDef> all = core::catalogue();
    for (const char* n : {"D2401MA", "D2507MA", "CIE2024", "D2501CD", "D2501MD"}) all.push_back(*core::findTable(n));
    return all;
}

TEST(Catalogue, NamesFieldsAndTagsAreWellFormed) {
    std::set<std::string> files;
    for (const auto& t : everyTable()) {
        // Each table must resolve to its own file under the same root, so inserting the path into
        // the set fails on any two tables sharing a file.
        EXPECT_TRUE(files.insert(core::tablePath(t, "\\VURUZORE\\")).second) << t.name;
        EXPECT_FALSE(t.aliases.empty()) << t.name;
        std::set<std::string> names;
        for (const auto& f : t.fields) {
            // Field names may be at most 10 characters and unique within their table.
            EXPECT_LE(f.name.size(), 10u) << t.name << " " << f.name;
            EXPECT_TRUE(names.insert(f.name).second) << t.name << " " << f.name;
            // The field type must be one of the letters C, N, D, L or M.
            EXPECT_NE(std::string("CNDLM").find(f.type), std::string::npos) << f.name;
            EXPECT_GT(f.len, 0) << f.name;
        }
        for (std::size_t i = 0; i < t.tags.size(); ++i) {
            EXPECT_LE(t.tags[i].name.size(), 10u) << t.name;
            // orderOf gives the 1-based position of a tag, so the first tag is order 1 and tag i
            // is order i+1.
            EXPECT_EQ(t.orderOf(t.tags[i].name), static_cast<int>(i) + 1);
        }
    }
}

TEST(Catalogue, OrdersTheReportsChooseByNumber) {
    struct Case {
        const char* table;
        int order;
        const char* key;
    };
    const Case cases[] = {
        {"QZCLI", 1, "CLI_CODIGO"}, {"QZCLI", 2, "CLI_NOMBRE"}, {"QZCLI", 5, "CLI_SUB"},
        {"QZFAC", 1, "FAC_TIPO+FAC_NUMERO"}, {"QZFAC", 3, "DTOS(FAC_FECHA)"}, {"QZFAC", 5, "FAC_CODVEN"},
        {"QZCOM", 1, "FAC_TIPO+FAC_CODCLI+FAC_NUMERO"}, {"QZNOTAE", 4, "DTOS(FAC_FECHA)"},
        {"QZFACP", 2, "FAC_RECNUM"}, {"QZMOVI", 1, "MOV_MODULO+MOV_CODCLI+MOV_DOCUME"},
        {"QZMOVI", 3, "MOV_FECHA"}, {"QZMOVB", 3, "MOV_CUENTA"}, {"QZMOVB", 5, "MOV_CUENTA"},
        {"QZCAJM", 3, "DTOS(CAJ_FECHA)"}, {"QZRETCXP", 5, "RXP_CODTAR"}, {"QZCTA", 1, "CTA_CODIGO"},
        {"D2501MA", 3, "MOV_CUENTA"}, {"PROGRAMA", 3, "PRO_CODCLI"}, {"PCCMOV", 1, "MOV_DOCUME"},
        {"QZLOTES", 1, "LOT_ALMACE+LOT_CODIGO+LOT_LOTES"},
    };
    // Order n is tags[n-1], and its tag name is the table name plus n; for example, QZCLI order 2
    // is tag QZCLI2, keyed on CLI_NOMBRE.
    for (const auto& c : cases) {
        auto t = core::findTable(c.table);
        ASSERT_TRUE(t) << c.table;
        ASSERT_GE(static_cast<int>(t->tags.size()), c.order) << c.table;
        EXPECT_EQ(t->tags[static_cast<std::size_t>(c.order - 1)].key, c.key) << c.table << " " << c.order;
        EXPECT_EQ(t->tags[static_cast<std::size_t>(c.order - 1)].name, t->name + std::to_string(c.order));
    }
    // Unknown names give an empty result, including D2413MA, although D2401MA and the other dated
    // names are found.
    EXPECT_FALSE(core::findTable("QZNADA"));
    EXPECT_FALSE(core::findTable("D2413MA"));
    // Lookup ignores case but returns the stored upper-case name.
    EXPECT_EQ(core::findTable("qzcli")->name, "QZCLI");
    // QZTABRET and QZHISTO resolve to fixed paths whatever directory is passed, while QZFAC takes
    // the given directory.
    EXPECT_EQ(core::tablePath(*core::findTable("QZTABRET"), "\\X\\"), "\\VURUZORE\\VUVAVU\\QZTABRET.QZ");
    EXPECT_EQ(core::tablePath(*core::findTable("QZHISTO"), "\\X\\"), "\\QZNM\\PELDRANO\\QZHISTO.BD");
    EXPECT_EQ(core::tablePath(*core::findTable("QZFAC"), "\\VURUZORE\\EMP2\\"), "\\VURUZORE\\EMP2\\QZFAC.dbf");
}

// Every table created from the catalogue opens through the standard open
// with its tags in order.
TEST(Catalogue, CreatedTablesOpenWithTheirTags) {
    fixture::Drive d("catalogue_create");
    // QZEMP is created before MAIN and skipped in the loop, since it already exists.
    d.table("QZEMP", {});
    ASSERT_TRUE(core::MAIN(""));
    dbf::Workspace& ws = dbf::workspace();
    for (const auto& t : everyTable()) {
        if (t.name == "QZEMP") continue;
        core::createTable(t, "\\VURUZORE\\");
        // Only Cdx-indexed tables are opened and checked.
        if (t.index != core::IndexKind::Cdx) continue;
        // The alias is X plus up to nine characters of the name, so at most ten characters.
        std::string alias = "X" + t.name.substr(0, 9);
        dbf::Table& tab = core::useTable(alias, core::tablePath(t, "\\VURUZORE\\"), 0);
        ASSERT_EQ(tab.orderCount(), static_cast<int>(t.tags.size())) << t.name;
        for (int n = 1; n <= tab.orderCount(); ++n) {
            EXPECT_EQ(tab.order(n).name(), t.tags[static_cast<std::size_t>(n - 1)].name);
            tab.setOrder(n);
            tab.goTop();
            // Created tables are empty, so goTop lands at eof under every order.
            EXPECT_TRUE(tab.eof());
        }
        // Closing each alias keeps the open areas from piling up over the loop.
        ws.close(alias);
    }
}

}  // namespace
