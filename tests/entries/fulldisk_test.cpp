// Every file the runner writes meets a full disk the way it does in an
// office: the demo company, a folder the run writes into mounted as a small
// disk of the test's own, a first run that leaves good files there, the disk
// then filled until a few kilobytes are free, and the same run again. The
// second run ends with status 1 and an error that names the file and the
// cause; every file the first run left is byte for byte as it was, and no
// temporary file is left beside them. Skipped, saying why, where the machine
// does not let the test mount a disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/install.h"
#include "tests/support/democompany.h"
#include "tests/support/smalldisk.h"

namespace {

namespace fs = std::filesystem;

// Longest a run may take on a busy machine; a run still going then is
// killed and fails the case.
constexpr std::chrono::seconds kRunLimit{180};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files of a folder (not below it) with their bytes, but for the
// disk's own filler, the transcript (each run starts its own) and the
// error report of a run that failed.
std::map<std::string, std::string> filesOf(const fs::path& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n == ".filler" || n == "transcript.txt" || n == "error.log" || !e.is_regular_file()) continue;
        m[n] = slurp(e.path());
    }
    return m;
}

// The folder of `parent` whose name is `name` without regard to letter case.
fs::path folderNoCase(const fs::path& parent, const std::string& name) {
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& e : fs::directory_iterator(parent))
        if (e.is_directory() && lower(e.path().filename().string()) == lower(name)) return e.path();
    return parent / name;
}

// Waits, at most `limit`, until no program holds the lock of a work table
// that another program reads (the label table the launcher prints): the
// launcher a run started ends on its own. False when it still holds it.
bool waitUnlocked(const fs::path& lockFile, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return true;  // never taken
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1;
        const bool free = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
        ::close(fd);
        if (free) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

struct Outcome {
    int status = -1;  // exit status; -1 when killed or not started
    std::string stderrText;
};

// Runs reportes headless with `expression` and the script `lines`, in the
// current folder `cwd`, its output folder `out`, on the drive `drive`.
Outcome runReportes(const fs::path& drive, const fs::path& cwd, const fs::path& out, const std::string& expression,
                const std::vector<std::string>& lines, int year) {
    const fs::path script = cwd.parent_path() / "script.txt";
    {
        std::ofstream s(script, std::ios::binary);
        for (std::string l : lines) {
            l = std::regex_replace(l, std::regex("\\{Y\\}"), std::to_string(year));
            s << l << "\n";
        }
    }
    const fs::path errPath = cwd.parent_path() / "stderr.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("REPORTES_", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("REPORTES_DRIVE=" + drive.string());
    env.push_back("REPORTES_KIT=headless");
    env.push_back("REPORTES_SCRIPT=" + script.string());
    env.push_back("REPORTES_OUT=" + out.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string bin = REPORTES_BIN, arg = expression;
    char* argv[] = {bin.data(), arg.data(), nullptr};
    const std::string dir = cwd.string(), err = errPath.string();
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(126);
        if (errFd >= 0) {
            ::dup2(errFd, 1);
            ::dup2(errFd, 2);
        }
        ::execve(argv[0], argv, envp.data());
        _exit(127);
    }
    if (errFd >= 0) ::close(errFd);
    Outcome r;
    if (pid < 0) return r;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + kRunLimit;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        r.status = WEXITSTATUS(status);
    }
    r.stderrText = slurp(errPath);
    return r;
}

// Where the small disk goes.
enum class Place {
    Out,      // the output folder: print jobs as PDF and text dump, the transcript
    Current,  // the current folder: workbooks and error.log
    Quotes,   // \VURUZORE\COTIZA: the quotation PDF
    Work,     // \VURUZORE\KVRTEM: work tables
    Handoff,  // \VURUZORE\CRYSTAL: the launcher's hand-off file
};

struct Case {
    const char* name;
    std::string expression;
    std::vector<std::string> script;
    Place full;
    std::vector<std::string> said;  // what the error says at every level (each part), the file's name among them
    // Whether every earlier file stays byte for byte. A work table emptied
    // and filled in place (the CDX tables that keep their index between
    // runs) is the run's own: its writes are checked and told, and the run
    // leaves no file beside it.
    bool earlierKept = true;
    // The room left free for the second run, each a level of its own: a
    // part of the bytes the first run left on the disk (0: none at all).
    std::vector<double> levels = {0, 0.5, 0.9};
    // Said at one level at least (the dump that did not fit after its PDF
    // did).
    std::string someLevelSays = {};
    // The first run's script when it is not the second's (a smaller work
    // table, whose room the second run's larger one outgrows).
    std::vector<std::string> firstScript = {};
    // Whether the first run leaves files there (the transcript, which each
    // run starts anew, is not counted).
    bool leavesFiles = true;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FullDisk : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { company_.make(FULLDISK_RUNS_DIR, DEMO_STORE_BIN); }
    static void TearDownTestSuite() { company_.removeUnlessFailed(); }

    static testdemo::DemoCompany company_;
};

testdemo::DemoCompany FullDisk::company_;

TEST_P(FullDisk, TheRunFailsNamingTheFileAndTheEarlierFilesStay) {
    const Case& c = GetParam();
    ASSERT_TRUE(company_.made) << company_.log();
    ASSERT_GT(company_.year, 0);
    const fs::path dir = company_.runs / c.name, drive = dir / "drive", cwd = dir / "cwd", out = dir / "out";
    fs::remove_all(dir);
    fs::create_directories(cwd);
    fs::create_directories(out);
    fs::copy(company_.demo, drive, fs::copy_options::recursive);
    const fs::path vuruzore = folderNoCase(drive, "VURUZORE");
    const fs::path where = c.full == Place::Out       ? out
                           : c.full == Place::Current ? cwd
                           : c.full == Place::Quotes  ? folderNoCase(vuruzore, "COTIZA")
                           : c.full == Place::Work    ? folderNoCase(vuruzore, "KVRTEM")
                                                      : folderNoCase(vuruzore, "CRYSTAL");
    testdisk::SmallDisk disk(where, 1024 * 1024);
    if (!disk.ok()) GTEST_SKIP() << disk.why();

    // A first run on room enough: the good files.
    const Outcome first =
        runReportes(drive, cwd, out, c.expression, c.firstScript.empty() ? c.script : c.firstScript, company_.year);
    ASSERT_EQ(first.status, 0) << first.stderrText << slurp(cwd / "error.log");
    // The launcher the first run started (the labels) has printed and ended.
    ASSERT_TRUE(waitUnlocked(vuruzore / "PRODETQ.LCK", kRunLimit)) << "the launcher did not end";
    const auto earlier = filesOf(where);
    if (c.leavesFiles) ASSERT_FALSE(earlier.empty()) << "the first run wrote nothing into " << where;
    unsigned long long earlierBytes = 0;
    for (const auto& [name, bytes] : earlier) earlierBytes += bytes.size();

    // The same run on the full disk, at each level.
    bool someLevelSaid = c.someLevelSays.empty();
    for (const double level : c.levels) {
        SCOPED_TRACE("room left: " + std::to_string(level) + " of the " + std::to_string(earlierBytes) +
                     " bytes the first run wrote");
        fs::remove(cwd / "error.log");
        // A run that writes nothing else there: the room of its earlier
        // transcript is not the second run's to take back.
        if (!c.leavesFiles) fs::remove(out / "transcript.txt");
        disk.fillLeaving(static_cast<unsigned long long>(level * static_cast<double>(earlierBytes)));
        const Outcome second = runReportes(drive, cwd, out, c.expression, c.script, company_.year);
        fs::remove(where / ".filler");
        EXPECT_EQ(second.status, 1) << second.stderrText;
        const std::string said = second.stderrText + slurp(cwd / "error.log");
        for (const std::string& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
        if (!c.someLevelSays.empty() && said.find(c.someLevelSays) != std::string::npos) someLevelSaid = true;
        const auto after = filesOf(where);
        EXPECT_EQ(after.size(), earlier.size());
        for (const auto& [name, bytes] : earlier) {
            const auto it = after.find(name);
            if (!c.earlierKept) continue;
            ASSERT_NE(it, after.end()) << name << " is gone";
            EXPECT_TRUE(it->second == bytes) << name << " changed";
        }
        for (const auto& [name, bytes] : after) EXPECT_TRUE(earlier.count(name)) << name << " was left";
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_TRUE(someLevelSaid) << "no level said: " << c.someLevelSays;
}

// error.log that is no file (a pipe, a device under its name): standard
// error says what stands there, and the run still ends with status 1.
class ErrorLogNoFile : public FullDisk {};

TEST_F(ErrorLogNoFile, StandardErrorSaysWhatStandsUnderTheName) {
    ASSERT_TRUE(company_.made) << company_.log();
    struct Kind {
        const char* name;
        void (*make)(const fs::path& log);
        std::string said;  // UTF-8, as standard error has it
    };
    const Kind kinds[] = {
        {"pipe", [](const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); },
         "ese nombre es el de una tuber\xC3\xAD" "a, no el de un archivo"},
        {"device", [](const fs::path& log) { fs::create_symlink("/dev/null", log); },
         "ese nombre es el de un dispositivo, no el de un archivo"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const fs::path dir = company_.runs / (std::string("errorlog-") + k.name), cwd = dir / "cwd", out = dir / "out";
        fs::remove_all(dir);
        fs::create_directories(cwd);
        fs::create_directories(out);
        k.make(cwd / "error.log");
        const Outcome o = runReportes(company_.demo, cwd, out, "NOSUCHFUNC()", {}, company_.year);
        EXPECT_EQ(o.status, 1) << o.stderrText;
        EXPECT_NE(o.stderrText.find("reportes: error de ejecución; el informe, que sigue, no quedó en un archivo "
                                    "(No se pudo grabar el archivo " +
                                    (cwd / "error.log").string() + ": " + k.said + ")"),
                  std::string::npos)
            << o.stderrText;
    }
}

// The Spanish words of a full disk, as every writer says them.
const std::string kFull = ": no queda espacio en el disco";
// What every output of a report adds: the room left in the file's folder,
// what stays of an earlier file, and what to do.
const std::string kRoom = kFull + " (quedan ";
const std::string kRoomEnd = " KB libres en esa carpeta); ";
const std::string kWayOn = ": libere espacio en el disco y ejecute el reporte de nuevo";
// The workbook writer's, naming the workbook in the current folder, what
// stays and what to do.
const std::string kWorkbookFull = "No se pudo grabar el archivo Excel ExiT.xls en la carpeta ";
const std::string kWorkbookKept = "/cwd" + kRoom;
const std::string kWorkbookWayOn = kRoomEnd + "el libro que ya había con ese nombre quedó como estaba" + kWayOn;
// A listing's PDF and text dump, which stay as the first run left them.
const std::string kListingKept = kRoomEnd + "el listado que ya había con ese nombre (su PDF y su texto) quedó como estaba" +
                                 kWayOn;

INSTANTIATE_TEST_SUITE_P(
    Writers, FullDisk,
    ::testing::Values(
        // The print job's PDF and its text dump in the output folder, one
        // output: at a level where the PDF fits and the dump does not,
        // neither goes in place.
        Case{"ListingPdfAndDump", "INFEXIST()",
             {"type cRgo_F1 31/12/{Y}", "press &Aceptar", "close-preview", "press &Salir"}, Place::Out,
             {"No se pudo grabar el archivo ", "_001.", " en la carpeta ", "/out" + kRoom, kListingKept}, true,
             {0, 0.5, 0.8, 0.9, 0.95}, "No se pudo grabar el archivo de texto "},
        // The workbook in the current folder.
        Case{"Workbook", "INFEXIST()", {"type cRgo_F1 31/12/{Y}", "press &Salida a Excel", "press &Salir"},
             Place::Current, {kWorkbookFull, kWorkbookKept, kWorkbookWayOn}, true, {0.3, 0.8}},
        // Full to the last byte, where error.log cannot go either:
        // standard error says so.
        Case{"WorkbookAndErrorLog", "INFEXIST()",
             {"type cRgo_F1 31/12/{Y}", "press &Salida a Excel", "press &Salir"}, Place::Current,
             {kWorkbookFull, kWorkbookKept, kWorkbookWayOn,
              "error de ejecución; el informe, que sigue, no quedó en un archivo (No se "
              "pudo grabar el archivo ", "error.log" + kFull + ")"},
             true, {0}},
        // The quotation's PDF in its own folder.
        Case{"QuotationPdf", "PDF1(\"COTIZA.RPT\")", {"close-preview", "close-preview"}, Place::Quotes,
             {"No se pudo grabar el archivo PDF ", "COT_", ".pdf en la carpeta ", "/COTIZA" + kRoom,
              kRoomEnd + "el archivo que ya había con ese nombre quedó como estaba" + kWayOn}},
        // The launcher's hand-off file.
        Case{"HandOff", "INFETQ()", {"press &Aceptar", "press &Salir"}, Place::Handoff,
             {"Error MEM/2000", "No se pudo grabar el archivo ", "/CRYSTAL.", kFull}},
        // The transcript of the run, which has nothing else to write there.
        Case{"Transcript", "INFEXIST()", {"type cRgo_F1 31/12/{Y}", "press &Salida a Excel", "press &Salir"},
             Place::Out,
             {"No se pudo grabar el archivo transcript.txt en la carpeta ", "/out" + kRoom,
              kRoomEnd + "el registro de esta ejecución quedó cortado en la última línea que cupo" + kWayOn},
             true, {0}, {}, {}, false},
        // A work table of the NTX scheme in the temporary folder, filled
        // beside its place with its index: the earlier table and index stay.
        Case{"NtxWorkTable", "INFEXIST()", {"type cRgo_F1 31/12/{Y}", "press &Salida a Excel", "press &Salir"},
             Place::Work, {"Error DBF/3004", "No se pudo grabar el archivo ", "TABL5A9", kFull}},
        // A CDX work table whose index is built anew on every run: the same.
        Case{"CdxWorkTableBuiltAnew", "INFGRUPO()", {"press Salida a &Excel", "press &Salir"}, Place::Work,
             {"No se pudo grabar el archivo ", "QZGFAC99", kFull}},
        // A CDX work table filled in place: a month's first, then the whole
        // year's, which needs more room than the month's gives back.
        Case{"CdxWorkTableFilledInPlace", "INFEDOCL()",
             {"type cRgo_I1 01/01/{Y}", "type cRgo_F1 31/12/{Y}", "press &Salida a Excel", "press &Salir"},
             Place::Work, {"Error DBF/3004", "No se pudo grabar el archivo ", "EDCTA", kFull}, false, {0}, {},
             {"type cRgo_I1 01/12/{Y}", "type cRgo_F1 31/12/{Y}", "press &Salida a Excel", "press &Salir"}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
