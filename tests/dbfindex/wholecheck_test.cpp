// Each order a shared open moves through is checked whole before its first
// use: a record moved by a program that keeps no index into the stretch a
// walk reads (its old entry left outside it), or one that now meets a FOR
// condition, is refused naming the index, though the walk never reaches its
// entry. A check that passed is remembered with what identifies both files,
// and made again when either changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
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

// Nobody else writes these files: a disagreement is looked at again for a
// moment only; the checks are remembered in `cache` ("" none), those of
// files last changed `settle` or more before the check (none: files just
// written are remembered too).
struct CheckSettings {
    std::chrono::milliseconds wait = dbf::settings().staleWait;
    std::string cache = dbf::settings().checkCacheFile;
    std::chrono::milliseconds settled = dbf::settings().checkSettle;
    explicit CheckSettings(const std::string& file = "",
                           std::chrono::milliseconds settle = std::chrono::milliseconds(0)) {
        dbf::installIndexDrivers();
        dbf::settings().staleWait = std::chrono::milliseconds(20);
        dbf::settings().checkCacheFile = file;
        dbf::settings().checkSettle = settle;
    }
    ~CheckSettings() {
        dbf::settings().staleWait = wait;
        dbf::settings().checkCacheFile = cache;
        dbf::settings().checkSettle = settled;
    }
};

// 400 rows, a day each from 2024-01-02 on, every third flagged; tags on the
// day, on the code, on the code of the flagged rows, and a unique one on
// the code's first letter.
void makeTable(const std::string& dir) {
    const std::string path = dir + "/T.dbf";
    dbf::Table::create(path, idxtest::structure());
    auto t = dbf::Table::open(path, idxtest::exclusive());
    auto rows = idxtest::generate(400, 5);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].deleted = false;
        rows[i].flag = i % 3 == 0;
        rows[i].day = xb::date::fromYmd(2024, 1, 2) + static_cast<int>(i);
    }
    idxtest::fill(*t, rows);
    dbf::indexOnTag(*t, "DAY", "DAY");
    dbf::indexOnTag(*t, "CODE", "CODE");
    dbf::TagOptions flagged;
    flagged.forExpr = "FLAG";
    dbf::indexOnTag(*t, "CODE", "FLAGGED", flagged);
    dbf::TagOptions unique;
    unique.unique = true;
    dbf::indexOnTag(*t, "LEFT(CODE,1)", "FIRST", unique);
    t->commit();
}

void withoutIndex(const std::string& dir, const std::function<void(dbf::Table&)>& change) {
    auto t = dbf::Table::open(dir + "/T.dbf", idxtest::exclusive("DBFNTX"));
    change(*t);
    t->commit();
}

std::unique_ptr<dbf::Table> openShared(const std::string& dir) {
    return dbf::Table::open(dir + "/T.dbf", {true, true, "DBFCDX"});
}

// The records of order `tag` from the first key at or after `from` while
// `keep` holds.
std::vector<std::uint32_t> stretch(dbf::Table& t, const std::string& tag, const Value& from,
                                   const std::function<bool(dbf::Table&)>& keep) {
    t.setOrder(t.orderByName(tag));
    std::vector<std::uint32_t> recs;
    t.seek(from, true);
    for (; !t.eof() && keep(t); t.skip()) recs.push_back(t.recno());
    return recs;
}

}  // namespace

TEST(WholeCheck, ARecordMovedIntoTheStretchReadIsRefusedNamingTheIndex) {
    CheckSettings setup;
    struct Case {
        const char* what;
        std::function<void(dbf::Table&)> change;  // without the index
        const char* tag;
        Value from;                     // where the stretch begins
        std::vector<std::string> says;  // none: the stretch is read whole
    };
    const Value jan = Value::date(xb::date::fromYmd(2025, 1, 1));
    const xb::DayNumber june = xb::date::fromYmd(2025, 1, 15);
    const std::vector<Case> cases = {
        {"nothing changed", nullptr, "DAY", jan, {}},
        {"a row of the first weeks re-dated into January 2025",
         [june](dbf::Table& t) {
             t.goTo(10);
             t.put("DAY", Value::date(june));
         },
         "DAY",
         jan,
         {"(orden DAY: lleva al registro 10 bajo la clave ", ", pero la clave del registro es "}},
        {"a row that now meets the FOR condition",
         [](dbf::Table& t) {
             t.goTo(2);
             t.put("FLAG", Value::logical(true));
         },
         "FLAGGED",
         Value::text("M"),
         {"(orden FLAGGED: no tiene el registro 2, de clave "}},
        // The first row of its letter holds the letter's entry; another
        // row given a letter the order lacks is what a unique order's
        // upkeep leaves too, and no disagreement.
        {"the row holding a letter of a unique tag given a new first letter",
         [](dbf::Table& t) {
             t.goTo(1);
             t.put("CODE", Value::text("#NEW"));
         },
         "FIRST",
         Value::text("M"),
         {"(orden FIRST: lleva al registro 1 bajo la clave ", "pero la clave del registro es \"#\""}},
        {"another row given a first letter the unique tag lacks",
         [](dbf::Table& t) {
             // The first row whose letter an earlier row has.
             std::set<char> letters;
             for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
                 t.goTo(r);
                 if (letters.insert(t.field("CODE").str()[0]).second) continue;
                 t.put("CODE", Value::text("#NEW"));
                 return;
             }
         },
         "FIRST",
         Value::text("M"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        makeTable(dir.path());
        if (c.change) withoutIndex(dir.path(), c.change);
        auto t = openShared(dir.path());
        const dbf::Field day = t->field("DAY");
        try {
            // January 2025: a stretch the old entry of the re-dated row lies outside.
            const auto recs = stretch(*t, c.tag, c.from, [&](dbf::Table&) {
                return std::string(c.tag) != "DAY" || day.day() <= xb::date::fromYmd(2025, 1, 31);
            });
            EXPECT_TRUE(c.says.empty()) << "read " << recs.size() << " records";
        } catch (const dbf::Error& e) {
            ASSERT_FALSE(c.says.empty()) << e.what();
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt);
            EXPECT_EQ(std::filesystem::path(e.file()).filename(), "T.cdx") << e.what();
            for (const auto& part : c.says) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("con el sistema administrativo"), std::string::npos);
        }
        if (c.says.empty()) continue;
        // Rebuilt, the stretch holds the record.
        t.reset();
        {
            auto x = dbf::Table::open(dir / "T.dbf", idxtest::exclusive());
            dbf::reindexTable(*x);
        }
        auto again = openShared(dir.path());
        EXPECT_NO_THROW(stretch(*again, c.tag, c.from, [](dbf::Table&) { return true; }));
    }
}

// The posting's check of every index and a run's check before first use
// find the same things, in the same words.
TEST(WholeCheck, ThePostingsCheckFindsTheMovedRecordToo) {
    CheckSettings setup;
    ScratchDir dir;
    makeTable(dir.path());
    withoutIndex(dir.path(), [](dbf::Table& t) {
        t.goTo(10);
        t.put("DAY", Value::date(xb::date::fromYmd(2025, 1, 15)));
    });
    auto t = dbf::Table::open(dir / "T.dbf", idxtest::exclusive());
    try {
        dbf::checkIndexes(*t);
        ADD_FAILURE() << "not refused";
    } catch (const dbf::Error& e) {
        EXPECT_NE(std::string(e.what()).find("(orden DAY: lleva al registro 10 bajo la clave 11/01/2024, pero "
                                             "la clave del registro es 15/01/2025)"),
                  std::string::npos)
            << e.what();
    }
}

TEST(WholeCheck, ACheckThatPassedIsRememberedUntilEitherFileChanges) {
    ScratchDir dir;
    const std::string cache = dir / "cache/reportes/index-checks";
    CheckSettings setup(cache);
    makeTable(dir.path());
    // Opens the table and walks order DAY; the whole checks this made.
    auto run = [&] {
        const std::uint64_t before = dbf::wholeChecksMade();
        auto t = openShared(dir.path());
        t->setOrder(t->orderByName("DAY"));
        std::uint32_t n = 0;
        for (t->goTop(); !t->eof(); t->skip()) ++n;
        EXPECT_EQ(n, 400u);
        return dbf::wholeChecksMade() - before;
    };
    // Moves a file's time of change on without changing its bytes.
    auto touch = [](const std::string& path) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    EXPECT_EQ(run(), 1u) << "the first run";
    EXPECT_TRUE(std::filesystem::exists(cache));
    EXPECT_EQ(run(), 0u) << "the files unchanged";
    touch(dir / "T.dbf");
    EXPECT_EQ(run(), 1u) << "the table touched";
    EXPECT_EQ(run(), 0u);
    touch(dir / "T.cdx");
    EXPECT_EQ(run(), 1u) << "the index touched";
    // A record written through the engine (the index kept): checked again.
    {
        auto t = dbf::Table::open(dir / "T.dbf", idxtest::exclusive());
        t->goTo(3);
        t->put("NAME", Value::text("CHANGED"));
        t->commit();
    }
    EXPECT_EQ(run(), 1u) << "a record written";
    // A damaged or foreign file of checks: ignored, and written anew.
    for (const std::string bytes : {std::string("garbage\n\x01\x02"), std::string("reportes index checks 1\nx\ty\tz\t1 2\n"),
                                    std::string()}) {
        std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(run(), 1u) << bytes;
        EXPECT_EQ(run(), 0u) << bytes;
    }
    // A disagreement is never remembered: refused at every open.
    withoutIndex(dir.path(), [](dbf::Table& t) {
        t.goTo(10);
        t.put("DAY", Value::date(xb::date::fromYmd(2025, 1, 15)));
    });
    for (int i = 0; i < 2; ++i) EXPECT_THROW(run(), dbf::Error);
}

// On a file system that keeps whole seconds (or two), a file written again
// within the second of a check keeps its size and times: a check is not
// remembered for a file changed within the clock's tick before it began.
TEST(WholeCheck, AFileChangedWithinTheClocksTickOfTheCheckIsNotRemembered) {
    constexpr std::int64_t s = 1000000000;  // a second in nanoseconds
    struct Case {
        const char* what;
        std::int64_t modified, changed;  // the file's times
        std::int64_t start;              // the check's start
        std::chrono::milliseconds settle;
        bool remembered;
    };
    using ms = std::chrono::milliseconds;
    const std::vector<Case> cases = {
        {"whole seconds: written in the second the check began", 100 * s, 100 * s, 100 * s + s / 2, ms(1000), false},
        {"whole seconds: the check began in the next second", 100 * s, 100 * s, 101 * s, ms(1000), true},
        {"two-second times: a second later", 100 * s, 100 * s, 101 * s + s / 2, ms(2000), false},
        {"two-second times: two seconds later", 100 * s, 100 * s, 102 * s, ms(2000), true},
        {"the time of modification put back by hand", 50 * s, 100 * s, 100 * s + s / 2, ms(1000), false},
        {"dated in the future (a share's clock ahead)", 200 * s, 100 * s, 150 * s, ms(1000), false},
        {"changed after the check began", 100 * s, 100 * s + 600000000, 100 * s + s / 2, ms(0), false},
        {"long settled", 10 * s, 10 * s, 100 * s, ms(5000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbf::io::FileStamp f;
        f.modified = c.modified;
        f.changed = c.changed;
        EXPECT_EQ(dbf::settledForCheck(f, c.start, c.settle), c.remembered);
    }
    // Files just written, under the run's own settle time: every run checks.
    ScratchDir dir;
    const std::string cache = dir / "cache/reportes/index-checks";
    CheckSettings setup(cache, std::chrono::seconds(600));
    makeTable(dir.path());
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t before = dbf::wholeChecksMade();
        auto t = openShared(dir.path());
        t->setOrder(t->orderByName("DAY"));
        t->goTop();
        EXPECT_EQ(dbf::wholeChecksMade() - before, 1u) << "run " << i + 1;
    }
    std::ifstream in(cache);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("T.dbf"), std::string::npos) << text;
}

// A table changed in place by a program that keeps no index and dated back
// by hand (`touch -d`, a copy that keeps times) has its size and time of
// modification as remembered; its time of status change, which no program
// can set, tells it apart: checked again and refused.
TEST(WholeCheck, ATimePutBackByHandIsNotTrusted) {
    ScratchDir dir;
    const std::string cache = dir / "cache/reportes/index-checks";
    CheckSettings setup(cache);
    makeTable(dir.path());
    const xb::DayNumber jan31 = xb::date::fromYmd(2025, 1, 31);
    // January 2025 through order DAY; the whole checks this made.
    auto run = [&] {
        const std::uint64_t before = dbf::wholeChecksMade();
        auto t = openShared(dir.path());
        const dbf::Field day = t->field("DAY");
        (void)stretch(*t, "DAY", Value::date(xb::date::fromYmd(2025, 1, 1)),
                      [&](dbf::Table&) { return day.day() <= jan31; });
        return dbf::wholeChecksMade() - before;
    };
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(run(), 0u) << "remembered";
    const std::string table = dir / "T.dbf";
    struct stat was {};
    ASSERT_EQ(::stat(table.c_str(), &was), 0);
    // An invoice of the first weeks re-dated into January 2025: its old
    // entry lies outside the stretch read.
    withoutIndex(dir.path(), [](dbf::Table& t) {
        t.goTo(10);
        t.put("DAY", Value::date(xb::date::fromYmd(2025, 1, 15)));
    });
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, table.c_str(), times, 0), 0);
    struct stat now {};
    ASSERT_EQ(::stat(table.c_str(), &now), 0);
    ASSERT_EQ(now.st_size, was.st_size);
    ASSERT_EQ(now.st_ino, was.st_ino);
    ASSERT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    const std::uint64_t before = dbf::wholeChecksMade();
    try {
        (void)run();
        ADD_FAILURE() << "the remembered check was trusted";
    } catch (const dbf::Error& e) {
        EXPECT_NE(std::string(e.what()).find("(orden DAY: lleva al registro 10 bajo la clave"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(dbf::wholeChecksMade() - before, 1u);
}

// A run killed while it wrote the file of checks leaves its temporary file
// beside it: cleared when the file is next written, once it is old enough
// to be no other run's write under way; nothing else is touched.
TEST(WholeCheck, TemporaryFilesOfKilledRunsAreCleared) {
    ScratchDir dir;
    const std::filesystem::path folder = dir / "cache/reportes";
    CheckSettings setup((folder / "index-checks").string());
    std::filesystem::create_directories(folder);
    makeTable(dir.path());
    struct Case {
        const char* name;
        bool folderOfIt;  // a folder, not a file
        bool old;         // not written for a day
        bool cleared;
    };
    const std::vector<Case> cases = {
        {".index-checks.Ab3xYz", false, true, true},
        {".index-checks.Qw7Rt2", false, false, false},  // another run writing it now
        {".index-checks.old", false, true, false},
        {"index-checks.Ab3xYz", false, true, false},
        {".index-checks.Ab3xYzz", false, true, false},
        {".other.Ab3xYz", false, true, false},
        {".index-checks.Fo1der", true, true, false},
    };
    for (const Case& c : cases) {
        const std::filesystem::path p = folder / c.name;
        if (c.folderOfIt) std::filesystem::create_directory(p);
        else std::ofstream(p) << "reportes index checks 2\n";
        if (!c.old) continue;
        timespec times[2];
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
        times[0].tv_sec -= 24 * 3600;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
    {
        auto t = openShared(dir.path());
        t->setOrder(t->orderByName("DAY"));
        t->goTop();
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "index-checks"));
    for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(folder / c.name), !c.cleared) << c.name;
}

TEST(WholeCheck, ADateKeyThatIsNoDateIsADamagedIndex) {
    dbf::KeyIndex k;
    k.file = "/x/T.cdx";
    k.name = "DAY";
    k.format = dbf::KeyFormat::Cdx;
    k.shape.format = dbf::KeyFormat::Cdx;
    k.shape.type = dbf::KeyType::Date;
    k.shape.length = 8;
    for (double v : {std::numeric_limits<double>::quiet_NaN(), 1e300, -5.0, 2460000.5}) {
        SCOPED_TRACE(v);
        unsigned char b[8];
        dbf::cdxDouble(v, b);
        try {
            (void)k.keyText(std::string(reinterpret_cast<const char*>(b), 8));
            ADD_FAILURE() << "not refused";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt);
            EXPECT_NE(std::string(e.what()).find("que no es una fecha"), std::string::npos) << e.what();
        }
    }
    unsigned char b[8];
    dbf::cdxDouble(xb::date::fromYmd(2025, 6, 15), b);
    EXPECT_NO_THROW((void)k.keyText(std::string(reinterpret_cast<const char*>(b), 8)));
}

// A key written by a program that opened the table under another alias
// names its fields through that alias: worked out on this table.
TEST(WholeCheck, AKeyNamingItsTableThroughAnAliasIsWorkedOutOnThisTable) {
    CheckSettings setup;
    ScratchDir dir;
    makeTable(dir.path());
    {
        auto t = dbf::Table::open(dir / "T.dbf", idxtest::exclusive("DBFNTX"));
        dbf::indexOnNtx(*t, "OTHER->CODE", dir / "ALIASED.NTX");
    }
    auto t = dbf::Table::open(dir / "T.dbf", {true, true, "DBFNTX"});
    t->setAlias("MINE");
    const int n = dbf::openNtxIndex(*t, dir / "ALIASED.NTX");
    t->setOrder(n);
    std::string last;
    std::uint32_t count = 0;
    for (t->goTop(); !t->eof(); t->skip(), ++count) {
        const std::string code = t->get("CODE").str();
        EXPECT_LE(last, code);
        last = code;
    }
    EXPECT_EQ(count, 400u);
}

// A work table's index that disagrees (two runs of one user at once) tells
// the person to run the report again.
TEST(WholeCheck, AWorkTablesIndexThatDisagreesSaysToRunTheReportAgain) {
    CheckSettings setup;
    ScratchDir dir;
    makeTable(dir.path());
    withoutIndex(dir.path(), [](dbf::Table& t) {
        t.goTo(1);
        t.put("CODE", Value::text("ZZZZZZZZ"));
    });
    auto t = openShared(dir.path());
    t->setWorkTable(true);
    t->setOrder(t->orderByName("CODE"));
    try {
        for (t->goTop(); !t->eof(); t->skip()) {
        }
        ADD_FAILURE() << "not refused";
    } catch (const dbf::Error& e) {
        EXPECT_NE(std::string(e.what()).find("ejecute el reporte de nuevo"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("sistema administrativo"), std::string::npos) << e.what();
    }
}
