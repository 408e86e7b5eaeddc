// A pipe (or a device) put in the place of a table, a memo file or an index
// is refused naming the file, at once: opened the ordinary way, a pipe
// without a writer would hold the run for ever in its open. Every case runs
// in a child process with a bound, so that a regression fails instead of
// hanging the suite.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fixtures.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/error.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/table.h"
#include "tests/support/bounded.h"

namespace {

namespace fs = std::filesystem;

void makeTable(const std::string& path, bool memo) {
    dbf::Structure s = {{"NAME", 'C', 10, 0}};
    if (memo) s.push_back({"NOTE", 'M', 10, 0});
    dbf::Table::create(path, s);
    auto t = dbf::Table::open(path, {.shared = false, .driver = "DBFNTX"});
    t->append();
    t->field("NAME").put(xb::Value::text("ANA"));
    t->commit();
}

void pipeAt(const std::string& path) {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

std::unique_ptr<dbf::Table> openTable(const std::string& path, bool readOnly = false) {
    return dbf::Table::open(path, {.shared = true, .readOnly = readOnly, .driver = "DBFNTX"});
}

TEST(PipesInPlaceOfDataFiles, AreRefusedNamingTheFileWithoutWaiting) {
    struct Case {
        const char* name;
        const char* pipe;  // the file made a pipe
        bool memo;         // the table has a memo field
        std::function<void(const dbftest::ScratchDir&)> work;
    };
    const Case cases[] = {
        {"table read and written", "T.DBF", false, [](const auto& d) { openTable(d / "T.DBF"); }},
        {"table read only", "T.DBF", false, [](const auto& d) { openTable(d / "T.DBF", true); }},
        {"memo file", "T.FPT", true, [](const auto& d) { openTable(d / "T.DBF"); }},
        {"dBase memo file where no FPT is", "T.DBT", true,
         [](const auto& d) {
             fs::remove(d / "T.FPT");
             openTable(d / "T.DBF");
         }},
        {"NTX index", "T.NTX", false,
         [](const auto& d) {
             auto t = openTable(d / "T.DBF");
             dbf::openNtxIndex(*t, d / "T.NTX");
         }},
        {"CDX index", "T.CDX", false,
         [](const auto& d) {
             auto t = openTable(d / "T.DBF");
             dbf::openIndex(*t, d / "T.CDX");
         }},
        {"table created over it", "N.DBF", false,
         [](const auto& d) { dbf::Table::create(d / "N.DBF", {{"A", 'C', 2, 0}}); }},
        {"memo file created over it", "N.FPT", false,
         [](const auto& d) { dbf::Table::create(d / "N.DBF", {{"A", 'C', 2, 0}, {"M", 'M', 10, 0}}); }},
        {"NTX index created over it", "T.NTX", false,
         [](const auto& d) {
             auto t = dbf::Table::open(d / "T.DBF", {.shared = false, .driver = "DBFNTX"});
             dbf::indexOnNtx(*t, "NAME", d / "T.NTX");
         }},
        {"CDX index created over it", "T.CDX", false,
         [](const auto& d) {
             auto t = dbf::Table::open(d / "T.DBF", {.shared = false, .driver = "DBFNTX"});
             dbf::indexOnTag(*t, "NAME", "NAME", {}, d / "T.CDX");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbftest::ScratchDir d;
        makeTable(d / "T.DBF", c.memo);
        pipeAt(d / c.pipe);
        const auto said = bounded::inChild([&]() -> std::string {
            try {
                c.work(d);
            } catch (const dbf::Error& e) {
                return e.file() + "|" + e.problem();
            }
            return "no error";
        });
        ASSERT_TRUE(said.has_value()) << "still waiting after " << bounded::kSeconds << " s";
        EXPECT_EQ(*said, (d / c.pipe) + "|" + said->substr(said->find('|') + 1));
        // The table's own place is told with what to do about the table.
        const std::string told = c.pipe == std::string("T.DBF")
                                     ? "donde va la tabla T (T.DBF) hay una tuber\xED" "a (FIFO), no un archivo"
                                     : "no es un archivo sino una tuber\xED" "a (FIFO)";
        EXPECT_NE(said->find(told), std::string::npos) << *said;
    }
}

}  // namespace
