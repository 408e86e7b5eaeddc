// Table paths, QZSELECT, the standard open and NETUSE.
#include "core/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <thread>

#include "core/globals.h"
#include "core/startup.h"
#include "fixture.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"

namespace {

using fixture::Drive;
namespace fs = std::filesystem;
using Row = std::vector<std::pair<std::string, xb::Value>>;

xb::Value T(const char* s) { return xb::Value::text(s); }

// A store with a company register, customers and a few sales documents, and
// the run started on it.
class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = std::make_unique<Drive>("paths_" + std::string(
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        d_->writeIni("[Belkane]\r\nFECHA=15/12/2025\r\n[VIZADA]\r\nNOMBREP=ACME\r\n");
        d_->table("QZEMP", {{{"EMP_NOMBRE", T("ACME")}, {"EMP_RIF", T("J-1")}}});
        d_->table("QZCLI", {{{"CLI_CODIGO", T("00000002")}, {"CLI_NOMBRE", T("BETA")}},
                            {{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("ALFA")}}});
        auto day = [](int d) { return xb::Value::date(xb::date::fromYmd(2025, 3, d)); };
        d_->table("QZFAC", {{{"FAC_TIPO", T("FC")}, {"FAC_NUMERO", T("00000010")}, {"FAC_FECHA", day(20)}},
                            {{"FAC_TIPO", T("FC")}, {"FAC_NUMERO", T("00000011")}, {"FAC_FECHA", day(5)}},
                            {{"FAC_TIPO", T("CR")}, {"FAC_NUMERO", T("00000012")}, {"FAC_FECHA", day(9)}}});
        dbf::workspace().closeAll();
        ASSERT_TRUE(core::MAIN(""));
    }
    void TearDown() override {
        dbf::workspace().closeAll();
        d_.reset();
    }
    std::unique_ptr<Drive> d_;
};

TEST_F(Paths, PathFunctions) {
    xb::rt().set("DIR3", T("\\VURUZORE\\EMP2\\"));
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {core::BD("QZFAC"), "\\VURUZORE\\EMP2\\QZFAC.dbf"},
        {core::BD1("QZCLI"), "\\VURUZORE\\EMP2\\QZCLI.dbf"},
        {core::IND1("QZCLI"), "\\VURUZORE\\EMP2\\QZCLI.cdx"},
        {core::BD2("TABLA53"), "\\VURUZORE\\TABLA53.DBF"},
        {core::IND2("TABLA53"), "\\VURUZORE\\TABLA53.NTX"},
        {core::BD1T("ARC00"), "\\VURUZORE\\KVRTEM\\ARC00.DBF"},
        {core::IND1T("ARC00"), "\\VURUZORE\\KVRTEM\\ARC00.NTX"},
        {core::BDQZ("QZCONRET"), "\\VURUZORE\\VUVAVU\\QZCONRET.QZ"},
        {core::BDQZ1("QZEMP"), "\\VURUZORE\\VUVAVU\\QZEMP.DBF"},
        // The same through the function registry, as compiled texts call them.
        {xb::call("BD", {T("QZFAC")}).str(), "\\VURUZORE\\EMP2\\QZFAC.dbf"},
        {xb::call("BD2", {T("TABLA53")}).str(), "\\VURUZORE\\TABLA53.DBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    xb::rt().set("DIR3", T("\\VURUZORE\\"));
    EXPECT_EQ(core::BD2("TABLA53"), "\\VURUZORE\\TABLA53.DBF");  // whatever DIR3 is
    EXPECT_THROW(xb::call("BD", {xb::Value::number(1)}), xb::Error);
}

TEST_F(Paths, QzselectOfEmptyNumberClosedAndOpenAliases) {
    dbf::Workspace& ws = dbf::workspace();
    ASSERT_TRUE(core::standardOpen("FAC", core::BD("QZFAC"), 1));
    int facArea = ws.selectedArea();
    EXPECT_TRUE(core::QZSELECT(T("")));
    EXPECT_TRUE(core::QZSELECT(xb::Value::number(5)));
    EXPECT_TRUE(core::QZSELECT(xb::Value()));
    EXPECT_EQ(ws.selectedArea(), facArea);  // nothing changed
    EXPECT_FALSE(core::QZSELECT(T("CLI")));
    EXPECT_EQ(ws.selectedArea(), facArea);
    ASSERT_TRUE(core::standardOpen("CLI", core::BD("QZCLI"), 1));
    ws.select("FAC");
    EXPECT_TRUE(core::QZSELECT(T("CLI")));
    EXPECT_EQ(ws.aliasOf(), "CLI");
    EXPECT_TRUE(xb::call("QZSELECT", {T("FAC")}).log());
    EXPECT_EQ(ws.aliasOf(), "FAC");
}

TEST_F(Paths, StandardOpenClosesTheAliasAndChoosesTheOrderByNumber) {
    dbf::Workspace& ws = dbf::workspace();
    dbf::Table& first = core::useTable("FAC", core::BD("QZFAC"), 1);
    EXPECT_EQ(first.orderNumber(), 1);
    EXPECT_EQ(first.field("FAC_TIPO").str(), "CR");  // "CR" sorts before "FC"
    // Again, now in date order: the old area is closed first.
    dbf::Table& again = core::useTable("FAC", core::BD("QZFAC"), 3);
    int areasWithFac = 0;
    for (int a = 1; a <= 10; ++a)
        if (ws.tableAt(a) && ws.aliasOf(a) == "FAC") ++areasWithFac;
    EXPECT_EQ(areasWithFac, 1);
    EXPECT_EQ(again.orderNumber(), 3);
    EXPECT_EQ(again.field("FAC_NUMERO").str(), "00000011");  // the earliest date
    EXPECT_TRUE(again.shared());
    // The customer order 1 seeks a code.
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
    EXPECT_EQ(cli.field("CLI_NOMBRE").str().substr(0, 4), "ALFA");
    EXPECT_TRUE(cli.seek(T("00000002")));
    EXPECT_EQ(cli.field("CLI_NOMBRE").str().substr(0, 4), "BETA");
}

TEST_F(Paths, NetuseOpensWithItsDefaults) {
    dbf::Workspace& ws = dbf::workspace();
    EXPECT_TRUE(core::NETUSE(T("\\VURUZORE\\QZCLI")));
    EXPECT_TRUE(ws.isOpen("QZCLI"));
    EXPECT_TRUE(ws.area("QZCLI").shared());
    EXPECT_TRUE(core::NETUSE(T("\\VURUZORE\\QZFAC.dbf"), T("MA1")));
    EXPECT_EQ(ws.aliasOf(), "MA1");
}

TEST_F(Paths, NetuseOnATableHeldExclusivelyByAnotherProcess) {
    std::string host = dbf::path::resolve("\\VURUZORE\\QZCLI.dbf");
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    if (child == 0) {
        dbf::OpenOptions o;
        o.shared = false;
        auto t = dbf::Table::open(host, o);
        char ok = 'x';
        (void)!write(pipefd[1], &ok, 1);
        // Held until the test kills it (a loaded machine may take long to
        // start the program below), and gone with the test in any case.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::this_thread::sleep_for(std::chrono::seconds(120));
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(pipefd[0], &c, 1), 1);
    auto t0 = std::chrono::steady_clock::now();
    bool opened = core::NETUSE(T("\\VURUZORE\\QZCLI.dbf"), T("CLI"), {}, {}, {}, {}, {},
                               xb::Value::logical(false));
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(opened);
    EXPECT_GE(secs, 1.9);  // four attempts, half a second apart
    EXPECT_LT(secs, 15.0);  // and then it gives up (a busy machine oversleeps)
    EXPECT_FALSE(dbf::workspace().isOpen("CLI"));

    // The same through the program: the "Aviso de la Red" box.
    auto cwd = d_->root() / "cwd";
    int rc = fixture::runReportes(d_->root(), cwd, {"NETUSE(\"\\VURUZORE\\QZCLI.dbf\", \"CLI\")"},
                                  "answer ok\n");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
#ifdef REPORTES_BIN
    EXPECT_EQ(rc, 0);
    std::string t = Drive::slurp(cwd / "transcript.txt");
    EXPECT_NE(t.find("[Aviso de la Red]: La apertura del archivo no se ha podido llevar a cabo."),
              std::string::npos) << t;
    EXPECT_NE(t.find("Por favor, intente mas tarde"), std::string::npos) << t;
#else
    (void)rc;
#endif
}

TEST_F(Paths, NetuseOnAMissingFileTellsAtOnce) {
#ifndef REPORTES_BIN
    GTEST_SKIP() << "reportes is not built";
#endif
    // A missing file is told before the retries start: with a retry window of
    // a minute, a run that entered it would last a minute at least, far longer
    // than any start-up of the program on a busy machine.
    auto cwd = d_->root() / "cwd";
    auto t0 = std::chrono::steady_clock::now();
    int rc = fixture::runReportes(d_->root(), cwd, {"NETUSE(\"\\VURUZORE\\NOHAY\", NIL, NIL, NIL, 60)"},
                                  "answer ok\n");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(rc, 0);
    EXPECT_LT(secs, 50);
    std::string t = Drive::slurp(cwd / "transcript.txt");
    EXPECT_NE(t.find("[Error de Apertura]: El archivo No existe:"), std::string::npos) << t;
    EXPECT_NE(t.find("\\VURUZORE\\NOHAY.DBF"), std::string::npos) << t;
    // A file name that is not text: the argument box.
    fs::remove_all(cwd);
    EXPECT_EQ(fixture::runReportes(d_->root(), cwd, {"NETUSE(12)"}, "answer ok\n"), 0);
    EXPECT_NE(Drive::slurp(cwd / "transcript.txt").find("Error de argumento en NetUse()"), std::string::npos);
}

}  // namespace
