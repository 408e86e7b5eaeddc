// The label report run end to end with the keyboard alone, in real windows of
// the real reportes (see reportwindow.h) with the launcher and its print
// engine installed in the demo company: "&Aceptar" (Alt+A moves to it,
// Return presses it) starts kvrlanza, whose label preview takes the
// keyboard; Escape closes it and the launcher ends; the report's dialog then
// has the keyboard again, and Alt+S ("&Salir") ends the run. There is no
// window manager to give the keyboard back. Skipped when Xvfb is not
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "launcher/install.h"
#include "tests/windows/reportwindow.h"

namespace {

using namespace reportwindow;
using namespace std::chrono_literals;

// Whether a program run from `file` is running (a process that has ended
// and not yet been collected counts as ended).
bool running(const fs::path& file) {
    std::error_code ec;
    const fs::path want = fs::weakly_canonical(file, ec);
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
        std::error_code ec2;
        if (fs::read_symlink(e.path() / "exe", ec2) == want && !ec2) return true;
    }
    return false;
}

TEST(LabelsByKeyboard, ThroughTheLabelPreviewToSalir) {
    testx::Watchdog dog(std::chrono::seconds(240));
    const auto installed = launcher::installPrintEngine(demo().string());
    const auto kvr = std::find_if(installed.begin(), installed.end(),
                                  [](const std::string& p) { return fs::path(p).filename() == "kvrlanza"; });
    ASSERT_NE(kvr, installed.end()) << "the launcher was not installed";
    ReportWindow w("INFETQ()", runDir("labels-keys"));
    START_OR_SKIP(w);
    const char* const dialog = "^Listado de Productos$";
    const char* const preview = "BARRA[1-6]\\.RPT$";
    ASSERT_GT(w.window(dialog, 60).w, 0) << "the dialog did not open";
    // Alt+A moves to "&Aceptar" ("&Agrupado" shares the letter), Return
    // presses it.
    w.key("alt+a Return");
    ASSERT_GT(w.window(preview, 60).w, 0) << "Alt+A and Return did not bring up the label preview";
    w.key("Escape");
    ASSERT_TRUE(w.gone(preview)) << "Escape did not close the label preview";
    ASSERT_TRUE(testx::waitUntil([&] { return !running(*kvr); }, 30s)) << "the launcher did not end";
    // The dialog takes the keyboard back by itself; Alt+S is sent until the
    // run ends (keys that reach no window are lost, and the person would
    // press again).
    int status = -1;
    EXPECT_TRUE(testx::waitUntil(
        [&] {
            if (w.shown(dialog).w > 0) w.key("alt+s");
            status = w.ended(0ms);
            return status >= 0;
        },
        30s, 500ms))
        << "after the label preview, Alt+S did not reach the dialog: the run goes on";
    EXPECT_EQ(status, 0);
}

}  // namespace
