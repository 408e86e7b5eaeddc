// The runner's own index commands on a demo company, run as a person runs
// them: `reportes --check-indexes` finds a stale index and says so with
// status 1, `reportes --rebuild-indexes TABLE` mends it in place, and the
// report then runs; a table held open by another program, or a name that
// is no table of the reports, is refused with nothing changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <chrono>
#include <thread>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/table.h"
#include "tests/dbfindex/processes.h"
#include "tools/demo/demo.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

using testfiles::slurp;
using testfiles::lower;
using testfiles::findIn;

const fs::path kBase = fs::absolute("runs") / "index_commands";

// A demo company of its own, written afresh.
struct Company {
    fs::path root;
    std::string year;
    fs::path folder() const { return root / "VURUZORE"; }
    fs::path payroll() const { return findIn(findIn(root, "QZNM"), "PELDRANO"); }
};
Company freshCompany(const std::string& name) {
    dbf::installIndexDrivers();
    Company c;
    c.root = kBase / name;
    fs::remove_all(c.root);
    const demo::Summary s = demo::generate({.root = c.root.string(), .seed = 1});
    c.year = s.workingDate.substr(6, 4);
    return c;
}

struct Outcome {
    int status = -1;
    std::string out;  // standard output
};

// Runs reportes with `args` on the company, in `dir`, under the command
// `wrap` when one is given; bounded by timeout(1).
Outcome reportes(const Company& c, const std::string& dir, const std::vector<std::string>& args,
             const std::vector<std::string>& script = {}, const std::vector<std::string>& wrap = {}) {
    const fs::path cwd = kBase / (c.root.filename().string() + "_" + dir);
    fs::remove_all(cwd);
    fs::create_directories(cwd);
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
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int out = ::open((cwd / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        const int err = ::open((cwd / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, 2);
        std::vector<const char*> argv = {"timeout", "120"};
        for (const auto& w : wrap) argv.push_back(w.c_str());
        argv.push_back(REPORTES_BIN);
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        ::execvp("timeout", const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    Outcome r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(cwd / "stdout.txt") + slurp(cwd / "stderr.txt");
    return r;
}

// The lines of an output that begin with `table`.
std::string linesOf(const std::string& out, const std::string& table) {
    std::istringstream in(out);
    std::string line, got;
    while (std::getline(in, line))
        if (line.rfind(table + "  ", 0) == 0 || line.rfind(table + ":", 0) == 0) got += line + "\n";
    return got;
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

// Another program holding a table open (shared, or alone) until it is ended.
class SharedHolder {
public:
    explicit SharedHolder(const fs::path& table, bool shared = true) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            auto t = dbf::Table::open(table.string(), {.shared = shared, .driver = "DBFNTX"});
            char ok = 'x';
            (void)!::write(ready[1], &ok, 1);
            // Bounded: ends by itself should the test not end it.
            ::alarm(120);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char ch = 0;
        held_ = ::read(ready[0], &ch, 1) == 1;
        ::close(ready[0]);
    }
    ~SharedHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// Another program adding a customer, as a person filling its form after
// APPEND BLANK: the new record appended and locked, its keys not yet
// written, until the test lets it write them (or ends it before).
class AddingCustomer {
public:
    explicit AddingCustomer(const fs::path& table) {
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
            // Bounded: ends by itself should the test not end it.
            ::alarm(300);
            auto t = dbf::Table::open(table.string(), {.shared = true, .driver = "DBFCDX"});
            const char ok = t->append() ? 'a' : 'x';
            (void)!::write(ready[1], &ok, 1);
            char ch = 0;
            if (::read(go[0], &ch, 1) != 1) ::_exit(1);
            t->put("CLI_CODIGO", xb::Value::text("99999991"));
            t->put("CLI_NOMBRE", xb::Value::text("CLIENTE NUEVO"));
            t->commit();
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char ch = 0;
        adding_ = ::read(ready[0], &ch, 1) == 1 && ch == 'a';
        ::close(ready[0]);
    }
    ~AddingCustomer() {
        if (go_ >= 0) ::close(go_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool adding() const { return adding_; }
    // Lets it write the customer and its keys; whether it did.
    bool finish() {
        if (pid_ <= 0 || ::write(go_, "c", 1) != 1) return false;
        int st = 0;
        const bool done = ::waitpid(pid_, &st, 0) == pid_ && WIFEXITED(st) && WEXITSTATUS(st) == 0;
        pid_ = -1;
        return done;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool adding_ = false;
};

const char* const kCheck = "--check-indexes";
const char* const kRebuild = "--rebuild-indexes";

// Every file under a folder: its bytes and its times of modification and of
// status change.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + " ";
        if (S_ISREG(st.st_mode)) what += slurp(e.path());
        files[fs::relative(e.path(), root).string()] = what;
    }
    return files;
}

// The files that differ between two looks at a folder (made, gone or changed).
std::string changed(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [name, what] : before)
        if (!after.count(name) || after.at(name) != what) names += name + "\n";
    for (const auto& [name, what] : after)
        if (!before.count(name)) names += name + "\n";
    return names;
}

// The last line of an output.
std::string lastLine(const std::string& out) {
    std::istringstream in(out);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

}  // namespace

TEST(IndexCommands, HelpSaysHowTheProgramIsCalled) {
    const Company c{kBase / "none", ""};
    const Outcome r = reportes(c, "help", {"--help"});
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* part : {"reportes 'ENTRADA()'", "reportes --check-indexes", "reportes --rebuild-indexes TABLA",
                             "reportes --help"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    // Every variable of the environment that the program's code reads is
    // named (the environment-reading calls of the sources), and where the
    // check keeps what it remembers.
    std::set<std::string> read;
    const std::regex call(R"re(getenv\("([A-Z_]+)"\)|env\.value\("([A-Z_]+)"\))re");
    for (const char* dir : {"core", "platform", "reports", "launcher"})
        for (const auto& e : fs::recursive_directory_iterator(fs::path(REPORTES_SOURCE_DIR) / dir)) {
            if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
            std::ifstream in(e.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m)
                read.insert((*m)[1].matched ? (*m)[1].str() : (*m)[2].str());
        }
    for (const char* also : {"VISUAL", "EDITOR"}) read.insert(also);  // read by a loop over their names
    EXPECT_GE(read.size(), 10u);
    for (const std::string& v : read) EXPECT_NE(r.out.find(v), std::string::npos) << v << "\n" << r.out;
    EXPECT_NE(r.out.find("$XDG_CACHE_HOME/reportes/index-checks"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("~/.cache/reportes/index-checks"), std::string::npos) << r.out;
    const Outcome bad = reportes(c, "unknown", {"--no-such-thing"});
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find("--no-such-thing"), std::string::npos) << bad.out;
}

// The check only reads: the settings file and every other file of the drive
// keep their bytes and times. A table gone while its index stayed, and an
// index gone while its table stayed, are named with status 1; the last line
// gives the one command that rebuilds every table whose index it found
// wanting, and names the table that a rebuild cannot mend.
TEST(IndexCommands, CheckWritesNothingAndItsLastLineSaysWhatToDo) {
    const Company c = freshCompany("readonly");
    const fs::path ini = findIn(findIn(c.folder(), "exe"), "VURUZORE.Ini");
    ASSERT_TRUE(fs::exists(ini));
    struct stat iniBefore {};
    ASSERT_EQ(::stat(ini.c_str(), &iniBefore), 0);
    const std::string iniBytes = slurp(ini);
    {
        const auto before = filesUnder(c.root);
        const Outcome r = reportes(c, "check0", {kCheck});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(lastLine(r.out).rfind("Todos los índices concuerdan con sus tablas (", 0), 0u) << r.out;
        EXPECT_EQ(changed(before, filesUnder(c.root)), "");
        struct stat iniAfter {};
        ASSERT_EQ(::stat(ini.c_str(), &iniAfter), 0);
        EXPECT_TRUE(slurp(ini) == iniBytes);
        EXPECT_EQ(iniAfter.st_mtim.tv_sec, iniBefore.st_mtim.tv_sec);
        EXPECT_EQ(iniAfter.st_mtim.tv_nsec, iniBefore.st_mtim.tv_nsec);
    }
    // The invoices gone (their index stayed), the customers' index gone (the
    // table stayed), a payroll row's concept edited without its index.
    const fs::path fac = findIn(c.folder(), "QZFAC.dbf");
    const fs::path kept = kBase / "readonly_QZFAC.dbf";
    fs::copy_file(fac, kept, fs::copy_options::overwrite_existing);
    fs::remove(fac);
    fs::remove(findIn(c.folder(), "QZCLI.cdx"));
    withoutIndex(findIn(c.payroll(), "QZDEPCTA.BD"), [](dbf::Table& t) {
        t.goTo(2);
        t.put("DEP_CODCON", xb::Value::text("Z999"));
    });
    {
        const auto before = filesUnder(c.root);
        const Outcome r = reportes(c, "check1", {kCheck});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(changed(before, filesUnder(c.root)), "");
        EXPECT_NE(linesOf(r.out, "QZFAC").find("QZFAC  QZFAC.cdx: no se encuentra la tabla QZFAC"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(linesOf(r.out, "QZCLI").find("falta el índice QZCLI.cdx de la tabla QZCLI"), std::string::npos)
            << r.out;
        const std::string last = lastLine(r.out);
        EXPECT_EQ(last.rfind("Hay índices que no concuerdan con sus tablas: reconstrúyalos con "
                             "`reportes --rebuild-indexes ",
                             0),
                  0u)
            << last;
        // The one command: every table whose index was found wanting, and
        // none that the rebuild cannot mend.
        const std::size_t from = last.find("--rebuild-indexes ") + 18, to = last.find('`', from);
        ASSERT_NE(to, std::string::npos) << last;
        std::istringstream named(last.substr(from, to - from));
        std::set<std::string> tables{std::istream_iterator<std::string>(named), std::istream_iterator<std::string>()};
        EXPECT_EQ(tables, (std::set<std::string>{"QZCLI", "QZDEPCTA"})) << last;
        EXPECT_NE(last.find("no se pudo revisar la tabla QZFAC"), std::string::npos) << last;
        // As told: the command run, then the check again.
        std::vector<std::string> args = {kRebuild};
        args.insert(args.end(), tables.begin(), tables.end());
        EXPECT_EQ(reportes(c, "rebuild", args).status, 0);
    }
    {
        const Outcome r = reportes(c, "check2", {kCheck});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(lastLine(r.out).rfind("No se pudo revisar la tabla QZFAC: ", 0), 0u) << r.out;
    }
    fs::copy_file(kept, fac);
    const Outcome r = reportes(c, "check3", {kCheck});
    EXPECT_EQ(r.status, 0) << r.out;
}

// Stale indexes of a document table (CDX) and of a payroll table (NTX) and a
// production index that was not restored: found, rebuilt, found agreeing,
// and the report runs.
TEST(IndexCommands, CheckFindsStaleIndexesAndRebuildMendsThem) {
    const Company c = freshCompany("mend");
    {
        const Outcome r = reportes(c, "check0", {kCheck});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Todos los índices concuerdan con sus tablas"), std::string::npos) << r.out;
        EXPECT_NE(linesOf(r.out, "QZFAC").find("QZFAC  QZFAC.cdx: concuerda con la tabla"), std::string::npos)
            << r.out;
        EXPECT_NE(linesOf(r.out, "QZDEPCTA").find("QZDEPCTA  QZDEPCTA.NTX: concuerda con la tabla"),
                  std::string::npos)
            << r.out;
    }
    // An invoice of the first year re-dated into the second by a program
    // that keeps no index; a payroll row's concept edited likewise; the
    // customers' index lost.
    withoutIndex(findIn(c.folder(), "QZFAC.dbf"), [&](dbf::Table& t) {
        t.goTo(1);
        t.put("FAC_FECHA", xb::Value::date(xb::date::fromYmd(std::stoi(c.year), 6, 15)));
    });
    withoutIndex(findIn(c.payroll(), "QZDEPCTA.BD"), [](dbf::Table& t) {
        t.goTo(2);
        t.put("DEP_CODCON", xb::Value::text("Z999"));
    });
    fs::remove(findIn(c.folder(), "QZCLI.cdx"));
    {
        const Outcome r = reportes(c, "check1", {kCheck});
        EXPECT_EQ(r.status, 1) << r.out;
        const std::string fac = linesOf(r.out, "QZFAC");
        EXPECT_NE(fac.find("QZFAC  QZFAC.cdx: Error DBF/3002"), std::string::npos) << r.out;
        EXPECT_NE(fac.find("el índice no concuerda con la tabla QZFAC (orden QZFAC"), std::string::npos) << r.out;
        EXPECT_NE(fac.find("reconstruya el índice con `reportes --rebuild-indexes QZFAC` o con el sistema "
                           "administrativo"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(linesOf(r.out, "QZDEPCTA").find("no concuerda con la tabla QZDEPCTA (orden QZDEPCTA"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(linesOf(r.out, "QZCLI").find("falta el índice QZCLI.cdx de la tabla QZCLI; reconstruya"),
                  std::string::npos)
            << r.out;
        // The tables left alone still agree.
        EXPECT_NE(linesOf(r.out, "QZINV").find("concuerda con la tabla"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Hay índices que no concuerdan con sus tablas"), std::string::npos) << r.out;
    }
    {
        const Outcome r = reportes(c, "rebuild", {kRebuild, "QZFAC", "qzdepcta", "QZCLI"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("QZFAC: reconstruidos los índices (QZFAC.cdx;"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("QZDEPCTA: reconstruidos los índices (QZDEPCTA.NTX; 1 orden"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("QZCLI: reconstruidos los índices (QZCLI.cdx;"), std::string::npos) << r.out;
    }
    {
        const Outcome r = reportes(c, "check2", {kCheck});
        EXPECT_EQ(r.status, 0) << r.out;
    }
    // The sales book of the second year runs, the re-dated invoice in it.
    const Outcome book = reportes(c, "book",
                              {"INFLV8()"},
                              {"type cRgo_I1 01/01/" + c.year, "type cRgo_F1 31/12/" + c.year, "press &Aceptar",
                               "close-preview", "press &Salida a Excel", "press &Salir"});
    EXPECT_EQ(book.status, 0) << book.out;
}

// A customer another program is adding (its record locked, its keys not
// yet written), for longer than a run waits for its keys, is no stale
// index: the report runs without it and tells the person so in a box, and
// the check says another program holds a record without keys; once the
// program writes it, every index agrees. A record left without keys by a
// program that ended is stale.
TEST(IndexCommands, RecordsAnotherProgramIsAddingAreNoStaleIndex) {
    const Company c = freshCompany("adding");
    const fs::path table = findIn(c.folder(), "QZCLI.dbf");
    const std::vector<std::string> listing = {"press &Aceptar", "cancel", "close-preview", "press Salida a &Excel",
                                              "press &Salir"};
    auto noRebuild = [](const Outcome& r) {
        EXPECT_EQ(r.out.find("rebuild-indexes"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("reconstru"), std::string::npos) << r.out;
    };
    {
        AddingCustomer other(table);
        ASSERT_TRUE(other.adding());
        {
            // The index file lacks the new record's keys meanwhile.
            auto t = dbf::Table::open(table.string(), {.shared = true, .driver = "DBFCDX"});
            EXPECT_EQ(t->order(1).countKeys() + 1, t->recCount());
        }
        const Outcome run = reportes(c, "adding_run", {"INFCLIEN()"},
                                     {"press &Aceptar", "answer ok", "cancel", "close-preview",
                                      "press Salida a &Excel", "press &Salir"});
        EXPECT_EQ(run.status, 0) << run.out;
        const fs::path log = kBase / "adding_adding_run" / "error.log";
        EXPECT_FALSE(fs::exists(log)) << slurp(log);
        noRebuild(run);
        // Told once, though the workbook reads the table again.
        const std::string transcript = slurp(kBase / "adding_adding_run" / "transcript.txt");
        const std::string notice = "box alert [Listado incompleto]: La tabla QZCLI tiene 1 registro que otro "
                                   "programa mantiene bloqueado";
        EXPECT_NE(transcript.find(notice), std::string::npos) << transcript;
        EXPECT_EQ(transcript.find(notice), transcript.rfind(notice)) << transcript;
        const Outcome check = reportes(c, "adding_check", {kCheck});
        EXPECT_EQ(check.status, 2) << check.out;
        EXPECT_NE(linesOf(check.out, "QZCLI").find("QZCLI  QZCLI.cdx: la tabla QZCLI tiene 1 registro que otro "
                                                   "programa mantiene bloqueado y que aún no tiene sus claves en "
                                                   "el índice QZCLI.cdx"),
                  std::string::npos)
            << check.out;
        EXPECT_NE(lastLine(check.out).find("la tabla QZCLI tiene registros sin claves en el índice que otro programa "
                                           "mantiene bloqueados"),
                  std::string::npos)
            << check.out;
        EXPECT_NE(linesOf(check.out, "QZFAC").find("concuerda con la tabla"), std::string::npos) << check.out;
        noRebuild(check);
        EXPECT_TRUE(other.finish());
    }
    {
        const Outcome check = reportes(c, "added_check", {kCheck});
        EXPECT_EQ(check.status, 0) << check.out;
        // The customer is listed once its program wrote it.
        const Outcome run = reportes(c, "added_run", {"INFCLIEN()"}, listing);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(slurp(kBase / "adding_added_run" / "Listado_de_Clientes_001.txt").find("CLIENTE NUEVO"),
                  std::string::npos);
    }
    // A program ended before it wrote the keys: its record stays without
    // them, unlocked, and that is a stale index.
    {
        AddingCustomer other(table);
        ASSERT_TRUE(other.adding());
    }
    const Outcome check = reportes(c, "left_check", {kCheck});
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_NE(linesOf(check.out, "QZCLI").find("reconstruya el índice con `reportes --rebuild-indexes QZCLI`"),
              std::string::npos)
        << check.out;
}

// The rebuild holds the table exclusively: while another program has it
// open it refuses, naming the table, and no file changes.
TEST(IndexCommands, RebuildIsRefusedWhileAnotherProgramHoldsTheTable) {
    const Company c = freshCompany("held");
    const fs::path dbfFile = findIn(c.folder(), "QZFAC.dbf"), cdxFile = findIn(c.folder(), "QZFAC.cdx");
    withoutIndex(dbfFile, [](dbf::Table& t) { t.append(); });
    const std::string dbfBefore = slurp(dbfFile), cdxBefore = slurp(cdxFile);
    {
        SharedHolder holder(dbfFile);
        ASSERT_TRUE(holder.held());
        const Outcome r = reportes(c, "refused", {kRebuild, "QZFAC"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("QZFAC: la tabla QZFAC está abierta por otro programa"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("no se ha cambiado nada"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(slurp(dbfFile) == dbfBefore) << "the table changed";
    EXPECT_TRUE(slurp(cdxFile) == cdxBefore) << "the index changed";
    // Once the other program has closed it, the rebuild goes through.
    const Outcome r = reportes(c, "afterwards", {kRebuild, "QZFAC"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(reportes(c, "check", {kCheck}).status, 0);
}

// A name that is no table of the reports is refused before anything is
// done, even beside a good one.
TEST(IndexCommands, UnknownTableIsRefusedNamingIt) {
    const Company c = freshCompany("unknown");
    const fs::path cdxFile = findIn(c.folder(), "QZFAC.cdx");
    const std::string before = slurp(cdxFile);
    const Outcome r = reportes(c, "unknown", {kRebuild, "QZFAC", "QZNADA"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("QZNADA: no hay ninguna tabla QZNADA entre las de los reportes"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("reconstruidos"), std::string::npos) << r.out;
    EXPECT_TRUE(slurp(cdxFile) == before);
    const Outcome none = reportes(c, "none", {kRebuild});
    EXPECT_EQ(none.status, 1) << none.out;
}

// The check opens every file of the drive read-only (the tables, their memo
// files and indexes, the settings file), as the system saw its opens: it
// asks a share for no write access to files the business suite holds. Its
// opens still take part in the locks: a table another program holds alone
// is told as held, and the check goes on with the others.
TEST(IndexCommands, CheckOpensEveryFileOfTheDriveReadOnly) {
    const Company c = freshCompany("opens");
    const fs::path trace = kBase / "opens_strace.txt";
    fs::remove(trace);
    Outcome r;
    {
        SharedHolder alone(findIn(c.folder(), "QZCOM.dbf"), false);
        ASSERT_TRUE(alone.held());
        r = reportes(c, "check", {kCheck}, {},
                     {"strace", "-f", "-qq", "-e", "trace=open,openat,openat2,creat", "-o", trace.string()});
    }
    ASSERT_TRUE(fs::exists(trace)) << "strace did not run (tools/install-deps.sh installs it)\n" << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(linesOf(r.out, "QZCOM").find("la tabla QZCOM está abierta en exclusiva por otro usuario"),
              std::string::npos)
        << r.out;
    EXPECT_NE(linesOf(r.out, "QZFAC").find("QZFAC  QZFAC.cdx: concuerda con la tabla"), std::string::npos) << r.out;
    EXPECT_NE(linesOf(r.out, "QZDEPCTA").find("concuerda con la tabla"), std::string::npos) << r.out;

    // Each open of a file under the drive, as strace wrote it:
    // PID openat(AT_FDCWD, "/path", O_RDONLY|O_CLOEXEC) = 3
    const std::string root = c.root.string() + "/";
    std::istringstream lines(slurp(trace));
    std::string line, writable;
    std::set<std::string> opened;  // extensions of the files opened, in lower case
    while (std::getline(lines, line)) {
        const std::size_t q = line.find('"');
        if (q == std::string::npos || line.compare(q + 1, root.size(), root) != 0) continue;
        const std::size_t e = line.find('"', q + 1);
        ASSERT_NE(e, std::string::npos) << line;
        const std::string path = line.substr(q + 1, e - q - 1), flags = line.substr(e + 1);
        const bool asks = line.find("creat(") != std::string::npos || flags.find("O_WRONLY") != std::string::npos ||
                          flags.find("O_RDWR") != std::string::npos || flags.find("O_CREAT") != std::string::npos ||
                          flags.find("O_TRUNC") != std::string::npos;
        if (asks) writable += line + "\n";
        if (flags.find("O_DIRECTORY") == std::string::npos) opened.insert(lower(fs::path(path).extension().string()));
    }
    EXPECT_EQ(writable, "") << "opens that ask to write";
    // The trace holds the opens of every kind of file the check reads.
    for (const char* ext : {".dbf", ".cdx", ".ntx", ".ini"})
        EXPECT_TRUE(opened.count(ext)) << ext << " never opened: the trace missed the check's opens";
}

namespace {

// Another program appending to a table of the company through the engine
// (a copy of its first record with `field` made its own), one record every
// `pause` or without pause, until `stop` is there (bounded).
std::string appendToTable(const fs::path& table, const fs::path& ntx, const std::string& field, int writer,
                          std::chrono::milliseconds pause, const fs::path& stop) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    try {
        auto t = dbf::Table::open(table.string(), {.shared = true, .driver = ntx.empty() ? "DBFCDX" : "DBFNTX"});
        if (!ntx.empty()) dbf::openIndex(*t, ntx.string());
        t->goTo(1);
        std::vector<xb::Value> first;
        for (int i = 0; i < t->fieldCount(); ++i) first.push_back(t->get(i));
        const int width = t->fieldInfo(t->fieldIndex(field)).length;
        for (int r = 0; std::chrono::steady_clock::now() < until && !fs::exists(stop); ++r) {
            if (!t->append()) return "round " + std::to_string(r) + ": the append was refused";
            for (int i = 0; i < t->fieldCount(); ++i) t->put(i, first[static_cast<std::size_t>(i)]);
            std::string code = "W" + std::to_string(writer) + "N" + std::to_string(r);
            t->put(field, xb::Value::text(code.substr(0, static_cast<std::size_t>(width))));
            t->commit();
            t->unlock();
            if (pause.count() != 0) std::this_thread::sleep_for(pause);
        }
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

// A stale index while other programs append to its table through the
// engine, without pause and every 200 ms: the customers' listing ends
// naming QZCLI.cdx, and the check finds it and the payroll's NTX stale,
// never "concuerda" nor "se está escribiendo ... el resto concuerda".
TEST(IndexCommands, AStaleIndexIsRefusedWhileOtherProgramsAppend) {
    struct Busy {
        const char* what;
        const char* table;  // the stale table, as the reports name it
        int writers;
        int pauseMs;
    };
    const Busy cases[] = {
        {"QZCLI, one writer without pause", "QZCLI", 1, 0},
        {"QZCLI, one writer every 200 ms", "QZCLI", 1, 200},
        {"QZCLI, two writers without pause", "QZCLI", 2, 0},
        {"QZDEPCTA, one writer without pause", "QZDEPCTA", 1, 0},
        {"QZDEPCTA, one writer every 200 ms", "QZDEPCTA", 1, 200},
    };
    const std::vector<std::string> listing = {"press &Aceptar", "cancel", "close-preview", "press Salida a &Excel",
                                              "press &Salir"};
    int n = 0;
    for (const Busy& b : cases) {
        SCOPED_TRACE(b.what);
        const std::string name = "busy" + std::to_string(++n);
        const Company c = freshCompany(name);
        const bool customers = std::string(b.table) == "QZCLI";
        const fs::path table = customers ? findIn(c.folder(), "QZCLI.dbf") : findIn(c.payroll(), "QZDEPCTA.BD");
        const fs::path ntx = customers ? fs::path() : findIn(c.payroll(), "QZDEPCTA.NTX");
        const std::string field = customers ? "CLI_CODIGO" : "DEP_CODCON";
        // Record 5's code changed behind its index.
        withoutIndex(table, [&](dbf::Table& t) {
            t.goTo(5);
            t.put(field, xb::Value::text("ZZ99"));
        });
        const fs::path stop = kBase / (name + "_stop");
        fs::remove(stop);
        idxtest::Writers w(kBase / name, std::chrono::seconds(300));
        for (int i = 0; i < b.writers; ++i)
            w.start([&, i] {
                return appendToTable(table, ntx, field, i, std::chrono::milliseconds(b.pauseMs), stop);
            });
        w.go();
        // The writers at work before the reports start (bounded).
        const std::uint32_t before = [&] {
            auto t = dbf::Table::open(table.string(), {.shared = true, .driver = "DBFNTX"});
            return t->recCount();
        }();
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < until;) {
            auto t = dbf::Table::open(table.string(), {.shared = true, .driver = "DBFNTX"});
            if (t->recCount() > before) break;
            t.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (customers) {
            const Outcome run = reportes(c, "run", {"INFCLIEN()"}, listing);
            EXPECT_EQ(run.status, 1) << run.out;
            const std::string log = slurp(kBase / (name + "_run") / "error.log");
            EXPECT_NE(log.find("QZCLI.cdx"), std::string::npos) << log;
            EXPECT_NE(log.find("reportes --rebuild-indexes QZCLI"), std::string::npos) << log;
        }
        const Outcome check = reportes(c, "check", {kCheck});
        std::ofstream(stop) << "stop";
        const auto problems = w.wait();
        for (std::size_t i = 0; i < problems.size(); ++i) EXPECT_EQ(problems[i], "") << "writer " << i;
        EXPECT_EQ(check.status, 1) << check.out;
        const std::string line = linesOf(check.out, b.table);
        EXPECT_NE(line.find("reconstruya el índice con `reportes --rebuild-indexes " + std::string(b.table)),
                  std::string::npos)
            << check.out;
        EXPECT_EQ(line.find("concuerda con la tabla ("), std::string::npos) << check.out;
        EXPECT_EQ(line.find("el resto concuerda"), std::string::npos) << check.out;
        EXPECT_NE(lastLine(check.out).find("reportes --rebuild-indexes " + std::string(b.table)), std::string::npos)
            << check.out;
    }
}
