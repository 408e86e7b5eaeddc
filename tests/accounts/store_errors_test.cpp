// What the user is told when the store cannot be read as the report needs:
// the real runner, headless, on the fixture store with one thing wrong, and
// the error it ends with naming the file and the problem.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "platform/dbf/table.h"
#include "tests/accounts/support.h"

namespace {

using namespace accounts_test;
using accounts_fixture::standardStore;
namespace fs = std::filesystem;

const std::vector<std::string> kScript = {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/03/2024",
                                          "type cRgo_C1 15/03/2024", "press &Aceptar"};

std::string errorLog(const Result& r) {
    std::ifstream in(r.out / "error.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Another user's program holding a table exclusively until it is ended.
class ExclusiveHolder {
public:
    explicit ExclusiveHolder(const fs::path& table) {
        int ready[2];
        if (pipe(ready) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            dbf::OpenOptions o;
            o.shared = false;
            auto t = dbf::Table::open(table.string(), o);
            char ok = 'x';
            (void)!write(ready[1], &ok, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char c = 0;
        held_ = read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~ExclusiveHolder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// QZFAC held exclusively by another user: the standard open is refused
// (the network-error flag, no message of its own), and the first use of the
// alias ends the run with an error that names the table's file and says that
// another user holds it.
TEST(StoreErrors, TableHeldByAnotherUserIsNamed) {
    std::unique_ptr<ExclusiveHolder> holder;
    Result r = run("StoreErrors.HeldByAnotherUser", standardStore(), "INFVENC()", kScript,
                   [&](const fs::path& drive) {
                       holder = std::make_unique<ExclusiveHolder>(drive / "VURUZORE" / "QZFAC.dbf");
                   });
    ASSERT_TRUE(holder && holder->held());
    holder.reset();
    EXPECT_EQ(r.status, 1) << r.transcript;
    const std::string log = errorLog(r);
    EXPECT_NE(log.find("VURUZORE/QZFAC.dbf could not be opened: it is in use by another user"), std::string::npos)
        << log;
    EXPECT_NE(log.find("FAC"), std::string::npos) << log;
    EXPECT_NE(r.stderrText.find("reportes: run-time error"), std::string::npos) << r.stderrText;
}

// QZFAC is there, its production index is not: the order asked for by number
// names the missing index file.
TEST(StoreErrors, MissingProductionIndexIsNamed) {
    Result r = run("StoreErrors.MissingIndex", standardStore(), "INFVENC()", kScript,
                   [](const fs::path& drive) { fs::remove(drive / "VURUZORE" / "QZFAC.cdx"); });
    EXPECT_EQ(r.status, 1) << r.transcript;
    const std::string log = errorLog(r);
    EXPECT_NE(log.find("no order number 2: the production index "), std::string::npos) << log;
    EXPECT_NE(log.find("VURUZORE/QZFAC.cdx is missing"), std::string::npos) << log;
}

}  // namespace
