// Sharing between processes: exclusive and shared opens, record and file
// locks, appends seen by another process. Each test forks a child that works
// on the same file through its own open; pipes order the two.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/dbf/lock.h"
#include "platform/dbf/table.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/compiler.h"
#include "tests/dbf/fixtures.h"
#include "tests/support/smalldisk.h"

using xb::Value;

namespace {

// A child process running `body`, which gets a pipe to signal the parent
// ("ready") and one to wait on ("go on"). The child's exit code is 0 when
// body returned true. Every wait of the parent ends within kBound: a child
// that has not signalled or ended by then is killed.
class Child {
public:
    explicit Child(std::function<bool(Child&)> body) {
        if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toParent_[0]);
            ::close(toChild_[1]);
            bool ok = false;
            try {
                ok = body(*this);
            } catch (...) {
                ok = false;
            }
            ::_exit(ok ? 0 : 1);
        }
        ::close(toParent_[1]);
        ::close(toChild_[0]);
    }
    ~Child() {
        if (pid_ > 0) wait();
    }
    // In the child.
    void signal() {
        char c = 1;
        (void)!::write(toParent_[1], &c, 1);
    }
    void waitForParent() {
        char c;
        (void)!::read(toChild_[0], &c, 1);
    }
    // In the parent.
    bool waitReady() {
        pollfd p{toParent_[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kBound.count())) != 1) {
            ::kill(pid_, SIGKILL);
            return false;
        }
        char c;
        return ::read(toParent_[0], &c, 1) == 1;
    }
    void goOn() {
        char c = 1;
        (void)!::write(toChild_[1], &c, 1);
    }
    int wait() {
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + kBound;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    }

    static constexpr std::chrono::milliseconds kBound{30000};

private:
    pid_t pid_ = -1;
    int toParent_[2];
    int toChild_[2];
};

dbf::OpenOptions openMode(bool shared) {
    dbf::OpenOptions o;
    o.shared = shared;
    return o;
}

// A table of five records, N = 1..5.
std::string fiveRecords(const dbftest::ScratchDir& dir) {
    std::string p = dir / "share.dbf";
    dbf::Table::create(p, {{"N", 'N', 5, 0}});
    auto t = dbf::Table::open(p, openMode(false));
    for (int i = 1; i <= 5; ++i) {
        t->append();
        t->put(0, Value::number(i));
    }
    return p;
}

}  // namespace

TEST(DbfSharing, ExclusiveOpenElsewhereSetsNetErr) {
    dbftest::ScratchDir dir;
    std::string p = fiveRecords(dir);
    Child child([&](Child& c) {
        auto t = dbf::Table::open(p, openMode(false));
        c.signal();
        c.waitForParent();
        return true;
    });
    ASSERT_TRUE(child.waitReady());
    EXPECT_THROW(dbf::Table::open(p, openMode(true)), dbf::LockRefused);
    EXPECT_THROW(dbf::Table::open(p, openMode(false)), dbf::LockRefused);
    // Through the work areas: the flag, an empty area, an error on use.
    dbf::Workspace& ws = dbf::workspace();
    ws.closeAll();
    dbf::Workspace::Use u;
    u.alias = "SHR";
    EXPECT_FALSE(ws.use(dir.path() + "/share.dbf", u));
    EXPECT_TRUE(ws.netErr());
    EXPECT_FALSE(ws.isOpen("SHR"));
    EXPECT_THROW(xb::evaluate("SHR->N"), xb::Error);
    // The error of that use names the file and who holds it.
    for (const char* use : {"SHR->N", "SHR->(RECNO())", "DBSELECTAREA('SHR')"}) {
        try {
            xb::evaluate(use);
            ADD_FAILURE() << use;
        } catch (const xb::Error& e) {
            EXPECT_NE(e.description().find(p + ": la tabla SHARE est\xE1 abierta en exclusiva por otro usuario: "
                                                   "espere a que la cierre y ejecute el reporte de nuevo"),
                      std::string::npos)
                << use << ": " << e.description();
        }
    }
    child.goOn();
    EXPECT_EQ(child.wait(), 0);
    // Once the other process has closed it, the open succeeds.
    EXPECT_TRUE(ws.use(dir.path() + "/share.dbf", u));
    EXPECT_FALSE(ws.netErr());
    ws.closeAll();
}

TEST(DbfSharing, SharedOpensBothSucceedAndExcludeExclusive) {
    dbftest::ScratchDir dir;
    std::string p = fiveRecords(dir);
    Child child([&](Child& c) {
        auto t = dbf::Table::open(p, openMode(true));
        c.signal();
        c.waitForParent();
        return t->recCount() == 5;
    });
    ASSERT_TRUE(child.waitReady());
    auto mine = dbf::Table::open(p, openMode(true));
    EXPECT_EQ(mine->recCount(), 5u);
    // Nobody gets it exclusively while shared opens exist.
    EXPECT_THROW(dbf::Table::open(p, openMode(false)), dbf::LockRefused);
    // Through the work areas, the use of the alias says so.
    dbf::Workspace& ws = dbf::workspace();
    ws.closeAll();
    dbf::Workspace::Use u;
    u.alias = "EXC";
    u.shared = false;
    EXPECT_FALSE(ws.use(p, u));
    EXPECT_NE(ws.whyNotOpen("exc").find(p + ": la tabla "), std::string::npos) << ws.whyNotOpen("exc");
    EXPECT_NE(ws.whyNotOpen("exc").find(" abierta por otro usuario y este reporte la necesita en exclusiva"),
              std::string::npos)
        << ws.whyNotOpen("exc");
    ws.closeAll();
    EXPECT_EQ(ws.whyNotOpen("EXC"), "");
    // Nor may it be replaced by a creation.
    EXPECT_THROW(dbf::Table::create(p, {{"X", 'C', 1, 0}}), dbf::Error);
    child.goOn();
    EXPECT_EQ(child.wait(), 0);
}

TEST(DbfSharing, RecordAndFileLocksAcrossProcesses) {
    dbftest::ScratchDir dir;
    std::string p = fiveRecords(dir);
    Child child([&](Child& c) {
        auto t = dbf::Table::open(p, openMode(true));
        bool ok = t->lockRecord(3);
        c.signal();
        c.waitForParent();  // parent tried record 3 and the file
        t->unlock();
        ok = ok && t->lockFile();
        c.signal();
        c.waitForParent();
        return ok;
    });
    ASSERT_TRUE(child.waitReady());
    auto t = dbf::Table::open(p, openMode(true));
    EXPECT_FALSE(t->lockRecord(3));
    EXPECT_TRUE(t->lockRecord(2));
    EXPECT_FALSE(t->lockFile());
    EXPECT_TRUE(t->isRecordLocked(2));  // a failed file lock keeps the record locks
    t->unlock();
    child.goOn();
    ASSERT_TRUE(child.waitReady());  // the child holds the file lock now
    EXPECT_FALSE(t->lockRecord(1));
    EXPECT_FALSE(t->append());  // an append needs the header; NETERR for the caller
    child.goOn();
    EXPECT_EQ(child.wait(), 0);
    EXPECT_TRUE(t->lockRecord(1));
    EXPECT_TRUE(t->append());
    EXPECT_EQ(t->recCount(), 6u);
}

// An append that cannot have the header byte (another process holds the
// file lock) or its new record's byte (another process taking its own
// append back still holds it) returns false with nothing left behind: the
// file as it was, the count as it was, the record locks held still held.
// Once the other lets go, the append goes through holding its record.
TEST(DbfSharing, ARefusedAppendLeavesNothingBehind) {
    for (const bool wholeFile : {true, false}) {
        SCOPED_TRACE(wholeFile ? "the file lock held elsewhere" : "the next record's byte held elsewhere");
        dbftest::ScratchDir dir;
        std::string p = fiveRecords(dir);
        auto t = dbf::Table::open(p, openMode(true));
        // A record lock of this open (none beside another's file lock).
        if (!wholeFile) EXPECT_TRUE(t->lockRecord(2));
        Child child([&](Child& c) {
            auto o = dbf::Table::open(p, openMode(true));
            const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
            const bool ok = wholeFile ? o->lockFile()
                                      : dbf::lock::tryLock(fd, dbf::lock::recordByte(6), 1, dbf::lock::Kind::Write);
            c.signal();
            c.waitForParent();
            ::close(fd);
            return ok;
        });
        EXPECT_TRUE(child.waitReady());
        const std::string before = dbftest::readFile(p);
        EXPECT_FALSE(t->append());
        EXPECT_EQ(dbftest::readFile(p), before);
        EXPECT_EQ(t->recCount(), 5u);
        EXPECT_EQ(t->isRecordLocked(2), !wholeFile);
        EXPECT_FALSE(t->isRecordLocked(6));
        child.goOn();
        EXPECT_EQ(child.wait(), 0);
        ASSERT_TRUE(t->append());
        EXPECT_EQ(t->recno(), 6u);
        EXPECT_TRUE(t->isRecordLocked(6));
        EXPECT_FALSE(t->isRecordLocked(2));  // an append keeps only its record's lock
        EXPECT_NO_THROW(t->put(0, Value::number(6)));
    }
}

TEST(DbfSharing, TwoOpensInOneProcessConflictLikeTwoProcesses) {
    dbftest::ScratchDir dir;
    std::string p = fiveRecords(dir);
    auto a = dbf::Table::open(p, openMode(true));
    auto b = dbf::Table::open(p, openMode(true));
    EXPECT_TRUE(a->lockRecord(4));
    EXPECT_FALSE(b->lockRecord(4));
    b.reset();  // closing one open keeps the other's locks
    auto c = dbf::Table::open(p, openMode(true));
    EXPECT_FALSE(c->lockRecord(4));
}

TEST(DbfSharing, AppendsAndWritesAreSeenByTheOtherProcess) {
    dbftest::ScratchDir dir;
    std::string p = fiveRecords(dir);
    auto t = dbf::Table::open(p, openMode(true));
    dbf::Field n = t->field("N");
    t->goBottom();
    EXPECT_EQ(t->recno(), 5u);
    Child child([&](Child& c) {
        auto o = dbf::Table::open(p, openMode(true));
        if (!o->append()) return false;
        o->put(0, Value::number(60));
        if (!o->append()) return false;
        o->put(0, Value::number(70));
        o->goTo(1);
        if (!o->lockRecord()) return false;
        o->put(0, Value::number(11));
        o->unlock();
        c.signal();
        c.waitForParent();
        return true;
    });
    ASSERT_TRUE(child.waitReady());
    EXPECT_EQ(t->recCount(), 7u);
    t->goBottom();
    EXPECT_EQ(t->recno(), 7u);
    EXPECT_EQ(n.num(), 70);
    t->skip(-1);
    EXPECT_EQ(n.num(), 60);
    t->goTop();
    EXPECT_EQ(n.num(), 11);
    // A scan from the top reaches the appended records.
    int count = 0;
    for (t->goTop(); !t->eof(); t->skip()) ++count;
    EXPECT_EQ(count, 7);
    child.goOn();
    EXPECT_EQ(child.wait(), 0);
}

// A read-only open (a check that writes nothing) takes part in the locks as a
// shared open does, through read locks its descriptor can take: it keeps
// out an exclusive open and is kept out by one, and a record it locks is
// kept from a writer (and another reader may lock it too).
TEST(DbfSharing, AReadOnlyOpenTakesPartInTheLocks) {
    dbftest::ScratchDir dir;
    std::string p = fiveRecords(dir);
    dbf::OpenOptions readOnly = openMode(true);
    readOnly.readOnly = true;
    Child child([&](Child& c) {
        auto t = dbf::Table::open(p, readOnly);
        const bool ok = t->readOnly() && t->lockRecord(3);
        c.signal();
        c.waitForParent();
        return ok;
    });
    ASSERT_TRUE(child.waitReady());
    EXPECT_THROW(dbf::Table::open(p, openMode(false)), dbf::LockRefused);
    auto writer = dbf::Table::open(p, openMode(true));
    EXPECT_FALSE(writer->lockRecord(3));
    EXPECT_FALSE(writer->lockFile());
    EXPECT_TRUE(writer->lockRecord(2));
    EXPECT_TRUE(dbf::Table::open(p, readOnly)->lockRecord(3));
    writer.reset();
    child.goOn();
    EXPECT_EQ(child.wait(), 0);
    // And held alone by another program, the read-only open is refused.
    Child alone([&](Child& c) {
        auto t = dbf::Table::open(p, openMode(false));
        c.signal();
        c.waitForParent();
        return true;
    });
    ASSERT_TRUE(alone.waitReady());
    EXPECT_THROW(dbf::Table::open(p, readOnly), dbf::LockRefused);
    alone.goOn();
    EXPECT_EQ(alone.wait(), 0);
}

namespace {

dbf::OpenOptions exclusiveReadOnly() {
    dbf::OpenOptions o;
    o.shared = false;
    o.readOnly = true;
    return o;
}

// The refusal of an open of `table` (its host path): a LockRefused whose
// text, in Spanish, names the file, says why and what to do; "" when the
// open succeeded.
std::string refusal(const std::string& table, const dbf::OpenOptions& how) {
    try {
        dbf::Table::open(table, how);
        return "";
    } catch (const dbf::LockRefused& e) {
        return e.description();
    }
}

}  // namespace

// An exclusive read-only open (DBUSEAREA(..., .F., .T.)) with no other open
// of the table succeeds, reads, writes nothing, and keeps every other open
// out while it lasts; another program's open of any kind keeps it out, the
// refusal said in Spanish naming the table and what to do.
TEST(DbfSharing, AnExclusiveReadOnlyOpenIsRefusedOnlyWhenAnotherProgramHoldsTheTable) {
    dbftest::ScratchDir dir;
    const std::string p = fiveRecords(dir);
    const std::string told = p + ": la tabla SHARE est\xE1 abierta por otro usuario y este reporte la necesita en "
                                 "exclusiva: espere a que la cierre y ejecute el reporte de nuevo";
    {
        // Alone.
        auto t = dbf::Table::open(p, exclusiveReadOnly());
        EXPECT_TRUE(t->readOnly());
        EXPECT_FALSE(t->shared());
        int sum = 0;
        for (t->goTop(); !t->eof(); t->skip()) sum += static_cast<int>(t->get(0).num());
        EXPECT_EQ(sum, 15);
        t->goTo(2);
        try {
            t->put(0, Value::number(9));
            ADD_FAILURE() << "written";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Write);
            EXPECT_NE(e.description().find("la tabla SHARE est\xE1 abierta solo para lectura"), std::string::npos)
                << e.description();
        }
        // Held so, it keeps out another program's opens of every kind.
        Child other([&](Child& c) {
            std::string seen;
            for (const dbf::OpenOptions& how : {openMode(true), openMode(false), exclusiveReadOnly()})
                seen += refusal(p, how).empty() ? "opened;" : "refused;";
            c.signal();
            return seen == "refused;refused;refused;";
        });
        ASSERT_TRUE(other.waitReady());
        EXPECT_EQ(other.wait(), 0);
    }
    // Another program's open of each kind, started on its own: the
    // exclusive read-only open is refused while it holds the table, and
    // succeeds once it has let it go.
    struct Case {
        const char* what;
        dbf::OpenOptions other;
    };
    dbf::OpenOptions sharedReadOnly = openMode(true);
    sharedReadOnly.readOnly = true;
    for (const Case& c : {Case{"a shared open", openMode(true)}, Case{"a shared read-only open", sharedReadOnly},
                          Case{"an exclusive open", openMode(false)},
                          Case{"an exclusive read-only open", exclusiveReadOnly()}}) {
        SCOPED_TRACE(c.what);
        Child other([&](Child& ch) {
            auto t = dbf::Table::open(p, c.other);
            ch.signal();
            ch.waitForParent();
            return t->recCount() == 5;
        });
        ASSERT_TRUE(other.waitReady());
        EXPECT_EQ(refusal(p, exclusiveReadOnly()), told);
        other.goOn();
        EXPECT_EQ(other.wait(), 0);
        EXPECT_EQ(refusal(p, exclusiveReadOnly()), "");
    }
    // Through the work areas, as DBUSEAREA(.T., , file, alias, .F., .T.)
    // opens it: the network-error flag, and the use of the alias says why.
    dbf::Workspace& ws = dbf::workspace();
    ws.closeAll();
    dbf::Workspace::Use u;
    u.alias = "SOLO";
    u.shared = false;
    u.readOnly = true;
    ASSERT_TRUE(ws.use(p, u));
    EXPECT_EQ(ws.area("SOLO").recCount(), 5u);
    ws.closeAll();
    Child shared([&](Child& ch) {
        auto t = dbf::Table::open(p, openMode(true));
        ch.signal();
        ch.waitForParent();
        return true;
    });
    ASSERT_TRUE(shared.waitReady());
    EXPECT_FALSE(ws.use(p, u));
    EXPECT_TRUE(ws.netErr());
    EXPECT_EQ(ws.whyNotOpen("SOLO"), told);
    shared.goOn();
    EXPECT_EQ(shared.wait(), 0);
    ws.closeAll();
}

// Where the table cannot be written at all (a drive mounted read-only), the
// exclusive read-only open holds the table with the lock its descriptor can
// take, and still tells whether another program has it open.
TEST(DbfSharing, AnExclusiveReadOnlyOpenOnAReadOnlyDrive) {
    dbftest::ScratchDir dir;
    testdisk::SmallDisk disk(dir / "ro", 1024 * 1024);
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    const std::string p = (disk.dir() / "share.dbf").string();
    std::filesystem::copy_file(fiveRecords(dir), p);
    ASSERT_EQ(::mount(nullptr, disk.dir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    EXPECT_EQ(refusal(p, exclusiveReadOnly()), "");
    for (const dbf::OpenOptions& how : {openMode(true), exclusiveReadOnly()}) {
        Child other([&](Child& ch) {
            auto t = dbf::Table::open(p, how);
            ch.signal();
            ch.waitForParent();
            return t->readOnly();
        });
        ASSERT_TRUE(other.waitReady());
        EXPECT_NE(refusal(p, exclusiveReadOnly()).find("la necesita en exclusiva"), std::string::npos);
        other.goOn();
        EXPECT_EQ(other.wait(), 0);
    }
    EXPECT_EQ(refusal(p, exclusiveReadOnly()), "");
}
