// Cash and bank reports on stores with something missing or empty: a
// missing business table ends the run with an error naming its file; empty
// tables and ranges give the heads and zero totals; another user's work
// table held open does not stop this user's run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "platform/dbf/table.h"
#include "tests/cashbank/fixture.h"
#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace {

namespace fs = std::filesystem;
using report_test::Sheet;

std::string errorLog(const report_test::Result& r) {
    std::ifstream in(r.out / "error.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A business table that is not there: the run-time error names its file.
TEST(CashBankErrors, MissingTablesAreNamed) {
    struct Case {
        const char* name;
        void (*store)(const fs::path&);
        const char* table;
        const char* entry;
        std::vector<std::string> script;
    };
    const Case cases[] = {
        {"err_cajm", cashbank_fixture::writeCash, "QZCAJM.dbf", "INFCAJM()", {"press Salida a &Excel"}},
        {"err_movb", [](const fs::path& r) { cashbank_fixture::writeBanks(r); }, "QZMOVB.dbf", "INFMOVBC()",
         {"press &Aceptar"}},
        {"err_sld", [](const fs::path& r) { cashbank_fixture::writeBanks(r); }, "QZMOVB.dbf", "INFSLDBC()",
         {"press &Salida a Excel"}},
    };
    for (const Case& c : cases) {
        const auto r = report_test::run(
            c.name,
            [&](const fs::path& root) {
                c.store(root);
                fs::remove(root / "VURUZORE" / c.table);
            },
            c.entry, c.script);
        EXPECT_EQ(r.status, 1) << c.entry << r.transcript;
        EXPECT_NE(errorLog(r).find(std::string("VURUZORE/") + c.table), std::string::npos)
            << c.entry << errorLog(r);
    }
}

// Empty cash box: the movement list has its heads and a zero total; the
// closing opens an empty preview; the cashier's workbook has only its heads.
TEST(CashBankErrors, EmptyCashBox) {
    auto empty = [](const fs::path& root) {
        report_test::writeBase(root);
        report_test::writeTable("QZCLI", {});
        report_test::writeTable("QZVEN", {});
        report_test::writeTable("QZCAJM", {});
    };
    const auto a = report_test::run("empty_cajm", empty, "INFCAJM()", {"press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(a.status, 0) << a.transcript;
    const Sheet s(a.out / "ORDENP.xls");
    EXPECT_EQ(s.cell(4, 1)->value, "Fecha_Emi");
    EXPECT_EQ(s.cell(5, 1), nullptr);
    EXPECT_EQ(s.cell(6, 4)->value, "Totales..:");
    EXPECT_EQ(s.formula(6, 6), "SUM(F3:F5)");

    const auto b = report_test::run("empty_ccaja", empty, "INFCCAJA()",
                                    {"press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(b.status, 0) << b.transcript;
    EXPECT_NE(b.transcript.find("print job [Listado de cierre de caja]: 0 page(s)"), std::string::npos)
        << b.transcript;

    const auto c = report_test::run("empty_icaja", empty, "INFICAJA()", {"press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(c.status, 0) << c.transcript;
    const Sheet w(c.out / "CIXCAJA.xls");
    EXPECT_EQ(w.cell(5, 1)->value, "DIA");
    EXPECT_EQ(w.cell(6, 1), nullptr);
}

// Another user (02) holds their own copy table open exclusively while user
// 00 runs the cashier's workbook: the names differ, so the run goes on.
TEST(CashBankErrors, AnotherUsersCopyDoesNotStopTheRun) {
    pid_t holder = -1;
    const auto r = report_test::run(
        "icaja_other_user",
        [&](const fs::path& root) {
            cashbank_fixture::writeCash(root);
            report_test::writeTable("QZVEN", {});
            const fs::path other = root / "VURUZORE" / "KVRTEM" / "QZCAJM9902.DBF";
            auto src = dbf::Table::open((root / "VURUZORE" / "QZCAJM.dbf").string());
            dbf::Table::create(other.string(), src->structure());
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            holder = fork();
            if (holder == 0) {
                close(ready[0]);
                auto t = dbf::Table::open(other.string(), {.shared = false});
                char ok = 'x';
                (void)!write(ready[1], &ok, 1);
                pause();
                _exit(0);
            }
            close(ready[1]);
            char c = 0;
            ASSERT_EQ(read(ready[0], &c, 1), 1);
            close(ready[0]);
        },
        "INFICAJA()",
        {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024", "press Salida a &Excel", "press &Salir"});
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "CIXCAJA.xls");
    EXPECT_EQ(s.row(6, 3), " 5|CH|00000008");
}

}  // namespace
