// A unique order of the file's own (beyond the company's tags) as writers
// leave it: when the record that holds a key's entry takes another key, the
// key goes from the order although other records still have it, until the
// order is rebuilt (this engine's upkeep and the xBase programs' alike).
// The whole checks (of a run, and before a write; shared and exclusive
// opens) take that for sound, after changes made here, by another program
// and by three at once; they still refuse an entry whose key is not its
// record's, one key held twice and an entry past the last record. The
// order's entries are read back from the file's pages as well.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/indexcheck.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/table.h"
#include "tests/dbfindex/helpers.h"
#include "tests/dbfindex/pagewalk.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using dbftest::ScratchDir;
using xb::Value;

// Every wait of these tests ends by then, however busy the machine.
constexpr auto kBound = std::chrono::seconds(120);

// The records: 2k-1 and 2k have code K<k> (k = 0..19), record 41 Z99.
constexpr std::uint32_t kRecords = 41;
std::string code(int k) { return "K" + std::string(k < 10 ? "0" : "") + std::to_string(k); }

// U.dbf with a plain order CODE and a unique order UCODE on the code: tags
// of the production index U.cdx, or the files U_CODE.ntx and U_UCODE.ntx.
// `unique` false: UCODE made without its uniqueness (one entry a record).
void build(const ScratchDir& dir, bool ntx, bool unique = true) {
    dbf::Table::create(dir / "U.dbf", idxtest::structure());
    auto t = dbf::Table::open(dir / "U.dbf", idxtest::exclusive("DBFNTX"));
    for (std::uint32_t r = 1; r <= kRecords; ++r) {
        t->append();
        t->put("CODE", Value::text(r == kRecords ? "Z99" : code(static_cast<int>((r - 1) / 2))));
        t->put("NAME", Value::text("R" + std::to_string(r)));
    }
    t->commit();
    dbf::TagOptions u;
    u.unique = unique;
    if (ntx) {
        dbf::indexOnNtx(*t, "CODE", dir / "U_CODE.ntx");
        dbf::indexOnNtx(*t, "CODE", dir / "U_UCODE.ntx", u);
    } else {
        dbf::indexOnTag(*t, "CODE", "CODE");
        dbf::indexOnTag(*t, "CODE", "UCODE", u);
    }
    t->commit();
}

// The table with both orders; `shared` as the suite's programs open it.
std::unique_ptr<dbf::Table> openTable(const ScratchDir& dir, bool ntx, bool shared) {
    dbf::OpenOptions o;
    o.shared = shared;
    o.driver = ntx ? "DBFNTX" : "DBFCDX";
    auto t = dbf::Table::open(dir / "U.dbf", o);
    if (ntx) {
        dbf::openIndex(*t, dir / "U_CODE.ntx");
        dbf::openIndex(*t, dir / "U_UCODE.ntx");
    }
    return t;
}

void spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The table opened as a program that keeps no index opens it.
std::unique_ptr<dbf::Table> withoutIndex(const ScratchDir& dir) {
    return dbf::Table::open(dir / "U.dbf", idxtest::exclusive("DBFNTX"));
}

// Gives record r the code `to` through the engine (its indexes kept), in a
// shared open as a user of the suite does it; false when the record stayed
// locked by another program.
bool recode(dbf::Table& t, std::uint32_t r, const std::string& to) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!t.lockRecord(r)) {
        if (std::chrono::steady_clock::now() >= until) {
            std::fprintf(stderr, "record %u stayed locked\n", r);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.goTo(r);
    t.put("CODE", Value::text(to));
    t.commit();
    t.unlock();
    return true;
}

// What the checks say of the table, in a shared and in an exclusive open:
// the check before a write (checkIndexes), the check of order UCODE alone,
// and the run's check when it first moves through UCODE. "" when it passes.
struct Said {
    std::string beforeWrite, ofUcode, run;
};
std::string what(const std::function<void()>& f) {
    try {
        f();
        return "";
    } catch (const dbf::Error& e) {
        return e.description();
    }
}
// The wait for a disagreement to settle made short while the checks run:
// nobody writes then. (The writers keep the engine's own: their reads of
// pages another writer is changing are retried within it.)
struct ShortWait {
    std::chrono::milliseconds was = dbf::settings().staleWait;
    ShortWait() { dbf::settings().staleWait = std::chrono::milliseconds(50); }
    ~ShortWait() { dbf::settings().staleWait = was; }
};

Said checks(const ScratchDir& dir, bool ntx, bool shared) {
    ShortWait wait;
    Said s;
    int ucode = 0;
    {
        auto t = openTable(dir, ntx, shared);
        ucode = t->orderByName(ntx ? "U_UCODE" : "UCODE");
        EXPECT_GT(ucode, 0);
        s.beforeWrite = what([&] { dbf::checkIndexes(*t); });
        if (auto e = dbf::orderDisagreement(*t, t->order(ucode))) s.ofUcode = e->description();
    }
    s.run = what([&] {
        auto t = openTable(dir, ntx, shared);
        t->setOrder(ucode);
        for (t->goTop(); !t->eof(); t->skip()) {
        }
        // An exclusive open makes no check as it moves: the whole check,
        // as the check of every index makes it.
        if (!shared) dbf::checkOrderWhole(*t, t->order(ucode));
    });
    return s;
}

// Order UCODE read from the file's pages: key -> records of its entries.
std::map<std::string, std::vector<std::uint32_t>> ucodeEntries(const ScratchDir& dir, bool ntx) {
    pagewalk::Entries e;
    if (ntx) {
        e = pagewalk::walkNtx(testfiles::slurp(dir / "U_UCODE.ntx"));
    } else {
        e = pagewalk::walkCdx(testfiles::slurp(dir / "U.cdx"), {})["UCODE"];
    }
    std::map<std::string, std::vector<std::uint32_t>> keys;
    for (const auto& [key, rec] : e) {
        std::string k = key;
        while (!k.empty() && (k.back() == ' ' || k.back() == '\0')) k.pop_back();
        keys[k].push_back(rec);
    }
    return keys;
}

// The codes of the records as the table holds them (1-based).
std::vector<std::string> codes(const ScratchDir& dir) {
    auto t = withoutIndex(dir);
    std::vector<std::string> out(t->recCount() + 1);
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        std::string c = t->field("CODE").str();
        while (!c.empty() && c.back() == ' ') c.pop_back();
        out[r] = c;
    }
    return out;
}

// The unique order as its upkeep must leave it: each key once, each entry
// under its record's key; returns the keys of records it lacks.
std::set<std::string> soundButLacking(const ScratchDir& dir, bool ntx) {
    const auto keys = ucodeEntries(dir, ntx);
    const auto recs = codes(dir);
    std::set<std::string> lacking;
    for (const auto& [key, at] : keys) {
        EXPECT_EQ(at.size(), 1u) << "key " << key << " held " << at.size() << " times";
        for (std::uint32_t r : at) {
            EXPECT_TRUE(r >= 1 && r < recs.size()) << "key " << key << ": record " << r;
            if (r >= 1 && r < recs.size()) {
                EXPECT_EQ(recs[r], key) << "record " << r;
            }
        }
    }
    for (std::size_t r = 1; r < recs.size(); ++r)
        if (!keys.count(recs[r])) lacking.insert(recs[r]);
    return lacking;
}

// Processes started together, each running `work` on its own opens; how
// many ended with status 0 within kBound (the others are killed).
int together(int n, const std::function<bool(int)>& work) {
    int gate[2];
    if (::pipe(gate) != 0) return 0;
    std::vector<pid_t> pids;
    for (int i = 0; i < n; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1);  // the gate opens when the parent closes it
            bool ok = false;
            try {
                ok = work(i);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "process %d: %s\n", i, e.what());  // in the test's log
            }
            ::_exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    const auto until = std::chrono::steady_clock::now() + kBound;
    int good = 0;
    for (pid_t pid : pids) {
        int st = 0;
        while (::waitpid(pid, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &st, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (WIFEXITED(st) && WEXITSTATUS(st) == 0) ++good;
    }
    return good;
}

}  // namespace

TEST(UniqueTag, KeysLostByTheUpkeepAreNoDamage) {
    dbf::installIndexDrivers();
    struct Case {
        const char* what;
        std::function<void(const ScratchDir&, bool ntx)> change;
        std::set<std::string> lacking;  // keys the order has lost ({"*"}: any)
    };
    const std::vector<Case> cases = {
        {"records 1 and 2 of code K00, record 1 given another code here",
         [](const ScratchDir& dir, bool ntx) {
             auto t = openTable(dir, ntx, true);
             ASSERT_TRUE(recode(*t, 1, "B"));
         },
         {"K00"}},
        {"the same, and back and forth, by another program",
         [](const ScratchDir& dir, bool ntx) {
             EXPECT_EQ(together(1,
                                [&](int) {
                                    auto t = openTable(dir, ntx, true);
                                    return recode(*t, 3, "K00") && recode(*t, 1, "B") && recode(*t, 5, "K01") &&
                                           recode(*t, 4, "K09");
                                }),
                       1);
         },
         // K01 goes with record 3 (4 has it); K00 with record 1 (2 and 3
         // have it); K02 with record 5, which takes K01 (6 has K02); K09
         // stays with record 19.
         {"K00", "K02"}},
        {"three programs giving records other codes at random, started together",
         [](const ScratchDir& dir, bool ntx) {
             EXPECT_EQ(together(3,
                                [&](int i) {
                                    std::mt19937 rng(static_cast<unsigned>(17 + i));
                                    auto t = openTable(dir, ntx, true);
                                    for (int n = 0; n < 120; ++n) {
                                        const std::uint32_t r = 1 + rng() % kRecords;
                                        if (!recode(*t, r, code(static_cast<int>(rng() % 20)))) return false;
                                    }
                                    return true;
                                }),
                       3);
         },
         {"*"}},
    };
    for (bool ntx : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(ntx ? "NTX: " : "CDX: ") + c.what);
            ScratchDir dir;
            build(dir, ntx);
            c.change(dir, ntx);
            const auto lacking = soundButLacking(dir, ntx);
            if (c.lacking != std::set<std::string>{"*"}) {
                EXPECT_EQ(lacking, c.lacking);
            }
            for (bool shared : {true, false}) {
                SCOPED_TRACE(shared ? "shared" : "exclusive");
                const Said s = checks(dir, ntx, shared);
                EXPECT_EQ(s.beforeWrite, "");
                EXPECT_EQ(s.ofUcode, "");
                EXPECT_EQ(s.run, "");
            }
        }
    }
}

TEST(UniqueTag, RealDamageIsStillRefused) {
    dbf::installIndexDrivers();
    struct Case {
        const char* what;
        bool unique;  // UCODE made unique (else made plain and marked unique after)
        std::function<void(const ScratchDir&, bool ntx)> change;
        std::string says;  // in the refusal of order UCODE
    };
    const std::vector<Case> cases = {
        {"an entry whose key is not its record's (the key's holder changed behind the index)", true,
         [](const ScratchDir& dir, bool) {
             auto t = withoutIndex(dir);
             t->goTo(1);
             t->put("CODE", Value::text("ZZ"));
             t->commit();
         },
         "lleva al registro 1 bajo la clave \"K00"},
        {"one key twice (a plain order marked unique)", false,
         [](const ScratchDir& dir, bool ntx) {
             if (ntx) {
                 std::string f = testfiles::slurp(dir / "U_UCODE.ntx");
                 f[278] = 1;  // the unique flag of the header
                 spit(dir / "U_UCODE.ntx", f);
                 return;
             }
             std::string f = testfiles::slurp(dir / "U.cdx");
             pagewalk::Entries tags;
             std::set<std::uint32_t> seen;
             pagewalk::walkCdxTree(f, pagewalk::le32(f, 0), pagewalk::le16(f, 12), ' ', tags, seen);
             for (const auto& [name, header] : tags)
                 if (name.rfind("UCODE", 0) == 0) f[header + 14] = static_cast<char>(f[header + 14] | 0x01);
             spit(dir / "U.cdx", f);
         },
         "es UNIQUE y tiene dos entradas de la clave \"K00"},
        {"an entry past the last record (the table cut short)", true,
         [](const ScratchDir& dir, bool) {
             std::string f = testfiles::slurp(dir / "U.dbf");
             const std::uint32_t head = pagewalk::le16(f, 8), len = pagewalk::le16(f, 10);
             f[4] = static_cast<char>(kRecords - 1);
             f.resize(head + (kRecords - 1) * len);
             f += '\x1A';
             spit(dir / "U.dbf", f);
         },
         "lleva al registro 41, m\xE1s all\xE1 de los 40 registros"},
    };
    for (bool ntx : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(ntx ? "NTX: " : "CDX: ") + c.what);
            ScratchDir dir;
            build(dir, ntx, c.unique);
            c.change(dir, ntx);
            for (bool shared : {true, false}) {
                SCOPED_TRACE(shared ? "shared" : "exclusive");
                const Said s = checks(dir, ntx, shared);
                EXPECT_NE(s.beforeWrite, "");
                EXPECT_NE(s.ofUcode.find(c.says), std::string::npos) << s.ofUcode;
                EXPECT_NE(s.ofUcode.find(ntx ? "orden U_UCODE:" : "orden UCODE:"), std::string::npos) << s.ofUcode;
                EXPECT_NE(s.run.find(c.says), std::string::npos) << s.run;
            }
        }
    }
}
