// The preview's "P&DF" onto a nearly full disk, in real windows, as a person
// does it: the listing's preview, Alt+D, the file's name typed into Qt's
// save dialog over an earlier good file of that name, "Sí" to replace it.
// A box captioned "PDF" says that the file could not be written (the words
// name the file and the cause: see the kit's PDF tests), Return closes it,
// the preview stays open, the earlier file is byte for byte as it was and no
// temporary file is left. Skipped where Xvfb is not installed or the machine
// does not let the test mount a disk of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/dialog.h"
#include "tests/support/smalldisk.h"
#include "tests/windows/reportwindow.h"

namespace {

using namespace reportwindow;
using namespace core::dialog_layout;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// The windows shown now with the title "PDF" (Qt's save dialog, its question
// and the program's box all take it), by their widths.
std::vector<int> pdfWindows(const ReportWindow& w) {
    std::vector<int> widths;
    std::istringstream ids(w.xdo("search --onlyvisible --name '^PDF$'"));
    for (std::string id; std::getline(ids, id);) {
        if (id.empty()) continue;
        std::istringstream g(w.xdo("getwindowgeometry --shell " + id));
        for (std::string l; std::getline(g, l);)
            if (l.rfind("WIDTH=", 0) == 0) widths.push_back(std::atoi(l.c_str() + 6));
    }
    return widths;
}

TEST(PreviewPdf, AFullDiskIsToldAndTheEarlierFileStays) {
    const fs::path base = runDir("pdf-full-disk");
    testdisk::SmallDisk disk(runDir("pdf-full-disk.disk"));
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    const fs::path target = disk.dir() / "Caja.pdf";
    std::string earlier;
    for (int i = 0; i < 20000; ++i) earlier += static_cast<char>('A' + i % 26);
    std::ofstream(target, std::ios::binary) << earlier;
    disk.fillLeaving(4 * 1024);

    ReportWindow w("INFCAJM()", base);
    START_OR_SKIP(w);
    const Rect dlg = w.window("^Listado Movimiento de Caja");
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    pause(500);
    // "&Aceptar", the first button of the column.
    w.clickAt(dlg, kButtonCol + kButtonWidth / 2, kButtonFirstRow + kButtonHeight / 2);
    const Rect preview = w.window("^Vista Previa", 60);
    ASSERT_GT(preview.w, 0) << "the preview did not open";
    // A click on the page gives the preview the keyboard; Alt+D is "P&DF".
    w.xdo("mousemove " + std::to_string(preview.x + preview.w / 2) + " " + std::to_string(preview.y + preview.h / 2) +
          " click 1");
    pause(300);
    w.key("alt+d");
    const Rect save = w.window("^PDF$");
    ASSERT_GT(save.w, 0) << "Qt's save dialog did not open";
    pause(800);
    // The file's name field has the keyboard and the listing's name in it:
    // the person clears it and types the path of the earlier file.
    w.key("End");
    w.xdo("key --repeat 80 --delay 20 BackSpace");
    w.type(target.string());
    w.key("Return");
    // Qt asks whether to replace the file: "&Sí".
    ASSERT_TRUE(testx::waitUntil([&] { return pdfWindows(w).size() == 2; }, std::chrono::seconds(20)))
        << "Qt did not ask whether to replace the file";
    pause(300);
    w.key("alt+s");
    // The save dialog goes; the program's box comes up.
    std::vector<int> shown;
    testx::waitUntil(
        [&] {
            shown = pdfWindows(w);
            return shown.size() == 1 && shown[0] < save.w;
        },
        std::chrono::seconds(30));
    ASSERT_EQ(shown.size(), 1u) << "no box told that the file could not be written";
    ASSERT_LT(shown[0], save.w) << "no box told that the file could not be written";
    const Rect box = w.shown("^PDF$");
    const Pixels p = w.settled(box, "box", [](const Pixels& s) { return s.ink(0, 0, s.w, s.h) > 300; });
    EXPECT_GT(p.ink(0, 0, p.w, p.h), 300) << "the box shows no text";
    // The box names the whole path: it is wider than the path's characters
    // at the least.
    EXPECT_GT(box.w, static_cast<int>(target.string().size()) * 4);
    w.key("Return");
    EXPECT_TRUE(w.gone("^PDF$")) << "Return did not close the box";
    EXPECT_GT(w.window("^Vista Previa", 0).w, 0) << "the preview did not stay open";
    EXPECT_EQ(slurp(target), earlier) << "the earlier file changed";
    EXPECT_EQ(namesIn(disk.dir()), (std::vector<std::string>{".filler", "Caja.pdf"})) << "a file was left";
}

}  // namespace
