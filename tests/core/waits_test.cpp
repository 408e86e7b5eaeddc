// Nothing waits for ever: a settings file that another program holds locked
// is read after a short wait and not written back; a pipe in the place of
// the settings file, the companies table or a work table's lock file is
// refused naming the file. Every wait runs in a child process or as a
// program with a bound, so that a regression fails instead of hanging.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "core/settings.h"
#include "core/worktable.h"
#include "fixture.h"
#include "platform/dbf/error.h"
#include "tests/support/bounded.h"

namespace {

using fixture::Drive;
namespace fs = std::filesystem;

const char kIni[] = "[Belkane]\r\nFECHA=31/12/2024\r\n[VIZADA]\r\nNOMBREP=ACME\r\n";

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Another program holding the settings file, exclusively (while it writes
// it) or shared (while it reads it): the key is read, the write-back is
// left out, the file is as it was; only the first read of the run waits.
TEST(HeldSettingsFile, IsReadAfterAShortWaitAndNotWrittenBack) {
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "held exclusively" : "held shared");
        Drive d("held_settings");
        d.writeIni(kIni);
        bounded::LockHolder other(d.ini(), exclusive);
        ASSERT_TRUE(other.held());
        const auto said = bounded::inChild([&] {
            core::Settings s(d.ini());
            std::string out = s.readString("Belkane", "FECHA", "DATE()");
            out += "|" + std::string(s.writeString("Belkane", "Tips", ".T.") ? "written" : "not written");
            // Once found held, not waited for again in this run.
            const auto t = std::chrono::steady_clock::now();
            out += "|" + s.Get("VIZADA", "NOMBREP", xb::Value::text("X")).str();
            out += secondsSince(t) < 1.5 ? "|no second wait" : "|waited again";
            return out;
        });
        ASSERT_TRUE(said.has_value()) << "still waiting after " << bounded::kSeconds << " s";
        EXPECT_EQ(*said, "31/12/2024|not written|ACME|no second wait");
        EXPECT_EQ(d.readIni(), kIni);
        other.release();
        // Let go, the file is written again as before.
        core::Settings s(d.ini());
        EXPECT_TRUE(s.writeString("Belkane", "Tips", ".T."));
        EXPECT_NE(d.readIni().find("Tips=.T."), std::string::npos);
    }
}

#ifdef REPORTES_BIN
// The start alone: the argument ".T." runs no entry.
bounded::Run startIn(const Drive& d, const fs::path& cwd, const std::vector<std::string>& args = {".T."}) {
    std::vector<std::string> argv = {REPORTES_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return bounded::program(argv, cwd,
                            {{"REPORTES_DRIVE", d.root().string()},
                             {"REPORTES_OUT", cwd.string()},
                             {"REPORTES_KIT", "headless"},
                             {"QT_QPA_PLATFORM", "offscreen"}});
}
#endif

// The whole start of the program with the settings file held: it goes on
// (the working date and the company as the file says) without writing the
// twenty keys it would otherwise write back.
TEST(HeldSettingsFile, TheStartGoesOnWithoutWritingBack) {
#ifndef REPORTES_BIN
    GTEST_SKIP() << "reportes is not built";
#else
    Drive d("held_settings_start");
    d.writeIni(kIni);
    d.table("QZEMP", {{{"EMP_NOMBRE", xb::Value::text("ACME")}, {"EMP_RIF", xb::Value::text("J-1")}}});
    bounded::LockHolder other(d.ini(), true);
    ASSERT_TRUE(other.held());
    const auto cwd = d.root() / "cwd";
    const bounded::Run r = startIn(d, cwd);
    ASSERT_TRUE(r.ended) << "the start still waited after " << bounded::kSeconds << " s";
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(cwd / "error.log")) << Drive::slurp(cwd / "error.log");
    EXPECT_EQ(d.readIni(), kIni);
    other.release();
    // Free again: the keys are written back as on every start.
    const bounded::Run again = startIn(d, cwd);
    ASSERT_TRUE(again.ended);
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(d.readIni().find("Idusuario=00"), std::string::npos) << d.readIni();
#endif
}

// A pipe in the place of a file the start reads stops the run with an error
// that names the file, at once.
TEST(PipesAtTheStart, AreRefusedNamingTheFile) {
#ifndef REPORTES_BIN
    GTEST_SKIP() << "reportes is not built";
#else
    for (const bool settings : {true, false}) {
        SCOPED_TRACE(settings ? "the settings file" : "the companies table");
        Drive d("pipes_at_start");
        d.writeIni(kIni);
        const fs::path qzemp =
            d.table("QZEMP", {{{"EMP_NOMBRE", xb::Value::text("ACME")}, {"EMP_RIF", xb::Value::text("J-1")}}});
        const fs::path file = settings ? d.ini() : qzemp;
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        const auto cwd = d.root() / "cwd";
        const bounded::Run r = startIn(d, cwd);
        ASSERT_TRUE(r.ended) << "still waiting after " << bounded::kSeconds << " s";
        EXPECT_EQ(r.status, 1);
        const std::string log = Drive::slurp(cwd / "error.log");
        EXPECT_NE(log.find(file.filename().string()), std::string::npos) << log;
        // The companies table is told as a table, with what to do about it.
        EXPECT_NE(log.find(settings ? "no es un archivo sino una tubería (FIFO)"
                                    : "donde va la tabla QZEMP (QZEMP.DBF) hay una tubería (FIFO), no un archivo"),
                  std::string::npos)
            << log;
    }
#endif
}

// The lock file that keeps label jobs apart, a pipe: refused naming it.
TEST(PipesInPlaceOfALockFile, AreRefusedNamingTheFile) {
    Drive d("pipe_lock_file");
    const fs::path lck = d.root() / "VURUZORE" / "PRODETQ.LCK";
    ASSERT_EQ(::mkfifo(lck.c_str(), 0644), 0);
    const auto said = bounded::inChild([] {
        core::WorkTableLock lock("\\VURUZORE\\PRODETQ.DBF");
        try {
            return std::string(lock.tryTake("01") ? "taken" : "refused");
        } catch (const dbf::Error& e) {
            return e.file() + "|" + e.problem();
        }
    });
    ASSERT_TRUE(said.has_value()) << "still waiting after " << bounded::kSeconds << " s";
    EXPECT_EQ(*said, lck.string() +
                      "|no se puede abrir el archivo de bloqueo de la tabla de trabajo: no es un archivo sino una "
                      "tuber\xED" "a (FIFO)");
}

}  // namespace
