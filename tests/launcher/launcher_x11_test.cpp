// kvrlanza in real windows: the real launcher with the Qt back end on a
// private Xvfb server (no window manager), its engine and templates installed
// under a drive root of the test's own, a label job handed off to it for the
// preview. Keys are sent through the server with xdotool as a person's
// keyboard sends them, the screen is read back with ImageMagick's import.
// Escape closes the label preview, and the launcher then ends. Skipped when
// Xvfb is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/install.h"
#include "platform/dbf/table.h"
#include "platform/mem/memfile.h"
#include "platform/xbase/value.h"
#include "tests/kit/xprogram.h"
#include "tests/kit/xserver.h"
#include "tests/support/smalldisk.h"

namespace {

namespace fs = std::filesystem;
using testx::Pixels;
using testx::Rect;

// Whether the process has ended (a zombie not yet collected counts).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close == std::string::npos || line.compare(close + 2, 1, "Z") == 0;
}

class LabelPreview : public ::testing::Test {
protected:
    void SetUp() override {
        // Inside the test runner's bound (240 s): a hang fails the test and
        // takes the launcher with it.
        watchdog_ = std::make_unique<testx::Watchdog>(std::chrono::seconds(200), [pid = &pid_] {
            if (*pid > 0) ::kill(*pid, SIGKILL);
        });
        x_ = std::make_unique<testx::XServer>();
        if (!x_->ok() && x_->why() == "Xvfb not found") GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(x_->ok()) << x_->why();
        for (const char* tool : {"xdotool", "import"})
            ASSERT_FALSE(testx::findProgram(tool).empty()) << tool << " is not installed (tools/install-deps.sh)";
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = fs::absolute(fs::path("runs") / ("X11." + name + "." + std::to_string(::getpid())));
        fs::remove_all(root_);
        fs::create_directories(root_ / "VURUZORE" / "CRYSTAL");
        launcher::installPrintEngine(root_.string(), {KVR_TEST_ENGINE, KVR_TEST_LAUNCHER, KVR_TEST_TEMPLATES});
    }
    void TearDown() override {
        pid_ = -1;
        prog_.reset();
        x_.reset();
        watchdog_.reset();
        if (!HasFailure()) {
            std::error_code ec;
            fs::remove_all(root_, ec);
        }
    }

    // The label rows as the label report writes them: two labels a row, the
    // products P01 and P02.
    void writeLabels() {
        dbf::Structure st;
        for (const char* n : {"1", "2"}) {
            const std::string k = n;
            st.push_back({"INV_CODIG" + k, 'C', 22, 0});
            st.push_back({"INV_DESCR" + k, 'C', 100, 0});
            st.push_back({"MEDIDA" + k, 'C', 7, 0});
            st.push_back({"PRECIO" + k, 'N', 12, 2});
            st.push_back({"NOMBREG" + k, 'C', 35, 0});
            st.push_back({"NOMBREM" + k, 'C', 35, 0});
        }
        const std::string path = (root_ / "VURUZORE" / "PRODETQ.DBF").string();
        dbf::Table::create(path, st);
        auto t = dbf::Table::open(path, dbf::OpenOptions{false, false, "DBFNTX"});
        t->append();
        for (const char* n : {"1", "2"}) {
            const std::string k = n;
            t->put("INV_CODIG" + k, xb::Value::text("*P0" + k + "*"));
            t->put("INV_DESCR" + k, xb::Value::text("PRODUCTO P0" + k));
            t->put("MEDIDA" + k, xb::Value::text("UND"));
            t->put("PRECIO" + k, xb::Value::number(116.5, 12, 2));
            t->put("NOMBREG" + k, xb::Value::text("GRUPO UNO"));
        }
        t->commit();
    }

    // The hand-off file of user 00 for a preview of `model`, then the
    // launcher started on it.
    void launch(const std::string& model, std::vector<std::string> env = {}) {
        std::vector<mem::Variable> vars{
            {"XCFILESQL", xb::Value::text("")},
            {"XCMODELRPT", xb::Value::text(model)},
            {"XCPATH", xb::Value::text("\\VURUZORE\\EXE")},
            {"XLCHANGEDBF", xb::Value::logical(false)},
            {"XNSALIDA", xb::Value::number(1, 10, 0)},
        };
        mem::write((root_ / "VURUZORE" / "CRYSTAL" / "CRYSTAL.00").string(), vars);
        env.push_back("REPORTES_DRIVE=" + root_.string());
        prog_ = std::make_unique<testx::XProgram>(*x_, KVR_TEST_LAUNCHER, "00", root_ / "run", env);
        ASSERT_TRUE(prog_->started());
        pid_ = prog_->pid();
    }

    // Reads `r` until it shows the same twice in a row with some ink (at
    // most 20 s), so that what the launcher paints has been painted.
    Pixels settled(const Rect& r, const std::string& shot) {
        Pixels p, last;
        testx::waitUntil(
            [&] {
                last = std::move(p);
                p = prog_->grab(r, shot);
                return p.w > 0 && p.rgb == last.rgb && p.ink(0, 0, p.w, p.h) > 150;
            },
            std::chrono::seconds(20), std::chrono::milliseconds(200));
        return p;
    }

    std::unique_ptr<testx::Watchdog> watchdog_;
    std::unique_ptr<testx::XServer> x_;
    std::unique_ptr<testx::XProgram> prog_;
    fs::path root_;
    std::atomic<pid_t> pid_ = -1;  // for the watchdog's thread
};

// The labels of P01 and P02 in the preview: Escape closes it, as it closes
// the preview of a listing, and the launcher ends at its next check.
TEST_F(LabelPreview, EscapeClosesIt) {
    writeLabels();
    launch("\\VURUZORE\\EXE\\BARRA2.RPT");
    const std::string title = "BARRA2\\.RPT$";
    // A loaded machine may take long to start the launcher and its engine.
    const Rect r = prog_->window(title, std::chrono::seconds(60));
    ASSERT_GT(r.w, 0) << "the label preview did not open";
    const Pixels p = settled(r, "preview");
    ASSERT_GT(p.ink(0, 0, p.w, p.h), 150) << "the label preview was not painted";
    prog_->xdo("key Escape");
    testx::waitUntil([&] { return prog_->shown(title).w == 0; }, std::chrono::seconds(20));
    EXPECT_EQ(prog_->shown(title).w, 0) << "Escape left the label preview open";
    testx::waitUntil([&] { return ended(pid_); }, std::chrono::seconds(20));
    EXPECT_TRUE(ended(pid_)) << "the launcher did not end after its preview closed";
}

// No print system at all (the print client pointed at a socket where no
// scheduler listens): the label preview's "Imp&resora" and "&Imprimir" say
// that there is no printer and print nothing; Qt's print dialog, which would
// offer only a PDF file in the home folder, does not open.
TEST_F(LabelPreview, NoPrinterIsSaidAndNothingIsPrinted) {
    writeLabels();
    const fs::path home = root_ / "home";
    fs::create_directories(home);
    launch("\\VURUZORE\\EXE\\BARRA2.RPT", {"CUPS_SERVER=" + (root_ / "no-scheduler.sock").string(),
                                             "HOME=" + home.string(), "PRINTER=", "LPDEST="});
    const std::string title = "BARRA2\\.RPT$", box = "^Impresi.+n$", dialog = "^Imprimir";
    const Rect r = prog_->window(title, std::chrono::seconds(60));
    ASSERT_GT(r.w, 0) << "the label preview did not open";
    ASSERT_GT(settled(r, "preview").w, 0) << "the label preview was not painted";
    auto pdfs = [&] {
        std::vector<std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".pdf") found.push_back(it->path().string());
        return found;
    };
    // "Imp&resora" (the print set-up) and "&Imprimir", by their access keys.
    for (const char* key : {"alt+r", "alt+i"}) {
        SCOPED_TRACE(key);
        // A click on the page gives the preview the keyboard.
        prog_->xdo("mousemove " + std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        prog_->xdo(std::string("key ") + key);
        Rect shown;
        testx::waitUntil([&] { return (shown = prog_->shown(box)).w > 0 || prog_->shown(dialog).w > 0; },
                         std::chrono::seconds(30));
        const bool dialogOpened = prog_->shown(dialog).w > 0;
        EXPECT_FALSE(dialogOpened) << "Qt's print dialog opened with no printer to print on";
        EXPECT_GT(shown.w, 0) << "no box says that there is no printer";
        if (dialogOpened) {
            // What a person does next: the dialog's own button, as it stands.
            prog_->xdo("key Return");
            testx::waitUntil([&] { return !pdfs().empty() && prog_->shown(dialog).w == 0; },
                             std::chrono::seconds(10));
        }
        if (shown.w > 0) {
            prog_->xdo("mousemove " + std::to_string(shown.x + shown.w / 2) + " " + std::to_string(shown.y + 10) +
                       " click 1 key Return");
            testx::waitUntil([&] { return prog_->shown(box).w == 0; }, std::chrono::seconds(20));
            EXPECT_EQ(prog_->shown(box).w, 0) << "Return did not close the box";
        }
        ASSERT_GT(prog_->shown(title).w, 0) << "the label preview did not stay open";
    }
    for (const auto& f : pdfs()) ADD_FAILURE() << "a PDF was written although nothing was printed: " << f;
    EXPECT_FALSE(fs::exists(root_ / "run" / "out" / "BARRA2.pdf"));
}

// The windows shown now with the title "PDF" (Qt's save dialog, its question
// and the program's box all take it), by their widths.
std::vector<int> pdfWindows(const testx::XProgram& p) {
    std::vector<int> widths;
    std::istringstream ids(p.xdo("search --onlyvisible --name '^PDF$'"));
    for (std::string id; std::getline(ids, id);) {
        if (id.empty()) continue;
        std::istringstream g(p.xdo("getwindowgeometry --shell " + id));
        for (std::string l; std::getline(g, l);)
            if (l.rfind("WIDTH=", 0) == 0) widths.push_back(std::atoi(l.c_str() + 6));
    }
    return widths;
}

// The label preview's "P&DF" onto a nearly full disk, as a person does it:
// Alt+D, the path of an earlier good file typed into Qt's save dialog, "Sí"
// to replace it. A box captioned "PDF" says that the file could not be
// written (its words name the file and the cause: see the kit's PDF tests),
// Return closes it, the preview stays open, the earlier file is byte for
// byte as it was and no temporary file is left. Skipped where the machine
// does not let the test mount a disk of its own.
TEST_F(LabelPreview, PdfOntoAFullDiskIsToldAndTheEarlierFileStays) {
    testdisk::SmallDisk disk(root_ / "disk");
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    const fs::path target = disk.dir() / "Etiquetas.pdf";
    std::string earlier;
    for (int i = 0; i < 20000; ++i) earlier += static_cast<char>('A' + i % 26);
    std::ofstream(target, std::ios::binary) << earlier;
    disk.fillLeaving(2 * 1024);

    writeLabels();
    launch("\\VURUZORE\\EXE\\BARRA2.RPT");
    const std::string title = "BARRA2\\.RPT$";
    const Rect r = prog_->window(title, std::chrono::seconds(60));
    ASSERT_GT(r.w, 0) << "the label preview did not open";
    ASSERT_GT(settled(r, "preview").w, 0) << "the label preview was not painted";
    // A click on the page gives the preview the keyboard; Alt+D is "P&DF".
    prog_->xdo("mousemove " + std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2) + " click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    prog_->xdo("key alt+d");
    const Rect save = prog_->window("^PDF$", std::chrono::seconds(30));
    ASSERT_GT(save.w, 0) << "Qt's save dialog did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The name field has the keyboard and the job's name in it: cleared,
    // then the path of the earlier file typed.
    prog_->xdo("key End");
    prog_->xdo("key --repeat 80 --delay 20 BackSpace");
    prog_->xdo("type --delay 40 '" + target.string() + "'");
    prog_->xdo("key Return");
    ASSERT_TRUE(testx::waitUntil([&] { return pdfWindows(*prog_).size() == 2; }, std::chrono::seconds(20)))
        << "Qt did not ask whether to replace the file";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    prog_->xdo("key alt+s");
    std::vector<int> shown;
    testx::waitUntil(
        [&] {
            shown = pdfWindows(*prog_);
            return shown.size() == 1 && shown[0] < save.w;
        },
        std::chrono::seconds(30));
    ASSERT_EQ(shown.size(), 1u) << "no box told that the file could not be written";
    ASSERT_LT(shown[0], save.w) << "no box told that the file could not be written";
    const Rect box = prog_->shown("^PDF$");
    EXPECT_GT(box.w, static_cast<int>(target.string().size()) * 4) << "the box is too narrow to name the file";
    EXPECT_GT(settled(box, "box").w, 0) << "the box shows no text";
    prog_->xdo("key Return");
    EXPECT_TRUE(testx::waitUntil([&] { return prog_->shown("^PDF$").w == 0; }, std::chrono::seconds(20)))
        << "Return did not close the box";
    EXPECT_GT(prog_->shown(title).w, 0) << "the label preview did not stay open";
    std::ifstream in(target, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == earlier) << "the earlier file changed";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(disk.dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".filler", "Etiquetas.pdf"})) << "a file was left";
}

}  // namespace
