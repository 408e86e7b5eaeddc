// Report dialogs in real windows: the real reportes with the Qt back end on a
// private Xvfb server (no window manager) at one scale (a dialog unit is 2
// pixels), on the demo company; keys and clicks sent with xdotool, the screen
// read back from the server with ImageMagick's import. A field lies above a
// head placed under it; every row label ends before its field in dialogs of
// three families, with the machine's font and with a wide one; a workbook
// that no program of the desktop opens is named in a box. Skipped when Xvfb
// is not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/dialog.h"
#include "tests/kit/xserver.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace core::dialog_layout;

std::string sh(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
    return out;
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Dialog units to pixels at scale 1.
int px(double units) { return static_cast<int>(units * 2); }

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A screen region as the server shows it.
struct Pixels {
    int w = 0, h = 0;
    std::string rgb;
    int gray(int x, int y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * w + x) * 3;
        return (p[0] * 11 + p[1] * 16 + p[2] * 5) / 32;
    }
    // Pixels darker than a light background (text, not the fields' frames).
    int ink(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) n += gray(x, y) < 110;
        return n;
    }
};

// The folder of this run of the program (copies may run side by side); it
// goes when the program ends with every test passed, and stays to be looked
// at (screenshots, stderr) otherwise.
struct RunFolder {
    fs::path path = fs::absolute(fs::path("runs") / std::to_string(::getpid()));
    ~RunFolder() {
        std::error_code ec;
        if (::testing::UnitTest::GetInstance()->Passed()) fs::remove_all(path, ec);
    }
};
const fs::path& runRoot() {
    static RunFolder folder;
    return folder.path;
}

fs::path runDir(const std::string& name) { return runRoot() / name; }

// The demo company, written once for the whole run.
const fs::path& demo() {
    static const fs::path root = [] {
        const fs::path r = runDir("demo");
        fs::remove_all(r);
        const std::string cmd = std::string("'") + DEMO_STORE_BIN + "' '" + r.string() + "' --seed 1 --scale 1 --quiet";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return r;
    }();
    return root;
}

// One entry of reportes in real windows on its own X server.
class ReportWindow {
public:
    // `env`: more variables for reportes ("NAME=value").
    ReportWindow(const std::string& entry, const fs::path& base, std::vector<std::string> env = {})
        : base_(base) {
        x_ = std::make_unique<testx::XServer>();
        if (!x_->ok()) return;
        fs::remove_all(base_);
        fs::create_directories(base_ / "out");
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if (v.rfind("DISPLAY=", 0) && v.rfind("QT_QPA_PLATFORM=", 0) && v.rfind("REPORTES_", 0) &&
                v.rfind("WAYLAND_DISPLAY=", 0))
                vars.push_back(v);
        }
        for (auto& v : env) {
            const std::string name = v.substr(0, v.find('=') + 1);
            std::erase_if(vars, [&](const std::string& o) { return o.rfind(name, 0) == 0; });
            vars.push_back(v);
        }
        vars.push_back("DISPLAY=" + x_->display());
        vars.push_back("QT_QPA_PLATFORM=xcb");
        vars.push_back("REPORTES_KIT=qt");
        vars.push_back("REPORTES_KIT_SCALE=1");
        vars.push_back("REPORTES_DRIVE=" + demo().string());
        std::vector<char*> envp;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string bin = REPORTES_BIN, arg = entry;
        char* argv[] = {bin.data(), arg.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string log = (base_ / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const std::string cwd = (base_ / "out").string();
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~ReportWindow() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        x_.reset();
    }
    bool xvfbMissing() const { return !x_->ok() && x_->why() == "Xvfb not found"; }
    bool started() const { return x_->ok() && pid_ > 0; }
    const fs::path& out() const { return base_; }

    std::string xdo(const std::string& args) {
        return sh("DISPLAY=" + x_->display() + " xdotool " + args + " 2>/dev/null");
    }

    // The shown window of that title (a regular expression; "." any), looked
    // for `tries` times 100 ms apart; an empty Rect when there is none.
    Rect window(const std::string& title, int tries = 300) {
        for (int i = 0; i < tries; ++i) {
            std::istringstream ids(xdo("search --onlyvisible --name '" + title + "'"));
            std::string id;
            if (ids >> id) {
                std::istringstream g(xdo("getwindowgeometry --shell " + id));
                Rect r;
                for (std::string line; std::getline(g, line);) {
                    auto eq = line.find('=');
                    if (eq == std::string::npos) continue;
                    const std::string k = line.substr(0, eq);
                    const int v = std::atoi(line.c_str() + eq + 1);
                    if (k == "X") r.x = v;
                    if (k == "Y") r.y = v;
                    if (k == "WIDTH") r.w = v;
                    if (k == "HEIGHT") r.h = v;
                }
                if (r.w > 0) return r;
            }
            if (i + 1 < tries) pause(100);
        }
        return {};
    }

    // The screen inside `r`, read from the server.
    Pixels grab(const Rect& r, const std::string& shot) {
        const fs::path png = base_ / (shot + ".png"), ppm = base_ / (shot + ".ppm");
        sh("DISPLAY=" + x_->display() + " import -window root -crop " + std::to_string(r.w) + "x" +
           std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y) + " +repage " + png.string() +
           " 2>/dev/null && convert " + png.string() + " -depth 8 ppm:" + ppm.string() + " 2>/dev/null");
        Pixels p;
        std::ifstream in(ppm, std::ios::binary);
        std::string magic;
        int max = 0;
        in >> magic >> p.w >> p.h >> max;
        in.get();
        if (magic != "P6" || max != 255 || p.w <= 0 || p.h <= 0) return {};
        p.rgb.resize(static_cast<size_t>(p.w) * p.h * 3);
        in.read(p.rgb.data(), static_cast<std::streamsize>(p.rgb.size()));
        if (!in) return {};
        return p;
    }

    // Reads `r` until it shows the same twice in a row with `ready` holding
    // (at most 10 s), so that what the program paints has been painted.
    Pixels settled(const Rect& r, const std::string& shot, const std::function<bool(const Pixels&)>& ready) {
        Pixels p, last;
        for (int i = 0; i < 50; ++i) {
            pause(200);
            p = grab(r, shot);
            if (p.w > 0 && p.rgb == last.rgb && ready(p)) return p;
            last = p;
        }
        return p;
    }

private:
    std::unique_ptr<testx::XServer> x_;
    fs::path base_;
    pid_t pid_ = -1;
};


#define START_OR_SKIP(w)                                                                              \
    do {                                                                                              \
        if ((w).xvfbMissing()) GTEST_SKIP() << "Xvfb is not installed";                               \
        for (const char* tool : {"xdotool", "import", "convert"})                                     \
            ASSERT_FALSE(testx::findProgram(tool).empty()) << tool << " is not installed (tools/install-deps.sh)"; \
        ASSERT_TRUE((w).started());                                                                   \
    } while (0)

// ---------------------------------------------------------------------------
// The stock summary places its head "Almacen:" at the place of its date
// field: the empty date shows its slashes at the left and nothing else.

TEST(ReportDialogs, AFieldLiesAboveAHeadPlacedUnderIt) {
    ReportWindow w("INFEXIST()", runDir("head-under-field"));
    START_OR_SKIP(w);
    const Rect dlg = w.window("^RESUMEN DE EXISTENCIA$");
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    // The date: row 30, column kFromCol, 42 units wide; its interior without
    // the frame, and the part right of the empty date's slashes.
    const double row = 30;
    const int x0 = px(kFromCol) + 3, x1 = px(kFromCol + 42) - 3, y0 = px(row) + 1, y1 = px(row + kKalto) - 1;
    const int right = x0 + (x1 - x0) * 45 / 100;
    // The row's label "Fecha:" is painted: the dialog is on the screen.
    const Pixels p = w.settled(dlg, "dialog", [&](const Pixels& s) {
        return s.ink(px(kLabelCol), y0, px(kFromCol) - 4, y1) > 20;
    });
    ASSERT_GT(p.w, 0) << "the screen could not be read";
    ASSERT_GT(p.ink(px(kLabelCol), y0, px(kFromCol) - 4, y1), 20) << "the dialog was not painted";
    EXPECT_GT(p.ink(x0, y0, right, y1), 0) << "the empty date shows no slashes";
    EXPECT_EQ(p.ink(right, y0, x1, y1), 0) << "the head under the date is painted over it";
}

// ---------------------------------------------------------------------------
// Row labels of three families of dialogs (receivables, sales analysis,
// stock) start at kLabelCol; the control of each row starts at kFromCol. The
// last pixels before the control hold no ink of the label, whose text is
// painted. With the machine's font, and with a wide one (a monospaced font
// made the desktop's font).

struct Labels {
    const char* name;
    const char* entry;
    const char* title;
    std::vector<double> rows;
    bool wideFont;
};

void PrintTo(const Labels& l, std::ostream* os) { *os << l.name; }

class LabelsFit : public ::testing::TestWithParam<Labels> {};

TEST_P(LabelsFit, EveryLabelEndsBeforeItsField) {
    const Labels& c = GetParam();
    const fs::path base = runDir(std::string("labels-") + c.name);
    std::vector<std::string> env;
    if (c.wideFont) {
        fs::create_directories(base.parent_path());
        const fs::path conf = base.string() + ".fonts.conf";
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                               "<fontconfig>\n"
                               "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                               "  <match target=\"pattern\"><edit name=\"family\" mode=\"prepend\" binding=\"strong\">"
                               "<string>DejaVu Sans Mono</string></edit></match>\n"
                               "</fontconfig>\n";
        env.push_back("FONTCONFIG_FILE=" + conf.string());
    }
    ReportWindow w(c.entry, base, env);
    START_OR_SKIP(w);
    const Rect dlg = w.window(c.title);
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    auto band = [](double row) { return std::pair{px(row) + 1, px(row + kKalto) - 1}; };
    const int edge = px(kFromCol), textEnd = edge - 4;
    const Pixels p = w.settled(dlg, "dialog", [&](const Pixels& s) {
        for (double row : c.rows)
            if (s.ink(px(kLabelCol), band(row).first, textEnd, band(row).second) < 20) return false;
        return true;
    });
    ASSERT_GT(p.w, 0) << "the screen could not be read";
    for (double row : c.rows) {
        const auto [y0, y1] = band(row);
        EXPECT_GT(p.ink(px(kLabelCol), y0, textEnd, y1), 20) << "row " << row << ": no label painted";
        EXPECT_EQ(p.ink(textEnd, y0, edge, y1), 0) << "row " << row << ": the label runs into its field";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ThreeFamilies, LabelsFit,
    ::testing::Values(
        Labels{"receivables", "INFVENC()", "^Listado de Documentos Vencidos$", {30, 40, 50, 60, 90, 100, 110, 120}, false},
        Labels{"sales", "MARMESC()", ".", {30}, false},
        Labels{"stock", "INFEXIST()", "^RESUMEN DE EXISTENCIA$", {30, 40, 50, 60, 70, 80}, false},
        Labels{"receivablesWide", "INFVENC()", "^Listado de Documentos Vencidos$",
               {30, 40, 50, 60, 90, 100, 110, 120}, true},
        Labels{"salesWide", "MARMESC()", ".", {30}, true},
        Labels{"stockWide", "INFEXIST()", "^RESUMEN DE EXISTENCIA$", {30, 40, 50, 60, 70, 80}, true}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// A workshop entry writes its workbook and hands it to the desktop; on a
// machine where no program opens it, a box says so (its text is checked by
// the kit's own tests). "Salida a Excel" is the fifth button.

struct Opener {
    const char* name;
    const char* script;  // "" for no opener on the PATH
    bool told;
};

void PrintTo(const Opener& o, std::ostream* os) { *os << o.name; }

class WorkbookNotOpened : public ::testing::TestWithParam<Opener> {};

TEST_P(WorkbookNotOpened, ABoxTellsWhereTheWorkbookIs) {
    const Opener& o = GetParam();
    const fs::path base = runDir(std::string("workbook-") + o.name);
    const fs::path bin = base.string() + ".bin";
    fs::remove_all(bin);
    fs::create_directories(bin);
    std::string path = bin.string();
    if (*o.script) {
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << o.script << "\n";
        ::chmod((bin / "xdg-open").c_str(), 0755);
        path += ":/bin:/usr/bin";
    }
    ReportWindow w("INFPROG()", base,
                   {"PATH=" + path, "XDG_CURRENT_DESKTOP=", "DESKTOP_SESSION=", "KDE_FULL_SESSION=",
                    "GNOME_DESKTOP_SESSION_ID="});
    START_OR_SKIP(w);
    const Rect dlg = w.window(".");
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    pause(500);
    const double row = kButtonFirstRow + 4 * kButtonStep + kButtonHeight / 2;
    w.xdo("mousemove " + std::to_string(dlg.x + px(kButtonCol + kButtonWidth / 2)) + " " +
          std::to_string(dlg.y + px(row)) + " click 1");
    // The workbook is written first.
    const fs::path book = base / "out" / "PRO_G.xls";
    for (int i = 0; i < 200 && !fs::exists(book); ++i) pause(100);
    ASSERT_TRUE(fs::exists(book)) << "the workbook was not written";
    const Rect box = w.window("^Archivo guardado$", o.told ? 150 : 40);
    if (!o.told) {
        EXPECT_EQ(box.w, 0) << "a box came up although the workbook was opened";
        return;
    }
    ASSERT_GT(box.w, 0) << "no box tells where the workbook is";
    const Pixels p = w.settled(box, "box", [](const Pixels& s) { return s.ink(0, 0, s.w, s.h) > 150; });
    EXPECT_GT(p.ink(0, 0, p.w, p.h), 150) << "the box shows no text";
}

INSTANTIATE_TEST_SUITE_P(Openers, WorkbookNotOpened,
                         ::testing::Values(Opener{"noOpener", "", true}, Opener{"noProgram", "exit 3", true},
                                           Opener{"opened", "exit 0", false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
