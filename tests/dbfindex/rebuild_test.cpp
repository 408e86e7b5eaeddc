// `reportes --rebuild-indexes` writes the company's index anew in place with
// the catalogue's tags, whatever the file held: another table's index
// copied over it (refused by the report first, naming both keys), one cut
// short, one left half written by a rebuild that was killed. The file stays
// the same file (inode, mode, group); the file's own tags beyond the
// catalogue's stay when their keys work out on the table, and record
// functions in them (RECNO(), FOR !DELETED()) are worked out on each record.
// Tags of the catalogue's key made unique, descending or with another FOR,
// another table's index of fewer tags, a table gone with its index, a
// folder or a pipe where an index belongs, an index the user may not
// write, a full or read-only drive: each through a report run, the check
// and the rebuild. Keys are read back from the file's pages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/catalogue.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/lock.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/table.h"
#include "tools/demo/demo.h"
#include "tests/dbfindex/pagewalk.h"
#include "tests/support/files.h"
#include "tests/support/smalldisk.h"

namespace {

namespace fs = std::filesystem;

using testfiles::slurp;
using testfiles::lower;
using testfiles::findIn;

const fs::path kBase = fs::absolute("runs") / "rebuild";

// The user and group "nobody" of Debian.
constexpr uid_t kNobody = 65534;

// The demo company written once per process (the cases may run in
// processes of their own at once), removed at its end; each case works on
// a copy.
struct Demo {
    fs::path root = kBase / ("demo-" + std::to_string(::getpid()));
    std::string year;
    Demo() {
        dbf::installIndexDrivers();
        fs::remove_all(root);
        year = demo::generate({.root = root.string(), .seed = 1}).workingDate.substr(6, 4);
    }
    ~Demo() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const fs::path& demoRoot(std::string& year) {
    static const Demo d;
    year = d.year;
    return d.root;
}

struct Company {
    fs::path root;
    std::string year;
    fs::path folder() const { return root / "VURUZORE"; }
    fs::path cdx() const { return findIn(folder(), "QZFAC.cdx"); }
    fs::path table() const { return findIn(folder(), "QZFAC.dbf"); }
    fs::path payroll() const { return findIn(findIn(root, "QZNM"), "PELDRANO"); }
};

Company copyOfDemo(const std::string& name) {
    Company c;
    const fs::path& from = demoRoot(c.year);
    c.root = kBase / name;
    fs::remove_all(c.root);
    fs::copy(from, c.root, fs::copy_options::recursive);
    return c;
}

struct Outcome {
    int status = -1;
    std::string out;  // standard output and error
    std::string log;  // error.log
};

// Starts reportes with `args` on the company in its own folder; the run
// ends by itself within two minutes (an alarm kept across exec).
pid_t start(const Company& c, const fs::path& cwd, const std::vector<std::string>& args,
            const std::vector<std::string>& script, bool asNobody = false) {
    fs::remove_all(cwd);
    fs::create_directories(cwd);
    if (asNobody) fs::permissions(cwd, fs::perms::all);
    {
        std::ofstream s(cwd / "script.txt", std::ios::binary);
        for (const auto& l : script) s << l << "\n";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::setenv("REPORTES_KIT", "headless", 1);
        ::setenv("REPORTES_DRIVE", c.root.c_str(), 1);
        ::setenv("REPORTES_SCRIPT", (cwd / "script.txt").c_str(), 1);
        ::setenv("REPORTES_OUT", cwd.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (cwd / "cache").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int out = ::open((cwd / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // A user without the root's right to write every file.
        if (asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(125);
        std::vector<const char*> argv = {REPORTES_BIN};
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        ::alarm(120);
        ::execv(REPORTES_BIN, const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    return pid;
}

Outcome finish(pid_t pid, const fs::path& cwd) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    Outcome r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(cwd / "stdout.txt");
    r.log = slurp(cwd / "error.log");
    return r;
}

Outcome reportes(const Company& c, const std::string& dir, const std::vector<std::string>& args,
                 const std::vector<std::string>& script = {}, bool asNobody = false) {
    const fs::path cwd = kBase / (c.root.filename().string() + "_" + dir);
    return finish(start(c, cwd, args, script, asNobody), cwd);
}

// The withholdings book: it reads the sales documents through their order 1.
Outcome withholdings(const Company& c, const std::string& dir) {
    return reportes(c, dir, {"INFRTCXC()"},
                    {"type cRgo_I1 01/01/" + c.year, "type cRgo_F1 31/12/" + c.year, "press &Aceptar",
                     "close-preview", "press Salida a &Excel", "press &Salir"});
}

// A tag as the file's pages hold it.
struct TagRead {
    std::string name, key, forExpr;
    bool unique = false, descending = false;
    std::multimap<std::uint32_t, std::string> entries;  // key bytes by record
};

// `entries`: the keys too (text keys only), else the tags' headers.
std::vector<TagRead> readTags(const fs::path& cdx, bool entries = true) {
    std::vector<TagRead> out;
    auto f = dbf::CdxFile::open(cdx.string(), true);
    for (std::size_t i = 0; i < f->tagCount(); ++i) {
        dbf::KeyIndex& k = f->tag(i);
        TagRead t{k.name, k.keyExpr, k.forExpr, k.unique, k.descending, {}};
        if (!entries) {
            out.push_back(std::move(t));
            continue;
        }
        k.ensureReady();  // unbound: the keys as the file's bytes
        k.list.forEach([&](const unsigned char* key, std::uint32_t rec) {
            t.entries.emplace(rec, std::string(reinterpret_cast<const char*>(key), k.list.keyLength()));
        });
        out.push_back(std::move(t));
    }
    return out;
}

// The catalogue's tags of QZFAC, in order, then the names after them.
void expectCatalogueTags(const std::vector<TagRead>& tags, const std::vector<std::string>& after = {}) {
    const auto def = core::findTable("QZFAC");
    ASSERT_TRUE(def);
    ASSERT_EQ(tags.size(), def->tags.size() + after.size());
    for (std::size_t i = 0; i < def->tags.size(); ++i) {
        EXPECT_EQ(tags[i].name, def->tags[i].name);
        EXPECT_EQ(tags[i].key, def->tags[i].key);
        EXPECT_EQ(tags[i].forExpr, def->tags[i].forExpr);
    }
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(tags[def->tags.size() + i].name, after[i]);
}

// The table opened without its indexes, as a program that keeps none does.
void withoutIndex(const fs::path& table, const std::function<void(dbf::Table&)>& change) {
    dbf::OpenOptions o;
    o.shared = false;
    o.driver = "DBFNTX";
    auto t = dbf::Table::open(table.string(), o);
    change(*t);
    t->commit();
}

// A group other than the file's that this user may give it before the
// rebuild (any, for root; 0 when there is none).
gid_t anotherGroup(gid_t now) {
    if (::geteuid() == 0) return now == 1 ? 2 : 1;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    if (!groups.empty())
        groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    for (gid_t g : groups)
        if (g != now) return g;
    return 0;
}

const char* const kRebuild = "--rebuild-indexes";

}  // namespace

// Another table's index over QZFAC.cdx, and one cut short as a killed copy
// leaves it: the report refuses the first naming both keys and the second
// as damaged; the rebuild writes the catalogue's tags into the same file,
// its mode and group kept; then every index agrees and the report runs.
TEST(RebuildIndexes, ForeignAndCutIndexesAreRebuiltWithTheCataloguesTags) {
    struct Case {
        const char* what;
        std::function<void(const Company&)> spoil;
        std::vector<std::string> refusal;  // in the report's error.log
        const char* note;                  // in the rebuild's line
    };
    const std::vector<Case> cases = {
        {"the purchases' index copied over the sales documents' one",
         [](const Company& c) {
             std::ofstream(c.cdx(), std::ios::binary | std::ios::trunc) << slurp(findIn(c.folder(), "QZCOM.cdx"));
         },
         {"el índice no corresponde a la tabla QZFAC (orden QZCOM1: su clave es \"FAC_TIPO+FAC_CODCLI+FAC_NUMERO\", "
          "y la del orden 1 de la tabla QZFAC es \"FAC_TIPO+FAC_NUMERO\")",
          "reconstruya el índice con `reportes --rebuild-indexes QZFAC` o con el sistema administrativo"},
         "QZFAC.cdx tenía las etiquetas de otra tabla (QZCOM1, QZCOM2, QZCOM3): hecho con las de QZFAC"},
        {"the index cut short by a killed copy",
         [](const Company& c) {
             const std::string whole = slurp(c.cdx());
             std::ofstream(c.cdx(), std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 3);
         },
         {"QZFAC.cdx", "reconstruya el índice con `reportes --rebuild-indexes QZFAC`"},
         "QZFAC.cdx no se podía leer"},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Company c = copyOfDemo("spoiled" + std::to_string(++n));
        const std::vector<TagRead> own = readTags(c.cdx());
        k.spoil(c);
        const Outcome refused = withholdings(c, "refused");
        EXPECT_EQ(refused.status, 1) << refused.out;
        for (const std::string& part : k.refusal)
            EXPECT_NE(refused.log.find(part), std::string::npos) << part << "\n" << refused.log;
        // The check of every index names it the same way.
        const Outcome found = reportes(c, "found", {"--check-indexes"});
        EXPECT_EQ(found.status, 1) << found.out;
        for (const std::string& part : k.refusal)
            EXPECT_NE(found.out.find(part), std::string::npos) << part << "\n" << found.out;

        // The firm's mode and group on the index.
        ASSERT_EQ(::chmod(c.cdx().c_str(), 0640), 0);
        struct stat before {};
        ASSERT_EQ(::stat(c.cdx().c_str(), &before), 0);
        // And, where this user may give it, another owner and group than
        // the one who runs the rebuild.
        const uid_t owner = ::geteuid() == 0 ? 1 : static_cast<uid_t>(-1);
        if (const gid_t g = anotherGroup(before.st_gid); g != 0 && ::chown(c.cdx().c_str(), owner, g) == 0)
            ASSERT_EQ(::stat(c.cdx().c_str(), &before), 0);
        if (::geteuid() == 0) EXPECT_EQ(before.st_uid, 1u);

        const Outcome rebuilt = reportes(c, "rebuild", {kRebuild, "QZFAC"});
        EXPECT_EQ(rebuilt.status, 0) << rebuilt.out;
        EXPECT_NE(rebuilt.out.find("QZFAC: reconstruidos los índices (QZFAC.cdx; 5 órdenes"), std::string::npos)
            << rebuilt.out;
        EXPECT_NE(rebuilt.out.find(k.note), std::string::npos) << rebuilt.out;

        struct stat after {};
        ASSERT_EQ(::stat(c.cdx().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the index is another file";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_uid, before.st_uid);
        // Every page of the file is the new tags' or on its free list.
        pagewalk::PageUse use;
        ASSERT_NO_FATAL_FAILURE(pagewalk::pageUse(slurp(c.cdx()), false, use));
        EXPECT_EQ(use.reached + use.free, use.pages) << "pages no tag reaches and not free";
        EXPECT_EQ(use.both, 0u);

        // The catalogue's tags, with the keys the company's own index had.
        const std::vector<TagRead> tags = readTags(c.cdx());
        expectCatalogueTags(tags);
        for (std::size_t i = 0; i < tags.size() && i < own.size(); ++i)
            EXPECT_EQ(tags[i].entries, own[i].entries) << tags[i].name;

        const Outcome check = reportes(c, "check", {"--check-indexes"});
        EXPECT_NE(check.out.find("QZFAC  QZFAC.cdx: concuerda con la tabla (5 órdenes"), std::string::npos)
            << check.out;
        const Outcome runs = withholdings(c, "runs");
        EXPECT_EQ(runs.status, 0) << runs.out << runs.log;
    }
}

// A rebuild killed half way (here while it waits for the index file's
// write lock, its header already marked) leaves a file the report refuses
// as damaged, and the next rebuild makes it again from the catalogue.
TEST(RebuildIndexes, ARebuildKilledHalfWayIsRefusedAndRebuiltAgain) {
    const Company c = copyOfDemo("killed");
    const std::vector<TagRead> own = readTags(c.cdx());
    {
        // Another writer holds the index file's write lock: the rebuild
        // marks the header, then waits for the lock, and is killed there.
        const int fd = ::open(c.cdx().c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = dbf::lock::kHeaderByte;
        l.l_len = 1;
        ASSERT_EQ(::fcntl(fd, F_SETLK, &l), 0);
        const fs::path cwd = kBase / "killed_rebuild";
        const pid_t pid = start(c, cwd, {kRebuild, "QZFAC"}, {});
        bool marked = false;
        for (int i = 0; i < 6000 && !marked; ++i) {
            unsigned char h[2] = {1, 1};
            marked = ::pread(fd, h, 2, 12) == 2 && h[0] == 0 && h[1] == 0;
            if (!marked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        finish(pid, cwd);
        ::close(fd);
        ASSERT_TRUE(marked) << "the rebuild never marked the index";
    }
    const Outcome refused = withholdings(c, "refused");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.log.find("el índice QZFAC.cdx de la tabla QZFAC no se puede usar"), std::string::npos)
        << refused.log;
    EXPECT_NE(refused.log.find("reportes --rebuild-indexes QZFAC"), std::string::npos) << refused.log;

    const Outcome rebuilt = reportes(c, "rebuild", {kRebuild, "QZFAC"});
    EXPECT_EQ(rebuilt.status, 0) << rebuilt.out;
    EXPECT_NE(rebuilt.out.find("QZFAC.cdx no se podía leer"), std::string::npos) << rebuilt.out;
    const std::vector<TagRead> tags = readTags(c.cdx());
    expectCatalogueTags(tags);
    for (std::size_t i = 0; i < tags.size() && i < own.size(); ++i)
        EXPECT_EQ(tags[i].entries, own[i].entries) << tags[i].name;
    EXPECT_EQ(withholdings(c, "runs").status, 0);
}

// The company's index with tags of its own beyond the catalogue's: one
// keyed on the record number, one FOR !DELETED(), one whose key names a
// field the table lacks. Records are deleted and appended by a program
// that keeps no index; the rebuild keeps the first two after the
// catalogue's tags, each key worked out on its own record, and drops the
// third, saying so.
TEST(RebuildIndexes, TagsBeyondTheCataloguesAreKeptWithRecordFunctionsOnEachRecord) {
    const Company c = copyOfDemo("extra");
    {
        auto t = dbf::Table::open(c.table().string(), {.shared = false});
        dbf::indexOnTag(*t, "DTOS(FAC_FECHA)+STR(RECNO(),7)", "FECREC");
        dbf::TagOptions live;
        live.forExpr = "!DELETED()";
        dbf::indexOnTag(*t, "FAC_NUMERO", "VIVOS", live);
        dbf::indexOnTag(*t, "UPPER(FAC_NUMERO)", "RARO");
        t->commit();
    }
    {
        // RARO's key made to name a field QZFAC does not have.
        std::string bytes = slurp(c.cdx());
        const std::size_t at = bytes.find("UPPER(FAC_NUMERO)");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes.find("UPPER(FAC_NUMERO)", at + 1), std::string::npos);
        bytes.replace(at, 17, "UPPER(FAC_NUMERX)");
        std::fstream f(c.cdx(), std::ios::binary | std::ios::in | std::ios::out);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    withoutIndex(c.table(), [](dbf::Table& t) {
        for (std::uint32_t r : {2u, 5u, 9u}) {
            t.goTo(r);
            t.deleteRecord();
        }
        t.goTo(3);
        std::vector<xb::Value> row;
        for (int i = 0; i < t.fieldCount(); ++i) row.push_back(t.get(i));
        t.append();
        for (int i = 0; i < t.fieldCount(); ++i) t.put(i, row[static_cast<std::size_t>(i)]);
    });
    const Outcome rebuilt = reportes(c, "rebuild", {kRebuild, "QZFAC"});
    EXPECT_EQ(rebuilt.status, 0) << rebuilt.out;
    EXPECT_NE(rebuilt.out.find("QZFAC: reconstruidos los índices (QZFAC.cdx; 7 órdenes"), std::string::npos)
        << rebuilt.out;
    EXPECT_NE(rebuilt.out.find("la etiqueta RARO de QZFAC.cdx (clave \"UPPER(FAC_NUMERX)\") no se conserva: "
                               "no se puede calcular sobre la tabla QZFAC"),
              std::string::npos)
        << rebuilt.out;

    const std::vector<TagRead> tags = readTags(c.cdx());
    expectCatalogueTags(tags, {"FECREC", "VIVOS"});
    ASSERT_EQ(tags.size(), 7u);
    EXPECT_EQ(tags[6].forExpr, "!DELETED()");
    // Every record's own number in its key; only the records not deleted
    // in the FOR tag.
    std::multimap<std::uint32_t, std::string> byRecord, live;
    {
        dbf::OpenOptions o;
        o.driver = "DBFNTX";
        auto t = dbf::Table::open(c.table().string(), o);
        for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
            ASSERT_TRUE(t->loadRecord(r));
            char n[16];
            std::snprintf(n, sizeof n, "%7u", r);
            byRecord.emplace(r, xb::date::dtos(t->get("FAC_FECHA").day()) + n);
            if (!t->deleted()) live.emplace(r, t->get("FAC_NUMERO").str());
        }
        ASSERT_GT(t->recCount(), 9u);
    }
    EXPECT_EQ(tags[5].entries, byRecord);
    EXPECT_EQ(tags[6].entries, live);
    EXPECT_EQ(live.count(2) + live.count(5) + live.count(9), 0u);
    const Outcome check = reportes(c, "check", {"--check-indexes"});
    EXPECT_NE(check.out.find("QZFAC  QZFAC.cdx: concuerda con la tabla (7 órdenes"), std::string::npos) << check.out;
}

namespace {

// The lines of an output that begin with `table`.
std::string linesOf(const std::string& out, const std::string& table) {
    std::istringstream in(out);
    std::string line, got;
    while (std::getline(in, line))
        if (line.rfind(table + "  ", 0) == 0 || line.rfind(table + ":", 0) == 0) got += line + "\n";
    return got;
}

std::string lastLine(const std::string& out) {
    std::istringstream in(out);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// The tables the check's last line tells the rebuild to mend.
std::string toRebuild(const std::string& last) {
    const std::size_t at = last.find("--rebuild-indexes ");
    if (at == std::string::npos) return {};
    const std::size_t from = at + 18;
    return last.substr(from, last.find('`', from) - from);
}

// QZFAC's second tag (the customers' order) made again by a program the
// way `INDEX ON FAC_CODCLI TAG QZFAC2 ...` does.
std::function<void(const Company&)> remadeQzfac2(bool unique, bool descending, const char* forExpr) {
    return [=](const Company& c) {
        auto t = dbf::Table::open(c.table().string(), {.shared = false});
        dbf::TagOptions o;
        o.unique = unique;
        o.descending = descending;
        o.forExpr = forExpr;
        dbf::indexOnTag(*t, "FAC_CODCLI", "QZFAC2", o);
        t->commit();
    };
}

// The customers' ageing: it reads the sales documents through their
// customers' order.
const std::vector<std::string> kInfvenc = {"INFVENC()"};
std::vector<std::string> infvencScript(const std::string& year) {
    const std::string before = std::to_string(std::stoi(year) - 1);
    return {"type cRgo_I3 01/01/" + before, "type cRgo_F3 31/12/" + year, "press &Aceptar", "close-preview",
            "press Salida a &Excel", "press &Salir"};
}

}  // namespace

// Indexes that are not the company's, tables gone with their index, and
// places where an index cannot be written: each through a report run, the
// check and the rebuild. An index the rebuild can mend is named by the
// report and by the check (with the one command), rebuilt with the
// catalogue's tags, and the report then runs; what it cannot mend is named
// by the check among the tables to see to first, refused by the rebuild in
// Spanish, and left as it was.
TEST(RebuildIndexes, WhatIsNotTheCompanysIndexIsToldByTheRunTheCheckAndTheRebuild) {
    enum class Mend { Rebuilt, Refused, WriteRefused };
    struct Case {
        const char* what;
        const char* table;  // as the reports name it
        std::function<void(const Company&)> spoil;
        std::vector<std::string> entry;                                   // the report and its arguments (none: the check and the rebuild only)
        std::function<std::vector<std::string>(const std::string&)> script;  // by the second year
        std::vector<std::string> says;  // in the report's error.log and in the check's line for the table
        Mend mend;
        std::vector<std::string> rebuildSays;  // in the rebuild's line
    };
    const auto infvenc = [](const std::string& y) { return infvencScript(y); };
    const auto yearOf = [](const char* i, const char* f) {
        return [=](const std::string& y) {
            return std::vector<std::string>{std::string("type ") + i + " 01/01/" + y,
                                            std::string("type ") + f + " 31/12/" + y, "press &Aceptar",
                                            "close-preview", "press &Salida a Excel", "press &Salir"};
        };
    };
    const std::string notCompanys =
        "el índice QZFAC.cdx no es el de la empresa para la tabla QZFAC (orden QZFAC2, el 2 de la tabla: ";
    const std::string rebuildQzfac = "reconstruya el índice con `reportes --rebuild-indexes QZFAC`";
    const std::vector<Case> cases = {
        {"a catalogue tag made unique", "QZFAC", remadeQzfac2(true, false, ""), kInfvenc, infvenc,
         {notCompanys + "es UNIQUE, con una sola entrada por clave, y el de la empresa no lo es); " + rebuildQzfac},
         Mend::Rebuilt, {"QZFAC: reconstruidos los índices (QZFAC.cdx; 5 órdenes"}},
        {"a catalogue tag made descending", "QZFAC", remadeQzfac2(false, true, ""), kInfvenc, infvenc,
         {notCompanys + "es descendente, y el de la empresa es ascendente); " + rebuildQzfac}, Mend::Rebuilt,
         {"QZFAC: reconstruidos los índices"}},
        {"a catalogue tag with a FOR condition", "QZFAC", remadeQzfac2(false, false, "FAC_NETO > 0"), kInfvenc,
         infvenc,
         {notCompanys + "tiene la condición FOR \"FAC_NETO > 0\", y el de la empresa no tiene ninguna); " +
          rebuildQzfac},
         Mend::Rebuilt, {"QZFAC: reconstruidos los índices"}},
        {"the sales-order lines' index, of fewer tags, over the lines' one", "QZMOVI",
         [](const Company& c) {
             std::ofstream(findIn(c.folder(), "QZMOVI.cdx"), std::ios::binary | std::ios::trunc)
                 << slurp(findIn(c.folder(), "QZMOVIP.cdx"));
         },
         {"INFMARCV()"}, yearOf("cRgo_I1", "cRgo_F1"),
         {"falta la etiqueta QZMOVI3 (orden 3) en el índice QZMOVI.cdx de la tabla QZMOVI; reconstruya el índice "
          "con `reportes --rebuild-indexes QZMOVI`"},
         Mend::Rebuilt,
         {"QZMOVI: reconstruidos los índices (QZMOVI.cdx; 3 órdenes",
          "QZMOVI.cdx tenía las etiquetas de otra tabla (QZMOVIP1, QZMOVIP2): hecho con las de QZMOVI"}},
        {"the purchases gone with their index", "QZCOM",
         [](const Company& c) {
             fs::remove(findIn(c.folder(), "QZCOM.dbf"));
             fs::remove(findIn(c.folder(), "QZCOM.cdx"));
         },
         {"INFLCOM2()"}, yearOf("cRgo_I1", "cRgo_F1"), {"no se encuentra la tabla QZCOM"}, Mend::Refused,
         {"QZCOM: no se encuentra la tabla QZCOM"}},
        {"a pipe where the customers' index belongs", "QZCLI",
         [](const Company& c) {
             const fs::path cdx = findIn(c.folder(), "QZCLI.cdx");
             fs::remove(cdx);
             ASSERT_EQ(::mkfifo(cdx.c_str(), 0644), 0);
         },
         kInfvenc, infvenc,
         {"donde va el índice QZCLI.cdx de la tabla QZCLI hay una tubería (FIFO), no un archivo: ni los reportes "
          "ni la reconstrucción pueden usarlo; quítelo de la carpeta"},
         Mend::Refused, {"QZCLI: donde va el índice QZCLI.cdx", "(no se ha cambiado nada)"}},
        {"a folder where the customers' index belongs", "QZCLI",
         [](const Company& c) {
             const fs::path cdx = findIn(c.folder(), "QZCLI.cdx");
             fs::remove(cdx);
             fs::create_directory(cdx);
         },
         kInfvenc, infvenc, {"donde va el índice QZCLI.cdx de la tabla QZCLI hay una carpeta, no un archivo"},
         Mend::Refused, {"QZCLI: donde va el índice QZCLI.cdx", "(no se ha cambiado nada)"}},
        {"the payroll departments' NTX made unique", "QZDEPCTA",
         [](const Company& c) {
             const fs::path ntx = findIn(c.payroll(), "QZDEPCTA.NTX");
             dbf::OpenOptions o;
             o.driver = "DBFNTX";
             auto t = dbf::Table::open(findIn(c.payroll(), "QZDEPCTA.BD").string(), o);
             dbf::TagOptions unique;
             unique.unique = true;
             dbf::NtxFile::create(ntx.string(), "DEP_CODDEP+DEP_CODCON", unique,
                                  dbf::bindToTable(*t, "DEP_CODDEP+DEP_CODCON", ""))
                 ->flush();
         },
         {}, {},
         {"el índice QZDEPCTA.NTX no es el de la empresa para la tabla QZDEPCTA (orden QZDEPCTA, el 1 de la tabla: "
          "es UNIQUE"},
         Mend::Rebuilt, {"QZDEPCTA: reconstruidos los índices (QZDEPCTA.NTX; 1 orden"}},
        {"a unique tag in an index the rebuild's user may not write", "QZFAC", remadeQzfac2(true, false, ""),
         kInfvenc, infvenc, {notCompanys + "es UNIQUE"}, Mend::WriteRefused,
         {"QZFAC: no se puede escribir el índice QZFAC.cdx de la tabla QZFAC (este usuario no tiene permiso para "
          "escribir en ese archivo); no se ha cambiado nada: ejecute el comando como un usuario que pueda "
          "escribirlo",
          "y vuelva a ejecutar `reportes --rebuild-indexes QZFAC`"}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Company c = copyOfDemo("notours" + std::to_string(++n));
        k.spoil(c);
        const std::string table = k.table;
        const auto before = [&] {
            std::map<std::string, std::string> files;
            for (const auto& e : fs::directory_iterator(c.folder()))
                if (lower(e.path().stem().string()) == lower(table))
                    files[e.path().filename().string()] =
                        e.is_regular_file() ? slurp(e.path()) : std::to_string(static_cast<int>(e.status().type()));
            return files;
        }();

        if (!k.entry.empty()) {
            const Outcome refused = reportes(c, "refused", k.entry, k.script(c.year));
            EXPECT_EQ(refused.status, 1) << refused.out;
            for (const std::string& part : k.says)
                EXPECT_NE(refused.log.find(part), std::string::npos) << part << "\n" << refused.log << refused.out;
        }

        const Outcome found = reportes(c, "found", {"--check-indexes"});
        EXPECT_EQ(found.status, 1) << found.out;
        for (const std::string& part : k.says)
            EXPECT_NE(linesOf(found.out, table).find(part), std::string::npos) << part << "\n" << found.out;
        const std::string last = lastLine(found.out);
        if (k.mend == Mend::Refused) {
            // Named among what to see to first, and left out of the rebuild.
            EXPECT_NE(last.find("revisar la tabla " + table + ":"), std::string::npos) << last;
            EXPECT_EQ(toRebuild(last), "") << last;
        } else {
            EXPECT_EQ(toRebuild(last), table) << last;
        }

        // The index made read-only. Root writes a file whatever its mode:
        // the rebuild then runs as another user, who may read and write the
        // company but not the index.
        const bool asNobody = k.mend == Mend::WriteRefused && ::geteuid() == 0;
        if (asNobody) {
            fs::permissions(c.root, fs::perms::all);
            for (const auto& e : fs::recursive_directory_iterator(c.root))
                fs::permissions(e.path(), e.is_directory() ? fs::perms::all
                                                           : fs::perms::owner_all | fs::perms::group_all |
                                                                 fs::perms::others_read | fs::perms::others_write);
        }
        if (k.mend == Mend::WriteRefused) ASSERT_EQ(::chmod(c.cdx().c_str(), 0444), 0);
        const Outcome rebuilt = reportes(c, "rebuild", {kRebuild, table}, {}, asNobody);
        EXPECT_EQ(rebuilt.status, k.mend == Mend::Rebuilt ? 0 : 1) << rebuilt.out;
        for (const std::string& part : k.rebuildSays)
            EXPECT_NE(rebuilt.out.find(part), std::string::npos) << part << "\n" << rebuilt.out;
        EXPECT_EQ(rebuilt.out.find("cannot"), std::string::npos) << rebuilt.out;
        if (k.mend != Mend::Rebuilt) {
            // Nothing of the table's was touched.
            std::map<std::string, std::string> after;
            for (const auto& e : fs::directory_iterator(c.folder()))
                if (lower(e.path().stem().string()) == lower(table))
                    after[e.path().filename().string()] =
                        e.is_regular_file() ? slurp(e.path()) : std::to_string(static_cast<int>(e.status().type()));
            EXPECT_TRUE(after == before) << "the table's files changed";
            continue;
        }
        // The catalogue's tags, as the catalogue defines them.
        const auto def = core::findTable(table);
        ASSERT_TRUE(def);
        std::vector<TagRead> tags;
        if (def->index == core::IndexKind::Ntx) {
            for (const core::TagDef& d : def->tags) {
                const auto ntx = dbf::NtxFile::open(findIn(c.payroll(), d.name + ".NTX").string(), true);
                const dbf::KeyIndex& k = ntx->index();
                tags.push_back({k.name, k.keyExpr, k.forExpr, k.unique, k.descending, {}});
            }
        } else {
            tags = readTags(findIn(c.folder(), table + ".cdx"), false);
        }
        ASSERT_EQ(tags.size(), def->tags.size());
        for (std::size_t i = 0; i < tags.size(); ++i) {
            EXPECT_EQ(tags[i].name, def->tags[i].name);
            EXPECT_EQ(tags[i].key, def->tags[i].key);
            EXPECT_EQ(tags[i].forExpr, def->tags[i].forExpr);
            EXPECT_EQ(tags[i].descending, def->tags[i].descending);
            EXPECT_FALSE(tags[i].unique) << tags[i].name;
        }
        const Outcome check = reportes(c, "check", {"--check-indexes"});
        EXPECT_EQ(check.status, 0) << check.out;
        if (k.entry.empty()) continue;
        const Outcome runs = reportes(c, "runs", k.entry, k.script(c.year));
        EXPECT_EQ(runs.status, 0) << runs.out << runs.log;
    }
}

namespace {

// The production-index flag of a table's header (byte 28, bit 0).
bool productionFlag(const fs::path& table) {
    const std::string h = slurp(table);
    return h.size() > 28 && (static_cast<unsigned char>(h[28]) & 0x01) != 0;
}

void setProductionFlag(const fs::path& table, bool on) {
    std::fstream f(table, std::ios::binary | std::ios::in | std::ios::out);
    char b = 0;
    f.seekg(28);
    f.get(b);
    b = static_cast<char>(on ? (b | 0x01) : (b & ~0x01));
    f.seekp(28);
    f.put(b);
}

// What stands under a name: a symbolic link's target, else the file's bytes.
std::string standing(const fs::path& p) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec))) return "-> " + fs::read_symlink(p, ec).string();
    return slurp(p);
}

}  // namespace

// Links where QZFAC's index belongs (a symbolic and a hard link to the
// purchases' index, a symbolic link to nothing, one that leads round to
// itself) and the flag that makes the suite open a production index with
// its table: each through the check and the rebuild. A link into another
// file of the company is named with its target, never written through (the
// purchases' files stay byte for byte), and told how it is taken away; once
// it is, the rebuild mends QZFAC. A link to a file of QZFAC's own elsewhere
// is read and rebuilt through as a file. A rebuild sets the flag when it is
// off, or, when this user may not write the table, says so and changes
// nothing.
TEST(RebuildIndexes, ALinkWhereAnIndexBelongsIsNamedAndTheFlagIsSet) {
    struct Case {
        const char* what;
        std::function<void(const Company&)> make;
        std::vector<std::string> checkSays;  // in QZFAC's line of the check
        bool aLink;                          // a link the rebuild cannot mend until it is taken away
        bool asNobody;                       // the rebuild by a user who may write the index but not the table
        std::vector<std::string> rebuildSays;
        std::vector<std::string> purchasesSay = {"QZCOM  QZCOM.cdx: concuerda con la tabla"};  // QZCOM's line
    };
    const auto qzcom = [](const Company& c) { return findIn(c.folder(), "QZCOM.cdx"); };
    const auto elsewhere = [](const Company& c) { return c.root / "ELSEWHERE" / "QZFAC.cdx"; };
    const std::string rebuildQzfac = "y después reconstruya el índice con `reportes --rebuild-indexes QZFAC`";
    const std::vector<Case> cases = {
        {"a symbolic link to the purchases' index",
         [&](const Company& c) {
             fs::remove(c.cdx());
             fs::create_symlink(qzcom(c).filename(), c.folder() / "QZFAC.cdx");
         },
         {"QZFAC  QZFAC.cdx: el índice QZFAC.cdx de la tabla QZFAC es un enlace simbólico a QZCOM.cdx, que es el "
          "índice QZCOM.cdx de la tabla QZCOM: los reportes de QZFAC no pueden usarlo, y reconstruirlo escribiría "
          "en ese archivo; borre el enlace QZFAC.cdx (solo el enlace: QZCOM.cdx queda como está) " + rebuildQzfac},
         true, false, {"(no se ha cambiado nada)"}},
        {"a hard link to the purchases' index",
         [&](const Company& c) {
             fs::remove(c.cdx());
             fs::create_hard_link(qzcom(c), c.folder() / "QZFAC.cdx");
         },
         {"QZFAC  QZFAC.cdx: el índice QZFAC.cdx de la tabla QZFAC es el mismo archivo que el índice QZCOM.cdx de "
          "la tabla QZCOM (un enlace duro: dos nombres de un solo archivo)",
          "borre el nombre QZFAC.cdx (solo ese nombre: el archivo sigue como QZCOM.cdx) y después reconstruya el "
          "índice con `reportes --rebuild-indexes QZFAC`"},
         true, false, {"(no se ha cambiado nada)"},
         // The same file under the purchases' name: the name to take away
         // is QZFAC's, whose tags it does not hold.
         {"QZCOM  QZCOM.cdx: el índice QZCOM.cdx de la tabla QZCOM es el mismo archivo que el índice QZFAC.cdx de "
          "la tabla QZFAC (un enlace duro: dos nombres de un solo archivo), y cada uno necesita el suyo: el archivo "
          "tiene las etiquetas de QZCOM, pero reconstruir uno de los dos escribiría en el otro",
          "borre el nombre QZFAC.cdx (solo ese nombre: el archivo sigue como QZCOM.cdx) y después reconstruya el "
          "índice con `reportes --rebuild-indexes QZFAC`"}},
        {"a symbolic link to nothing, in a folder that is not there",
         [&](const Company& c) {
             fs::remove(c.cdx());
             fs::create_symlink(elsewhere(c), c.folder() / "QZFAC.cdx");
         },
         {"QZFAC  QZFAC.cdx: el índice QZFAC.cdx de la tabla QZFAC es un enlace simbólico a ",
          "ELSEWHERE/QZFAC.cdx, que no existe: ni los reportes ni la reconstrucción pueden usarlo; borre el enlace "
          "QZFAC.cdx (o vuelva a poner en su sitio el archivo al que apunta) " + rebuildQzfac},
         true, false, {"(no se ha cambiado nada)"}},
        {"a symbolic link that leads round to itself",
         [&](const Company& c) {
             fs::remove(c.cdx());
             fs::create_symlink("QZFAC.lnk", c.folder() / "QZFAC.cdx");
             fs::create_symlink("QZFAC.cdx", c.folder() / "QZFAC.lnk");
         },
         {"QZFAC  QZFAC.cdx: el índice QZFAC.cdx de la tabla QZFAC es un enlace simbólico que no lleva a ningún "
          "archivo (apunta a QZFAC.lnk, y de enlace en enlace vuelve sobre sí mismo): ni los reportes ni la "
          "reconstrucción pueden usarlo; borre el enlace QZFAC.cdx " + rebuildQzfac},
         true, false, {"(no se ha cambiado nada)"}},
        {"a symbolic link to an index of QZFAC's own elsewhere, its tag made unique",
         [&](const Company& c) {
             remadeQzfac2(true, false, "")(c);
             fs::create_directories(elsewhere(c).parent_path());
             fs::rename(c.cdx(), elsewhere(c));
             fs::create_symlink(elsewhere(c), c.folder() / "QZFAC.cdx");
         },
         {"el índice QZFAC.cdx no es el de la empresa para la tabla QZFAC (orden QZFAC2, el 2 de la tabla: es "
          "UNIQUE"},
         false, false, {"QZFAC: reconstruidos los índices (QZFAC.cdx; 5 órdenes"}},
        {"the flag off, the table writable", [](const Company& c) { setProductionFlag(c.table(), false); },
         {"QZFAC  QZFAC.cdx: concuerda con la tabla (5 órdenes"}, false, false,
         {"QZFAC: reconstruidos los índices (QZFAC.cdx; 5 órdenes"}},
        {"the flag off, the table not writable by the rebuild's user",
         [](const Company& c) { setProductionFlag(c.table(), false); },
         {"QZFAC  QZFAC.cdx: concuerda con la tabla (5 órdenes"}, false, true,
         {"QZFAC: la cabecera de la tabla QZFAC.dbf no la marca como tabla con índice estructural (byte 28), y sin "
          "esa marca el sistema administrativo no abre el índice con la tabla; la reconstrucción la pone, pero no "
          "puede escribir en la tabla (este usuario no tiene permiso para escribir en ese archivo); no se ha "
          "cambiado nada: ejecute el comando como un usuario que pueda escribir la tabla QZFAC.dbf",
          "y vuelva a ejecutar `reportes --rebuild-indexes QZFAC`"}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Company c = copyOfDemo("link" + std::to_string(++n));
        const std::string purchases = slurp(qzcom(c));
        const std::string purchasesTable = slurp(findIn(c.folder(), "QZCOM.dbf"));
        const std::vector<TagRead> own = readTags(c.cdx());
        k.make(c);
        const std::string index = standing(c.folder() / "QZFAC.cdx");
        const std::string table = slurp(c.table());
        const auto purchasesAsThey = [&](const char* when) {
            EXPECT_TRUE(slurp(qzcom(c)) == purchases) << "the purchases' index changed " << when;
            EXPECT_TRUE(slurp(findIn(c.folder(), "QZCOM.dbf")) == purchasesTable) << "QZCOM changed " << when;
        };

        const Outcome found = reportes(c, "found", {"--check-indexes"});
        for (const std::string& part : k.checkSays)
            EXPECT_NE(linesOf(found.out, "QZFAC").find(part), std::string::npos) << part << "\n" << found.out;
        for (const std::string& part : k.purchasesSay)
            EXPECT_NE(linesOf(found.out, "QZCOM").find(part), std::string::npos) << part << "\n" << found.out;
        EXPECT_EQ(found.out.find("falta el índice QZFAC.cdx"), std::string::npos) << found.out;
        if (k.aLink) {
            // Among the tables to see to first, not to rebuild.
            const std::string last = lastLine(found.out);
            EXPECT_EQ(found.status, 1) << found.out;
            EXPECT_NE(last.find("o se pudo revisar la"), std::string::npos) << last;
            EXPECT_NE(last.find("QZFAC"), std::string::npos) << last;
            EXPECT_EQ(toRebuild(last), "") << last;
        }
        purchasesAsThey("by the check");
        if (k.purchasesSay.size() > 1) {
            // The purchases' rebuild does not write through the other name.
            const Outcome r = reportes(c, "purchases", {kRebuild, "QZCOM"});
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find("QZCOM: el índice QZCOM.cdx de la tabla QZCOM es el mismo archivo"), std::string::npos)
                << r.out;
            purchasesAsThey("by the purchases' rebuild");
        }

        if (k.asNobody) {
            // Root writes a file whatever its mode: the rebuild runs as a
            // user who may write the company and the index, not the table.
            fs::permissions(c.root, fs::perms::all);
            for (const auto& e : fs::recursive_directory_iterator(c.root))
                fs::permissions(e.path(), e.is_directory() ? fs::perms::all
                                                           : fs::perms::owner_all | fs::perms::group_all |
                                                                 fs::perms::others_read | fs::perms::others_write);
            ASSERT_EQ(::chmod(c.table().c_str(), 0444), 0);
        }
        struct stat before {};
        const bool there = ::stat((c.folder() / "QZFAC.cdx").c_str(), &before) == 0;
        const Outcome rebuilt = reportes(c, "rebuild", {kRebuild, "QZFAC"}, {}, k.asNobody && ::geteuid() == 0);
        const bool refused = k.aLink || k.asNobody;
        EXPECT_EQ(rebuilt.status, refused ? 1 : 0) << rebuilt.out;
        for (const std::string& part : k.rebuildSays)
            EXPECT_NE(rebuilt.out.find(part), std::string::npos) << part << "\n" << rebuilt.out;
        // A link is named by the rebuild as by the check.
        for (const std::string& part : k.aLink ? k.checkSays : std::vector<std::string>{}) {
            const std::string said = part.substr(part.find(": ") + 2);
            EXPECT_NE(rebuilt.out.find(said), std::string::npos) << said << "\n" << rebuilt.out;
        }
        EXPECT_EQ(rebuilt.out.find("libere espacio"), std::string::npos) << rebuilt.out;
        EXPECT_EQ(rebuilt.out.find("cannot"), std::string::npos) << rebuilt.out;
        purchasesAsThey("by the rebuild");
        if (refused) {
            EXPECT_TRUE(standing(c.folder() / "QZFAC.cdx") == index) << "QZFAC's index changed";
            EXPECT_TRUE(slurp(c.table()) == table) << "QZFAC changed";
            if (k.asNobody) {
                EXPECT_FALSE(productionFlag(c.table()));
            }
            if (!k.aLink) continue;
            // The way on: the link taken away, the rebuild mends QZFAC.
            ASSERT_TRUE(fs::remove(c.folder() / "QZFAC.cdx"));
            const Outcome mended = reportes(c, "mended", {kRebuild, "QZFAC"});
            EXPECT_EQ(mended.status, 0) << mended.out;
            purchasesAsThey("by the rebuild after the link went");
        } else {
            // Written in place (through the link, the same file elsewhere).
            if (index.rfind("-> ", 0) == 0) {
                EXPECT_EQ(standing(c.folder() / "QZFAC.cdx"), index) << "the link went";
            }
            struct stat after {};
            ASSERT_TRUE(there);
            ASSERT_EQ(::stat((c.folder() / "QZFAC.cdx").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the index is another file";
        }
        EXPECT_TRUE(productionFlag(c.table()));
        const std::vector<TagRead> tags = readTags(c.cdx());
        expectCatalogueTags(tags);
        for (std::size_t i = 0; i < tags.size() && i < own.size(); ++i)
            EXPECT_EQ(tags[i].entries, own[i].entries) << tags[i].name;
        const Outcome check = reportes(c, "check", {"--check-indexes"});
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_NE(check.out.find("QZFAC  QZFAC.cdx: concuerda con la tabla (5 órdenes"), std::string::npos)
            << check.out;
        purchasesAsThey("at the end");
        const Outcome runs = reportes(c, "runs", kInfvenc, infvencScript(c.year));
        EXPECT_EQ(runs.status, 0) << runs.out << runs.log;
    }
}

// A rebuild on a drive that is full or mounted read-only: refused before
// anything is written, in Spanish, naming the file, the cause and what to
// do; the index stays as it was (refused by the report as before).
TEST(RebuildIndexes, AFullOrReadOnlyDriveIsToldAndTheIndexLeftAsItWas) {
    const Company spoiled = copyOfDemo("drive");
    remadeQzfac2(true, false, "")(spoiled);
    testdisk::SmallDisk disk(kBase / "drive-disk", 64ul << 20);
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    Company c = spoiled;
    c.root = disk.dir() / "root";
    fs::copy(spoiled.root, c.root, fs::copy_options::recursive);
    const std::string before = slurp(c.cdx());
    const auto refusedAsBefore = [&](const char* dir) {
        const Outcome r = reportes(c, dir, kInfvenc, infvencScript(c.year));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.log.find("es UNIQUE"), std::string::npos) << r.log;
    };
    {
        disk.fillLeaving(16 * 1024);
        const Outcome r = reportes(c, "full", {kRebuild, "QZFAC"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("QZFAC: no se puede escribir el índice QZFAC.cdx de la tabla QZFAC (no queda espacio "
                             "suficiente en el disco: hacen falta unos "),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("no se ha cambiado nada: libere espacio en el disco y vuelva a ejecutar `reportes "
                             "--rebuild-indexes QZFAC`"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(slurp(c.cdx()) == before) << "the index changed";
        fs::remove(disk.dir() / ".filler");
    }
    {
        ASSERT_EQ(::mount(nullptr, disk.dir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
        const Outcome r = reportes(c, "readonly", {kRebuild, "QZFAC"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("QZFAC: no se puede escribir el índice QZFAC.cdx de la tabla QZFAC (la unidad donde "
                             "está es de solo lectura); no se ha cambiado nada: ejecútelo donde esa unidad pueda "
                             "escribirse"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("cannot"), std::string::npos) << r.out;
        refusedAsBefore("readonly-run");
        ASSERT_EQ(::mount(nullptr, disk.dir().c_str(), nullptr, MS_REMOUNT, nullptr), 0) << std::strerror(errno);
    }
    EXPECT_TRUE(slurp(c.cdx()) == before) << "the index changed";
    refusedAsBefore("still");
    // With room and the right to write, the same command mends it.
    EXPECT_EQ(reportes(c, "mended", {kRebuild, "QZFAC"}).status, 0);
    EXPECT_EQ(reportes(c, "runs", kInfvenc, infvencScript(c.year)).status, 0);
}
