// Files replaced under an open table: another program copies a smaller
// company's table and production index over the open ones (written in
// place, as cp does, or renamed over the paths) while a browse stands in
// the middle of an order. Table::revalidate notices it, reads the new files
// in place and stands on the same key; the walks, pages and seeks that
// follow give the new rows without an error. A replacement that is really
// damaged, or of another structure, is refused naming its file, and again
// at every check until sound files are back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "platform/xbase/builtins.h"
#include "tests/dbfindex/helpers.h"

using dbftest::ScratchDir;
using idxtest::Row;
using xb::Value;

namespace {

struct Install {
    Install() { dbf::installIndexDrivers(); }
};

std::string nameKey(const Row& r) {
    std::string k = idxtest::pad(r.name, 20);
    for (char& c : k)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return k;
}

// A company's customers: the table with its production index (tags CODE
// and NAME) and an NTX on the code, in `dir`.
void makeCompany(const std::string& dir, const std::vector<Row>& rows) {
    const std::string path = dir + "/Cli.dbf";
    dbf::Table::create(path, idxtest::structure());
    auto t = dbf::Table::open(path, idxtest::exclusive());
    idxtest::fill(*t, rows);
    dbf::indexOnTag(*t, "CODE", "CODE");
    dbf::indexOnTag(*t, "UPPER(NAME)", "NAME");
    dbf::indexOnNtx(*t, "CODE", dir + "/Code.ntx");
    t->commit();
}

// The visible records in name order (equal names in record order).
std::vector<std::uint32_t> inNameOrder(const std::vector<Row>& rows) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r : idxtest::sortedBy<std::string>(rows, nameKey))
        if (!rows[r - 1].deleted) out.push_back(r);
    return out;
}

std::vector<std::uint32_t> inCodeOrder(const std::vector<Row>& rows) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r : idxtest::sortedBy<std::string>(rows, [](const Row& x) { return idxtest::pad(x.code, 8); }))
        if (!rows[r - 1].deleted) out.push_back(r);
    return out;
}

std::vector<std::uint32_t> walk(dbf::Table& t) {
    std::vector<std::uint32_t> out;
    for (t.goTop(); !t.eof() && out.size() < 100000; t.skip(1)) out.push_back(t.recno());
    return out;
}

// How another program puts a file in place of an open one.
enum class Put { InPlace, RenamedOver };

void put(Put how, const std::string& path, const std::string& bytes) {
    if (how == Put::InPlace) {
        // cp: the same file cut to nothing and written again.
        dbftest::writeFile(path, bytes);
        return;
    }
    const std::string tmp = path + ".new";
    dbftest::writeFile(tmp, bytes);
    ASSERT_EQ(std::rename(tmp.c_str(), path.c_str()), 0);
}

struct Stores {
    ScratchDir big, small;
    std::vector<Row> bigRows = idxtest::generate(3000, 41);
    std::vector<Row> smallRows = idxtest::generate(60, 43);
    Stores() {
        makeCompany(big.path(), bigRows);
        makeCompany(small.path(), smallRows);
    }
    std::string table() const { return big / "Cli.dbf"; }
    std::string cdx() const { return big / "Cli.cdx"; }
    std::string ntx() const { return big / "Code.ntx"; }
    // The smaller company's files copied over the larger one's.
    void copySmallOver(Put how, bool withNtx = false) const {
        put(how, table(), dbftest::readFile(small / "Cli.dbf"));
        put(how, cdx(), dbftest::readFile(small / "Cli.cdx"));
        if (withNtx) put(how, ntx(), dbftest::readFile(small / "Code.ntx"));
    }
};

dbf::OpenOptions sharedCdx() {
    dbf::OpenOptions o;
    o.shared = true;
    o.driver = "DBFCDX";
    return o;
}

// A browse's table: shared, in name order, standing deep in the order (on a
// page of the index far from the top).
std::unique_ptr<dbf::Table> browse(const Stores& s) {
    auto t = dbf::Table::open(s.table(), sharedCdx());
    t->setOrder(t->orderByName("NAME"));
    t->goTop();
    t->skip(1700);
    return t;
}

}  // namespace

TEST(Replaced, TheNewFilesAreReadAndTheBrowseStandsOnTheSameKey) {
    Install install;
    for (Put how : {Put::InPlace, Put::RenamedOver}) {
        SCOPED_TRACE(how == Put::InPlace ? "written in place" : "renamed over");
        Stores s;
        auto t = browse(s);
        dbf::Field name = t->field("NAME");  // a handle held across the swap
        dbf::Table* same = t.get();
        const std::string at = xb::upper(name.str());
        const std::uint32_t atRecord = t->recno();
        ASSERT_FALSE(t->revalidate());  // nothing changed yet

        s.copySmallOver(how);
        ASSERT_TRUE(t->revalidate());
        EXPECT_EQ(t.get(), same);
        EXPECT_EQ(t->recCount(), s.smallRows.size());
        EXPECT_EQ(t->orderNumber(), t->orderByName("NAME"));
        // The row of the same name and record, else the first row of a name
        // not before the one it stood on (the record numbers are the other
        // file's).
        const std::vector<std::uint32_t> want = inNameOrder(s.smallRows);
        std::size_t k = 0;
        while (k < want.size() && nameKey(s.smallRows[want[k] - 1]) < at) ++k;
        for (std::size_t j = k; j < want.size() && nameKey(s.smallRows[want[j] - 1]) == at; ++j)
            if (want[j] == atRecord) k = j;
        if (k < want.size()) EXPECT_EQ(t->recno(), want[k]) << "stood on " << at;
        else EXPECT_EQ(t->recno(), want.back());
        EXPECT_EQ(xb::upper(name.str()), nameKey(s.smallRows[t->recno() - 1]).substr(0, name.str().size()));
        EXPECT_FALSE(t->revalidate());  // read once

        // Pages down and up, the walk, a seek and the other tag.
        t->goTop();
        t->skip(10);
        EXPECT_EQ(t->recno(), want[10]);
        t->skip(-10);
        EXPECT_EQ(t->recno(), want[0]);
        EXPECT_EQ(walk(*t), want);
        const Row& r = s.smallRows[want[30] - 1];
        EXPECT_TRUE(t->seek(Value::text(nameKey(r))));
        EXPECT_EQ(nameKey(s.smallRows[t->recno() - 1]), nameKey(r));
        t->setOrder(t->orderByName("CODE"));
        EXPECT_EQ(walk(*t), inCodeOrder(s.smallRows));
    }
}

// The same customers put in place in the other record order: the browse
// stands on the customer it stood on, whatever its record number is now
// (the record of the old number is another customer).
TEST(Replaced, TheSameRowsInAnotherRecordOrderKeepTheRow) {
    Install install;
    std::vector<Row> rows = idxtest::generate(400, 47);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].name = "cliente " + std::to_string(1000 + i);
        rows[i].deleted = false;
    }
    const std::vector<Row> reversed(rows.rbegin(), rows.rend());
    for (Put how : {Put::InPlace, Put::RenamedOver}) {
        SCOPED_TRACE(how == Put::InPlace ? "written in place" : "renamed over");
        ScratchDir a, b;
        makeCompany(a.path(), rows);
        makeCompany(b.path(), reversed);
        auto t = dbf::Table::open(a / "Cli.dbf", sharedCdx());
        t->setOrder(t->orderByName("NAME"));
        t->goTop();
        t->skip(250);
        const std::string code = t->get("CODE").str(), name = t->get("NAME").str();
        const std::uint32_t at = t->recno();
        put(how, a / "Cli.dbf", dbftest::readFile(b / "Cli.dbf"));
        put(how, a / "Cli.cdx", dbftest::readFile(b / "Cli.cdx"));
        ASSERT_TRUE(t->revalidate());
        EXPECT_EQ(t->get("NAME").str(), name);
        EXPECT_EQ(t->get("CODE").str(), code);
        EXPECT_EQ(t->recno(), rows.size() + 1 - at);
        t->skip(1);
        EXPECT_EQ(t->get("NAME").str(), idxtest::pad("cliente " + std::to_string(1000 + 251), 20));
    }
}

// The NTX opened beside the production index, replaced with the table.
TEST(Replaced, AnNtxOrderIsReadAgainToo) {
    Install install;
    Stores s;
    auto t = dbf::Table::open(s.table(), sharedCdx());
    const int n = dbf::openNtxIndex(*t, s.ntx());
    t->setOrder(n);
    t->goTop();
    t->skip(900);
    s.copySmallOver(Put::InPlace, true);
    ASSERT_TRUE(t->revalidate());
    EXPECT_EQ(walk(*t), inCodeOrder(s.smallRows));
}

// Another user's append rewrites the index: the browse keeps its row.
TEST(Replaced, AnotherUsersAppendKeepsTheRow) {
    Install install;
    Stores s;
    auto t = browse(s);
    const std::uint32_t at = t->recno();
    {
        auto writer = dbf::Table::open(s.table(), sharedCdx());
        ASSERT_TRUE(writer->append());
        writer->put("NAME", Value::text("zzz the last"));
        writer->commit();
    }
    t->revalidate();
    EXPECT_EQ(t->recno(), at);
    EXPECT_TRUE(t->seek(Value::text("ZZZ THE LAST")));
    EXPECT_EQ(t->recno(), s.bigRows.size() + 1);
    // This open's own writes are no replacement: nothing is read again.
    t->goTo(at);
    ASSERT_TRUE(t->lockRecord());
    t->put("AMOUNT", Value::number(12.5, 12, 2));
    t->unlock();
    EXPECT_FALSE(t->revalidate());
    EXPECT_EQ(t->recno(), at);
}

// Replacements that are damaged or of another structure: refused naming
// the file, at every check, until sound files are back.
TEST(Replaced, ADamagedReplacementIsRefusedNamingTheFile) {
    Install install;
    struct Case {
        const char* what;
        bool index;  // the file refused: the index (else the table)
        std::function<void(const Stores&)> damage;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"the index cut to half its length", true,
         [](const Stores& s) {
             s.copySmallOver(Put::InPlace);
             const std::string c = dbftest::readFile(s.cdx());
             put(Put::InPlace, s.cdx(), c.substr(0, c.size() / 2));
         },
         ""},
        {"the index's tag directory pointing outside the file", true,
         [](const Stores& s) {
             s.copySmallOver(Put::RenamedOver);
             std::string c = dbftest::readFile(s.cdx());
             c[0] = '\x00', c[1] = '\x7F', c[2] = '\x00', c[3] = '\x00';
             put(Put::InPlace, s.cdx(), c);
         },
         "fuera del archivo"},
        {"the table's header length one byte too large", false,
         [](const Stores& s) {
             s.copySmallOver(Put::InPlace);
             std::string d = dbftest::readFile(s.table());
             d[8] = static_cast<char>(d[8] + 1);
             put(Put::InPlace, s.table(), d);
         },
         ""},
        {"a table of another structure", false,
         [](const Stores& s) {
             ScratchDir other;
             dbf::Table::create(other / "Cli.dbf", {{"CODE", 'C', 10, 0}, {"NAME", 'C', 20, 0}});
             put(Put::RenamedOver, s.table(), dbftest::readFile(other / "Cli.dbf"));
         },
         "otra de distinta estructura"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stores s;
        auto t = browse(s);
        c.damage(s);
        const std::string file = c.index ? s.cdx() : s.table();
        for (int check = 0; check < 2; ++check) {
            try {
                t->revalidate();
                t->goTop();
                t->skip(20);
                ADD_FAILURE() << "no error";
            } catch (const dbf::Error& e) {
                EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt) << e.description();
                EXPECT_EQ(e.file(), file) << e.description();
                EXPECT_NE(e.problem().find(c.says), std::string::npos) << e.description();
            }
        }
        // Sound files back: the browse goes on over them.
        s.copySmallOver(Put::RenamedOver);
        ASSERT_NO_THROW(t->revalidate());
        EXPECT_EQ(walk(*t), inNameOrder(s.smallRows));
    }
}

// A table with memos: the memo file beside the new table is read.
TEST(Replaced, TheMemoFileIsReadAgainWithTheTable) {
    Install install;
    for (Put how : {Put::InPlace, Put::RenamedOver}) {
        SCOPED_TRACE(how == Put::InPlace ? "written in place" : "renamed over");
        ScratchDir a, b;
        auto make = [](const std::string& dir, const std::vector<std::string>& notes) {
            dbf::Table::create(dir + "/Notas.dbf", {{"CODE", 'C', 4, 0}, {"NOTE", 'M', 10, 0}});
            auto t = dbf::Table::open(dir + "/Notas.dbf", idxtest::exclusive());
            for (const std::string& n : notes) {
                t->append();
                t->put("CODE", Value::text(n.substr(0, 4)));
                t->put("NOTE", Value::text(n));
            }
            t->commit();
        };
        make(a.path(), {"AAAA first of the old ones, long enough for two blocks of the memo file......",
                        "BBBB second"});
        make(b.path(), {"ZZZZ the new one"});
        auto t = dbf::Table::open(a / "Notas.dbf", sharedCdx());
        t->goBottom();
        put(how, a / "Notas.dbf", dbftest::readFile(b / "Notas.dbf"));
        put(how, a / "Notas.fpt", dbftest::readFile(b / "Notas.fpt"));
        ASSERT_TRUE(t->revalidate());
        EXPECT_EQ(t->recno(), 1u);  // the record it stood on is gone: the top
        EXPECT_EQ(t->get("NOTE").str(), "ZZZZ the new one");
    }
}

// Another program rebuilding an index renames the file aside and puts a
// file back a moment later: the next check waits for it, and the browse
// goes on from the row it stood on. An index that stays away is refused
// naming it, at every check, and the browse goes on once it is back.
TEST(Replaced, AnIndexRenamedAsideForAMomentIsWaitedFor) {
    Install install;
    for (bool ntx : {false, true}) {
        SCOPED_TRACE(ntx ? "NTX order" : "CDX tag");
        Stores s;
        auto t = dbf::Table::open(s.table(), sharedCdx());
        t->setOrder(ntx ? dbf::openNtxIndex(*t, s.ntx()) : t->orderByName("NAME"));
        const std::vector<std::uint32_t> want = ntx ? inCodeOrder(s.bigRows) : inNameOrder(s.bigRows);
        t->goTop();
        t->skip(1700);
        ASSERT_EQ(t->recno(), want[1700]);
        const std::string file = ntx ? s.ntx() : s.cdx();
        const std::string aside = file + ".old";

        // Back after a moment, while the check waits for it.
        ASSERT_EQ(std::rename(file.c_str(), aside.c_str()), 0);
        std::thread back([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            std::rename(aside.c_str(), file.c_str());
        });
        EXPECT_NO_THROW(t->revalidate());
        back.join();
        EXPECT_EQ(t->recno(), want[1700]);
        t->skip(1);
        EXPECT_EQ(t->recno(), want[1701]);

        // Away for good: the index's own error, naming it, at every check.
        ASSERT_EQ(std::rename(file.c_str(), aside.c_str()), 0);
        for (int check = 0; check < 2; ++check) {
            try {
                t->revalidate();
                ADD_FAILURE() << "no error";
            } catch (const dbf::Error& e) {
                EXPECT_EQ(e.kind(), dbf::ErrorKind::Open) << e.description();
                EXPECT_EQ(e.file(), file) << e.description();
                EXPECT_NE(e.problem().find("no se puede abrir el \xEDndice"), std::string::npos) << e.description();
            }
        }
        // Put back: the browse goes on from the same row.
        ASSERT_EQ(std::rename(aside.c_str(), file.c_str()), 0);
        ASSERT_NO_THROW(t->revalidate());
        EXPECT_EQ(t->recno(), want[1701]);
        t->skip(-1);
        EXPECT_EQ(t->recno(), want[1700]);
        EXPECT_EQ(walk(*t), want);
    }
}
