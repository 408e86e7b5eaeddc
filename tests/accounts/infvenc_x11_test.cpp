// INFVENC in real windows: the real runner with the Qt back end on a private
// Xvfb server (no window manager), driven through the server with xdotool as
// a person would, the screen read back from the server with ImageMagick's
// import. Tab out of "Fecha de Emisión" lands in its "to" date (what is typed
// next is that date, not a seller code); the pick-list that an empty
// "Código del Cliente" opens and the "Error en Captura" question that an
// unknown code opens are painted. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/accounts/fixture.h"
#include "tests/kit/xprogram.h"
#include "tests/kit/xserver.h"


namespace {

namespace fs = std::filesystem;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using testx::Pixels;
using testx::Rect;

class RealWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Inside the test runner's bound (300 s): a hang fails the test and
        // takes the program under test with it.
        watchdog_ = std::make_unique<testx::Watchdog>(std::chrono::seconds(240), [pid = &pid_] {
            if (*pid > 0) ::kill(*pid, SIGKILL);
        });
        x_ = std::make_unique<testx::XServer>();
        if (!x_->ok() && x_->why() == "Xvfb not found") GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(x_->ok()) << x_->why();
        for (const char* tool : {"xdotool", "import"})
            ASSERT_FALSE(testx::findProgram(tool).empty()) << tool << " is not installed (tools/install-deps.sh)";
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base_ = fs::absolute(fs::path("runs") / ("X11." + name));
        fs::remove_all(base_);
        fs::create_directories(base_ / "out");
        accounts_fixture::write(accounts_fixture::standardStore(), base_ / "drive");
        // reportes INFVENC() in real windows (one scale, so that positions in
        // dialog units are known: a unit is 2 pixels).
        prog_ = std::make_unique<testx::XProgram>(*x_, REPORTES_BIN, "INFVENC()", base_,
                                                  std::vector<std::string>{"REPORTES_DRIVE=" + (base_ / "drive").string()});
        ASSERT_TRUE(prog_->started());
        pid_ = prog_->pid();
        // A loaded machine may take long to start the program.
        dialog_ = window("Listado de Documentos Vencidos", 60);
        ASSERT_GT(dialog_.w, 0) << "the dialog did not open";
    }
    void TearDown() override {
        pid_ = -1;
        prog_.reset();
        x_.reset();
        watchdog_.reset();
    }

    std::string xdo(const std::string& args) { return prog_->xdo(args); }
    // The window of that title once it is shown (looking for at most
    // `seconds`); an empty Rect when there is none.
    Rect window(const std::string& title, int seconds = 20) {
        return prog_->window("^" + title + "$", std::chrono::seconds(seconds));
    }
    // The window of that title as shown now, or an empty Rect.
    Rect shown(const std::string& title) { return prog_->shown("^" + title + "$"); }
    Pixels grab(const Rect& r, const std::string& shot) { return prog_->grab(r, shot); }

    // A click at a point of the dialog given in dialog units.
    void clickAt(double row, double col) {
        xdo("mousemove " + std::to_string(dialog_.x + static_cast<int>(col * 2) + 20) + " " +
            std::to_string(dialog_.y + static_cast<int>(row * 2) + 9) + " click 1");
        pause(300);
    }

    static bool painted(const Pixels& p) {
        return p.w > 0 && p.share([](int g) { return g < 16; }) < 0.2 && p.share([](int g) { return g > 200; }) > 0.4 &&
               p.ink(0, 0, p.w, p.h) > 150;
    }
    // Reads the window until it shows a painted box (at most 20 s): a light
    // background with text, not a black rectangle.
    void expectPainted(const Rect& r, const std::string& shot, const char* what) {
        Pixels p;
        testx::waitUntil([&] { return painted(p = grab(r, shot)); }, std::chrono::seconds(20),
                         std::chrono::milliseconds(200));
        ASSERT_GT(p.w, 0) << what << ": the screen could not be read";
        EXPECT_LT(p.share([](int g) { return g < 16; }), 0.2) << what << ": black on the server";
        EXPECT_GT(p.share([](int g) { return g > 200; }), 0.4) << what << ": no background painted";
        EXPECT_GT(p.ink(0, 0, p.w, p.h), 150) << what << ": no text painted";
    }

    std::unique_ptr<testx::Watchdog> watchdog_;
    std::unique_ptr<testx::XServer> x_;
    std::unique_ptr<testx::XProgram> prog_;
    fs::path base_;
    std::atomic<pid_t> pid_ = -1;  // for the watchdog's thread
    Rect dialog_;
};

// Rows of the range fields (dialog units): "Código del Cliente" 40, "Fecha
// de Emisión" 50, "Cód de Vendedor" 60; "from" fields at column 70, "to"
// fields at column 150; a field is 9 high and a date 42 wide.

TEST_F(RealWindows, TabOutOfTheFromDateLandsInItsToDate) {
    clickAt(50, 70);
    xdo("key Home");
    xdo("type --delay 40 01012024");
    xdo("key Tab");
    xdo("type --delay 40 31122024");
    // Field interiors in pixels (a unit is 2 pixels; 3 pixels of frame).
    auto inside = [&](double row, double col, double width, int* box) {
        box[0] = static_cast<int>(col * 2) + 3;
        box[1] = static_cast<int>(row * 2) + 2;
        box[2] = static_cast<int>((col + width) * 2) - 3;
        box[3] = static_cast<int>((row + 9) * 2) - 1;
    };
    int seller[4], from[4], to[4];
    inside(60, 70, 28, seller);
    inside(50, 70, 42, from);
    inside(50, 150, 42, to);
    // Read the dialog until it has shown the same for a while, so that the
    // keys are all handled (at most 20 s). The "to" date is left out: the
    // text cursor blinks there.
    auto still = [&](Pixels q) {
        for (int y = to[1] - 2; y < to[3] + 2 && y < q.h; ++y)
            for (int x = to[0] - 2; x < to[2] + 2 && x < q.w; ++x)
                for (int k = 0; k < 3; ++k) q.rgb[(static_cast<size_t>(y) * q.w + x) * 3 + k] = 0;
        return q.rgb;
    };
    Pixels p;
    std::string before;
    int same = 0;
    testx::waitUntil(
        [&] {
            p = grab(dialog_, "dialog");
            const std::string now = p.w > 0 ? still(p) : std::string();
            same = !now.empty() && now == before ? same + 1 : 0;
            before = now;
            return same >= 3;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(200));
    ASSERT_GT(p.w, 0);
    // Nothing went into the seller code...
    EXPECT_EQ(p.ink(seller[0], seller[1], seller[2], seller[3]), 0) << "typed into \"Cód de Vendedor\"";
    // ... the "to" date shows what was typed: not the "from" date that its
    // check copied there.
    EXPECT_GT(p.ink(to[0], to[1], to[2], to[3]), 20);
    EXPECT_NE(p.region(from[0], from[1], from[2], from[3]), p.region(to[0], to[1], to[2], to[3]))
        << "the \"to\" date still shows the \"from\" date";
}

TEST_F(RealWindows, PickListOfAnEmptyCustomerCodeIsPainted) {
    clickAt(40, 70);
    xdo("key Tab");
    const Rect list = window("Seleccione el registro de la lista");
    ASSERT_GT(list.w, 0) << "the pick-list did not open";
    expectPainted(list, "picklist", "pick-list");
}

TEST_F(RealWindows, QuestionOfAnUnknownCustomerCodeIsPainted) {
    clickAt(40, 70);
    xdo("key ctrl+a");
    xdo("type --delay 40 99999");
    xdo("key Tab");
    const Rect box = window("Error en Captura");
    ASSERT_GT(box.w, 0) << "the question did not open";
    expectPainted(box, "question", "question");
    // "No" keeps the focus in the field, and the keyboard comes back to the
    // dialog (no window manager gives it back; the pointer is elsewhere, so
    // it does not fall there either): Tab asks again.
    xdo("mousemove 2 2");
    xdo("key Escape");
    testx::waitUntil([&] { return shown("Error en Captura").w == 0; }, std::chrono::seconds(20));
    ASSERT_EQ(shown("Error en Captura").w, 0) << "the question did not close";
    xdo("key Tab");
    EXPECT_GT(window("Error en Captura").w, 0) << "the dialog took no keys after the question";
}

// A fresh customer code, as a person first meets it: a click among its
// blanks, well after the start, and the typed code appears there; Tab checks
// that code (a customer of the store: neither the pick-list nor the question
// opens).
TEST_F(RealWindows, CustomerCodeTypedAfterAClickAmongItsBlanks) {
    clickAt(40, 100);
    xdo("type --delay 40 00000001");
    // The code field shows text (read until it does, at most 10 s).
    const int code[4] = {70 * 2 + 3, 40 * 2 + 2, (70 + 56) * 2 - 3, (40 + 9) * 2 - 1};
    Pixels p;
    for (int i = 0; i < 50 && (p.w == 0 || p.ink(code[0], code[1], code[2], code[3]) <= 20); ++i) {
        pause(200);
        p = grab(dialog_, "typed-code");
    }
    ASSERT_GT(p.w, 0) << "the screen could not be read";
    EXPECT_GT(p.ink(code[0], code[1], code[2], code[3]), 20) << "the typed code does not show";
    xdo("key Tab");
    EXPECT_EQ(window("Seleccione el registro de la lista", 30).w, 0) << "Tab opened the pick-list: the code was blank";
    EXPECT_EQ(window("Error en Captura", 1).w, 0) << "the typed code was not the one checked";
}

}  // namespace
