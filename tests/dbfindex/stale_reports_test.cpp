// Reports on a demo company whose indexes another program left behind the
// tables: each stale case ends the real reportes (headless) with status 1
// and an error.log naming the index, instead of a short or misordered
// listing with status 0, and runs once the index is rebuilt as the error
// says. The untouched company runs to the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/table.h"
#include "tools/demo/demo.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

using testfiles::slurp;
using testfiles::lower;
using testfiles::findIn;

const fs::path kBase = fs::absolute("runs") / "stale_reports";

// Two demo companies of one structure (seeds 1 and 2), written once.
struct Demo {
    fs::path root;
    std::string year;
};
const Demo& demoOf(int seed) {
    static Demo demos[2];
    Demo& d = demos[seed - 1];
    if (d.root.empty()) {
        dbf::installIndexDrivers();
        d.root = kBase / ("demo" + std::to_string(seed));
        fs::remove_all(d.root);
        const demo::Summary s = demo::generate({.root = d.root.string(), .seed = static_cast<std::uint64_t>(seed)});
        d.year = s.workingDate.substr(6, 4);
    }
    return d;
}

// Runs reportes headless on `drive` with `entry` and the script; output in
// `out`. Returns the exit status (-1 when it did not exit).
int runReport(const fs::path& drive, const fs::path& out, const std::string& entry,
              const std::vector<std::string>& script, const std::string& table = {}) {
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
        // The checks remembered are this run's own: every run checks whole.
        ::setenv("XDG_CACHE_HOME", (out / "cache").c_str(), 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        // Bounded: a run that hangs is killed and fails the test.
        if (!table.empty())
            ::execlp("timeout", "timeout", "120", REPORTES_BIN, entry.c_str(), table.c_str(), static_cast<char*>(nullptr));
        ::execlp("timeout", "timeout", "120", REPORTES_BIN, entry.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The table (a file of the company folder) opened without its indexes, as
// a program that keeps none opens it.
void withoutIndex(const fs::path& table, const std::function<void(dbf::Table&)>& change) {
    dbf::OpenOptions o;
    o.shared = false;
    o.driver = "DBFNTX";
    auto t = dbf::Table::open(table.string(), o);
    change(*t);
    t->commit();
}

// The records of a table file as they lie: header, records, header length,
// record length and record count.
struct Records {
    std::string bytes;
    std::uint32_t head = 0, len = 0, count = 0;
    explicit Records(const fs::path& p) : bytes(slurp(p)) {
        auto u = [&](std::size_t at, int n) {
            std::uint32_t v = 0;
            for (int i = n - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(bytes[at + i]);
            return v;
        };
        count = u(4, 4);
        head = u(8, 2);
        len = u(10, 2);
    }
    std::string record(std::uint32_t r) const { return bytes.substr(head + (r - 1) * len, len); }
    void put(std::uint32_t r, const std::string& rec) { bytes.replace(head + (r - 1) * len, len, rec); }
    void save(const fs::path& p) const { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }
};

struct Case {
    const char* what;
    const char* entry;   // "INFCLIEN"
    const char* index;   // the index file error.log names ("" = the run ends normally)
    const char* table;   // the table the refusal tells to rebuild
    // Changes the company under `company` (its VURUZORE folder).
    std::function<void(const fs::path& company)> change;
};

// The record of `table` whose date field `field` is the first one of
// year/month that `keep` accepts (0 when none).
std::uint32_t firstOfMonth(dbf::Table& t, const char* field, int year, int month,
                           const std::function<bool(dbf::Table&)>& keep = {}) {
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (t.deleted()) continue;
        const xb::Ymd d = xb::date::toYmd(t.get(field).day());
        if (d.year == year && d.month == month && (!keep || keep(t))) return r;
    }
    return 0;
}

// A date field of one record re-dated by a program that keeps no index.
void redate(const fs::path& table, const char* field, int year, int month, const xb::DayNumber to,
            const std::function<bool(dbf::Table&)>& keep = {}) {
    withoutIndex(table, [&](dbf::Table& t) {
        const std::uint32_t r = firstOfMonth(t, field, year, month, keep);
        ASSERT_NE(r, 0u) << table << ": no record of " << month << "/" << year;
        t.goTo(r);
        t.put(field, xb::Value::date(to));
    });
}

std::vector<std::string> scriptOf(const std::string& entry, const std::string& year) {
    if (entry == "INFCLIEN")
        return {"press &Aceptar", "cancel", "close-preview", "press Salida a &Excel", "press &Salir"};
    if (entry == "INFLV8")
        return {"type cRgo_I1 01/01/" + year, "type cRgo_F1 31/12/" + year, "press &Aceptar", "close-preview",
                "press &Salida a Excel", "press &Salir"};
    if (entry == "INFMARCV")
        return {"type cRgo_I1 01/01/" + year, "type cRgo_F1 31/12/" + year, "press &Aceptar", "close-preview",
                "press &Salida a Excel", "press &Salir"};
    return {"press &Aceptar", "close-preview", "press Salida a &Excel", "press &Salir"};  // INFCOMRT
}

}  // namespace

TEST(StaleIndexReports, EachStaleIndexEndsTheRunNamingIt) {
    const Demo& own = demoOf(1);
    const Demo& other = demoOf(2);
    const fs::path company = own.root / "VURUZORE";
    const fs::path temp = company / "KVRTEM";
    const std::vector<Case> cases = {
        {"nothing changed", "INFCLIEN", "", "", nullptr},
        {"nothing changed", "INFLV8", "", "", nullptr},
        {"nothing changed", "INFCOMRT", "", "", nullptr},
        {"three customers appended without the index", "INFCLIEN", "QZCLI.cdx", "QZCLI",
         [](const fs::path& c) {
             withoutIndex(findIn(c, "QZCLI.dbf"), [](dbf::Table& t) {
                 for (int i = 1; i <= 3; ++i) {
                     t.append();
                     t.put("CLI_CODIGO", xb::Value::text("9999999" + std::to_string(i)));
                     t.put("CLI_NOMBRE", xb::Value::text("CLIENTE NUEVO " + std::to_string(i)));
                 }
             });
         }},
        {"a customer's code edited", "INFCLIEN", "QZCLI.cdx", "QZCLI",
         [](const fs::path& c) {
             withoutIndex(findIn(c, "QZCLI.dbf"), [](dbf::Table& t) {
                 t.goTo(7);
                 t.put("CLI_CODIGO", xb::Value::text("99999999"));
                 t.put("CLI_NOMBRE", xb::Value::text("ZZ CAMBIADO"));
             });
         }},
        {"two customers traded places", "INFCLIEN", "QZCLI.cdx", "QZCLI",
         [](const fs::path& c) {
             Records r(findIn(c, "QZCLI.dbf"));
             const std::string a = r.record(2), b = r.record(9);
             r.put(2, b);
             r.put(9, a);
             r.save(findIn(c, "QZCLI.dbf"));
         }},
        {"customers packed away", "INFCLIEN", "QZCLI.cdx", "QZCLI",
         [](const fs::path& c) {
             Records r(findIn(c, "QZCLI.dbf"));
             r.bytes.erase(r.head + 4 * r.len, 2 * r.len);  // records 5 and 6
             const std::uint32_t n = r.count - 2;
             for (int i = 0; i < 4; ++i) r.bytes[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
             r.save(findIn(c, "QZCLI.dbf"));
         }},
        {"a FOR condition that no longer holds for a customer", "INFCLIEN", "QZCLI.cdx", "QZCLI",
         [](const fs::path& c) {
             // The suite's tags kept for the customers who live in the country.
             const fs::path table = findIn(c, "QZCLI.dbf");
             {
                 dbf::OpenOptions o;
                 o.shared = false;
                 o.driver = "DBFNTX";
                 auto t = dbf::Table::open(table.string(), o);
                 fs::remove(findIn(c, "QZCLI.cdx"));
                 dbf::createProductionIndex(*t, (c / "QZCLI.cdx").string());
                 dbf::TagOptions resident;
                 resident.forExpr = "CLI_RESIDE <> 'N'";
                 dbf::indexOnTag(*t, "CLI_CODIGO", "QZCLI1", resident);
                 dbf::indexOnTag(*t, "CLI_NOMBRE", "QZCLI2", resident);
                 t->commit();
             }
             withoutIndex(table, [](dbf::Table& t) {
                 t.goTo(4);
                 t.put("CLI_RESIDE", xb::Value::text("N"));
             });
         }},
        {"a customer who now meets the tags' FOR condition", "INFCLIEN", "QZCLI.cdx", "QZCLI",
         [](const fs::path& c) {
             // The tags kept for the customers who live in the country; one
             // of them moves in afterwards, written without the index.
             const fs::path table = findIn(c, "QZCLI.dbf");
             withoutIndex(table, [](dbf::Table& t) {
                 t.goTo(6);
                 t.put("CLI_RESIDE", xb::Value::text("N"));
             });
             {
                 dbf::OpenOptions o;
                 o.shared = false;
                 o.driver = "DBFNTX";
                 auto t = dbf::Table::open(table.string(), o);
                 fs::remove(findIn(c, "QZCLI.cdx"));
                 dbf::createProductionIndex(*t, (c / "QZCLI.cdx").string());
                 dbf::TagOptions resident;
                 resident.forExpr = "CLI_RESIDE <> 'N'";
                 dbf::indexOnTag(*t, "CLI_CODIGO", "QZCLI1", resident);
                 dbf::indexOnTag(*t, "CLI_NOMBRE", "QZCLI2", resident);
                 t->commit();
             }
             withoutIndex(table, [](dbf::Table& t) {
                 t.goTo(6);
                 t.put("CLI_RESIDE", xb::Value::text("S"));
             });
         }},
        {"a June invoice of the year before re-dated 15 June", "INFLV8", "QZFAC.cdx", "QZFAC",
         [&own](const fs::path& c) {
             const int year = std::stoi(own.year);
             redate(findIn(c, "QZFAC.dbf"), "FAC_FECHA", year - 1, 6, xb::date::fromYmd(year, 6, 15),
                    [](dbf::Table& t) { return t.get("FAC_TIPO").str().substr(0, 2) == "FC"; });
         }},
        {"a July movement of the year before re-dated 5 May", "INFMARCV", "QZMOVI.cdx", "QZMOVI",
         [&own](const fs::path& c) {
             const int year = std::stoi(own.year);
             redate(findIn(c, "QZMOVI.dbf"), "MOV_FECHA", year - 1, 7, xb::date::fromYmd(year, 5, 5));
         }},
        {"the sales documents' index of another company", "INFLV8", "QZFAC.cdx", "QZFAC",
         [&other](const fs::path& c) {
             fs::copy_file(findIn(other.root / "VURUZORE", "QZFAC.cdx"), findIn(c, "QZFAC.cdx"),
                           fs::copy_options::overwrite_existing);
         }},
        {"a voucher appended without its NTX", "INFCOMRT", "RETENC01.NTX", "RETENC01",
         [](const fs::path& c) {
             const fs::path temp = findIn(c, "KVRTEM");
             fs::path table;
             for (const auto& e : fs::directory_iterator(temp))
                 if (lower(e.path().stem().string()) == "retenc01" && lower(e.path().extension().string()) != ".ntx")
                     table = e.path();
             ASSERT_FALSE(table.empty());
             withoutIndex(table, [](dbf::Table& t) {
                 t.goTop();
                 std::vector<xb::Value> first;
                 for (int i = 0; i < t.fieldCount(); ++i) first.push_back(t.get(i));
                 t.append();
                 for (int i = 0; i < t.fieldCount(); ++i) t.put(i, first[static_cast<std::size_t>(i)]);
             });
         }},
    };
    // The files each case may change, kept to be put back after it.
    const fs::path keep = kBase / "kept";
    fs::remove_all(keep);
    fs::create_directories(keep / "KVRTEM");
    auto backup = [&](const fs::path& from, const fs::path& to, const std::vector<std::string>& stems) {
        for (const auto& e : fs::directory_iterator(from))
            for (const auto& s : stems)
                if (e.is_regular_file() && lower(e.path().stem().string()) == lower(s))
                    fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
    };
    backup(company, keep, {"QZCLI", "QZFAC", "QZMOVI"});
    ASSERT_TRUE(fs::exists(temp)) << temp;
    backup(temp, keep / "KVRTEM", {"RETENC01"});
    int n = 0;
    bool asKept = false;  // the company's files are the kept ones, untouched since copied
    auto copiedAt = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + ": " + c.what);
        if (!asKept) {
            for (const auto& e : fs::directory_iterator(keep))
                if (e.is_regular_file())
                    fs::copy_file(e.path(), company / e.path().filename(), fs::copy_options::overwrite_existing);
            for (const auto& e : fs::directory_iterator(keep / "KVRTEM"))
                fs::copy_file(e.path(), temp / e.path().filename(), fs::copy_options::overwrite_existing);
            copiedAt = std::chrono::steady_clock::now();
        }
        asKept = !c.change;
        if (c.change) c.change(company);
        const fs::path out = kBase / ("run" + std::to_string(++n));
        if (!*c.index && n == 1) {
            // The tables just copied are within the clock's tick of the
            // run's check: nothing of them is remembered.
            // (Told only when the run ended within that time: on a busy
            // machine it may start later.)
            const fs::path early = kBase / "early";
            EXPECT_EQ(runReport(own.root, early, std::string(c.entry) + "()", scriptOf(c.entry, own.year)), 0);
            const std::string remembered = lower(slurp(early / "cache" / "reportes" / "index-checks"));
            if (std::chrono::steady_clock::now() < copiedAt + std::chrono::milliseconds(4900))
                EXPECT_EQ(remembered.find("qzcli.dbf"), std::string::npos) << remembered;
        }
        // Past the time the run asks of a file's last change (5 seconds)
        // before it remembers a check of it.
        if (!*c.index) std::this_thread::sleep_until(copiedAt + std::chrono::seconds(6));
        const int status = runReport(own.root, out, std::string(c.entry) + "()", scriptOf(c.entry, own.year));
        const std::string log = slurp(out / "error.log");
        if (!*c.index) {
            EXPECT_EQ(status, 0) << log << slurp(out / "transcript.txt");
            EXPECT_FALSE(fs::exists(out / "error.log")) << log;
            // The orders checked whole are remembered for the next run.
            const std::string remembered = slurp(out / "cache" / "reportes" / "index-checks");
            EXPECT_GE(std::count(remembered.begin(), remembered.end(), '\n'), 2) << remembered;
            continue;
        }
        EXPECT_EQ(status, 1) << slurp(out / "transcript.txt");
        EXPECT_NE(lower(log).find(lower(c.index)), std::string::npos) << log;
        // What to do, the table named as the reports name it.
        EXPECT_NE(log.find("` o con el sistema administrativo"), std::string::npos) << log;
        EXPECT_NE(log.find("reportes --rebuild-indexes " + std::string(c.table)), std::string::npos) << log;
        // The person does as told: the index rebuilt, the report runs.
        EXPECT_EQ(runReport(own.root, out / "rebuild", "--rebuild-indexes", {}, c.table), 0);
        const fs::path again = kBase / ("run" + std::to_string(n) + "again");
        EXPECT_EQ(runReport(own.root, again, std::string(c.entry) + "()", scriptOf(c.entry, own.year)), 0)
            << slurp(again / "error.log");
    }
}
