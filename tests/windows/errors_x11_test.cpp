// Run-time errors in real windows: the real reportes with the Qt back end on
// a private Xvfb server, on a copy of the demo company damaged one way for
// each case, driven with xdotool as a person would. An error raised while a
// dialog or the preview is on the screen reaches the run-time error handler:
// error.log is written with the same report as a headless run of the same
// steps gives, the box "Error" comes up, and "&Quit" ends the run with
// status 1; where the box offers "&Retry", putting the file back and
// pressing it lets the report run on. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/xprogram.h"
#include "tests/kit/xserver.h"

namespace {

namespace fs = std::filesystem;
using testx::Rect;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// error.log without its first line (the date and time of the report).
std::string report(const fs::path& log) {
    const std::string s = slurp(log);
    const auto nl = s.find('\n');
    return nl == std::string::npos ? std::string() : s.substr(nl + 1);
}

// A report with the folder of its run (a workbook's, named by the writer)
// as "<carpeta>", so that runs in two folders compare.
std::string inAnyFolder(std::string report, const fs::path& folder) {
    const std::string f = folder.string();
    for (std::size_t at; (at = report.find(f)) != std::string::npos;) report.replace(at, f.size(), "<carpeta>");
    return report;
}

// The demo company, written once for the whole run; each case damages a
// copy of its own.
const fs::path& demo() {
    static const fs::path root = [] {
        const fs::path r = fs::absolute("runs/errors-demo");
        fs::remove_all(r);
        const std::string cmd = std::string("'") + DEMO_STORE_BIN + "' '" + r.string() + "' --seed 1 --scale 1 --quiet";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return r;
    }();
    return root;
}

// A file of the company by its name, whatever the case of its letters.
fs::path named(const fs::path& dir, const std::string& name) {
    auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& e : fs::directory_iterator(dir))
        if (upper(e.path().filename().string()) == upper(name)) return e.path();
    return dir / name;
}

// Holds a table the way another program's exclusive open does: a write lock
// on the byte that every open of the table engine tests.
class HeldElsewhere {
public:
    explicit HeldElsewhere(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = 0x7FFFFFFF;
        l.l_len = 1;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &l) == 0;
    }
    ~HeldElsewhere() { release(); }
    bool held() const { return held_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

// One way of failing: how the company is damaged, what the person does in
// the dialog (keys and clicks), the headless script of the same steps, and,
// for a box that offers "&Retry", how the person mends the cause.
struct Case {
    const char* name;
    const char* entry;
    const char* title;  // the dialog's title (a regular expression)
    std::function<void(const fs::path& drive)> damage;
    std::function<void(testx::XProgram&, const Rect& dialog)> act;
    const char* script;
    std::function<void(const fs::path& drive)> mend;  // empty: no "&Retry" expected
    const char* after = "";                            // the window the report shows after "&Retry"
    bool fullDisk = false;                             // the current folder on a nearly full disk
};

// Folders mounted for a case, unmounted when it ends.
std::vector<fs::path> g_mounted;

// Puts `dir` on a disk of its own of 64 KiB with 20 KiB free: room for
// error.log and the run's other small files, not for a workbook of two
// years (24 KiB). False where the machine does not let the test mount one.
bool nearlyFullDisk(const fs::path& dir) {
    fs::create_directories(dir);
    const std::string cmd = "mount -t tmpfs -o size=64k tmpfs '" + dir.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    g_mounted.push_back(dir);
    std::ofstream(dir / ".filler", std::ios::binary) << std::string(44 * 1024, 'x');
    return true;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A click at a point of the dialog given in dialog units (a unit is 2 pixels).
void clickAt(testx::XProgram& p, const Rect& dlg, double row, double col) {
    p.xdo("mousemove " + std::to_string(dlg.x + static_cast<int>(col * 2) + 20) + " " +
          std::to_string(dlg.y + static_cast<int>(row * 2) + 9) + " click 1");
    pause(300);
}

// A click on the dialog's n-th button (0-based) of the column of buttons at
// its right: column 245, 50 wide, the first at row 5, one every 15 rows, 11
// high.
void clickButton(testx::XProgram& p, const Rect& dlg, int n) {
    p.xdo("mousemove " + std::to_string(dlg.x + (245 + 25) * 2) + " " + std::to_string(dlg.y + (5 + 15 * n) * 2 + 11) +
          " click 1");
}

// "Fecha de Emisión" from 01/01/2024 to 31/12/2025, typed: two years of
// documents, a listing of several pages and a workbook of some 24 KiB.
void twoYears(testx::XProgram& p, const Rect& dlg) {
    clickAt(p, dlg, 50, 70);
    p.xdo("key Home");
    p.xdo("type --delay 60 01012024");
    p.xdo("key Tab");
    p.xdo("type --delay 60 31122025");
    p.xdo("key Tab");
}

fs::path tables(const fs::path& drive) { return named(drive, "VURUZORE"); }

void aceptar(testx::XProgram& p, const Rect&) { p.xdo("key alt+a"); }

// The hold of the case that another program's open keeps a table from.
std::unique_ptr<HeldElsewhere> g_held;

// The folder of the run's temporary files (the preview's pages): the
// program's TMPDIR.
fs::path g_temp;

// Empties the program's temporary files that hold the pages of its print
// jobs (unnamed files in its TMPDIR), as a cleaner of the folder would.
void emptySpool(pid_t pid) {
    const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fds, ec)) {
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (ec || target.string().rfind(g_temp.string(), 0) != 0) continue;
        const int fd = ::open(e.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
}

const Case kCases[] = {
    {"MissingTable", "INFVENC()", "^Listado de Documentos Vencidos$",
     [](const fs::path& d) { fs::rename(named(tables(d), "QZFAC.dbf"), tables(d) / "QZFAC.moved"); }, aceptar,
     "press &Aceptar\n",
     [](const fs::path& d) { fs::rename(tables(d) / "QZFAC.moved", tables(d) / "QZFAC.dbf"); },
     "^Vista Previa"},
    {"DamagedHeader", "INFVENC()", "^Listado de Documentos Vencidos$",
     [](const fs::path& d) {
         // The header's length (bytes 8-9) one byte too large.
         std::fstream f(named(tables(d), "QZFAC.dbf"), std::ios::in | std::ios::out | std::ios::binary);
         unsigned char b[2];
         f.seekg(8);
         f.read(reinterpret_cast<char*>(b), 2);
         const int len = b[0] | (b[1] << 8);
         b[0] = static_cast<unsigned char>((len + 1) & 0xFF);
         b[1] = static_cast<unsigned char>((len + 1) >> 8);
         f.seekp(8);
         f.write(reinterpret_cast<char*>(b), 2);
     },
     aceptar, "press &Aceptar\n", {}},
    {"IndexCutInHalfReachedByACheck", "INFVENC()", "^Listado de Documentos Vencidos$",
     [](const fs::path& d) {
         const fs::path cdx = named(tables(d), "QZCLI.cdx");
         fs::resize_file(cdx, fs::file_size(cdx) / 2);
     },
     [](testx::XProgram& p, const Rect& dlg) {
         // An unknown code in "Código del Cliente", then Tab: its check looks
         // for it in the catalogue.
         clickAt(p, dlg, 40, 70);
         p.xdo("type --delay 60 ZZZZ");
         p.xdo("key Tab");
     },
     "type cRgo_I2 ZZZZ\npress &Aceptar\n", {}},
    {"WorkTableCannotBeMade", "INFGRUPO()", ".",
     [](const fs::path& d) { fs::create_directories(named(tables(d), "KVRTEM") / "QZGFAC9901.DBF"); },
     [](testx::XProgram& p, const Rect&) { p.xdo("key alt+e"); }, "press Salida a &Excel\n", {}},
    {"TableHeldByAnotherProgram", "INFETQ()", "^Listado de Productos$",
     [](const fs::path& d) {
         const fs::path t = tables(d) / "PRODETQ.DBF";
         std::ofstream(t, std::ios::app).close();
         g_held = std::make_unique<HeldElsewhere>(t);
         EXPECT_TRUE(g_held->held()) << "the table could not be held";
     },
     // "&Aceptar" is clicked: its access key is also that of "&Agrupado".
     [](testx::XProgram& p, const Rect& dlg) { clickButton(p, dlg, 0); }, "press &Aceptar\n", {}},
    {"WorkbookIntoAFullDisk", "INFVENC()", "^Listado de Documentos Vencidos$", [](const fs::path&) {},
     [](testx::XProgram& p, const Rect& dlg) {
         twoYears(p, dlg);
         p.xdo("key alt+e");
     },
     "type cRgo_I3 01/01/2024\ntype cRgo_F3 31/12/2025\npress Salida a &Excel\n", {}, "", true},
    {"PreviewPagesGone", "INFVENC()", "^Listado de Documentos Vencidos$", [](const fs::path&) {},
     [](testx::XProgram& p, const Rect& dlg) {
         twoYears(p, dlg);
         p.xdo("key alt+a");
         const Rect preview = p.window("^Vista Previa", std::chrono::seconds(60));
         EXPECT_GT(preview.w, 0) << "the preview did not open";
         pause(500);
         emptySpool(p.pid());
         // "Si&guiente": the next page is read back from the emptied file.
         p.xdo("key alt+g");
     },
     "", {}},
};

class RunTimeErrors : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        watchdog_ = std::make_unique<testx::Watchdog>(std::chrono::seconds(240), [pid = &pid_] {
            if (*pid > 0) ::kill(*pid, SIGKILL);
        });
        x_ = std::make_unique<testx::XServer>();
        if (!x_->ok() && x_->why() == "Xvfb not found") GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(x_->ok()) << x_->why();
        for (const char* tool : {"xdotool", "import"})
            ASSERT_FALSE(testx::findProgram(tool).empty()) << tool << " is not installed (tools/install-deps.sh)";
        base_ = fs::absolute(fs::path("runs") / (std::string("errors-") + GetParam().name));
        fs::remove_all(base_);
        fs::create_directories(base_);
    }
    void TearDown() override {
        pid_ = -1;
        prog_.reset();
        g_held.reset();
        for (const fs::path& d : g_mounted) std::system(("umount -l '" + d.string() + "' 2>/dev/null").c_str());
        g_mounted.clear();
        x_.reset();
        watchdog_.reset();
    }

    // A damaged copy of the demo company, made anew (at one place, so that
    // the reports of both runs name the same files).
    fs::path company() {
        const fs::path d = base_ / "drive";
        fs::remove_all(d);
        fs::copy(demo(), d, fs::copy_options::recursive);
        GetParam().damage(d);
        return d;
    }

    // The error report of a headless run of the case's script.
    std::string headlessReport() {
        const fs::path d = company(), out = base_ / "headless";
        fs::create_directories(out);
        if (GetParam().fullDisk && !nearlyFullDisk(out)) return {};
        std::ofstream(out / "script.txt") << GetParam().script;
        const std::string cmd = "cd '" + out.string() + "' && REPORTES_KIT=headless REPORTES_DRIVE='" + d.string() +
                                "' REPORTES_SCRIPT=script.txt REPORTES_OUT=. timeout -k 5 120 '" + REPORTES_BIN +
                                "' '" + GetParam().entry + "' >stderr.txt 2>&1";
        const int rc = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << "the headless run did not end with status 1";
        return inAnyFolder(report(out / "error.log"), out);
    }

    // Starts the case in real windows and brings up its error box.
    Rect errorBox(const fs::path& drive) {
        g_temp = base_ / "tmp";
        fs::create_directories(g_temp);
        if (GetParam().fullDisk) {
            EXPECT_TRUE(nearlyFullDisk(base_ / "qt" / "out"));
        }
        prog_ = std::make_unique<testx::XProgram>(
            *x_, REPORTES_BIN, GetParam().entry, base_ / "qt",
            std::vector<std::string>{"REPORTES_DRIVE=" + drive.string(), "TMPDIR=" + g_temp.string()});
        if (!prog_->started()) return {};
        pid_ = prog_->pid();
        const Rect dlg = prog_->window(GetParam().title, std::chrono::seconds(60));
        EXPECT_GT(dlg.w, 0) << "the dialog did not open";
        if (dlg.w == 0) return {};
        pause(500);
        GetParam().act(*prog_, dlg);
        const Rect box = prog_->window("^Error$", std::chrono::seconds(30));
        EXPECT_GT(box.w, 0) << "no error box came up; standard error:\n" << slurp(base_ / "qt" / "stderr.txt");
        return box;
    }

    fs::path log() const { return base_ / "qt" / "out" / "error.log"; }

    std::unique_ptr<testx::Watchdog> watchdog_;
    std::unique_ptr<testx::XServer> x_;
    std::unique_ptr<testx::XProgram> prog_;
    fs::path base_;
    std::atomic<pid_t> pid_ = -1;  // for the watchdog's thread
};

TEST_P(RunTimeErrors, TheBoxTellsAndQuitEndsWithStatusOne) {
    // The headless kit has no preview to page through: that case is told
    // by its own report.
    if (GetParam().fullDisk && !nearlyFullDisk(base_ / "probe")) GTEST_SKIP() << "no disk of its own can be mounted here";
    const std::string headless = *GetParam().script ? headlessReport() : std::string();
    if (*GetParam().script) {
        ASSERT_FALSE(headless.empty()) << "the headless run wrote no error.log";
    }
    const Rect box = errorBox(company());
    ASSERT_GT(box.w, 0);
    ASSERT_TRUE(fs::exists(log())) << "no error.log";
    if (*GetParam().script)
        EXPECT_EQ(inAnyFolder(report(log()), log().parent_path()), headless)
            << "the report differs from the headless run's";
    else EXPECT_NE(report(log()).find("Llamado desde:"), std::string::npos) << report(log());
    // "&Quit" (the box's default button).
    prog_->xdo("key alt+q");
    const int status = prog_->ended(std::chrono::seconds(20));
    EXPECT_EQ(status, 1) << "standard error:\n" << slurp(base_ / "qt" / "stderr.txt");
    EXPECT_EQ(slurp(base_ / "qt" / "stderr.txt").find("Qt has caught an exception"), std::string::npos);
}

TEST_P(RunTimeErrors, RetryGoesOnOnceTheCauseIsMended) {
    if (!GetParam().mend) GTEST_SKIP() << "the error offers no retry";
    const fs::path drive = company();
    const Rect box = errorBox(drive);
    ASSERT_GT(box.w, 0);
    GetParam().mend(drive);
    prog_->xdo("key alt+r");
    const Rect shown = prog_->window(GetParam().after, std::chrono::seconds(60));
    EXPECT_GT(shown.w, 0) << "the report did not go on after Retry; standard error:\n"
                          << slurp(base_ / "qt" / "stderr.txt");
    EXPECT_EQ(prog_->ended(std::chrono::milliseconds(0)), -1) << "the run ended";
}

INSTANTIATE_TEST_SUITE_P(RealWindows, RunTimeErrors, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
