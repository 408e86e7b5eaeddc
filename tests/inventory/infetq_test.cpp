// The bar-code label report INFETQ: the label rows of PRODETQ, the hand-off
// file for the launcher, the selection, orders and groupings, run in process
// with a headless script; and end to end, the reportes binary on a small
// store with the print engine installed, starting kvrlanza, whose label job
// is read back with a bar-code reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/catalogue.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/startup.h"
#include "core/worktable.h"
#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/table.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#ifdef INVENTORY_WITH_LAUNCHER
#include "launcher/install.h"
#endif

namespace {

namespace fs = std::filesystem;
using xb::Value;
using Row = std::vector<std::pair<std::string, Value>>;

Value T(const std::string& s) { return Value::text(s); }
Value N(double n) { return Value::number(n); }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates a catalogue table under the drive root with these rows and builds
// its indexes.
void makeTable(const std::string& name, const std::vector<Row>& rows) {
    auto def = core::findTable(name);
    ASSERT_TRUE(def) << name;
    const std::string host = core::createTable(*def, "\\VURUZORE\\");
    {
        auto t = dbf::Table::open(host, {.shared = false, .readOnly = false, .driver = "DBFNTX"});
        for (const auto& row : rows) {
            t->append();
            for (const auto& [f, v] : row) t->put(f, v);
        }
        t->commit();
    }
    core::buildIndexes(*def, "\\VURUZORE\\");
}

// The small store of every test: five products (one with a 20-character
// code, one whose group and one whose brand the catalogues lack), two
// groups, two brands, three VAT periods.
void makeStore() {
    auto product = [](const char* code, const char* descri, const char* grupo, const char* marca,
                      double pvpUA) {
        return Row{{"INV_CODIGO", T(code)},      {"INV_DESCRI", T(descri)},     {"INV_GRUPO", T(grupo)},
                   {"INV_CODMAR", T(marca)},     {"INV_PVPUA", N(pvpUA)},       {"INV_PVPUC", N(pvpUA / 2)},
                   {"INV_PVPOC", N(pvpUA * 10)}, {"INV_UNDMED", T("UND")},      {"INV_UNDGRU", T("CAJA")},
                   {"INV_UNDOTR", T("BULTO")}};
    };
    makeTable("QZINV", {product("A-100", "TORNILLO 1/4", "G1", "M1", 100),
                        product("B-200", "ARANDELA", "G2", "M2", 10),
                        product("C-300", "BROCA 3MM", "G1", "M3", 20),
                        product("A-150", "TUERCA", "G9", "M1", 5),
                        product("Z0000000000000000020", "ZAPATA", "G2", "M2", 30)});
    makeTable("QZGRU", {{{"GRU_CODIGO", T("G1")}, {"GRU_DESCRI", T("FERRETERIA")}},
                        {{"GRU_CODIGO", T("G2")}, {"GRU_DESCRI", T("PLOMERIA")}}});
    makeTable("QZMARCA", {{{"MAR_CODIGO", T("M1")}, {"MAR_DESCRI", T("ACME")}},
                          {{"MAR_CODIGO", T("M2")}, {"MAR_DESCRI", T("STANLEY")}}});
    makeTable("QZIVA", {{{"IVA_ANOMES", T("202402")}, {"TASA_VG", N(12)}},
                        {{"IVA_ANOMES", T("202403")}, {"TASA_VG", N(16)}},
                        {{"IVA_ANOMES", T("202405")}, {"TASA_VG", N(8)}}});
}

int g_argc = 1;
char g_arg0[] = "inventory_tests";
char* g_argv[] = {g_arg0, nullptr};

// One run of the runner in this process: a drive root of the test's own,
// the globals (user 00, working date 15/03/2024), the store, and a headless
// session playing a script.
class Labels : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = fs::absolute(fs::path(INVENTORY_RUNS_DIR) / name);
        fs::remove_all(root);
        for (const char* d : {"VURUZORE/KVRTEM", "VURUZORE/CRYSTAL", "VURUZORE/EXE", "VURUZORE/VUVAVU"})
            fs::create_directories(root / d);
        out = root / "out";
        fs::create_directories(out);
        savedCwd_ = fs::current_path();
        fs::current_path(out);

        dbf::path::setDriveRoot(root.string());
        dbf::workspace().closeAll();
        xb::rt().reset();
        core::registerCore();
        xb::rt().setDataSource(&dbf::workspace());
        xb::rt().setEpoch(2000);
        dbf::settings().defaultDriver = "DBFCDX";
        dbf::settings().hideDeleted = true;
        dbf::settings().exclusive = false;
        core::declareGlobals();
        auto& r = xb::rt();
        r.set("USU", T("00"));
        r.set("DIR3", T("\\VURUZORE\\"));
        r.set("DIR4", T("\\VURUZORE\\VUVAVU\\"));
        r.set("FECHASYS", Value::date(xb::date::fromYmd(2024, 3, 15)));
        core::registerReportHelpers();
        makeStore();
    }

    void TearDown() override {
        dbf::workspace().closeAll();
        session.reset();
        fs::current_path(savedCwd_);
    }

    // Runs INFETQ with these script lines, then "&Aceptar" and "&Salir".
    void run(std::vector<std::string> lines) {
        lines.push_back("press &Aceptar");
        lines.push_back("press &Salir");
        const fs::path file = root / "script.txt";
        std::ofstream s(file, std::ios::binary | std::ios::trunc);
        for (const auto& l : lines) s << l << "\n";
        s.close();
        ::setenv("REPORTES_SCRIPT", file.c_str(), 1);
        ::setenv("REPORTES_OUT", out.c_str(), 1);
        session = std::make_unique<kit::Session>(g_argc, g_argv, kit::BackendKind::Headless);
        xb::evaluate("INFETQ()");
        session->finish();
        dbf::workspace().closeAll();
    }

    std::unique_ptr<dbf::Table> prodetq() {
        return dbf::Table::open(dbf::path::resolve("\\VURUZORE\\PRODETQ.DBF"),
                                {.shared = true, .readOnly = true, .driver = "DBFNTX"});
    }

    // The labels of PRODETQ, record by record: each slot's code without its
    // start and stop characters ("" for an empty slot), or another field
    // (trimmed text, or the number as "%.2f").
    std::vector<std::vector<std::string>> labels(const std::string& field = "INV_CODIG") {
        auto t = prodetq();
        const int n = t->fieldCount() / 6;
        std::vector<std::vector<std::string>> rows;
        for (t->goTop(); !t->eof(); t->skip()) {
            std::vector<std::string> row;
            for (int k = 1; k <= n; ++k) {
                const Value v = t->get(field + std::to_string(k));
                if (v.isNumber()) {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%.2f", v.num());
                    row.push_back(buf);
                    continue;
                }
                std::string s = xb::alltrim(v.str());
                if (field == "INV_CODIG" && s.size() >= 2) s = s.substr(1, s.size() - 2);
                row.push_back(s);
            }
            rows.push_back(row);
        }
        return rows;
    }

    std::string transcript() const { return slurp(out / "transcript.txt"); }

    fs::path root, out;
    std::unique_ptr<kit::Session> session;

private:
    fs::path savedCwd_;
};

using Rows = std::vector<std::vector<std::string>>;
const std::string kZ = "Z0000000000000000020";

// ---- the hand-off file, byte by byte ---------------------------------------------

// A 32-byte variable header of a memory-variable file: the name padded with
// zeros, the type letter + 128 at byte 11, the two size bytes at 16 and 17.
std::string header(const std::string& name, char type, unsigned char b16, unsigned char b17) {
    std::string h(32, '\0');
    std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 10));
    h[11] = static_cast<char>(static_cast<unsigned char>(type) + 128);
    h[16] = static_cast<char>(b16);
    h[17] = static_cast<char>(b17);
    return h;
}
std::string textVar(const std::string& name, const std::string& v) {
    return header(name, 'C', static_cast<unsigned char>(v.size() + 1), 0) + v + std::string(1, '\0');
}
std::string numberVar(const std::string& name, double v) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &v, 8);  // little-endian IEEE double on this platform
    return header(name, 'N', 10, 0) + bytes;
}
// The hand-off file of a label job previewed with template BARRA<n>.
std::string expectedHandoff(const std::string& perRow) {
    return textVar("XCFILESQL", "") + textVar("XCMODELRPT", "\\VURUZORE\\EXE\\BARRA" + perRow + ".RPT") +
           textVar("XCPATH", "\\VURUZORE\\EXE") + textVar("XFACTIPO", "U") +
           header("XLCHANGEDB", 'L', 1, 0) + std::string(1, '\0') + numberVar("XNSALIDA", 1) +
           numberVar("XPVPTOT", 0) + std::string(1, '\x1A');
}

// ---- labels per row: structure, slots, hand-off file --------------------------------

struct PerRowCase {
    std::string perRow;
    Rows codes;  // in name order, one label each
};

class LabelsPerRow : public Labels, public ::testing::WithParamInterface<PerRowCase> {};

TEST_P(LabelsPerRow, StructureSlotsAndHandoff) {
    const PerRowCase& c = GetParam();
    run({"choose cRgo_I5 " + c.perRow});
    const int n = std::stoi(c.perRow);

    // Six fields per slot, in this order, with these types and widths.
    auto t = prodetq();
    ASSERT_EQ(t->fieldCount(), 6 * n);
    const struct {
        const char* name;
        char type;
        int len, dec;
    } slotFields[] = {{"INV_CODIG", 'C', 22, 0}, {"INV_DESCR", 'C', 100, 0}, {"MEDIDA", 'C', 7, 0},
                      {"PRECIO", 'N', 12, 2},    {"NOMBREG", 'C', 35, 0},   {"NOMBREM", 'C', 35, 0}};
    for (int k = 1; k <= n; ++k)
        for (int i = 0; i < 6; ++i) {
            const dbf::FieldInfo& f = t->fieldInfo((k - 1) * 6 + i);
            EXPECT_EQ(f.name, slotFields[i].name + std::to_string(k));
            EXPECT_EQ(f.type, slotFields[i].type) << f.name;
            EXPECT_EQ(f.length, slotFields[i].len) << f.name;
            EXPECT_EQ(f.decimals, slotFields[i].dec) << f.name;
        }

    // Slots filled left to right; the last record's trailing slots empty.
    EXPECT_EQ(labels(), c.codes);
    t->goBottom();
    const std::size_t used = [&] {
        std::size_t u = 0;
        for (const auto& s : c.codes.back()) u += !s.empty();
        return u;
    }();
    for (int k = static_cast<int>(used) + 1; k <= n; ++k) {
        const std::string i = std::to_string(k);
        for (const char* f : {"INV_CODIG", "INV_DESCR", "MEDIDA", "NOMBREG", "NOMBREM"})
            EXPECT_TRUE(xb::empty(t->get(f + i))) << f << i;
        EXPECT_EQ(t->get("PRECIO" + i).num(), 0) << i;
    }

    // The hand-off file names BARRA<n>, byte for byte, and the launcher is
    // started with the user code.
    const std::string handoff = slurp(root / "VURUZORE" / "CRYSTAL" / "CRYSTAL.00");
    EXPECT_EQ(handoff, expectedHandoff(c.perRow));
    EXPECT_EQ(handoff.size(), 284u);
    EXPECT_NE(transcript().find("start program: " + (root / "VURUZORE" / "EXE" / "kvrlanza").string() + " 00"),
              std::string::npos)
        << transcript();
}

// Name order: ARANDELA, BROCA 3MM, TORNILLO 1/4, TUERCA, ZAPATA.
INSTANTIATE_TEST_SUITE_P(
    PerRow, LabelsPerRow,
    ::testing::Values(PerRowCase{"1", {{"B-200"}, {"C-300"}, {"A-100"}, {"A-150"}, {kZ}}},
                      PerRowCase{"3", {{"B-200", "C-300", "A-100"}, {"A-150", kZ, ""}}},
                      PerRowCase{"6", {{"B-200", "C-300", "A-100", "A-150", kZ, ""}}}));

// ---- selection, quantity, orders and groupings ------------------------------------------

struct SelectionCase {
    const char* name;
    std::vector<std::string> script;
    Rows codes;
    Rows groups = {};  // NOMBREG, when given
    Rows brands = {};  // NOMBREM, when given
    std::string index = {};  // the grouped order's index file in the data root
};

class LabelSelection : public Labels, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(LabelSelection, RowsInOrder) {
    const SelectionCase& c = GetParam();
    run(c.script);
    EXPECT_EQ(labels(), c.codes);
    if (!c.groups.empty()) {
        EXPECT_EQ(labels("NOMBREG"), c.groups);
    }
    if (!c.brands.empty()) {
        EXPECT_EQ(labels("NOMBREM"), c.brands);
    }
    if (!c.index.empty()) {
        EXPECT_TRUE(fs::exists(root / "VURUZORE" / c.index)) << c.index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelSelection,
    ::testing::Values(
        // Cantidad 3, two a row, two products: p1 p1 | p1 p2 | p2 p2.
        SelectionCase{"QuantityThreeTwoPerRow",
                      {"type cRgo_I1 A-1", "type cRgo_I4 3", "choose cRgo_I5 2"},
                      {{"A-100", "A-100"}, {"A-100", "A-150"}, {"A-150", "A-150"}}},
        // A product range is a prefix range of trimmed codes.
        SelectionCase{"ProductRangeByPrefix",
                      {"type cRgo_I1 A", "type cRgo_F1 B"},
                      {{"B-200"}, {"A-100"}, {"A-150"}}},
        // The group and brand ranges select as their rows promise.
        SelectionCase{"GroupRange", {"type cRgo_I2 G1"}, {{"C-300"}, {"A-100"}}},
        SelectionCase{"BrandRange",
                      {"type cRgo_I3 M2", "type cRgo_F3 M3"},
                      {{"B-200"}, {"C-300"}, {kZ}}},
        // The name text contained in the description.
        SelectionCase{"NameContained", {"type cRgo_C1 UER"}, {{"A-150"}}},
        // "&Ordenar": by code.
        SelectionCase{"ByCode", {"press &Ordenar"}, {{"A-100"}, {"A-150"}, {"B-200"}, {"C-300"}, {kZ}}},
        // Grouped by group, by name within the group; a group the catalogue
        // lacks gives no name; no brand names.
        SelectionCase{"GroupedByGroup",
                      {"choose nAgrupa 2"},
                      {{"C-300"}, {"A-100"}, {"B-200"}, {kZ}, {"A-150"}},
                      {{"FERRETERIA"}, {"FERRETERIA"}, {"PLOMERIA"}, {"PLOMERIA"}, {""}},
                      {{""}, {""}, {""}, {""}, {""}},
                      "GRU_NOM.NTX"},
        // Grouped by brand, by code within the brand.
        SelectionCase{"GroupedByBrandByCode",
                      {"choose nAgrupa &Marca", "press &Ordenar"},
                      {{"A-100"}, {"A-150"}, {"B-200"}, {kZ}, {"C-300"}},
                      {{""}, {""}, {""}, {""}, {""}},
                      {{"ACME"}, {"ACME"}, {"STANLEY"}, {"STANLEY"}, {""}},
                      "MAR_COD.NTX"},
        // Without grouping no names.
        SelectionCase{"NoGrouping", {"type cRgo_I1 B"}, {{"B-200"}}, {{""}}, {{""}}}),
    [](const ::testing::TestParamInfo<SelectionCase>& i) { return std::string(i.param.name); });

TEST_F(Labels, QuantityZeroGivesNoRowsAndStillStartsTheLauncher) {
    run({"type cRgo_I4 0"});
    EXPECT_TRUE(labels().empty());
    EXPECT_TRUE(fs::exists(root / "VURUZORE" / "CRYSTAL" / "CRYSTAL.00"));
    EXPECT_NE(transcript().find("start program: "), std::string::npos) << transcript();
}

TEST_F(Labels, TwentyCharacterCodeGivesATwentyTwoCharacterBarCode) {
    run({"type cRgo_I1 Z"});
    auto t = prodetq();
    t->goTop();
    ASSERT_FALSE(t->eof());
    EXPECT_EQ(t->get("INV_CODIG1").str(), "*" + kZ + "*");
    EXPECT_EQ(t->get("INV_DESCR1").str(), xb::padr("ZAPATA", 100));
    EXPECT_EQ(t->get("MEDIDA1").str(), xb::padr("UND", 7));
}

// ---- prices ------------------------------------------------------------------------------

struct PriceCase {
    const char* name;
    xb::Ymd workingDate;
    std::vector<std::string> script;
    std::string price, unit;
};

class LabelPrice : public Labels, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(LabelPrice, PriceOfUnitKindLevelAndVat) {
    const PriceCase& c = GetParam();
    xb::rt().set("FECHASYS", Value::date(xb::date::fromYmd(c.workingDate.year, c.workingDate.month,
                                                          c.workingDate.day)));
    std::vector<std::string> script = {"type cRgo_I1 A-100"};
    script.insert(script.end(), c.script.begin(), c.script.end());
    run(script);
    EXPECT_EQ(labels("PRECIO"), Rows{{c.price}});
    EXPECT_EQ(labels("MEDIDA"), Rows{{c.unit}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelPrice,
    ::testing::Values(
        // The rate of the working date's month (16): 100 prints 116.
        PriceCase{"WithVat", {2024, 3, 15}, {}, "116.00", "UND"},
        PriceCase{"WithoutVat", {2024, 3, 15}, {"choose cRgo_C2 No"}, "100.00", "UND"},
        // No rate for April: the last record's (8).
        PriceCase{"RateOfTheLastRecord", {2024, 4, 20}, {}, "108.00", "UND"},
        // "&Bulto" at level C: INV_PVPOC and INV_UNDOTR.
        PriceCase{"BulkAtLevelC",
                  {2024, 3, 15},
                  {"choose nUnidad &Bulto", "choose cRgo_C3 C", "expect-text title Lista de Precio : C"},
                  "1160.00", "BULTO"}),
    [](const ::testing::TestParamInfo<PriceCase>& i) { return std::string(i.param.name); });

// ---- the dialog --------------------------------------------------------------------------

TEST_F(Labels, DialogOrderToggleAndCriterionButton) {
    run({"expect-text @95,237 Ordenado Por Nombre", "press &Ordenar", "expect-text @95,237 Ordenado por Codigo",
         "press &Ordenar", "expect-text @95,237 Ordenado Por Nombre", "press &Criterio",
         "expect-focus cRgo_C1", "expect-disabled cRgo_F1", "type cRgo_I2 G2", "tab",
         "expect-text cRgo_F2 G2"});
    EXPECT_EQ(labels(), (Rows{{"B-200"}, {kZ}}));
}

// ---- end to end: reportes starts kvrlanza ----------------------------------------------------

#if defined(INVENTORY_WITH_LAUNCHER) && defined(REPORTES_BIN)

// Waits (at most `seconds`) until `done` holds.
bool waitFor(const std::function<bool()>& done, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return done();
}

// The settings file of a user: `userLine` ("Idusuario=07") in section
// Belkane.
void writeSettings(const fs::path& root, const std::string& userLine) {
    std::ofstream(root / "VURUZORE" / "EXE" / "VURUZORE.Ini", std::ios::binary)
        << "[Belkane]\r\nFECHA=15/03/2024\r\n" << userLine << "\r\n[VIZADA]\r\nNOMBREP=Ferreteria Demo\r\n";
}

// The store of a user with the print engine installed.
void installLabelStore(const fs::path& root, const std::string& userLine) {
    writeSettings(root, userLine);
    makeTable("QZEMP", {{{"EMP_NOMBRE", T("Ferreteria Demo")}, {"EMP_RIF", T("J-1")}}});
    launcher::installPrintEngine(root.string(), launcher::builtSources());
    dbf::workspace().closeAll();
}

// Runs the reportes binary with INFETQ() in `runOut`: products A to B of
// group 2, three labels a row, previewed; the launcher it starts closes its
// preview (with `childScript`; else it has no script) and writes into
// runOut/kvrlanza. Returns the exit status.
int runLabelJob(const fs::path& root, const fs::path& runOut, bool childScript = true) {
    fs::create_directories(runOut);
    const fs::path script = root / "e2e-script.txt";
    std::ofstream(script) << "type cRgo_I1 A\ntype cRgo_F1 B\ntype cRgo_I4 2\nchoose cRgo_I5 3\n"
                             "press &Aceptar\npress &Salir\n";
    const fs::path launcherScript = root / "e2e-launcher.txt";
    std::ofstream(launcherScript) << "close-preview\n";

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(runOut.c_str()) != 0) _exit(127);
        setenv("REPORTES_DRIVE", root.c_str(), 1);
        setenv("REPORTES_OUT", runOut.c_str(), 1);
        setenv("REPORTES_SCRIPT", script.c_str(), 1);
        if (childScript) setenv("REPORTES_CHILD_SCRIPT", launcherScript.c_str(), 1);
        else unsetenv("REPORTES_CHILD_SCRIPT");
        unsetenv("REPORTES_CHILD_OUT");
        unsetenv("REPORTES_STARTED_BY");
        unsetenv("REPORTES_KIT");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(REPORTES_BIN, REPORTES_BIN, "INFETQ()", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until the launcher started by runLabelJob has saved its job and
// closed its preview.
bool launcherFinished(const fs::path& runOut) {
    const fs::path launcherOut = runOut / "kvrlanza";
    return waitFor(
        [&] {
            return fs::exists(launcherOut / "BARRA3.pdf") && fs::exists(launcherOut / "BARRA3.txt") &&
                   slurp(launcherOut / "transcript.txt").find("preview closed") != std::string::npos;
        },
        90);
}

TEST_F(Labels, EndToEndTheLauncherPrintsDecodableLabels) {
    installLabelStore(root, "Idusuario=07");
    const fs::path runOut = root / "e2e";
    ASSERT_EQ(runLabelJob(root, runOut), 0) << slurp(runOut / "transcript.txt") << slurp(runOut / "error.log");
    EXPECT_NE(slurp(runOut / "transcript.txt").find("kvrlanza 07"), std::string::npos);
    EXPECT_EQ(slurp(runOut / "transcript.txt").find("program failed"), std::string::npos);

    // The launcher runs on its own: its job files and its transcript appear
    // in its output folder, and the preview is closed by its script.
    const fs::path launcherOut = runOut / "kvrlanza";
    ASSERT_TRUE(launcherFinished(runOut)) << slurp(launcherOut / "transcript.txt") << slurp(runOut / "error.log");
    EXPECT_FALSE(fs::exists(runOut / "error.log")) << slurp(runOut / "error.log");

    // Three products, two labels each (a bar code "|*code*|" each), three a
    // row, in name order (ARANDELA first): B-200 B-200 A-100 |
    // A-100 A-150 A-150.
    const std::string dump = slurp(launcherOut / "BARRA3.txt");
    for (const std::string code : {"|*B-200*|", "|*A-100*|", "|*A-150*|"}) {
        int labels = 0;
        for (auto p = dump.find(code); p != std::string::npos; p = dump.find(code, p + 1)) ++labels;
        EXPECT_EQ(labels, 2) << code << "\n" << dump;
    }
    EXPECT_NE(dump.find("ARANDELA"), std::string::npos) << dump;
    EXPECT_NE(dump.find("116.00"), std::string::npos) << dump;

    if (std::system("command -v zbarimg >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "zbarimg or pdftoppm not installed: the bar codes were not decoded";
    const std::string pdf = (launcherOut / "BARRA3.pdf").string();
    const std::string png = (launcherOut / "labels").string();
    ASSERT_EQ(std::system(("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + png + "'").c_str()), 0);
    const std::string list = (launcherOut / "codes.txt").string();
    std::system(("zbarimg -q --raw -Sdisable -Scode39.enable '" + png + ".png' > '" + list + "'").c_str());
    std::vector<std::string> got;
    std::istringstream in(slurp(list));
    for (std::string line; std::getline(in, line);) got.push_back(line);
    // (The reader reports equal symbols of one page once.)
    std::sort(got.begin(), got.end());
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"A-100", "A-150", "B-200"}));
}

// The launcher that a headless run starts without REPORTES_CHILD_SCRIPT has
// no script when its preview waits for the person: it says so, naming the
// variable to set for the run that starts it.
TEST_F(Labels, TheLauncherStartedWithoutAScriptNamesTheChildScriptVariable) {
    installLabelStore(root, "Idusuario=07");
    const fs::path runOut = root / "noscript";
    ASSERT_EQ(runLabelJob(root, runOut, false), 0) << slurp(runOut / "transcript.txt");
    const fs::path launcherOut = runOut / "kvrlanza";
    ASSERT_TRUE(waitFor([&] { return slurp(launcherOut / "transcript.txt").find("error: ") != std::string::npos; },
                        90))
        << slurp(launcherOut / "transcript.txt");
    const std::string t = slurp(launcherOut / "transcript.txt");
    EXPECT_NE(t.find("no se dio ningún guion (ponga en REPORTES_CHILD_SCRIPT, para la ejecución de reportes que "
                     "inicia este programa, un archivo con las acciones del usuario)"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("ponga en REPORTES_SCRIPT"), std::string::npos) << t;
    // The run that started it waited for it, and says that the label job
    // failed and where its error.log is (nobody else would hear of it).
    const std::string caller = slurp(runOut / "transcript.txt");
    EXPECT_NE(caller.find("program failed: El programa kvrlanza 07, que este reporte inició, no terminó su trabajo "
                          "(acabó con estado 1): el error está explicado en " +
                          (runOut / "error.log").string() + " (lo que hizo, en " +
                          (launcherOut / "transcript.txt").string() + "); corríjalo y pida el trabajo de nuevo"),
              std::string::npos)
        << caller;
    EXPECT_NE(slurp(runOut / "error.log").find("REPORTES_CHILD_SCRIPT"), std::string::npos);
}

// The user code ends the names of the hand-off file and of the launcher's
// argument: a code of letters and digits (up to 32) runs the label job under
// its own name; any other code stops the run at start-up with an error that
// names the settings file and the key, before anything is written or the
// launcher is started.
// A template of one's own printed as the README tells: the template beside
// the shipped ones in \VURUZORE\EXE, the user's hand-off file written from
// the command line with MEM_CREAR (output 0: the printer, which a headless
// run keeps as files), then the launcher with the user code.
TEST_F(Labels, ATemplateOfOnesOwnIsPrintedThroughTheHandOffFile) {
    installLabelStore(root, "Idusuario=07");
    std::ofstream(root / "VURUZORE" / "EXE" / "PROPIA.RPT")
        << "RPT 1\nTITLE \"Productos propios\"\nTABLE \"\\VURUZORE\\QZINV.DBF\"\n"
           "PAGE paper=letter orientation=portrait margins=12,12,12,12\n"
           "BAND pageheader height=6\nFIELD x=0 y=0 w=100 h=5 special=title\n"
           "BAND detail height=4.5\nFIELD x=0 y=0 w=50 h=4.5 name=INV_CODIGO\n"
           "FIELD x=52 y=0 w=60 h=4.5 name=INV_DESCRI\n";
    const fs::path runOut = root / "own";
    fs::create_directories(runOut);
    const std::string env = "cd '" + runOut.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u REPORTES_SCRIPT " +
                            "REPORTES_KIT=headless QT_QPA_PLATFORM=offscreen REPORTES_DRIVE='" + root.string() +
                            "' REPORTES_OUT='" + (runOut / "out").string() + "' ";
    ASSERT_EQ(std::system((env + "'" + REPORTES_BIN + "' 'MEM_CREAR(\"PROPIA\", 0)'").c_str()), 0)
        << slurp(runOut / "error.log");
    ASSERT_TRUE(fs::exists(root / "VURUZORE" / "CRYSTAL" / "CRYSTAL.07"));
    ASSERT_EQ(std::system((env + "'" + (root / "VURUZORE" / "EXE" / "kvrlanza").string() + "' 07").c_str()), 0)
        << slurp(runOut / "error.log");
    EXPECT_FALSE(fs::exists(runOut / "error.log")) << slurp(runOut / "error.log");
    EXPECT_TRUE(fs::exists(runOut / "out" / "PROPIA.pdf"));
    const std::string dump = slurp(runOut / "out" / "PROPIA.txt");
    EXPECT_NE(dump.find("Productos propios"), std::string::npos) << dump;
    EXPECT_NE(dump.find("A-100"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TORNILLO 1/4"), std::string::npos) << dump;
}

TEST_F(Labels, UserCodeOfTheSettingsFileIsCheckedAtStartUp) {
    const std::string longest(32, 'A');
    {
        installLabelStore(root, "Idusuario=" + longest.substr(0, 30) + "z9");
        const fs::path runOut = root / "long";
        ASSERT_EQ(runLabelJob(root, runOut), 0) << slurp(runOut / "error.log");
        EXPECT_NE(slurp(runOut / "transcript.txt").find("kvrlanza " + longest.substr(0, 30) + "z9"),
                  std::string::npos);
        EXPECT_TRUE(fs::exists(root / "VURUZORE" / "CRYSTAL" / ("CRYSTAL." + longest.substr(0, 30) + "z9")));
        ASSERT_TRUE(launcherFinished(runOut)) << slurp(runOut / "kvrlanza" / "transcript.txt");
        fs::remove_all(root / "VURUZORE" / "CRYSTAL");
        fs::create_directories(root / "VURUZORE" / "CRYSTAL");
        fs::remove(root / "VURUZORE" / "PRODETQ.DBF");
    }

    // Files a hostile code would reach: a business table beside the data
    // root's tables, and user 01's hand-off file.
    const fs::path table = root / "VURUZORE" / "QZFAC.dbf";
    const fs::path user01 = root / "VURUZORE" / "CRYSTAL" / "CRYSTAL.01";
    std::ofstream(table, std::ios::binary) << "the invoices of the company";
    std::ofstream(user01, std::ios::binary) << "user 01's label job";
    const std::string hostile[] = {"\\..\\..\\QZFAC.dbf", "01 02", longest + "B", "../01", "0\xD1"};
    int n = 0;
    for (const std::string& code : hostile) {
        SCOPED_TRACE(code);
        writeSettings(root, "Idusuario=" + code);
        const fs::path runOut = root / ("bad" + std::to_string(++n));
        EXPECT_EQ(runLabelJob(root, runOut), 1);
        const std::string log = slurp(runOut / "error.log");
        EXPECT_NE(log.find("\\VURUZORE\\exe\\VURUZORE.Ini"), std::string::npos) << log;
        EXPECT_NE(log.find("key Idusuario"), std::string::npos) << log;
        // error.log in UTF-8, the code as the file gave it in code page 1252.
        EXPECT_NE(log.find("invalid user code \"" + xb::cp::cp1252ToUtf8(code) + "\""), std::string::npos) << log;
        // Nothing was written, nothing was started.
        EXPECT_EQ(slurp(table), "the invoices of the company");
        EXPECT_EQ(slurp(user01), "user 01's label job");
        std::vector<std::string> handoffs;
        for (const auto& e : fs::directory_iterator(root / "VURUZORE" / "CRYSTAL"))
            handoffs.push_back(e.path().filename().string());
        EXPECT_EQ(handoffs, std::vector<std::string>{"CRYSTAL.01"});
        EXPECT_FALSE(fs::exists(root / "VURUZORE" / "PRODETQ.DBF"));
        EXPECT_TRUE(fs::is_empty(root / "VURUZORE" / "KVRTEM"));
        EXPECT_EQ(slurp(runOut / "transcript.txt").find("kvrlanza"), std::string::npos);
        EXPECT_FALSE(fs::exists(runOut / "kvrlanza"));
    }
}

// ---- two users at once: the label table's lock -------------------------------------------------

// Starts reportes INFETQ() on the store under `drive`, in the folder `out`,
// with this script; the launcher it starts plays `launcherScript`. Not
// waited for.
pid_t startLabels(const fs::path& drive, const fs::path& out, const std::vector<std::string>& lines,
                  const fs::path& launcherScript) {
    fs::create_directories(out);
    const fs::path script = out.string() + ".script";
    {
        std::ofstream s(script, std::ios::binary | std::ios::trunc);
        for (const auto& l : lines) s << l << "\n";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(out.c_str()) != 0) _exit(127);
        setenv("REPORTES_DRIVE", drive.c_str(), 1);
        setenv("REPORTES_OUT", out.c_str(), 1);
        setenv("REPORTES_SCRIPT", script.c_str(), 1);
        setenv("REPORTES_CHILD_SCRIPT", launcherScript.c_str(), 1);
        unsetenv("REPORTES_CHILD_OUT");
        unsetenv("REPORTES_KIT");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(REPORTES_BIN, REPORTES_BIN, "INFETQ()", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int exitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The drive of a second user on the same data folder, as a second PC sees
// a shared folder: every file and folder of \VURUZORE is a link to the first
// drive's, except the settings file, which is its own (Idusuario = code).
// The label table and its lock file exist first, so that both drives name
// the same files.
fs::path secondUser(const fs::path& root, const std::string& code) {
    const fs::path data = root / "VURUZORE";
    for (const char* f : {"PRODETQ.DBF", "PRODETQ.LCK"})
        if (!fs::exists(data / f)) std::ofstream(data / f, std::ios::binary);
    const fs::path other = root.string() + "-user" + code;
    fs::remove_all(other);
    fs::create_directories(other / "VURUZORE" / "EXE");
    for (const auto& e : fs::directory_iterator(data)) {
        if (e.path().filename() != "EXE") {
            fs::create_symlink(e.path(), other / "VURUZORE" / e.path().filename());
            continue;
        }
        for (const auto& x : fs::directory_iterator(e.path()))
            if (x.path().filename() != "VURUZORE.Ini")
                fs::create_symlink(x.path(), other / "VURUZORE" / "EXE" / x.path().filename());
    }
    std::ofstream(other / "VURUZORE" / "EXE" / "VURUZORE.Ini", std::ios::binary)
        << "[Belkane]\r\nFECHA=15/03/2024\r\nIdusuario=" << code << "\r\n[VIZADA]\r\nNOMBREP=Ferreteria Demo\r\n";
    return other;
}

// The bar codes of a launcher's label dump, in order ("A-100", ...).
std::vector<std::string> printedCodes(const fs::path& dump) {
    std::vector<std::string> codes;
    const std::string d = slurp(dump);
    for (auto p = d.find("|*"); p != std::string::npos; p = d.find("|*", p + 1)) {
        const auto e = d.find("*|", p + 2);
        if (e == std::string::npos) break;
        codes.push_back(d.substr(p + 2, e - p - 2));
    }
    return codes;
}

// The message of a run refused because user `holder`'s label job holds the
// table, as the transcript writes it.
std::string refusal(const std::string& holder) {
    return "box stop [Aviso de la Red]: La tabla PRODETQ est\u00e1 en uso por el trabajo de impresi\u00f3n del usuario " +
           holder + ", que a\u00fan no ha terminado.\n  Intente de nuevo cuando se haya impreso.";
}

class TwoUsers : public Labels {
protected:
    void SetUp() override {
        Labels::SetUp();
        std::ofstream(root / "VURUZORE" / "EXE" / "VURUZORE.Ini", std::ios::binary)
            << "[Belkane]\r\nFECHA=15/03/2024\r\nIdusuario=07\r\n[VIZADA]\r\nNOMBREP=Ferreteria Demo\r\n";
        makeTable("QZEMP", {{{"EMP_NOMBRE", T("Ferreteria Demo")}, {"EMP_RIF", T("J-1")}}});
        launcher::installPrintEngine(root.string(), launcher::builtSources());
        dbf::workspace().closeAll();
        other = secondUser(root, "08");
        closePreview = root / "close-preview.txt";
        std::ofstream(closePreview) << "close-preview\n";
    }

    // Waits until the launcher of the run in `out` has closed its preview
    // and no label job holds the table any more (the launcher has ended).
    bool launcherEnded(const fs::path& out, int seconds) {
        return waitFor([&] { return slurp(out / "kvrlanza" / "transcript.txt").find("preview closed") !=
                                    std::string::npos; },
                       seconds) &&
               waitFor([] { return core::WorkTableLock("\\VURUZORE\\PRODETQ.DBF").tryTake("00"); }, seconds);
    }

    fs::path other, closePreview;
};

// User 07's label job has not printed yet (its launcher waits for its
// script, a pipe, before it reads anything) when user 08 asks for labels:
// user 08 is refused and told whose job holds the table, the table keeps
// 07's rows, and 07's launcher prints 07's labels. Once it has ended, user
// 08's labels print, with 08's rows.
TEST_F(TwoUsers, AWaitingLabelJobKeepsItsRowsAndTheOtherUserIsTold) {
    const fs::path pipe = root / "launcher-07.fifo";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Gives a launcher still waiting for its script (the test stopped
    // early) the line that lets it end.
    auto feed = [&pipe] {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return false;
        const std::string line = "close-preview\n";
        const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        return ok;
    };
    struct Feed {
        std::function<bool()> f;
        ~Feed() { f(); }
    } feedAtEnd{feed};
    const fs::path out07 = root / "run07";
    ASSERT_EQ(exitCode(startLabels(root, out07, {"type cRgo_I1 A", "type cRgo_F1 A", "press &Aceptar",
                                                 "press &Salir"}, pipe)),
              0)
        << slurp(out07 / "transcript.txt") << slurp(out07 / "error.log");
    ASSERT_NE(slurp(out07 / "transcript.txt").find("kvrlanza 07"), std::string::npos);

    const fs::path out08 = root / "run08-refused";
    EXPECT_EQ(exitCode(startLabels(other, out08, {"type cRgo_I1 B", "type cRgo_F1 B", "press &Aceptar",
                                                  "answer ok", "press &Salir"}, closePreview)),
              0)
        << slurp(out08 / "transcript.txt") << slurp(out08 / "error.log");
    const std::string told = slurp(out08 / "transcript.txt");
    EXPECT_NE(told.find(refusal("07")), std::string::npos) << told;
    EXPECT_EQ(told.find("start program"), std::string::npos) << told;
    EXPECT_EQ(labels(), (Rows{{"A-100"}, {"A-150"}}));

    // 07's launcher goes on: its script arrives through the pipe.
    ASSERT_TRUE(waitFor(feed, 30)) << "kvrlanza 07 is not waiting for its script";
    ASSERT_TRUE(launcherEnded(out07, 90)) << slurp(out07 / "kvrlanza" / "transcript.txt");
    EXPECT_EQ(printedCodes(out07 / "kvrlanza" / "BARRA1.txt"), (std::vector<std::string>{"A-100", "A-150"}));
    EXPECT_FALSE(fs::exists(out07 / "error.log")) << slurp(out07 / "error.log");

    const fs::path out08b = root / "run08";
    ASSERT_EQ(exitCode(startLabels(other, out08b, {"type cRgo_I1 B", "type cRgo_F1 B", "press &Aceptar",
                                                   "press &Salir"}, closePreview)),
              0)
        << slurp(out08b / "transcript.txt") << slurp(out08b / "error.log");
    ASSERT_TRUE(launcherEnded(out08b, 90)) << slurp(out08b / "kvrlanza" / "transcript.txt");
    EXPECT_EQ(printedCodes(out08b / "kvrlanza" / "BARRA1.txt"), (std::vector<std::string>{"B-200"}));
    EXPECT_FALSE(fs::exists(out08b / "error.log")) << slurp(out08b / "error.log");
}

#endif

}  // namespace
