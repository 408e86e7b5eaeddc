// Indexes that no longer agree with their table: rows added, edited, traded
// or flagged by a program that keeps no index. Every order, whatever its
// key (a field, fields and DTOS run together, a date, a number, an
// expression, a FOR condition; CDX and NTX), walked forwards and backwards
// and sought in, either gives its records whole or is refused naming the
// index file, the order and what disagrees; an order the change does not
// touch goes on working.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/indexcheck.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/settings.h"
#include "tests/dbfindex/helpers.h"

using dbftest::ScratchDir;
using xb::Value;

namespace {

// A disagreement is looked at again for a short while only here: nobody
// writes these files meanwhile.
// Records another program holds without keys are waited for as shortly.
struct ShortWait {
    std::chrono::milliseconds saved = dbf::settings().staleWait;
    std::chrono::milliseconds savedAdding = dbf::settings().addingWait;
    ShortWait() {
        dbf::installIndexDrivers();
        dbf::settings().staleWait = std::chrono::milliseconds(20);
        dbf::settings().addingWait = std::chrono::milliseconds(20);
    }
    ~ShortWait() {
        dbf::settings().staleWait = saved;
        dbf::settings().addingWait = savedAdding;
    }
};

const char* const kOrders[] = {"CODE", "CODEDAY", "DAY", "AMOUNT", "UNAME", "FLAGGED", "CODE.NTX"};

// 30 rows (none deleted, record 5 flagged) with the production index's tags
// and an NTX on the code.
void makeTable(const std::string& dir) {
    const std::string path = dir + "/T.dbf";
    dbf::Table::create(path, idxtest::structure());
    auto t = dbf::Table::open(path, idxtest::exclusive());
    auto rows = idxtest::generate(30, 11);
    for (auto& r : rows) r.deleted = r.flag = false;
    rows[4].flag = true;
    rows[4].day = xb::date::fromYmd(2024, 3, 1);
    idxtest::fill(*t, rows);
    dbf::indexOnTag(*t, "CODE", "CODE");
    dbf::indexOnTag(*t, "CODE+DTOS(DAY)", "CODEDAY");
    dbf::indexOnTag(*t, "DAY", "DAY");
    dbf::indexOnTag(*t, "AMOUNT", "AMOUNT");
    dbf::indexOnTag(*t, "UPPER(NAME)", "UNAME");
    dbf::TagOptions flagged;
    flagged.forExpr = "FLAG";
    dbf::indexOnTag(*t, "CODE", "FLAGGED", flagged);
    dbf::indexOnNtx(*t, "CODE", dir + "/CODE.NTX");
    t->commit();
}

// The table opened without its indexes: what a program that keeps none
// does to it.
void withoutIndex(const std::string& dir, const std::function<void(dbf::Table&)>& change,
                  const std::string& table = "T.dbf") {
    auto t = dbf::Table::open(dir + "/" + table, idxtest::exclusive("DBFNTX"));
    change(*t);
    t->commit();
}

void swapRecords(const std::string& dir, std::uint32_t a, std::uint32_t b) {
    const std::string path = dir + "/T.dbf";
    std::uint32_t head = 0, len = 0;
    {
        auto t = dbf::Table::open(path, idxtest::exclusive("DBFNTX"));
        head = t->headerLength();
        len = t->recordLength();
    }
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string ra(len, '\0'), rb(len, '\0');
    f.seekg(head + (a - 1) * len);
    f.read(ra.data(), len);
    f.seekg(head + (b - 1) * len);
    f.read(rb.data(), len);
    f.seekp(head + (a - 1) * len);
    f.write(rb.data(), len);
    f.seekp(head + (b - 1) * len);
    f.write(ra.data(), len);
}

// Uses order `name` every way a report does: a walk forwards and one
// backwards, a seek of every record's key, the top and the bottom. Returns
// the records the forward walk gave.
std::vector<std::uint32_t> use(dbf::Table& t, const std::string& name) {
    t.setOrder(name == "CODE.NTX" ? 7 : t.orderByName(name));
    std::vector<std::uint32_t> seen;
    for (t.goTop(); !t.eof(); t.skip()) {
        seen.push_back(t.recno());
        if (seen.size() > 1000) break;
    }
    std::size_t back = 0;
    for (t.goBottom(); !t.bof() && !t.eof() && back <= 1000; t.skip(-1)) ++back;
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        std::string code = t.get("CODE").str();
        if (name == "CODE" || name == "CODE.NTX") t.seek(Value::text(code));
    }
    return seen;
}

struct Case {
    const char* what;
    std::function<void(const std::string& dir)> change;
    // The orders refused and the words their errors hold ({} none refused).
    std::set<std::string> refused;
    std::vector<std::string> says;
};

}  // namespace

TEST(StaleIndex, EveryOrderAgreesWithItsTableOrIsRefusedNamingIt) {
    ShortWait wait;
    const std::vector<Case> cases = {
        {"nothing changed", nullptr, {}, {}},
        {"three rows appended without the index",
         [](const std::string& dir) {
             withoutIndex(dir, [](dbf::Table& t) {
                 for (int i = 0; i < 3; ++i) {
                     t.append();
                     t.put("CODE", Value::text("ZZ" + std::to_string(i)));
                 }
             });
         },
         {"CODE", "CODEDAY", "DAY", "AMOUNT", "UNAME", "CODE.NTX"},
         {"tiene 30 claves para los 33 registros", "con la tabla T (orden", "con el sistema administrativo"}},
        {"a code edited",
         [](const std::string& dir) {
             withoutIndex(dir, [](dbf::Table& t) {
                 t.goTo(5);
                 t.put("CODE", Value::text("ZZZZ0005"));
             });
         },
         {"CODE", "CODEDAY", "FLAGGED", "CODE.NTX"},
         {"al registro 5 bajo", "la clave del registro es \"ZZZZ0005", "con el sistema administrativo"}},
        {"a date edited",
         [](const std::string& dir) {
             withoutIndex(dir, [](dbf::Table& t) {
                 t.goTo(5);
                 t.put("DAY", Value::date(xb::date::fromYmd(2030, 1, 2)));
             });
         },
         {"CODEDAY", "DAY"},
         {"al registro 5 bajo"}},
        {"an amount edited",
         [](const std::string& dir) {
             withoutIndex(dir, [](dbf::Table& t) {
                 t.goTo(5);
                 t.put("AMOUNT", Value::number(123456.78, 12, 2));
             });
         },
         {"AMOUNT"},
         {"al registro 5 bajo", "la clave del registro es 123456.78"}},
        {"a name edited (a key of an expression)",
         [](const std::string& dir) {
             withoutIndex(dir, [](dbf::Table& t) {
                 t.goTo(5);
                 t.put("NAME", Value::text("nombre nuevo"));
             });
         },
         {"UNAME"},
         {"al registro 5 bajo", "la clave del registro es \"NOMBRE NUEVO"}},
        {"a flag of a FOR condition cleared",
         [](const std::string& dir) {
             withoutIndex(dir, [](dbf::Table& t) {
                 t.goTo(5);
                 t.put("FLAG", Value::logical(false));
             });
         },
         {"FLAGGED"},
         {"al registro 5 bajo", "no cumple su condici", "FOR \"FLAG\""}},
        {"two records traded", [](const std::string& dir) { swapRecords(dir, 3, 17); },
         {"CODE", "CODEDAY", "DAY", "AMOUNT", "UNAME", "CODE.NTX"},
         {"bajo la clave", "la clave del registro es"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        makeTable(dir.path());
        if (c.change) c.change(dir.path());
        for (const char* order : kOrders) {
            SCOPED_TRACE(order);
            auto t = dbf::Table::open(dir / "T.dbf", {true, true, "DBFCDX"});
            dbf::openIndex(*t, dir / "CODE.NTX");
            ASSERT_EQ(t->orderCount(), 7);
            const bool refuse = c.refused.count(order) > 0;
            try {
                const auto seen = use(*t, order);
                EXPECT_FALSE(refuse) << "walked " << seen.size();
                if (std::string(order) != "FLAGGED") {
                    EXPECT_EQ(seen.size(), t->recCount());
                }
            } catch (const dbf::Error& e) {
                EXPECT_TRUE(refuse) << e.what();
                if (!refuse) continue;
                EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt) << e.what();
                const std::string file = std::string(order) == "CODE.NTX" ? "CODE.NTX" : "T.cdx";
                EXPECT_EQ(std::filesystem::path(e.file()).filename(), file) << e.what();
                const std::string tag = std::string(order) == "CODE.NTX" ? "CODE" : order;
                EXPECT_NE(std::string(e.what()).find("(orden " + tag + ": "), std::string::npos) << e.what();
                for (const std::string& part : c.says)
                    EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << part << " in " << e.what();
            }
        }
    }
}

// The key count is taken from the pages' own counts: a tag of many pages
// (CDX) and an NTX of many pages count every key once; a row added without
// the index is one too many.
TEST(StaleIndex, KeyCountsOfManyPages) {
    ShortWait wait;
    ScratchDir dir;
    const std::string path = dir / "BIG.dbf";
    dbf::Table::create(path, idxtest::structure());
    {
        auto t = dbf::Table::open(path, idxtest::exclusive());
        idxtest::fill(*t, idxtest::generate(5000, 3));
        dbf::indexOnTag(*t, "CODE+NAME", "CODENAME");
        dbf::indexOnNtx(*t, "NAME", dir / "NAME.NTX");
        t->commit();
    }
    for (int n = 1; n <= 2; ++n) {
        auto t = dbf::Table::open(path, {true, true, "DBFCDX"});
        dbf::openIndex(*t, dir / "NAME.NTX");
        EXPECT_EQ(t->order(n).countKeys(), 5000u);
    }
    withoutIndex(dir.path(), [](dbf::Table& t) { t.append(); }, "BIG.dbf");
    for (int n = 1; n <= 2; ++n) {
        auto t = dbf::Table::open(path, {true, true, "DBFCDX"});
        dbf::openIndex(*t, dir / "NAME.NTX");
        t->setOrder(n);
        try {
            t->goTop();
            ADD_FAILURE() << "order " << n << " not refused";
        } catch (const dbf::Error& e) {
            EXPECT_NE(std::string(e.what()).find("tiene 5000 claves para los 5001 registros de la tabla"), std::string::npos)
                << e.what();
        }
    }
}

namespace {

// Another program at work on the table T.dbf of `dir` (opened shared with
// its production index and CODE.NTX): `work` done, it holds what it holds
// (record locks, the file lock, keys not yet written) until the test ends
// it; with `hold` false it commits and ends by itself.
class OtherProgram {
public:
    OtherProgram(const std::string& dir, const std::function<void(dbf::Table&)>& work, bool hold) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::alarm(120);  // bounded: ends by itself should the test not end it
            char ok = 'x';
            std::unique_ptr<dbf::Table> t;  // held open while the program holds on
            try {
                t = dbf::Table::open(dir + "/T.dbf", {true, false, "DBFCDX"});
                dbf::openIndex(*t, dir + "/CODE.NTX");
                work(*t);
                if (!hold) t->commit();
                ok = 'w';
            } catch (...) {
            }
            (void)!::write(ready[1], &ok, 1);
            if (!hold) ::_exit(ok == 'w' ? 0 : 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char ch = 0;
        worked_ = ::read(ready[0], &ch, 1) == 1 && ch == 'w';
        ::close(ready[0]);
        if (!hold) end();
    }
    ~OtherProgram() { end(); }
    bool worked() const { return worked_; }

private:
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    bool worked_ = false;
};

// A step of another program that must go through (it runs in that
// program's process: a refusal ends its work, and the test is told).
void must(bool done) {
    if (!done) throw std::runtime_error("refused");
}

void appendCode(dbf::Table& t, const char* code) {
    must(t.append());
    t.put("CODE", Value::text(code));
}

}  // namespace

// Records another program is adding (appended and locked, their keys not
// yet written) are not yet part of the table: every order walks without
// them at once, and the whole check leaves them out and says how many.
// Records that lack their keys and that nobody holds are a stale index,
// whatever else another program holds locked.
TEST(StaleIndex, RecordsAnotherProgramIsAddingAreLeftOut) {
    ShortWait wait;  // no disagreement is waited for here
    struct Adding {
        const char* what;
        // The other programs at work, in turn: what each does, and whether
        // it holds on after.
        std::vector<std::pair<std::function<void(dbf::Table&)>, bool>> others;
        // What a program that keeps no index did first (nothing: none).
        std::function<void(dbf::Table&)> before;
        int leftOut;  // records the check leaves out; -1: the index is refused
    };
    const std::vector<Adding> cases = {
        {"a record appended and held", {{[](dbf::Table& t) { must(t.append()); }, true}}, nullptr, 1},
        {"one record held, one appended after it written",
         {{[](dbf::Table& t) { must(t.append()); }, true},
          {[](dbf::Table& t) { appendCode(t, "NEW1"); }, false}},
         nullptr, 1},
        {"two records appended under the file lock",
         {{[](dbf::Table& t) {
               must(t.lockFile());
               appendCode(t, "NEW1");
               appendCode(t, "NEW2");
           },
           true}},
         nullptr, 2},
        {"a record held for editing, one appended without the index",
         {{[](dbf::Table& t) { must(t.lockRecord(3)); }, true}},
         [](dbf::Table& t) { t.append(); }, -1},
        {"a record appended and held after one appended without the index",
         {{[](dbf::Table& t) { must(t.append()); }, true}},
         [](dbf::Table& t) { t.append(); }, -1},
    };
    for (const Adding& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        makeTable(dir.path());
        if (c.before) withoutIndex(dir.path(), c.before);
        std::vector<std::unique_ptr<OtherProgram>> others;
        for (const auto& [work, hold] : c.others) {
            others.push_back(std::make_unique<OtherProgram>(dir.path(), work, hold));
            ASSERT_TRUE(others.back()->worked());
        }
        auto t = dbf::Table::open(dir / "T.dbf", {true, false, "DBFCDX"});
        dbf::openIndex(*t, dir / "CODE.NTX");
        if (c.leftOut < 0) {
            EXPECT_THROW(use(*t, "CODE"), dbf::Error);
            try {
                dbf::checkIndexes(*t);
                ADD_FAILURE() << "the check found no stale index";
            } catch (const dbf::Error& e) {
                EXPECT_NE(std::string(e.what()).find("reconstruya"), std::string::npos) << e.what();
            }
            continue;
        }
        for (const char* name : kOrders) {
            SCOPED_TRACE(name);
            std::vector<std::uint32_t> seen;
            EXPECT_NO_THROW(seen = use(*t, name));
            for (std::uint32_t r : seen) EXPECT_LE(r, 30u + c.others.size() + 1);
        }
        std::uint32_t leftOut = 0;
        EXPECT_NO_THROW(dbf::checkIndexes(*t, &leftOut));
        EXPECT_EQ(leftOut, static_cast<std::uint32_t>(c.leftOut));
        // Once the other programs are gone with their keys unwritten, the
        // records are a stale index.
        others.clear();
        auto again = dbf::Table::open(dir / "T.dbf", {true, false, "DBFCDX"});
        EXPECT_THROW(dbf::checkIndexes(*again), dbf::Error);
    }
}

// Another open of this program is another writer too: a record it holds
// while its keys are not written is left out; the open's own record is its
// own and counts with its keys.
TEST(StaleIndex, RecordAnotherOpenIsAddingIsLeftOut) {
    ShortWait wait;
    ScratchDir dir;
    makeTable(dir.path());
    auto writer = dbf::Table::open(dir / "T.dbf", {true, false, "DBFCDX"});
    ASSERT_TRUE(writer->append());
    auto reader = dbf::Table::open(dir / "T.dbf", {true, false, "DBFCDX"});
    std::uint32_t leftOut = 0;
    EXPECT_NO_THROW(use(*reader, "CODE"));
    EXPECT_NO_THROW(dbf::checkIndexes(*reader, &leftOut));
    EXPECT_EQ(leftOut, 1u);
    leftOut = 9;
    EXPECT_NO_THROW(use(*writer, "CODE"));
    EXPECT_NO_THROW(dbf::checkIndexes(*writer, &leftOut));
    EXPECT_EQ(leftOut, 0u);
    writer->put("CODE", Value::text("NEW1"));
    writer->commit();
    writer.reset();
    auto after = dbf::Table::open(dir / "T.dbf", {true, false, "DBFCDX"});
    EXPECT_NO_THROW(dbf::checkIndexes(*after, &leftOut));
    EXPECT_EQ(leftOut, 0u);
}

namespace {

// Another program adding a record to T.dbf (appended and locked, its code
// put, its keys not yet written) until the test tells it to write them,
// which it does `after` the word; bounded by an alarm.
class Adding {
public:
    Adding(const std::string& dir, std::chrono::milliseconds after) {
        int ready[2], go[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(go) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            ::alarm(120);
            auto t = dbf::Table::open(dir + "/T.dbf", {true, false, "DBFCDX"});
            dbf::openIndex(*t, dir + "/CODE.NTX");
            const char ok = t->append() ? 'a' : 'x';
            t->put("CODE", Value::text("NEW1"));
            (void)!::write(ready[1], &ok, 1);
            char ch = 0;
            if (::read(go[0], &ch, 1) != 1) ::_exit(1);
            std::this_thread::sleep_for(after);
            t->commit();
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char ch = 0;
        adding_ = ::read(ready[0], &ch, 1) == 1 && ch == 'a';
        ::close(ready[0]);
    }
    ~Adding() {
        if (go_ >= 0) ::close(go_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool adding() const { return adding_; }
    void go() { (void)!::write(go_, "g", 1); }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool adding_ = false;
};

}  // namespace

// A lock alone is no record being added: a record another program holds
// without its keys is waited for. When its keys come during the wait, every
// order reads it and nothing is told; when they do not come, it is left out
// only after the wait, and the run is told which table and how many.
TEST(StaleIndex, RecordsHeldWithoutKeysAreWaitedForThenTold) {
    ShortWait shortWait;
    struct Case {
        const char* what;
        bool keysCome;                      // the program writes the keys during the wait
        std::chrono::milliseconds wait;     // settings().addingWait
    };
    const std::vector<Case> cases = {
        {"keys written during the wait", true, std::chrono::milliseconds(30000)},
        {"held past the wait", false, std::chrono::milliseconds(400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbf::settings().addingWait = c.wait;
        std::vector<std::pair<std::string, std::uint32_t>> told;
        dbf::settings().recordsLeftOut = [&](const std::string& table, std::uint32_t records) {
            told.emplace_back(table, records);
        };
        ScratchDir dir;
        makeTable(dir.path());
        Adding other(dir.path(), std::chrono::milliseconds(200));
        ASSERT_TRUE(other.adding());
        auto t = dbf::Table::open(dir / "T.dbf", {true, false, "DBFCDX"});
        dbf::openIndex(*t, dir / "CODE.NTX");
        ASSERT_EQ(t->order(1).countKeys() + 1, t->recCount());
        if (c.keysCome) other.go();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::uint32_t> seen;
        EXPECT_NO_THROW(seen = use(*t, "CODE"));
        const auto took = std::chrono::steady_clock::now() - start;
        const bool listed = std::find(seen.begin(), seen.end(), 31u) != seen.end();
        if (c.keysCome) {
            EXPECT_TRUE(listed);
            EXPECT_TRUE(told.empty()) << told.size();
            // The wait ended with the keys, long before its bound.
            EXPECT_LT(took, c.wait);
        } else {
            EXPECT_FALSE(listed);
            EXPECT_GE(took, c.wait);
            ASSERT_FALSE(told.empty());
            for (const auto& [table, records] : told) {
                EXPECT_EQ(std::filesystem::path(table).filename(), "T.dbf");
                EXPECT_EQ(records, 1u);
            }
            // Every order of the open: each tells it again, none waits again.
            const auto again = std::chrono::steady_clock::now();
            for (const char* name : kOrders) EXPECT_NO_THROW(use(*t, name)) << name;
            EXPECT_LT(std::chrono::steady_clock::now() - again, c.wait);
        }
        std::uint32_t leftOut = 9;
        EXPECT_NO_THROW(dbf::checkIndexes(*t, &leftOut));
        EXPECT_EQ(leftOut, c.keysCome ? 0u : 1u);
        dbf::settings().recordsLeftOut = nullptr;
    }
}
