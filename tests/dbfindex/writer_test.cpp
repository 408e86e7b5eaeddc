// Another program writing a table correctly (through this engine, with its
// index upkeep) while a report walks it and seeks in it is normal use: a
// second process changes key fields and appends rows, round after round,
// while this one walks every order forwards and seeks every code. Nothing is
// refused, and every walk gives every record that was there before the
// writer started, in order.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/indexcheck.h"
#include "platform/dbf/ntx.h"
#include "tests/dbfindex/helpers.h"

using dbftest::ScratchDir;
using xb::Value;

namespace {

constexpr int kRows = 300;

std::string code(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "C%05d", i);
    return b;
}

// A name whose order among the others its suffix does not change: the
// writer changes the suffix (a key field), the walk in name order still
// meets every record once.
std::string name(int i, int suffix) {
    char b[32];
    std::snprintf(b, sizeof b, "N%05d-%03d", i, suffix % 1000);
    return b;
}

void makeTable(const std::string& dir) {
    const std::string path = dir + "/W.dbf";
    dbf::Table::create(path, idxtest::structure());
    auto t = dbf::Table::open(path, idxtest::exclusive());
    for (int i = 1; i <= kRows; ++i) {
        t->append();
        t->put("CODE", Value::text(code(i)));
        t->put("NAME", Value::text(name(i, 0)));
        t->put("DAY", Value::date(xb::date::fromYmd(2025, 1, 1) + i));
    }
    dbf::indexOnTag(*t, "CODE", "CODE");
    dbf::indexOnTag(*t, "NAME", "NAME");
    dbf::indexOnTag(*t, "CODE+DTOS(DAY)", "CODEDAY");
    dbf::indexOnNtx(*t, "NAME", dir + "/NAME.NTX");
    t->commit();
}

dbf::OpenOptions shared() {
    dbf::OpenOptions o;
    o.shared = true;
    o.driver = "DBFCDX";
    return o;
}

// The writer: until `stop` is readable (or 60 s at most), changes the name
// suffix and the day of a record, and every fourth round appends a row; each
// change under the record's lock, committed with the index upkeep. Exits 0,
// or 1 with its error on stderr.
[[noreturn]] void writer(const std::string& dir, int stop) {
    int status = 0;
    try {
        dbf::installIndexDrivers();
        auto t = dbf::Table::open(dir + "/W.dbf", shared());
        dbf::openIndex(*t, dir + "/NAME.NTX");
        std::mt19937 rng(7);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int round = 1; std::chrono::steady_clock::now() < until; ++round) {
            pollfd p{stop, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) break;
            if (round % 4 == 0) {
                if (t->lockFile()) {
                    if (t->append()) {
                        t->put("CODE", Value::text("D" + std::to_string(100000 + round)));
                        t->put("NAME", Value::text("X" + std::to_string(100000 + round)));
                        t->put("DAY", Value::date(xb::date::fromYmd(2026, 1, 1)));
                    }
                    t->commit();
                    t->unlock();
                }
            } else {
                const int i = 1 + static_cast<int>(rng() % kRows);
                t->goTo(static_cast<std::uint32_t>(i));
                if (t->lockRecord()) {
                    t->put("NAME", Value::text(name(i, round)));
                    t->put("DAY", Value::date(xb::date::fromYmd(2025, 1, 1) + static_cast<int>(rng() % 700)));
                    t->commit();
                    t->unlock();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer: %s\n", e.what());
        status = 1;
    }
    std::fflush(stderr);
    ::_exit(status);
}

// The writer in a child process; finish() tells it to stop and waits for
// it, 20 s at most (then it is killed): its exit status, -1 when killed.
struct WriterProcess {
    int fd = -1;
    pid_t pid = -1;
    int status = -1;
    explicit WriterProcess(const std::string& dir) {
        int p[2];
        if (::pipe(p) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(p[1]);
            writer(dir, p[0]);
        }
        ::close(p[0]);
        fd = p[1];
    }
    bool started() const { return pid > 0 && fd >= 0; }
    int finish() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            int st = 0;
            while (::waitpid(pid, &st, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &st, 0);
                    return status = -1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        return status;
    }
    ~WriterProcess() { finish(); }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;
};

}  // namespace

TEST(StaleIndexWriter, AnotherProgramWritingWithItsIndexesIsNeverRefused) {
    dbf::installIndexDrivers();
    ScratchDir dir;
    makeTable(dir.path());
    WriterProcess stop(dir.path());
    ASSERT_TRUE(stop.started());

    auto t = dbf::Table::open(dir / "W.dbf", shared());
    dbf::openIndex(*t, dir / "NAME.NTX");
    ASSERT_EQ(t->orderCount(), 4);
    // Rounds for a few seconds (the writer's changes fall in the middle of
    // walks and seeks many times over), at least ten.
    std::size_t walked = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int round = 0;
    for (; round < 10 || std::chrono::steady_clock::now() < until; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        try {
            // Each order walked whole: the records there before, each once,
            // in the order's order.
            for (int n = 1; n <= 4; ++n) {
                t->setOrder(n);
                std::set<std::uint32_t> seen;
                std::string last;
                const dbf::Field key = t->field(n == 1 || n == 3 ? "CODE" : "NAME");
                for (t->goTop(); !t->eof(); t->skip()) {
                    const std::string k = key.str();
                    EXPECT_LE(last, k) << "order " << n << " record " << t->recno();
                    last = k;
                    EXPECT_TRUE(seen.insert(t->recno()).second) << "order " << n << " record " << t->recno();
                    ++walked;
                }
                for (std::uint32_t r = 1; r <= kRows; ++r)
                    if (!seen.count(r)) ADD_FAILURE() << "order " << n << " missed record " << r;
            }
            // Every code sought.
            t->setOrder(1);
            for (int i = 1; i <= kRows; i += 3) {
                EXPECT_TRUE(t->seek(Value::text(code(i)))) << code(i);
                EXPECT_EQ(t->recno(), static_cast<std::uint32_t>(i));
            }
            // Back from the bottom a stretch.
            t->setOrder(2);
            t->goBottom();
            for (int i = 0; i < 50 && !t->bof(); ++i) t->skip(-1);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GE(walked, std::size_t(round) * 4 * kRows);
    EXPECT_EQ(stop.finish(), 0) << "the writer failed (its error is above)";
    // The writer appended rows meanwhile (it ran beside the walks).
    EXPECT_GT(t->recCount(), std::uint32_t(kRows + 10));
}

// Each open checks every order whole before its first use, while the writer
// changes key fields and appends rows: never refused.
TEST(StaleIndexWriter, WholeChecksWhileAnotherProgramWritesAreNeverRefused) {
    dbf::installIndexDrivers();
    ScratchDir dir;
    makeTable(dir.path());
    WriterProcess stop(dir.path());
    ASSERT_TRUE(stop.started());
    const std::uint64_t before = dbf::wholeChecksMade();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int round = 0;
    for (; round < 10 || std::chrono::steady_clock::now() < until; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        try {
            auto t = dbf::Table::open(dir / "W.dbf", shared());
            dbf::openIndex(*t, dir / "NAME.NTX");
            for (int n = 1; n <= 4; ++n) {
                t->setOrder(n);
                t->goTop();
                EXPECT_FALSE(t->eof()) << "order " << n;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            break;
        }
    }
    EXPECT_GE(dbf::wholeChecksMade() - before, std::uint64_t(round) * 4);
    EXPECT_EQ(stop.finish(), 0) << "the writer failed (its error is above)";
}

// An open reads the header's record count and the file's size: another
// program's append (the record written, then the count) between the two
// is no damaged table.
TEST(StaleIndexWriter, OpensWhileAnotherProgramAppendsAreNeverRefused) {
    dbf::installIndexDrivers();
    ScratchDir dir;
    makeTable(dir.path());
    WriterProcess stop(dir.path());
    ASSERT_TRUE(stop.started());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int opens = 0;
    for (; opens < 200 || std::chrono::steady_clock::now() < until; ++opens) {
        try {
            auto t = dbf::Table::open(dir / "W.dbf", {true, true, "DBFNTX"});
            EXPECT_GE(t->recCount(), std::uint32_t(kRows));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "open " << opens << ": " << e.what();
            break;
        }
    }
    EXPECT_EQ(stop.finish(), 0) << "the writer failed (its error is above)";
}
