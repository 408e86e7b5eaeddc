// Report dialogs in real windows: the real reportes with the Qt back end on a
// private Xvfb server (no window manager) at one scale (a dialog unit is 2
// pixels), on the demo company; keys and clicks sent with xdotool, the screen
// read back from the server with ImageMagick's import. A field lies above a
// head placed under it; every row label ends before its field in dialogs of
// three families, with the machine's font and with a wide one; a workbook
// that no program of the desktop opens is named in a box; Alt+E runs the
// workbook button "Salida a &Excel"; with no print system the preview's
// "&Imprimir" says so and prints nothing. Skipped when Xvfb is not
// installed.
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
#include "tests/kit/xprogram.h"
#include "tests/kit/xserver.h"


namespace {

namespace fs = std::filesystem;
using namespace core::dialog_layout;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Dialog units to pixels at scale 1.
int px(double units) { return static_cast<int>(units * 2); }

using testx::Pixels;
using testx::Rect;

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
    ReportWindow(const std::string& entry, const fs::path& base, std::vector<std::string> env = {}) {
        x_ = std::make_unique<testx::XServer>();
        if (!x_->ok()) return;
        fs::remove_all(base);
        env.push_back("REPORTES_DRIVE=" + demo().string());
        prog_ = std::make_unique<testx::XProgram>(*x_, REPORTES_BIN, entry, base, env);
    }
    bool xvfbMissing() const { return !x_->ok() && x_->why() == "Xvfb not found"; }
    bool started() const { return x_->ok() && prog_->started(); }

    std::string xdo(const std::string& args) { return prog_->xdo(args); }
    // The shown window of that title (a regular expression; "." any), looked
    // for at most `seconds`; an empty Rect when there is none.
    Rect window(const std::string& title, int seconds = 30) {
        return prog_->window(title, std::chrono::seconds(seconds));
    }
    Pixels grab(const Rect& r, const std::string& shot) { return prog_->grab(r, shot); }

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
    std::unique_ptr<testx::XProgram> prog_;  // ended before its server
};


#define START_OR_SKIP(w)                                                                              \
    do {                                                                                              \
        if ((w).xvfbMissing()) GTEST_SKIP() << "Xvfb is not installed";                               \
        for (const char* tool : {"xdotool", "import"})                                     \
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
    testx::waitUntil([&] { return fs::exists(book); }, std::chrono::seconds(20));
    ASSERT_TRUE(fs::exists(book)) << "the workbook was not written";
    const Rect box = w.window("^Archivo guardado$", o.told ? 15 : 4);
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

// ---------------------------------------------------------------------------
// The workbook button "Salida a &Excel" runs from the keyboard with Alt+E,
// beside "&Salir" (whose Alt+S it does not share).

struct ByKey {
    const char* name;
    const char* entry;
    const char* book;
};

void PrintTo(const ByKey& k, std::ostream* os) { *os << k.name; }

class WorkbookByKey : public ::testing::TestWithParam<ByKey> {};

TEST_P(WorkbookByKey, AltEWritesTheWorkbook) {
    const ByKey& k = GetParam();
    const fs::path base = runDir(std::string("alt-e-") + k.name);
    const fs::path bin = base.string() + ".bin";
    fs::remove_all(bin);
    fs::create_directories(bin);
    // A desktop that opens the workbook without a word.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
    ::chmod((bin / "xdg-open").c_str(), 0755);
    ReportWindow w(k.entry, base, {"PATH=" + bin.string() + ":/bin:/usr/bin"});
    START_OR_SKIP(w);
    const Rect dlg = w.window(".");
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    // A click on the dialog's empty lower part gives it the keyboard.
    pause(500);
    w.xdo("mousemove " + std::to_string(dlg.x + dlg.w / 2) + " " + std::to_string(dlg.y + dlg.h - 6) + " click 1");
    pause(300);
    w.xdo("key alt+e");
    const fs::path book = base / "out" / k.book;
    testx::waitUntil([&] { return fs::exists(book); }, std::chrono::seconds(20));
    EXPECT_TRUE(fs::exists(book)) << "Alt+E did not write the workbook";
}

INSTANTIATE_TEST_SUITE_P(WorkshopAndWithholdings, WorkbookByKey,
                         ::testing::Values(ByKey{"programmes", "INFPROG()", "PRO_G.xls"},
                                           ByKey{"withholdings", "INFRTCXP()", "RTISRLCP.xls"}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// No print system at all (the print client pointed at a socket where no
// scheduler listens): "&Imprimir" in the preview of a listing says that there
// is no printer and prints nothing; Qt's print dialog, which would offer only
// a PDF file in the home folder, does not open.

// The PDF files under `dir`, by their path.
std::vector<std::string> pdfsUnder(const fs::path& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".pdf") found.push_back(it->path().string());
    return found;
}

TEST(NoPrinter, ThePreviewSaysSoAndPrintsNothing) {
    const fs::path base = runDir("no-printer");
    const fs::path home = base.string() + ".home";
    fs::remove_all(home);
    fs::create_directories(home);
    ReportWindow w("INFCAJM()", base,
                   {"CUPS_SERVER=" + (base.string() + ".no-scheduler.sock"), "HOME=" + home.string(), "PRINTER=",
                    "LPDEST="});
    START_OR_SKIP(w);
    const Rect dlg = w.window("^Listado Movimiento de Caja");
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    pause(500);
    // "&Aceptar", the first button of the column.
    w.xdo("mousemove " + std::to_string(dlg.x + px(kButtonCol + kButtonWidth / 2)) + " " +
          std::to_string(dlg.y + px(kButtonFirstRow + kButtonHeight / 2)) + " click 1");
    const Rect preview = w.window("^Vista Previa");
    ASSERT_GT(preview.w, 0) << "the preview did not open";
    // A click on the page gives the preview the keyboard; Alt+I is its
    // "&Imprimir".
    w.xdo("mousemove " + std::to_string(preview.x + preview.w / 2) + " " +
          std::to_string(preview.y + preview.h / 2) + " click 1");
    pause(300);
    w.xdo("key alt+i");
    const std::string box = "^Impresi.+n$", dialog = "^Imprimir";
    Rect shown;
    testx::waitUntil([&] { return (shown = w.window(box, 0)).w > 0 || w.window(dialog, 0).w > 0; },
                     std::chrono::seconds(30));
    const bool dialogOpened = w.window(dialog, 0).w > 0;
    EXPECT_FALSE(dialogOpened) << "Qt's print dialog opened with no printer to print on";
    EXPECT_GT(shown.w, 0) << "no box says that there is no printer";
    if (dialogOpened) {
        // What a person does next: the dialog's own button, as it stands.
        w.xdo("key Return");
        testx::waitUntil([&] { return !pdfsUnder(home).empty(); }, std::chrono::seconds(10));
    }
    if (shown.w > 0) {
        const Pixels p = w.settled(shown, "box", [](const Pixels& s) { return s.ink(0, 0, s.w, s.h) > 150; });
        EXPECT_GT(p.ink(0, 0, p.w, p.h), 150) << "the box shows no text";
        w.xdo("mousemove " + std::to_string(shown.x + shown.w / 2) + " " + std::to_string(shown.y + 10) +
              " click 1 key Return");
        testx::waitUntil([&] { return w.window(box, 0).w == 0; }, std::chrono::seconds(20));
        EXPECT_EQ(w.window(box, 0).w, 0) << "Return did not close the box";
        EXPECT_GT(w.window("^Vista Previa", 0).w, 0) << "the preview did not stay open";
    }
    for (const auto& f : pdfsUnder(home)) ADD_FAILURE() << "a PDF was written although nothing was printed: " << f;
    for (const auto& f : pdfsUnder(base / "out")) ADD_FAILURE() << "a PDF was written although nothing was printed: " << f;
}
