/*
 * Gives each report-machinery test a fresh folder tree and runtime, then undoes it afterwards. It
 * also offers helpers that run a headless session from script lines, read back what that session
 * wrote, and create fixture tables from the catalogue. SetUp must run before script(), makeTable()
 * and makeCatalogues(), since they rely on the drive root, runtime and current folder it sets.
 * TearDown closes work areas and the session before the previous current folder is restored.
 */
#include "tests/machinery/support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/catalogue.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"

#ifndef MACHINERY_RUNS_DIR
// A relative default; SetUp makes it absolute against whatever folder is current when the test
// starts.
#define MACHINERY_RUNS_DIR "machinery-runs"
#endif

namespace machinery {

namespace {
// The session takes a mutable argc/argv pair, so a static buffer is used: argc counts only the
// program name and argv ends in a null pointer.
int g_argc = 1;
char g_arg0[] = "machinery_tests";
char* g_argv[] = {g_arg0, nullptr};
}  // namespace

void Run::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per test, named suite then test, e.g. "WorkTables.RowsFoundByTheirWholeKey", so
    // tests never share files.
    root = std::filesystem::path(MACHINERY_RUNS_DIR) / (std::string(info->test_suite_name()) + "." + info->name());
    root = std::filesystem::absolute(root);
    // Leftovers from an earlier run of the same test are removed before the folders are made
    // again.
    std::filesystem::remove_all(root);
    for (const char* d : {"VURUZORE/KVRTEM", "VURUZORE/CRYSTAL", "VURUZORE/EXE", "VURUZORE/VUVAVU"})
        std::filesystem::create_directories(root / d);
    out = root / "out";
    std::filesystem::create_directories(out);
    savedCwd_ = std::filesystem::current_path();
    // Relative writes now land in out; TearDown puts the old folder back.
    std::filesystem::current_path(out);

    dbf::path::setDriveRoot(root.string());
    // Areas still open from an earlier test are closed before the runtime is reset.
    dbf::workspace().closeAll();
    xb::rt().reset();
    dbf::installIndexDrivers();
    dbf::registerTableFunctions();
    xb::rt().setDataSource(&dbf::workspace());  // reset() forgot it
    xb::date::setEpoch(2000);
    core::declareGlobals();
    auto& r = xb::rt();
    // These globals' folder values match the tree created above: DIR3 is VURUZORE and DIR4 its
    // VUVAVU subfolder.
    r.set("USU", xb::Value::text("00"));
    r.set("DIR3", xb::Value::text("\\VURUZORE\\"));
    r.set("DIR4", xb::Value::text("\\VURUZORE\\VUVAVU\\"));
    r.set("EMPRESA", xb::Value::text("Empresa Demo KVR"));
    r.set("NUMRIF", xb::Value::text("J-1234"));
    r.set("NUMNIT", xb::Value::text(""));
    r.set("UBIEX", xb::Value::text(" "));
    r.set("FECHASYS", D(2024, 3, 15));
    core::registerReportHelpers();
}

void Run::TearDown() {
    dbf::workspace().closeAll();
    // The session is destroyed before the folder change is undone, while out is still current.
    session.reset();
    std::filesystem::current_path(savedCwd_);
}

void Run::script(const std::vector<std::string>& lines) {
    const auto file = root / "script.txt";
    std::ofstream s(file, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) s << l << "\n";
    // Closed so the lines are on disk before the session is constructed.
    s.close();
    ::setenv("REPORTES_SCRIPT", file.c_str(), 1);
    ::setenv("REPORTES_OUT", out.c_str(), 1);
    // A second call builds a new session and the assignment destroys the previous one.
    session = std::make_unique<kit::Session>(g_argc, g_argv, kit::BackendKind::Headless);
}

std::string Run::transcript() const {
    // A missing transcript gives an empty string, since nothing is copied from an unopened file.
    std::ifstream in(out / "transcript.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::map<std::string, std::string> Run::dumps() const {
    std::map<std::string, std::string> m;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        // Any other .txt file counts as a dump; std::map keeps them sorted by file name.
        if (e.path().extension() != ".txt" || e.path().filename() == "transcript.txt") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        m[e.path().filename().string()] = ss.str();
    }
    return m;
}

void makeTable(const std::string& name, const std::vector<Row>& rows) {
    auto def = core::findTable(name);
    // Names absent from the catalogue throw instead of creating an empty table.
    if (!def) throw std::runtime_error("no catalogue table " + name);
    dbf::Structure s;
    for (const auto& f : def->fields) s.push_back({f.name, f.type, f.len, f.dec});
    // The catalogue path is built for the VURUZORE folder and then mapped onto the per-test drive
    // root.
    const std::string path = dbf::path::resolve(core::tablePath(*def, "\\VURUZORE\\"));
    dbf::Table::create(path, s);
    auto t = dbf::Table::open(path, {.shared = false});
    for (const auto& r : rows) {
        t->append();
        // Fields a row does not name keep the values the append gave them.
        for (const auto& [field, v] : r) t->put(field, v);
    }
    // Committed before any tag is built so the tags cover every appended row.
    t->commit();
    // Tables the catalogue does not mark as CDX are left without tags.
    if (def->index != core::IndexKind::Cdx) return;
    for (const auto& tag : def->tags) {
        dbf::TagOptions o;
        o.descending = tag.descending;
        dbf::indexOnTag(*t, tag.key, tag.name, o);
    }
}

void makeCatalogues() {
    makeTable("QZINV", {{{"INV_CODIGO", T("P001")}, {"INV_DESCRI", T("TORNILLO")}},
                        {{"INV_CODIGO", T("P002")}, {"INV_DESCRI", T("ARANDELA")}},
                        {{"INV_CODIGO", T("P003")}, {"INV_DESCRI", T("BROCA")}}});
    makeTable("QZGRU", {{{"GRU_CODIGO", T("G1")}, {"GRU_DESCRI", T("FERRETERIA")}}});
    makeTable("QZMARCA", {{{"MAR_CODIGO", T("M1")}, {"MAR_DESCRI", T("ACME")}}});
    makeTable("QZALM", {{{"ALM_CODIGO", T("01")}, {"ALM_DESCRI", T("PRINCIPAL")}}});
    makeTable("QZCLI", {{{"CLI_CODIGO", T("00000123")}, {"CLI_NOMBRE", T("ZAPATERIA LA BOTA")}},
                        {{"CLI_CODIGO", T("00000200")}, {"CLI_NOMBRE", T("ABASTO EL SOL")}},
                        {{"CLI_CODIGO", T("00000300")}, {"CLI_NOMBRE", T("ABEJA REINA C.A.")}},
                        {{"CLI_CODIGO", T("00000400")}, {"CLI_NOMBRE", T("BODEGA CENTRAL")}}});
    makeTable("QZPRO", {{{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("PROVEEDOR UNO")}}});
    makeTable("QZVEN", {{{"VEN_CODIGO", T("V1")}, {"VEN_NOMBRE", T("ANA")}},
                        {{"VEN_CODIGO", T("V2")}, {"VEN_NOMBRE", T("LUIS")}}});
    makeTable("QZSUBGRU", {{{"SUB_CODIGO", T("0001")}, {"SUB_NOMBRE", T("MAYORISTAS")}}});
}

xb::Value D(int y, int m, int d) { return xb::Value::date(xb::date::fromYmd(y, m, d)); }
xb::Value T(const std::string& s) { return xb::Value::text(s); }
xb::Value N(double n) { return xb::Value::number(n); }

}  // namespace machinery
