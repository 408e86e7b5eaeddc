// Two users at once on one data folder: the grouped price list of user 01
// and of user 02 started together, round after round, on the demo company.
// The second user's drive shares every file and folder of the first's data
// root but its own settings file (as a second PC sees a shared folder); the
// files that either user's run names in the data root exist there first,
// so that both drives name the same files. Each run ends normally with the
// list that a run alone gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runner.h"
#include "tools/demo/demo.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Starts reportes headless on `drive` with INFPRO and the script; its output
// in `out`.
pid_t start(const fs::path& drive, const fs::path& out, const std::vector<std::string>& script) {
    fs::remove_all(out);
    fs::create_directories(out);
    {
        std::ofstream s(out / "script.txt", std::ios::binary);
        for (const auto& l : script) s << l << "\n";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(out.c_str()) != 0) ::_exit(126);
        ::setenv("REPORTES_KIT", "headless", 1);
        ::setenv("REPORTES_DRIVE", drive.c_str(), 1);
        ::setenv("REPORTES_SCRIPT", (out / "script.txt").c_str(), 1);
        ::setenv("REPORTES_OUT", out.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        // Bounded: a run that hangs is killed and fails the test.
        ::execlp("timeout", "timeout", "120", REPORTES_BIN, "INFPRO()", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

int exitCode(pid_t pid) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The rows of the price list's workbook below its heading (the heading
// holds the time of the run).
std::vector<std::string> listed(const fs::path& out) {
    std::vector<std::string> rows;
    if (!fs::exists(out / "producto.xls")) return rows;
    const report_test::Sheet s(out / "producto.xls");
    for (int r = 4; r <= s.lastRow(); ++r) rows.push_back(s.row(r, 5));
    return rows;
}

TEST(Infpro, TwoUsersAtOnceEachGetTheirWholeList) {
    const fs::path base = fs::absolute("runs") / "infpro_two_users";
    fs::remove_all(base);
    const fs::path a = base / "a", b = base / "b";
    demo::generate({.root = a.string(), .seed = 1, .scale = 1});

    // The data root's files named by either run (work tables and index
    // files, fixed names or the user's), so that both drives name one file.
    const fs::path data = a / "VURUZORE";
    for (const char* name : {"GRU_COD", "GRU_NOM", "MAR_COD", "MAR_NOM"})
        for (const char* user : {"", "01", "02"})
            std::ofstream(data / (std::string(name) + user + ".NTX"), std::ios::binary);

    // User 02's drive: every entry of the data root linked, its own settings.
    fs::create_directories(b / "VURUZORE");
    for (const auto& e : fs::directory_iterator(data)) {
        if (upper(e.path().filename().string()) != "EXE") {
            fs::create_symlink(e.path(), b / "VURUZORE" / e.path().filename());
            continue;
        }
        const fs::path exe = b / "VURUZORE" / e.path().filename();
        fs::create_directories(exe);
        for (const auto& x : fs::directory_iterator(e.path())) {
            if (upper(x.path().filename().string()) != "VURUZORE.INI") {
                fs::create_symlink(x.path(), exe / x.path().filename());
                continue;
            }
            std::string ini = slurp(x.path());
            const auto at = ini.find("Idusuario=");
            ASSERT_NE(at, std::string::npos) << ini;
            ini.replace(at, ini.find_first_of("\r\n", at) - at, "Idusuario=02");
            std::ofstream(exe / x.path().filename(), std::ios::binary) << ini;
        }
    }

    // Grouped by brand, ordered by name: the work table, then its index. A
    // run writes the workbook several times, so that the two users' runs
    // overlap over many fills and index builds.
    std::vector<std::string> script = {"choose nAgrupa &Marca"};
    for (int i = 0; i < 12; ++i) script.push_back("press Salida a &Excel");
    script.push_back("press &Salir");
    ASSERT_EQ(exitCode(start(a, base / "alone", {"choose nAgrupa &Marca", "press Salida a &Excel", "press &Salir"})),
              0)
        << slurp(base / "alone" / "transcript.txt");
    const std::vector<std::string> expected = listed(base / "alone");
    ASSERT_GT(expected.size(), 20u);

    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path outA = base / ("a" + std::to_string(round)), outB = base / ("b" + std::to_string(round));
        const pid_t pa = start(a, outA, script);
        const pid_t pb = start(b, outB, script);
        const int sa = exitCode(pa), sb = exitCode(pb);
        EXPECT_EQ(sa, 0) << slurp(outA / "error.log") << slurp(outA / "transcript.txt");
        EXPECT_EQ(sb, 0) << slurp(outB / "error.log") << slurp(outB / "transcript.txt");
        EXPECT_EQ(listed(outA), expected);
        EXPECT_EQ(listed(outB), expected);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
