// One entry of the real reportes in real windows, for tests that act as a
// person does: the program with the Qt back end on a private Xvfb server
// (no window manager) at one scale (a dialog unit is 2 pixels), on the demo
// company written once per run; keys and clicks sent through the server with
// xdotool, the screen read back with ImageMagick's import. Every wait is
// bounded by the clock.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/kit/xprogram.h"
#include "tests/kit/xserver.h"

namespace reportwindow {

namespace fs = std::filesystem;
using testx::Pixels;
using testx::Rect;

// Dialog units to pixels at scale 1.
inline int px(double units) { return static_cast<int>(units * 2); }

// The folder of this run of the test program (copies may run side by side);
// it goes when every test passed, and stays to be looked at (screenshots,
// the program's stderr) otherwise.
inline const fs::path& runRoot() {
    struct RunFolder {
        fs::path path = fs::absolute(fs::path("runs") / std::to_string(::getpid()));
        ~RunFolder() {
            std::error_code ec;
            if (::testing::UnitTest::GetInstance()->Passed()) fs::remove_all(path, ec);
        }
    };
    static RunFolder folder;
    return folder.path;
}

inline fs::path runDir(const std::string& name) { return runRoot() / name; }

// The demo company, written once for the whole run.
inline const fs::path& demo() {
    static const fs::path root = [] {
        const fs::path r = runDir("demo");
        fs::remove_all(r);
        const std::string cmd = std::string("'") + DEMO_STORE_BIN + "' '" + r.string() + "' --seed 1 --scale 1 --quiet";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return r;
    }();
    return root;
}

class ReportWindow {
public:
    // `entry`: the command line ("INFVAL1()"); `env`: more variables for
    // reportes ("NAME=value").
    ReportWindow(const std::string& entry, const fs::path& base, std::vector<std::string> env = {}) {
        x_ = std::make_unique<testx::XServer>();
        if (!x_->ok()) return;
        fs::remove_all(base);
        env.push_back("REPORTES_DRIVE=" + demo().string());
        prog_ = std::make_unique<testx::XProgram>(*x_, REPORTES_BIN, entry, base, env);
    }
    bool xvfbMissing() const { return !x_->ok() && x_->why() == "Xvfb not found"; }
    bool started() const { return x_->ok() && prog_->started(); }

    std::string xdo(const std::string& args) const { return prog_->xdo(args); }
    // Keys as xdotool names them ("Tab", "shift+Tab"), one after the other.
    void key(const std::string& keys) const { xdo("key --delay 60 " + keys); }
    // Text typed key by key.
    void type(const std::string& text) const { xdo("type --delay 60 '" + text + "'"); }
    // A click of the left button at a point of `r` given in dialog units.
    void clickAt(const Rect& r, double col, double row) const {
        xdo("mousemove " + std::to_string(r.x + px(col)) + " " + std::to_string(r.y + px(row)) + " click 1");
    }
    // One notch of the wheel (up or down) at a point of `r` in dialog units.
    void wheelAt(const Rect& r, double col, double row, bool up) const {
        xdo("mousemove " + std::to_string(r.x + px(col)) + " " + std::to_string(r.y + px(row)) + " click " +
            (up ? "4" : "5"));
    }
    // The shown window of that title (a regular expression), looked for at
    // most `seconds`; an empty Rect when there is none.
    Rect window(const std::string& title, int seconds = 30) const {
        return prog_->window(title, std::chrono::seconds(seconds));
    }
    Rect shown(const std::string& title) const { return prog_->shown(title); }
    // Waits (at most `seconds`) until no window of that title is shown.
    bool gone(const std::string& title, int seconds = 20) const {
        return testx::waitUntil([&] { return shown(title).w == 0; }, std::chrono::seconds(seconds));
    }
    Pixels grab(const Rect& r, const std::string& shot) const { return prog_->grab(r, shot); }
    // Waits at most `limit` for the program to end: its exit status, or -1
    // while it still runs.
    int ended(std::chrono::milliseconds limit) const { return prog_->ended(limit); }

    // Reads `r` until `ready` holds on what it shows and the screen showed
    // the same the read before (what the program paints has been painted),
    // at most `seconds`; the last read (empty when none could be made).
    Pixels settled(const Rect& r, const std::string& shot, const std::function<bool(const Pixels&)>& ready,
                   int seconds = 20) const {
        Pixels p, last;
        testx::waitUntil(
            [&] {
                p = grab(r, shot);
                const bool ok = p.w > 0 && p.rgb == last.rgb && ready(p);
                last = p;
                return ok;
            },
            std::chrono::seconds(seconds), std::chrono::milliseconds(150));
        return p;
    }

private:
    std::unique_ptr<testx::XServer> x_;
    std::unique_ptr<testx::XProgram> prog_;  // ended before its server
};

// The band of a row of a dialog (a field's height, in pixels of the window)
// from column `col0` to `col1` (dialog units), inside the field's frame.
struct Band {
    int x0, y0, x1, y1;
    Band(double row, double col0, double col1, double height = 9)
        : x0(px(col0) + 2), y0(px(row) + 1), x1(px(col1) - 2), y1(px(row + height) - 1) {}
    int ink(const Pixels& p) const { return p.ink(x0, y0, x1, y1); }
    std::string of(const Pixels& p) const { return p.w > 0 ? p.region(x0, y0, x1, y1) : std::string(); }
    // Whether a field at this row shows the focus: its top edge drawn in the
    // highlight's blue (a field without the keyboard has a gray edge).
    bool focused(const Pixels& p) const {
        int n = 0;
        const int y = y0 - 2;
        for (int x = x0; x < x1 && y >= 0 && y < p.h; ++x) {
            const auto* c = reinterpret_cast<const unsigned char*>(p.rgb.data()) + (static_cast<size_t>(y) * p.w + x) * 3;
            n += c[2] > c[0] + 60;
        }
        return n > 10;
    }
};

}  // namespace reportwindow

#define START_OR_SKIP(w)                                                                                   \
    do {                                                                                                   \
        if ((w).xvfbMissing()) GTEST_SKIP() << "Xvfb is not installed";                                    \
        for (const char* tool : {"xdotool", "import"})                                                     \
            ASSERT_FALSE(testx::findProgram(tool).empty()) << tool << " is not installed (tools/install-deps.sh)"; \
        ASSERT_TRUE((w).started());                                                                        \
    } while (0)
