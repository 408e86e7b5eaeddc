// Work areas and aliases, drivers by name, the record functions, and the
// workspace as the compiler's data source.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "tests/dbf/fixtures.h"

using xb::Value;

namespace {

// A drive root with \DATA\QZCLI.DBF (3 customers, one deleted) and
// \DATA\QZFAC.DBF (4 documents); the default folder is \DATA.
class WorkspaceTest : public testing::Test {
protected:
    void SetUp() override {
        savedRoot_ = dbf::path::driveRoot();
        savedSettings_ = dbf::settings();
        dbf::path::setDriveRoot(dir_.path());
        std::filesystem::create_directories(dir_ / "Data");
        dbf::settings().defaultFolder = "\\DATA";
        dbf::settings().hideDeleted = true;
        ws().closeAll();
        dbf::Table::create(dir_ / "Data/QZCLI.DBF", {{"CLI_CODIGO", 'C', 8, 0}, {"CLI_NOMBRE", 'C', 20, 0}});
        dbf::Table::create(dir_ / "Data/qzfac.dbf",
                           {{"FAC_TIPO", 'C', 2, 0}, {"FAC_CODCLI", 'C', 8, 0}, {"FAC_NETO", 'N', 12, 2}});
        fill("\\DATA\\QZCLI", {{"00000001", "Uno"}, {"00000002", "Dos"}, {"00000003", "Tres"}}, 2);
        fill("\\DATA\\QZFAC", {{"FC", "00000001", 100.5}, {"FC", "00000002", 200}, {"CR", "00000001", 50},
                                {"FC", "00000003", 10}}, 0);
    }
    void TearDown() override {
        ws().closeAll();
        dbf::path::setDriveRoot(savedRoot_);
        dbf::settings() = savedSettings_;
    }
    static dbf::Workspace& ws() { return dbf::workspace(); }

    struct Row {
        std::vector<Value> v;
        Row(const char* a, const char* b) : v{Value::text(a), Value::text(b)} {}
        Row(const char* a, const char* b, double n) : v{Value::text(a), Value::text(b), Value::number(n)} {}
    };
    void fill(const char* file, std::vector<Row> rows, int deleteRow) {
        dbf::Workspace::Use u;
        u.shared = false;
        ASSERT_TRUE(ws().use(file, u));
        dbf::Table& t = ws().current();
        int i = 0;
        for (const Row& r : rows) {
            t.append();
            for (std::size_t f = 0; f < r.v.size(); ++f) t.put(static_cast<int>(f), r.v[f]);
            if (++i == deleteRow) t.deleteRecord();
        }
        ws().closeCurrent();
    }

    dbftest::ScratchDir dir_;
    std::string savedRoot_;
    dbf::Settings savedSettings_;
};

}  // namespace

TEST_F(WorkspaceTest, AliasesAreasAndSelection) {
    dbf::Workspace::Use cli;
    cli.alias = "cli";
    cli.driver = "dbfntx";
    ASSERT_TRUE(ws().use("QZCLI", cli));  // default folder, ".dbf" added
    EXPECT_EQ(ws().selectedArea(), 1);
    dbf::Workspace::Use fac;
    fac.alias = "FAC";
    fac.driver = "DbfCdx";
    ASSERT_TRUE(ws().use("\\data\\QZFAC.DBF", fac));
    EXPECT_EQ(ws().selectedArea(), 2);
    EXPECT_EQ(ws().area("fac").driver(), "DBFCDX");
    EXPECT_EQ(ws().area("CLI").driver(), "DBFNTX");
    EXPECT_EQ(ws().aliasOf(1), "CLI");
    EXPECT_EQ(ws().areaOf("Cli"), 1);
    EXPECT_EQ(ws().areaOf("B"), 2);  // letters name areas
    EXPECT_EQ(ws().areaOf("h"), 8);
    EXPECT_EQ(ws().areaOf("NOPE"), 0);
    EXPECT_EQ(ws().select("A"), 1);
    EXPECT_EQ(ws().current().alias(), "CLI");

    // Open without an alias: the file name is the alias.
    ASSERT_TRUE(ws().use("QZCLI.DBF"));
    EXPECT_EQ(ws().aliasOf(), "QZCLI");
    // An alias in use is a run-time error; so is a letter alias.
    dbf::Workspace::Use again;
    again.alias = "FAC";
    EXPECT_THROW(ws().use("QZFAC", again), dbf::Error);
    again.alias = "E";
    EXPECT_THROW(ws().use("QZFAC", again), dbf::Error);
    // A missing file is a run-time error at once; NETERR is not set.
    dbf::Workspace::Use missing;
    missing.alias = "MIS";
    EXPECT_THROW(ws().use("\\DATA\\NADA.DBF", missing), dbf::Error);
    EXPECT_FALSE(ws().netErr());
    // An unknown driver is an error.
    dbf::Workspace::Use drv;
    drv.driver = "DBFXYZ";
    drv.alias = "X1";
    EXPECT_THROW(ws().use("QZFAC", drv), dbf::Error);

    // Open in the selected area replaces what it holds.
    ws().select("CLI");
    dbf::Workspace::Use here;
    here.newArea = false;
    here.alias = "OTRO";
    ASSERT_TRUE(ws().use("QZFAC", here));
    EXPECT_EQ(ws().selectedArea(), 1);
    EXPECT_FALSE(ws().isOpen("CLI"));
    EXPECT_EQ(ws().area("OTRO").fieldCount(), 3);

    // The standard open: close the alias first, then open in a new area.
    ws().close("FAC");
    EXPECT_FALSE(ws().isOpen("FAC"));
    ASSERT_TRUE(ws().use("QZFAC", fac));
    EXPECT_EQ(ws().selectedArea(), 2);  // the first free area
    EXPECT_THROW(ws().area("CLI"), xb::Error);
    ws().closeAll();
    EXPECT_EQ(ws().freeArea(), 1);
}

TEST_F(WorkspaceTest, ManyAreas) {
    for (int i = 1; i <= 250; ++i) {
        dbf::Workspace::Use u;
        u.alias = "T" + std::to_string(i);
        ASSERT_TRUE(ws().use("QZCLI", u)) << i;
    }
    EXPECT_EQ(ws().areaOf("T250"), 250);
    EXPECT_EQ(ws().area("T137").recCount(), 3u);
    ws().closeAll();
}

TEST_F(WorkspaceTest, EvaluateInAnAliasRestoresTheSelection) {
    dbf::Workspace::Use a;
    a.alias = "CLI";
    ws().use("QZCLI", a);
    a.alias = "FAC";
    ws().use("QZFAC", a);
    ws().select("CLI");
    std::uint32_t n = ws().in("FAC", [&] {
        EXPECT_EQ(ws().selectedArea(), 2);
        return ws().current().recCount();
    });
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(ws().selectedArea(), 1);
    EXPECT_THROW(ws().in("FAC", [&]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(ws().selectedArea(), 1);
    EXPECT_THROW(ws().in("NADA", [] { return 0; }), xb::Error);

    // Field handles bound once read the record where the table stands.
    dbf::Table& fac = ws().area("FAC");
    dbf::Field neto = fac.field("fac_neto");
    dbf::Field tipo = fac.field("FAC_TIPO");
    double total = 0;
    for (fac.goTop(); !fac.eof(); fac.skip())
        if (tipo.raw() == "FC") total += neto.num();
    EXPECT_DOUBLE_EQ(total, 310.5);
}

TEST_F(WorkspaceTest, CompiledTextsReadFieldsThroughAliases) {
    dbf::Workspace::Use a;
    a.alias = "CLI";
    ws().use("QZCLI", a);
    a.alias = "FAC";
    ws().use("QZFAC", a);
    ASSERT_EQ(xb::rt().dataSource(), &ws());
    ws().select("FAC");
    xb::Expression filter = xb::Expression::compile("FAC_TIPO = 'FC' .AND. FAC_NETO > 50");
    int kept = 0;
    dbf::Table& fac = ws().area("FAC");
    for (fac.goTop(); !fac.eof(); fac.skip())
        if (filter.test()) ++kept;
    EXPECT_EQ(kept, 2);
    // ALIAS->FIELD from another area, ALIAS->(expr) and the record functions.
    ws().select("CLI");
    fac.goTop();
    EXPECT_EQ(xb::evaluate("FAC->FAC_CODCLI").str(), "00000001");
    EXPECT_EQ(xb::evaluate("CLI_NOMBRE").str().substr(0, 3), "Uno");
    EXPECT_EQ(xb::evaluate("FAC->(RECCOUNT())").num(), 4);
    EXPECT_EQ(xb::evaluate("RECCOUNT()").num(), 3);
    EXPECT_EQ(xb::evaluate("SELECT()").num(), 1);
    EXPECT_EQ(xb::evaluate("SELECT('FAC')").num(), 2);
    EXPECT_EQ(xb::evaluate("SELECT('NADA')").num(), 0);
    EXPECT_EQ(xb::evaluate("ALIAS()").str(), "CLI");
    EXPECT_EQ(xb::evaluate("ALIAS(2)").str(), "FAC");
    EXPECT_EQ(xb::evaluate("FCOUNT()").num(), 2);
    EXPECT_EQ(xb::evaluate("FIELDNAME(2)").str(), "CLI_NOMBRE");
    EXPECT_EQ(xb::evaluate("FIELD(3)").str(), "");
    EXPECT_EQ(xb::evaluate("FIELDPOS('cli_nombre')").num(), 2);
    EXPECT_EQ(xb::evaluate("VALTYPE(FAC->(FIELD(1)))").str(), "C");
    // The deleted customer 2 is hidden: the skip lands on 3.
    xb::evaluate("DBGOTOP()");
    xb::evaluate("DBSKIP()");
    EXPECT_EQ(xb::evaluate("RECNO()").num(), 3);
    EXPECT_FALSE(xb::evaluate("EOF()").log());
    xb::evaluate("DBSKIP(1)");
    EXPECT_TRUE(xb::evaluate("EOF()").log());
    xb::evaluate("DBGOTO(2)");
    EXPECT_TRUE(xb::evaluate("DELETED()").log());
    EXPECT_EQ(xb::str(xb::evaluate("FAC->FAC_NETO")), "      100.50");  // the field's width
    // Locate with a code block.
    xb::evaluate("FAC->(__DBLOCATE({|| FAC_NETO == 200}))");
    EXPECT_TRUE(xb::evaluate("FAC->(FOUND())").log());
    EXPECT_EQ(xb::evaluate("FAC->(RECNO())").num(), 2);
    // Writing a field through its alias (exclusive opens need no lock).
    EXPECT_EQ(ws().selectedArea(), 1);
    EXPECT_TRUE(xb::evaluate("NETERR()").isLogical());
    // An alias that is not open is a run-time error naming it.
    try {
        xb::evaluate("NADA->CLI_NOMBRE");
        ADD_FAILURE();
    } catch (const xb::Error& e) {
        EXPECT_NE(std::string(e.what()).find("NADA"), std::string::npos) << e.what();
    }
    ws().closeAll();
    EXPECT_EQ(xb::evaluate("RECNO()").num(), 0);
    EXPECT_TRUE(xb::evaluate("EOF()").log());
}

TEST_F(WorkspaceTest, OpenByFunctionAndNetErr) {
    // DBUSEAREA(new area, driver, file, alias, shared, read-only)
    xb::evaluate("DBUSEAREA(.T., 'dbfcdx', '\\DATA\\QZFAC.DBF', 'FAC', .F., .F.)");
    EXPECT_EQ(ws().aliasOf(), "FAC");
    // The same table again, shared, while this process holds it exclusively:
    // refused, NETERR set, the area left empty.
    xb::evaluate("DBUSEAREA(.T., 'DBFCDX', '\\DATA\\QZFAC.DBF', 'FAC2', .T., .F.)");
    EXPECT_TRUE(xb::evaluate("NETERR()").log());
    EXPECT_EQ(ws().selectedArea(), 2);
    EXPECT_FALSE(xb::evaluate("USED()").log());
    EXPECT_THROW(xb::evaluate("FAC2->(RECNO())"), xb::Error);
    EXPECT_THROW(xb::evaluate("FAC2->FAC_NETO"), xb::Error);
    try {
        ws().area("FAC2");
        ADD_FAILURE();
    } catch (const xb::Error& e) {
        EXPECT_NE(e.description().find("qzfac.dbf: la tabla QZFAC no se pudo abrir: este programa ya la tiene "
                                       "abierta en exclusiva en el \xE1rea de trabajo 1; ci\xE9rrela all\xED antes de "
                                       "abrirla de nuevo"),
                  std::string::npos)
            << e.description();
    }
    xb::evaluate("NETERR(.F.)");
    EXPECT_FALSE(ws().netErr());
    xb::evaluate("FAC->(DBCLOSEAREA())");
    EXPECT_FALSE(ws().isOpen("FAC"));
}

TEST_F(WorkspaceTest, SharedWritesNeedALock) {
    dbf::Workspace::Use u;
    u.alias = "FAC";
    ASSERT_TRUE(ws().use("QZFAC", u));
    dbf::Table& t = ws().current();
    t.goTop();
    EXPECT_THROW(t.put("FAC_NETO", Value::number(1)), dbf::Error);
    EXPECT_TRUE(xb::evaluate("RLOCK()").log());
    t.put("FAC_NETO", Value::number(1));
    xb::evaluate("DBUNLOCK()");
    EXPECT_THROW(t.put("FAC_NETO", Value::number(2)), dbf::Error);
    // APPEND locks the new record.
    xb::evaluate("DBAPPEND()");
    EXPECT_FALSE(ws().netErr());
    t.put("FAC_TIPO", Value::text("ND"));
    EXPECT_EQ(t.recno(), 5u);
    EXPECT_TRUE(xb::evaluate("FLOCK()").log());
    t.goTo(2);
    t.put("FAC_NETO", Value::number(3));  // the file lock covers every record
    t.unlock();
    t.goTop();
    EXPECT_DOUBLE_EQ(t.get("FAC_NETO").num(), 1);
}
