// One user starts the same report twice at once (two windows of reportes,
// two processes): the first run holds its work tables while its preview is
// shown, and the second, which needs the same tables, is refused in Spanish
// with what is going on (this user is already making this report, or
// another that uses the same work table) and what to do (wait for it or
// close it); the first then ends as a run alone does.
//
// Both programs start together; the test holds the second back (a
// "wait-file" line at the head of its script) until the first has its
// preview shown and waits in turn, so that the two meet the same way on
// any machine, however busy. Every wait is bounded: a run that does not end
// is killed and the test fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbf/cdx.h"
#include "tools/demo/demo.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBase = fs::absolute("runs") / "tworuns";

// The longest any one step may take on a loaded machine.
constexpr auto kBound = std::chrono::seconds(90);

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts reportes headless with `entry` on the drive, in `cwd`, playing
// `script`; it ends by itself within a bound (an alarm kept across exec).
pid_t start(const fs::path& drive, const fs::path& cwd, const std::string& entry,
            const std::vector<std::string>& script) {
    fs::remove_all(cwd);
    fs::create_directories(cwd);
    {
        std::ofstream s(cwd / "script.txt", std::ios::binary);
        for (const auto& l : script) s << l << "\n";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::setenv("REPORTES_KIT", "headless", 1);
        ::setenv("REPORTES_DRIVE", drive.c_str(), 1);
        ::setenv("REPORTES_SCRIPT", (cwd / "script.txt").c_str(), 1);
        ::setenv("REPORTES_OUT", cwd.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (cwd / "cache").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int out = ::open((cwd / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::alarm(static_cast<unsigned>(2 * kBound.count()));
        ::execl(REPORTES_BIN, REPORTES_BIN, entry.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Waits until `done` holds, at most the bound.
bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The exit status of the run, at most the bound away; -1 when it had to be
// killed or ended by a signal.
int finish(pid_t pid) {
    int st = 0;
    const bool ended = waitFor([&] { return ::waitpid(pid, &st, WNOHANG) == pid; });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        return -1;
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The demo company, written once per process and removed at its end.
struct Demo {
    fs::path root = kBase / ("demo-" + std::to_string(::getpid()));
    Demo() {
        dbf::installIndexDrivers();
        fs::remove_all(root);
        demo::generate({.root = root.string(), .seed = 1});
    }
    ~Demo() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const fs::path& demoDrive() {
    static const Demo d;
    return d.root;
}

}  // namespace

// User 01 makes the units sold month by month by brand (MARVTASM) for a
// customer, and while its preview is still shown starts it again in a
// second window.
TEST(TwoRunsOfOneUser, TheSecondIsToldThatTheUserIsAlreadyMakingTheReport) {
    const fs::path& drive = demoDrive();
    const fs::path first = kBase / "first", second = kBase / "second";
    const fs::path go = kBase / "first-may-go", ready = kBase / "second-may-go";
    fs::remove(go);
    fs::remove(ready);
    const pid_t a = start(drive, first, "MARVTASM()",
                          {"type cRgo_I1 1001", "press &Aceptar", "wait-file " + go.string(), "close-preview",
                           "press Salida a &Excel", "press &Salir"});
    const pid_t b = start(drive, second, "MARVTASM()",
                          {"wait-file " + ready.string(), "type cRgo_I1 1001", "press &Aceptar", "close-preview",
                           "press &Salir"});
    // The first shows its preview, its work tables open, and waits.
    const bool firstWaits = waitFor([&] {
        return slurp(first / "transcript.txt").find("waiting for file " + go.string()) != std::string::npos;
    });
    std::ofstream(ready).put('\n');
    // The second is refused at once (it ends without waiting for the first).
    const int secondStatus = finish(b);
    std::ofstream(go).put('\n');
    const int firstStatus = finish(a);
    ASSERT_TRUE(firstWaits) << slurp(first / "transcript.txt") << slurp(first / "stdout.txt");

    const std::string told = slurp(second / "error.log");
    EXPECT_EQ(secondStatus, 1) << slurp(second / "transcript.txt") << slurp(second / "stdout.txt");
    for (const char* part : {"MTASM01.DBF: el usuario 01 ya está haciendo este reporte, u otro que usa la misma "
                             "tabla de trabajo MTASM01, en otra ventana que aún no ha terminado: espere a que "
                             "termine (o ciérrelo) y elija Retry"})
        EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
    EXPECT_EQ(told.find("in use"), std::string::npos) << told;
    EXPECT_EQ(told.find("held by"), std::string::npos) << told;
    // Nothing of the second run's own was printed.
    EXPECT_EQ(slurp(second / "transcript.txt").find("print job"), std::string::npos);

    // The first ends as a run alone does: its listing, its workbook.
    EXPECT_EQ(firstStatus, 0) << slurp(first / "transcript.txt") << slurp(first / "error.log");
    EXPECT_FALSE(fs::exists(first / "error.log")) << slurp(first / "error.log");
    EXPECT_NE(slurp(first / "transcript.txt").find("print job"), std::string::npos);
    EXPECT_TRUE(fs::exists(first / "MResume.XLS"));
}
