// Records past QZFAC's keys that another program holds, under the real
// reportes run headless beside that program (separate processes started
// together): an invoice appended without its keys by a program that keeps
// no index, beside a person viewing it (its record lock) or a batch holding
// the table (its file lock), is never left out in silence. The statutory
// sales book refuses to print short, a listing of customer documents tells
// the person in a box (the transcript has it) and goes on, the check says
// the records are held (status 2) without calling them records being
// added. An invoice a program is adding, whose keys come while the run
// waits, is listed with no notice.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/xbase/date.h"
#include "tools/demo/demo.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

using testfiles::findIn;
using testfiles::slurp;

const fs::path kBase = fs::absolute("runs") / "held_records";

// The invoice number the tests add (no demo invoice has it).
const char* const kNumber = "99999991";

struct Company {
    fs::path root;
    int year = 0;
    fs::path qzfac() const { return findIn(findIn(root, "VURUZORE"), "QZFAC.dbf"); }
};

Company freshCompany(const std::string& name) {
    dbf::installIndexDrivers();
    Company c;
    c.root = kBase / name;
    fs::remove_all(c.root);
    const demo::Summary s = demo::generate({.root = c.root.string(), .seed = 1});
    c.year = std::stoi(s.workingDate.substr(6, 4));
    return c;
}

// The values of a June invoice of the demo (the first one of the working
// year, else of the year before), and the year it is of.
struct Invoice {
    std::vector<xb::Value> values;
    int year = 0;
};
Invoice juneInvoice(dbf::Table& t, int year) {
    Invoice inv;
    for (int y : {year, year - 1})
        for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
            t.goTo(r);
            const xb::Ymd d = xb::date::toYmd(t.get("FAC_FECHA").day());
            if (t.deleted() || d.year != y || d.month != 6 || t.get("FAC_TIPO").str().rfind("FC", 0) != 0) continue;
            for (int i = 0; i < t.fieldCount(); ++i) inv.values.push_back(t.get(i));
            inv.year = y;
            return inv;
        }
    return inv;
}

// The invoice put into the current (appended) record under kNumber.
void putInvoice(dbf::Table& t, const Invoice& inv) {
    for (int i = 0; i < t.fieldCount(); ++i) t.put(i, inv.values[static_cast<std::size_t>(i)]);
    t.put("FAC_NUMERO", xb::Value::text(kNumber));
}

// A June invoice appended without its keys, as a program that keeps no
// index appends it; its record number and year.
std::pair<std::uint32_t, int> appendStaleInvoice(const Company& c) {
    dbf::OpenOptions o;
    o.shared = false;
    o.driver = "DBFNTX";
    auto t = dbf::Table::open(c.qzfac().string(), o);
    const Invoice inv = juneInvoice(*t, c.year);
    if (inv.values.empty()) return {0, 0};
    if (!t->append()) return {0, 0};
    putInvoice(*t, inv);
    t->commit();
    return {t->recCount(), inv.year};
}

// Another program at work on QZFAC until it is ended (bounded by an
// alarm should the test not end it): `work` runs in its process on the
// table opened shared as the suite opens it; `ready` tells the test that it
// is done and holds on. With a `finish`, the program runs it once the test
// says so and ends.
class OtherProgram {
public:
    OtherProgram(const fs::path& table, const std::function<bool(dbf::Table&)>& work,
                 const std::function<bool(dbf::Table&)>& finish = {}) {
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
            ::alarm(300);
            char ok = 'x';
            std::unique_ptr<dbf::Table> t;
            try {
                t = dbf::Table::open(table.string(), {.shared = true, .driver = "DBFCDX"});
                if (work(*t)) ok = 'w';
            } catch (...) {
            }
            (void)!::write(ready[1], &ok, 1);
            char ch = 0;
            if (::read(go[0], &ch, 1) != 1 || !finish) {
                ::pause();
                ::_exit(0);
            }
            bool done = false;
            try {
                done = finish(*t);
            } catch (...) {
            }
            ::_exit(done ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char ch = 0;
        worked_ = ::read(ready[0], &ch, 1) == 1 && ch == 'w';
        ::close(ready[0]);
    }
    ~OtherProgram() {
        if (go_ >= 0) ::close(go_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool worked() const { return worked_; }
    pid_t pid() const { return pid_; }
    // Lets it run `finish`; whether it did and ended well.
    bool finish() {
        if (pid_ <= 0 || ::write(go_, "g", 1) != 1) return false;
        int st = 0;
        const bool done = ::waitpid(pid_, &st, 0) == pid_ && WIFEXITED(st) && WEXITSTATUS(st) == 0;
        pid_ = -1;
        return done;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool worked_ = false;
};

// One run of reportes headless on the company, in its own folder.
class Reportes {
public:
    Reportes(const Company& c, const std::string& dir, const std::vector<std::string>& args,
        const std::vector<std::string>& script = {})
        : cwd_(kBase / (c.root.filename().string() + "_" + dir)) {
        fs::remove_all(cwd_);
        fs::create_directories(cwd_);
        {
            std::ofstream s(cwd_ / "script.txt", std::ios::binary);
            for (const auto& l : script) s << l << "\n";
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(cwd_.c_str()) != 0) ::_exit(126);
            ::setenv("REPORTES_KIT", "headless", 1);
            ::setenv("REPORTES_DRIVE", c.root.c_str(), 1);
            ::setenv("REPORTES_SCRIPT", (cwd_ / "script.txt").c_str(), 1);
            ::setenv("REPORTES_OUT", cwd_.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // The checks remembered are this run's own: every run checks whole.
            ::setenv("XDG_CACHE_HOME", (cwd_ / "cache").c_str(), 1);
            const int out = ::open((cwd_ / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            const int err = ::open((cwd_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            std::vector<const char*> argv = {"timeout", "120", REPORTES_BIN};
            for (const auto& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            ::execvp("timeout", const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
    }
    // Its exit status (-1 when it did not exit).
    int status() {
        if (pid_ > 0) {
            int st = 0;
            ::waitpid(pid_, &st, 0);
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            pid_ = -1;
        }
        return status_;
    }
    // Whether reportes (the child of timeout) has `file` open, looked for
    // within `within`.
    bool opened(const fs::path& file, std::chrono::seconds within) const {
        const fs::path want = fs::canonical(file);
        const auto until = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < until) {
            for (const auto& p : fs::directory_iterator("/proc")) {
                std::ifstream stat(p.path() / "stat");
                std::string line;
                if (!std::getline(stat, line)) continue;
                // pid (comm) state ppid ...
                const std::size_t close = line.rfind(')');
                if (close == std::string::npos) continue;
                std::istringstream rest(line.substr(close + 2));
                std::string state;
                pid_t ppid = 0;
                rest >> state >> ppid;
                if (ppid != pid_) continue;
                std::error_code ec;
                for (const auto& fd : fs::directory_iterator(p.path() / "fd", ec))
                    if (fs::read_symlink(fd.path(), ec) == want) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string out() const { return slurp(cwd_ / "stdout.txt") + slurp(cwd_ / "stderr.txt"); }
    std::string transcript() const { return slurp(cwd_ / "transcript.txt"); }
    std::string errorLog() const { return fs::exists(cwd_ / "error.log") ? slurp(cwd_ / "error.log") : ""; }
    std::string file(const std::string& name) const { return slurp(cwd_ / name); }
    bool has(const std::string& name) const { return fs::exists(cwd_ / name); }

private:
    fs::path cwd_;
    pid_t pid_ = -1;
    int status_ = -1;
};

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The statutory sales book of June.
std::vector<std::string> bookOfJune(int year, bool notice = false) {
    const std::string y = std::to_string(year);
    std::vector<std::string> s = {"type cRgo_I1 01/06/" + y, "type cRgo_F1 30/06/" + y, "press &Aceptar"};
    if (notice) s.push_back("answer ok");
    for (const char* l : {"close-preview", "press &Salir"}) s.push_back(l);
    return s;
}

// The customer documents of the year, whose notice box is answered.
std::vector<std::string> documentsOfYear(int year) {
    const std::string y = std::to_string(year);
    return {"type cRgo_I3 01/01/" + y, "type cRgo_F3 31/12/" + y, "press &Aceptar", "answer ok", "close-preview",
            "press &Salir"};
}

const char* const kNotice = "box alert [Listado incompleto]: La tabla QZFAC tiene 1 registro que otro programa "
                            "mantiene bloqueado y que aún no tiene sus claves en el índice";

}  // namespace

// The stale invoice beside a record lock and beside a file lock of
// another program: refused by the book, told by the listing, held for the
// check; once the program is gone, a stale index again.
TEST(HeldRecords, StaleInvoiceBesideALockIsNeverLeftOutInSilence) {
    const Company c = freshCompany("stale");
    const auto [recno, year] = appendStaleInvoice(c);
    ASSERT_NE(recno, 0u) << "no June invoice in the demo";
    struct Holder {
        const char* what;
        std::string tag;  // of the runs' folders
        std::function<bool(dbf::Table&)> hold;
    };
    const std::vector<Holder> holders = {
        {"a person viewing the invoice", "record", [r = recno](dbf::Table& t) { return t.lockRecord(r); }},
        {"a batch holding the table", "file", [](dbf::Table& t) { return t.lockFile(); }},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.what);
        const std::string& tag = h.tag;
        OtherProgram other(c.qzfac(), h.hold);
        ASSERT_TRUE(other.worked());

        Reportes book(c, tag + "_book", {"INFLV8()"}, bookOfJune(year));
        EXPECT_EQ(book.status(), 1) << book.out();
        EXPECT_NE(book.errorLog().find("este libro no se imprime incompleto: la tabla QZFAC tiene 1 registro que "
                                       "otro programa mantiene bloqueado"),
                  std::string::npos)
            << book.errorLog();
        EXPECT_NE(book.errorLog().find("ejecute el reporte de nuevo"), std::string::npos) << book.errorLog();
        EXPECT_FALSE(book.has("Listado_de_Libro_de_Ventas_001.txt")) << "the book was printed short";

        Reportes listing(c, tag + "_listing", {"INFDOCXC()"}, documentsOfYear(year));
        EXPECT_EQ(listing.status(), 0) << listing.out() << listing.errorLog() << listing.transcript();
        EXPECT_EQ(listing.errorLog(), "");
        const std::string transcript = listing.transcript();
        EXPECT_EQ(occurrences(transcript, kNotice), 1u) << transcript;
        EXPECT_NE(transcript.find("vuelva a hacer el listado cuando el otro programa termine"), std::string::npos)
            << transcript;

        Reportes check(c, tag + "_check", {"--check-indexes"});
        EXPECT_EQ(check.status(), 2) << check.out();
        const std::string out = check.out();
        EXPECT_NE(out.find("QZFAC  QZFAC.cdx: la tabla QZFAC tiene 1 registro que otro programa mantiene bloqueado "
                           "y que aún no tiene sus claves en el índice QZFAC.cdx"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("se está escribiendo"), std::string::npos) << out;
        EXPECT_EQ(out.find("otro programa está agregando"), std::string::npos) << out;
    }
    // Nobody holds it now: a stale index, named as such.
    Reportes book(c, "left_book", {"INFLV8()"}, bookOfJune(year));
    EXPECT_EQ(book.status(), 1) << book.out();
    EXPECT_NE(book.errorLog().find("reconstruya el índice con `reportes --rebuild-indexes QZFAC`"), std::string::npos)
        << book.errorLog();
}

// An invoice another program is adding (appended and locked, its keys not
// yet written) whose keys come while the run waits: the book lists it, no
// notice, status 0.
TEST(HeldRecords, InvoiceWhoseKeysComeDuringTheWaitIsListed) {
    const Company c = freshCompany("adding");
    Invoice inv;
    {
        auto t = dbf::Table::open(c.qzfac().string(), {.shared = true, .driver = "DBFCDX"});
        inv = juneInvoice(*t, c.year);
    }
    ASSERT_FALSE(inv.values.empty()) << "no June invoice in the demo";
    OtherProgram adding(
        c.qzfac(),
        [&](dbf::Table& t) {
            if (!t.append()) return false;
            putInvoice(t, inv);
            return true;
        },
        [](dbf::Table& t) {
            t.commit();
            return true;
        });
    ASSERT_TRUE(adding.worked());
    {
        // The index lacks the invoice's keys meanwhile.
        auto t = dbf::Table::open(c.qzfac().string(), {.shared = true, .driver = "DBFCDX"});
        ASSERT_EQ(t->order(1).countKeys() + 1, t->recCount());
    }
    Reportes book(c, "book", {"INFLV8()"}, bookOfJune(inv.year));
    // Its keys come a moment after the run opened the table (when the run
    // is slow to get there, before it looks: listed all the same).
    EXPECT_TRUE(book.opened(c.qzfac(), std::chrono::seconds(60)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(adding.finish());
    EXPECT_EQ(book.status(), 0) << book.out() << book.errorLog() << book.transcript();
    EXPECT_EQ(book.errorLog(), "");
    EXPECT_EQ(book.transcript().find("Listado incompleto"), std::string::npos) << book.transcript();
    EXPECT_NE(book.file("Listado_de_Libro_de_Ventas_001.txt").find(kNumber), std::string::npos)
        << book.file("Listado_de_Libro_de_Ventas_001.txt");
}
