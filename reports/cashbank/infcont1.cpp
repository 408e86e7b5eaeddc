// INFCONT1: the payroll journal entry. One month of a firm's payroll (the
// payroll system's tables in its own folder) becomes the voucher "NOMINA" of
// the period's end date in the voucher tables of that year, D<yy>01CD
// (header) and D<yy>01MD (lines). It is the one entry that writes business
// tables, so the posting is all or nothing:
//
//   - TABLAP, the work table of the groups, is held by one posting at a time
//     (its file lock), so two postings never mix their rows;
//   - everything is checked and every line is worked out before the first
//     write: among the checks, every index of the voucher tables (each one
//     there and read whole against its table, under the tables' locks) and
//     of the payroll tables, so that no append keeps up a stale index; a
//     voucher already posted for the date is never posted again; a
//     voucher whose debits and credits differ is posted only when the user
//     says so, asked before the voucher tables are taken (No by default);
//   - the voucher tables are written under their file locks (lines table
//     first, then headers), after a journal beside them has recorded how far
//     they reached and what each file was. A write that fails is undone at
//     once; a run that is killed leaves its journal, and the next posting
//     undoes what it wrote (marks its records deleted, brings both
//     production indexes up to date with their own tags, in place) before
//     anything else. A file that another file has replaced since (a copy put back by
//     the user; an index the posting itself wrote, which holds its records,
//     is its own), or an index that holds other tags than the journal says,
//     is left as it is and named to the user; an index is never replaced by
//     one of fewer tags.
//   - the voucher files are shared with the programs that keep them open
//     (the business suite's accounting module, another reportes): the
//     indexes are changed in place under the tables' locks, only the pages
//     that the new keys reach, with their change counters moved on, so that
//     those programs see the posted vouchers through the files they hold
//     and go on keeping them up to date. No voucher file is ever renamed
//     over or made shorter, by the posting or by its undo.
//
// Journal "INFCONT1.JRN" in the company data folder, a text file:
//     INFCONT1 JOURNAL 2
//     FECHA yyyymmdd            end date of the voucher
//     CD n                      records of D<yy>01CD before the posting
//     MD n                      records of D<yy>01MD before the posting
//     LINEAS n                  lines the posting writes
//     ARCHIVO CD|MD DBF|CDX dev inode size mtime   each file as it was
//                               (device, inode, bytes, time of the last
//                               change in nanoseconds)
//     TAG CD|MD name|desc|unique|key|for    each production tag, in order
//     FIN                       the journal is whole
// A journal of version 1 (the same without ARCHIVO lines) is still undone:
// its files are taken as the ones it names, and its indexes are brought up
// to date only when they hold the tags it lists.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/worktable.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/error.h"
#include "platform/dbf/advice.h"
#include "platform/dbf/indexcheck.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/io.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/error.h"
#include "platform/xbase/wholefile.h"
#include "platform/xbase/runtime.h"
#include "reports/cashbank/infcont1.h"

namespace cashbank::cont1 {

using xb::Value;

namespace {

// ---- paths -----------------------------------------------------------------------

// The payroll system's tables and index files of the firm.
std::string BD88(std::string_view name) { return "\\QZNM\\PELDRANO\\" + std::string(name) + ".BD"; }
std::string IND88(std::string_view name) { return "F:\\QZNM\\PELDRANO\\" + std::string(name) + ".NTX"; }

std::string host(const std::string& systemPath) { return dbf::path::resolve(systemPath); }

std::string two(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", ((n % 100) + 100) % 100);
    return b;
}

std::string headerName(int year) { return "D" + two(year) + "01CD"; }
std::string linesName(int year) { return "D" + two(year) + "01MD"; }
std::string journalPath() { return core::DIR3() + "INFCONT1.JRN"; }
// A journal holds a few counts and one line per index tag of the two
// tables (some KB); a file of more is no journal of this posting.
constexpr std::size_t kMaxJournalBytes = 1u << 20;

// dd/mm/yyyy and mm/yyyy of a date.
std::string ddmmyyyy(xb::DayNumber d) {
    const auto y = xb::date::toYmd(d);
    char b[16];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", y.day, y.month, y.year);
    return b;
}
std::string mmyyyy(xb::DayNumber d) { return ddmmyyyy(d).substr(3); }

// ---- what stops a posting ------------------------------------------------------------

// A reason the posting stops before anything is written, with the text of
// its stop box.
struct Stop {
    std::string text;
    std::string caption = "Stop";
};

// The user chose not to post a voucher that does not balance.
struct Declined {};

// A missing table, captioned as the system captions a file that does not open.
Stop missing(const std::string& systemPath) { return {"No existe " + systemPath, "Error de Apertura"}; }
Stop busy(std::string_view name) {
    // A lock problem, worded as the system words network and lock problems.
    return {"La tabla " + std::string(name) + " est\xE1 en uso por otro usuario", "Aviso de la Red"};
}

// NETUSE's retries: four attempts in two seconds.
constexpr int kAttempts = 4;
constexpr auto kRetryPause = std::chrono::milliseconds(500);

bool lockWithRetries(dbf::Table& t) {
    for (int i = 0; i < kAttempts; ++i) {
        if (t.lockFile()) return true;
        if (i + 1 < kAttempts) std::this_thread::sleep_for(kRetryPause);
    }
    return false;
}

// A voucher table opened shared (its production index with it), locked as
// a whole. `withIndex` false opens the table alone (the undo, which
// rebuilds the index whatever state it is in).
std::unique_ptr<dbf::Table> openLocked(const std::string& systemPath, std::string_view name, bool withIndex) {
    if (!dbf::path::exists(systemPath)) throw missing(systemPath);
    std::unique_ptr<dbf::Table> t;
    try {
        t = dbf::Table::open(host(systemPath), {.shared = true, .driver = withIndex ? "DBFCDX" : "DBFNTX"});
    } catch (const dbf::LockRefused&) {
        throw busy(name);
    }
    if (!lockWithRetries(*t)) throw busy(name);
    if (withIndex) {
        // The index as it stands now, under the lock (another program may
        // have written it between the open and the lock).
        t->clearOrders();
        dbf::openProductionIndex(*t);
    }
    return t;
}

// Data and index of a table reach the disk.
void syncToDisk(dbf::Table& t) {
    t.commit();
    const std::string cdx = dbf::productionIndexPath(t);
    if (cdx.empty()) return;
    const int fd = ::open(cdx.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void syncFolder(const std::string& hostFile) {
    const auto slash = hostFile.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : hostFile.substr(0, slash + 1);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// ---- the journal ----------------------------------------------------------------------

struct TagDef {
    std::string name, key, forExpr;
    bool descending = false, unique = false;
};

bool operator==(const TagDef& a, const TagDef& b) {
    return a.name == b.name && a.key == b.key && a.forExpr == b.forExpr && a.descending == b.descending &&
           a.unique == b.unique;
}

// What identifies a file as it was when the journal was written.
struct FileId {
    bool known = false;  // false: a journal of version 1, or no such file then
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t modified = 0;
    // Whether `now` is the same file (not another one put in its place).
    bool sameFile(const dbf::io::FileStamp& now) const { return now.dev == dev && now.ino == ino; }
};

FileId idOf(const std::string& hostPath) {
    const dbf::io::FileStamp st = dbf::io::stampAt(hostPath);
    if (st.dev == 0 && st.ino == 0) return {};
    return {true, st.dev, st.ino, st.size, st.modified};
}

struct Journal {
    int version = 2;
    xb::DayNumber date = 0;
    std::uint32_t cdCount = 0, mdCount = 0, lines = 0;
    std::vector<TagDef> cdTags, mdTags;
    FileId cdDbf, cdCdx, mdDbf, mdCdx;
};

std::vector<TagDef> tagsOf(dbf::Table& t) {
    std::vector<TagDef> out;
    for (int n = 1; n <= t.orderCount(); ++n) {
        dbf::Order& o = t.order(n);
        out.push_back({o.name(), o.keyExpression(), o.forExpression(), o.descending(), o.unique()});
    }
    return out;
}

std::string journalText(const Journal& j) {
    std::ostringstream s;
    s << "INFCONT1 JOURNAL 2\n"
      << "FECHA " << xb::date::dtos(j.date) << "\n"
      << "CD " << j.cdCount << "\n"
      << "MD " << j.mdCount << "\n"
      << "LINEAS " << j.lines << "\n";
    auto file = [&](const char* which, const char* kind, const FileId& f) {
        if (f.known)
            s << "ARCHIVO " << which << " " << kind << " " << f.dev << " " << f.ino << " " << f.size << " "
              << f.modified << "\n";
    };
    file("CD", "DBF", j.cdDbf);
    file("CD", "CDX", j.cdCdx);
    file("MD", "DBF", j.mdDbf);
    file("MD", "CDX", j.mdCdx);
    auto tags = [&](const char* which, const std::vector<TagDef>& v) {
        for (const auto& t : v)
            s << "TAG " << which << " " << t.name << "|" << (t.descending ? 1 : 0) << "|" << (t.unique ? 1 : 0)
              << "|" << t.key << "|" << t.forExpr << "\n";
    };
    tags("CD", j.cdTags);
    tags("MD", j.mdTags);
    s << "FIN\n";
    return s.str();
}

// Writes the journal and brings it to the disk; throws dbf::Error on a
// failed write (the partial file is then removed).
void writeJournal(const Journal& j) {
    const std::string path = host(journalPath());
    const std::string text = journalText(j);
    const int fd = dbf::io::openFileToWrite(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, dbf::ErrorKind::Create,
                                            "JOURNAL", "cannot create");
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            const int e = errno;
            ::close(fd);
            ::unlink(path.c_str());
            throw dbf::Error(dbf::ErrorKind::Write, "JOURNAL", path, std::string("write failed: ") + std::strerror(e));
        }
        done += static_cast<std::size_t>(w);
    }
    if (::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        ::unlink(path.c_str());
        throw dbf::Error(dbf::ErrorKind::Write, "JOURNAL", path, std::string("write failed: ") + std::strerror(e));
    }
    ::close(fd);
    syncFolder(path);
}

void removeJournal() {
    const std::string path = host(journalPath());
    ::unlink(path.c_str());
    syncFolder(path);
}

// The journal on disk; nullopt when there is none or when it is not whole
// (cut before any append: it is removed then).
std::optional<Journal> readJournal() {
    if (!dbf::path::exists(journalPath())) return std::nullopt;
    const std::string path = host(journalPath());
    std::string text;
    if (const xb::ReadStatus read = xb::readWholeFile(path, kMaxJournalBytes, text); !read.ok())
        throw dbf::Error(dbf::ErrorKind::Read, "JOURNAL", path, read.problem);
    std::istringstream in(text);
    Journal j;
    bool head = false, whole = false, date = false;
    std::string line;
    try {
        while (std::getline(in, line)) {
            std::istringstream ls(line);
            std::string word;
            ls >> word;
            if (word == "INFCONT1") {
                std::string journal;
                ls >> journal >> j.version;
                if (journal != "JOURNAL" || (j.version != 1 && j.version != 2))
                    throw Stop{"El diario " + journalPath() + " no es de esta versi\xF3n del programa (" +
                               line.substr(0, 40) + "): no se anul\xF3 nada; " +
                               "revise las tablas de comprobantes con el sistema administrativo y borre el diario"};
                head = true;
            } else if (word == "ARCHIVO") {
                std::string which, kind;
                FileId f;
                ls >> which >> kind >> f.dev >> f.ino >> f.size >> f.modified;
                if (!ls) throw std::runtime_error("ARCHIVO");
                f.known = true;
                (which == "CD" ? (kind == "CDX" ? j.cdCdx : j.cdDbf) : (kind == "CDX" ? j.mdCdx : j.mdDbf)) = f;
            }
            else if (word == "FECHA") {
                std::string d;
                ls >> d;
                j.date = xb::date::stod(d);
                date = j.date != 0;
            } else if (word == "CD") ls >> j.cdCount;
            else if (word == "MD") ls >> j.mdCount;
            else if (word == "LINEAS") ls >> j.lines;
            else if (word == "TAG") {
                std::string which, rest;
                ls >> which;
                std::getline(ls, rest);
                if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
                std::vector<std::string> parts;
                std::size_t from = 0;
                for (int i = 0; i < 4; ++i) {
                    const auto bar = rest.find('|', from);
                    if (bar == std::string::npos) break;
                    parts.push_back(rest.substr(from, bar - from));
                    from = bar + 1;
                }
                if (parts.size() != 4) return removeJournal(), std::nullopt;
                TagDef t{parts[0], parts[3], rest.substr(from), parts[1] == "1", parts[2] == "1"};
                (which == "CD" ? j.cdTags : j.mdTags).push_back(t);
            } else if (word == "FIN") whole = true;
        }
    } catch (const Stop&) {
        throw;
    } catch (...) {
        whole = false;
    }
    if (!head || !whole || !date) {
        removeJournal();
        return std::nullopt;
    }
    return j;
}

// ---- undo -----------------------------------------------------------------------------

bool blankRecord(const dbf::Table& t) {
    const char* r = t.record();
    bool spaces = true, zeros = true;
    for (std::uint32_t i = 0; i < t.recordLength(); ++i) {
        if (i > 0 && r[i] != ' ') spaces = false;
        if (r[i] != '\0') zeros = false;
    }
    return spaces || zeros;
}

// Marks deleted the records past `from` that are the posting's (voucher
// "NOMINA" of its date) or blank (an append cut short); the records of
// other programs stay as they are.
void deleteOwnRecords(dbf::Table& t, std::uint32_t from, std::string_view numberField, std::string_view dateField,
                      xb::DayNumber date) {
    const dbf::Field number = t.field(numberField);
    const dbf::Field day = t.field(dateField);
    const std::uint32_t n = t.recCount();
    for (std::uint32_t r = from + 1; r <= n; ++r) {
        t.goTo(r);
        if (t.deleted()) continue;
        const bool ours = xb::alltrim(number.str()) == "NOMINA" && day.day() == date;
        if (ours || blankRecord(t)) t.deleteRecord();
    }
    t.commit();
}

// The file name of a host path, for the user.
std::string fileName(const std::string& hostPath) {
    const auto slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// A file of the interrupted posting that the undo leaves as it is, told to
// the user with the reason.
std::string leftAlone(const std::string& hostPath, const Journal& j, const std::string& why) {
    return "No se toc\xF3 " + fileName(hostPath) + " al anular el asiento NOMINA interrumpido del " +
           ddmmyyyy(j.date) + ": " + why;
}

const char* kReplaced = "otro archivo lo reemplaz\xF3 despu\xE9s de ese asiento";
const char* kRebuild = "; si no corresponde a la tabla, reconstruya el \xEDndice con el sistema administrativo";

// The production index built anew from the journal's tags over the file a
// cut write left unreadable, in place: the file stays the one the programs
// that share the voucher files hold open (never renamed over, never made
// shorter), and it holds every tag of the journal.
void rebuildInPlace(dbf::Table& t, const std::string& cdx, const std::vector<TagDef>& tags) {
    try {
        t.clearOrders();
        dbf::createProductionIndex(t, cdx, true);
        for (const auto& g : tags) {
            dbf::TagOptions o;
            o.forExpr = g.forExpr;
            o.descending = g.descending;
            o.unique = g.unique;
            dbf::indexOnTag(t, g.key, g.name, o, cdx);
        }
        t.clearOrders();
        const int fd = ::open(cdx.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            const int e = errno;
            if (fd >= 0) ::close(fd);
            throw dbf::Error(dbf::ErrorKind::Write, "INDEX", cdx, std::string("cannot sync: ") + std::strerror(e));
        }
        ::close(fd);
    } catch (...) {
        t.clearOrders();
        throw;
    }
}

// Brings a voucher table's production index up to date after its own
// records were marked deleted: the file the posting wrote, holding the tags
// the journal lists, has them rebuilt in place from the table; a file cut
// short by the posting's write (unreadable) is built anew from those tags.
// Any other file (replaced since, of other tags, refused at its open) is
// left as it is: the reason is added to `notices`. `t` is open without its
// index, under its file lock.
// Whether an index file holds an entry of a record after the first `count`
// ones: written after the posting appended (the posting changes the file in
// place, so this tells its own file only when the journal could not name
// it). A copy put back by the user from before the posting holds none.
bool writtenByPosting(const std::string& cdx, std::uint32_t count) {
    try {
        auto f = dbf::CdxFile::open(cdx, true);
        for (std::size_t i = 0; i < f->tagCount(); ++i) {
            auto o = f->order(i);
            for (std::uint32_t r = o->first(); r; r = o->next())
                if (r > count) return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

void restoreIndex(dbf::Table& t, const Journal& j, const FileId& was, std::uint32_t count,
                  const std::vector<TagDef>& tags, std::vector<std::string>& notices) {
    const std::string cdx = dbf::productionIndexPath(t);
    if (cdx.empty()) {
        if (!tags.empty())
            notices.push_back(leftAlone(fileName(t.path()), j, "su \xEDndice ya no est\xE1 junto a la tabla" +
                                                                  std::string(kRebuild)));
        return;
    }
    if (was.known && !was.sameFile(dbf::io::stampAt(cdx)) && !writtenByPosting(cdx, count)) {
        notices.push_back(leftAlone(cdx, j, kReplaced + std::string(kRebuild)));
        return;
    }
    t.clearOrders();
    try {
        dbf::openProductionIndex(t);
    } catch (const dbf::Error& opened) {
        t.clearOrders();
        bool readable = true;
        try {
            (void)dbf::CdxFile::open(cdx, true);
        } catch (const dbf::Error&) {
            readable = false;
        }
        if (readable || tags.empty()) {
            notices.push_back(leftAlone(cdx, j, std::string(opened.what()) + kRebuild));
            return;
        }
        try {
            rebuildInPlace(t, cdx, tags);
        } catch (const std::exception& e) {
            notices.push_back(leftAlone(cdx, j, std::string(e.what()) + kRebuild));
        }
        return;
    }
    if (tagsOf(t) != tags) {
        t.clearOrders();
        notices.push_back(leftAlone(cdx, j, "tiene otras etiquetas que las del asiento" + std::string(kRebuild)));
        return;
    }
    dbf::reindexTable(t);
    syncToDisk(t);
    t.clearOrders();
}

// Undoes what the journalled posting wrote, under both tables' locks, and
// removes the journal; returns what it left as it was (with the reason),
// one line per file. Throws Stop when a table is held or missing.
std::vector<std::string> undo(const Journal& j) {
    const int year = xb::date::toYmd(j.date).year;
    auto md = openLocked(core::BD(linesName(year)), linesName(year), false);
    auto cd = openLocked(core::BD(headerName(year)), headerName(year), false);
    std::vector<std::string> notices;
    auto records = [&](dbf::Table& t, const FileId& was, std::uint32_t count, std::string_view number,
                       std::string_view date) {
        if (was.known && !was.sameFile(dbf::io::stampAt(t.path()))) {
            notices.push_back(leftAlone(t.path(), j, kReplaced));
            return;
        }
        deleteOwnRecords(t, count, number, date, j.date);
    };
    records(*md, j.mdDbf, j.mdCount, "MOV_COMPRO", "MOV_FECHA");
    records(*cd, j.cdDbf, j.cdCount, "COM_NUMERO", "COM_FECHA");
    restoreIndex(*md, j, j.mdCdx, j.mdCount, j.mdTags, notices);
    restoreIndex(*cd, j, j.cdCdx, j.cdCount, j.cdTags, notices);
    removeJournal();
    return notices;
}

// ---- the work table of the groups ------------------------------------------------------

core::NtxWorkTable tablap() {
    return core::NtxWorkTable{.name = "TABLAP",
                              .place = core::WorkPlace::Root,
                              .structure = {{"CODIGO", 'C', 4},
                                            {"MONTO", 'N', 17, 2},
                                            {"MONTO1", 'N', 17, 2},
                                            {"MONTO2", 'N', 17, 2},
                                            {"NOMBRE", 'C', 40},
                                            {"CUENTA1", 'C', 15},
                                            {"CUENTA2", 'C', 15}},
                              .key = "CODIGO",
                              .indexName = "TABLAP1",
                              .held = true};
}

// TABLAP held by this posting; the stop box when another posting holds it,
// or when it cannot be made (the cause named: a full disk is not a table in
// use).
dbf::Table* takeWorkTable(const core::NtxWorkTable& work) {
    dbf::Table* w = nullptr;
    try {
        w = work.createHeld();
    } catch (const xb::Error& e) {
        throw Stop{"No se pudo crear la tabla de trabajo TABLAP: " + std::string(e.what())};
    }
    if (!w) throw busy("TABLAP");
    return w;
}

// A voucher line worked out before anything is written.
struct Line {
    std::string cuenta, codigo, nombre;
    double monto = 0;
};

// ---- the payroll tables ---------------------------------------------------------------

struct Payroll {
    dbf::Table* histo = nullptr;
    dbf::Table* trabj = nullptr;
    dbf::Table* conct = nullptr;
    dbf::Table* depcta = nullptr;
    dbf::Field codcta;  // DEP_CODCTA
};

dbf::Table* openPayroll(std::string_view name, std::string_view index) {
    auto& ws = dbf::workspace();
    ws.close(name);
    dbf::Workspace::Use how;
    how.driver = "DBFNTX";
    how.alias = std::string(name);
    how.shared = true;
    how.readOnly = true;
    if (!index.empty()) how.indexes = {IND88(index)};
    try {
        if (!ws.use(BD88(name), how)) throw busy(name);
    } catch (const dbf::LockRefused&) {
        throw busy(name);
    }
    return &ws.area(name);
}

void closePayroll() {
    auto& ws = dbf::workspace();
    for (const char* a : {"QZHISTO", "QZTRABJ", "QZCONCT", "QZDEPCTA"}) ws.close(a);
}

// The ledger account of a department and concept ("" when none).
std::string accountOf(const Payroll& p, const std::string& dept, const std::string& concepto) {
    if (!p.depcta->seek(Value::text(dept + concepto))) return {};
    return p.codcta.str();
}

// Fills TABLAP from the month's payroll (the scan, the groups and the
// computed rows); returns the codes of the groups the scan made.
std::set<std::string> fill(dbf::Table& w, const Payroll& p, xb::DayNumber end) {
    const auto endYmd = xb::date::toYmd(end);
    const std::string sueldos = core::slot("CRGO_C1").str();
    const std::string comisiones = core::slot("CRGO_C2").str();
    const std::string bonos = core::slot("CRGO_C3").str();

    dbf::Table& h = *p.histo;
    const dbf::Field codtra = h.field("HIS_CODTRA"), codcon = h.field("HIS_CODCON"),
                     monto = h.field("HIS_MONTO"), hasta = h.field("HIS_HASTA"),
                     tiponm = h.field("HIS_TIPONM"), otranm = h.field("HIS_OTRANM");
    const dbf::Field dpto = p.trabj->field("COD_DPTO");
    const dbf::Field descri = p.conct->field("CON_DESCRI");
    core::WorkFill rows(w, {"CODIGO"});
    const dbf::Field wNombre = w.field("NOMBRE"), wCuenta1 = w.field("CUENTA1"), wCuenta2 = w.field("CUENTA2");

    double asignaciones = 0, antiguedad = 0, neto = 0;
    int h001 = 0;
    std::set<std::string> scanned;
    h.setOrder(0);
    for (h.goTop(); !h.eof(); h.skip()) {
        const auto when = xb::date::toYmd(hasta.day());
        if (hasta.day() == 0 || when.year != endYmd.year || when.month != endYmd.month) continue;
        const std::string concepto = codcon.str();
        const char kind = concepto.empty() ? ' ' : concepto[0];
        if (kind != 'A' && kind != 'D' && kind != 'H') continue;
        const std::string tipo = tiponm.str();
        if (tipo.empty() || (tipo[0] != 'S' && tipo[0] != 'Q' && tipo[0] != 'M' && tipo[0] != 'O')) continue;
        if (tipo[0] == 'O' && otranm.str().compare(0, 2, "CS") != 0) continue;

        const double amount = monto.num();
        const std::string dept = p.trabj->seek(Value::text(codtra.str())) ? dpto.str() : std::string();
        const std::string account = accountOf(p, dept, concepto);
        if (kind == 'A') asignaciones += amount;

        // Department split; the pending accounts are this record's only.
        double m = 0, m1 = 0, m2 = 0;
        std::string cuenta1, cuenta2;
        if (dept.compare(0, 3, "001") == 0) {
            m1 = amount;
            cuenta1 = account;
        } else if (xb::textContains(xb::alltrim(dept), "AMS,PST")) {
            m2 = amount;
        } else {
            m = amount;
            cuenta2 = account;
        }

        if (amount != 0) {
            std::string code, name;
            if (xb::textContains(concepto, sueldos)) code = "0001", name = "Sueldo y Salarios";
            else if (xb::textContains(concepto, comisiones)) code = "0002", name = "Comisiones";
            else if (xb::textContains(concepto, bonos)) code = "0003", name = "Bonificaciones";
            else {
                code = concepto.substr(0, 4);
                name = p.conct->seek(Value::text(concepto)) ? descri.str() : std::string();
            }
            rows.row({Value::text(code)});
            scanned.insert(code);
            rows.add("MONTO", m);
            rows.add("MONTO1", m1);
            rows.add("MONTO2", m2);
            if (xb::alltrim(wNombre.str()).empty()) wNombre.put(Value::text(name));
            if (xb::alltrim(wCuenta1.str()).empty()) wCuenta1.put(Value::text(cuenta1));
            if (xb::alltrim(wCuenta2.str()).empty()) wCuenta2.put(Value::text(cuenta2));
            if (code == "H400") antiguedad += m + m1;
        }
        if (kind == 'A' || kind == 'D') neto += amount;
        if (xb::alltrim(concepto) == "H001") ++h001;
    }

    auto computed = [&](const char* code, const char* name, double amount) {
        w.append();
        w.put("CODIGO", Value::text(code));
        w.put("NOMBRE", Value::text(name));
        w.put("MONTO", Value::number(amount));
        w.put("MONTO1", Value::number(0));
        w.put("MONTO2", Value::number(0));
        w.put("CUENTA2", Value::text(accountOf(p, "002", code)));
    };
    if (h001 == 0) {
        computed("H001", "INCE", asignaciones * 0.02);
        computed("H002", "Provision INCE", -(asignaciones * 0.02));
    }
    computed("H409", "Provision de Antiguedad", -antiguedad);
    computed("N999", "Nomina Por Pagar", -neto);
    w.commit();
    return scanned;
}

// The voucher lines of TABLAP in CODIGO order.
std::vector<Line> linesOf(dbf::Table& w) {
    std::vector<Line> out;
    const dbf::Field codigo = w.field("CODIGO"), monto = w.field("MONTO"), monto1 = w.field("MONTO1"),
                     nombre = w.field("NOMBRE"), cuenta1 = w.field("CUENTA1"), cuenta2 = w.field("CUENTA2");
    for (w.goTop(); !w.eof(); w.skip()) {
        if (monto.num() != 0) out.push_back({cuenta2.str(), codigo.str(), nombre.str(), monto.num()});
        if (monto1.num() != 0) out.push_back({cuenta1.str(), codigo.str(), nombre.str(), monto1.num()});
    }
    return out;
}

// ---- the balance of the voucher ---------------------------------------------------------

std::string money(double n) { return xb::alltrim(xb::transform(Value::number(n, 17, 2), "999,999,999,999.99")); }

// The voucher's debits and credits (as posted, the factor applied), and the
// groups that lack a counterpart account, one line each: the employer
// charges ("H" concepts of the payroll; the seniority concept H400 aside,
// whose counterpart is the computed H409) when they do not cancel among
// themselves, those of the side they lean to; and the parts of the AMS/PST
// departments of the other groups, which the net payroll payable N999
// counts but no line of their own posts.
struct Balance {
    double debe = 0, haber = 0;
    std::vector<std::string> unmatched;
    bool even() const { return std::abs(xb::round(debe + haber, 2)) < 0.005; }
};

Balance balanceOf(dbf::Table& w, const std::set<std::string>& scanned, double factor) {
    const dbf::Field codigo = w.field("CODIGO"), monto = w.field("MONTO"), monto1 = w.field("MONTO1"),
                     monto2 = w.field("MONTO2"), nombre = w.field("NOMBRE");
    Balance b;
    std::vector<std::pair<std::string, double>> charges;
    double chargesSum = 0;
    for (w.goTop(); !w.eof(); w.skip()) {
        // The concepts' names are stored in the OEM code page; the box shows CP1252.
        const std::string code = codigo.str(), label = code + " " + core::win(xb::alltrim(nombre.str()));
        for (double m : {monto.num() * factor, monto1.num() * factor}) (m > 0 ? b.debe : b.haber) += m;
        if (code.empty() || code[0] != 'H') {
            if (monto2.num() != 0)
                b.unmatched.push_back(label + " (AMS/PST, sin cuenta): " + money(monto2.num() * factor));
        } else if (scanned.count(code) != 0 && code != "H400") {
            const double posted = (monto.num() + monto1.num()) * factor;
            charges.emplace_back(label, posted);
            chargesSum += posted;
        }
    }
    if (std::abs(xb::round(chargesSum, 2)) >= 0.005)
        for (const auto& [label, posted] : charges)
            if ((posted > 0) == (chargesSum > 0) && posted != 0) b.unmatched.push_back(label + ": " + money(posted));
    return b;
}

// Asks whether a voucher whose debits and credits differ is posted all the
// same (No by default); true when it balances or the user says Yes.
bool balancedOrConfirmed(const Balance& b, xb::DayNumber end) {
    if (b.even()) return true;
    std::string text = "El asiento NOMINA del " + ddmmyyyy(end) + " no cuadra:\r\nDebe: " + money(b.debe) +
                       "   Haber: " + money(-b.haber) + "   Diferencia: " + money(b.debe + b.haber);
    if (!b.unmatched.empty()) {
        text += "\r\nGrupos sin cuenta de contrapartida:";
        for (const auto& u : b.unmatched) text += "\r\n  " + u;
    }
    text += "\r\n\xBF" "Desea registrarlo de todas formas?";
    return kit::msgNoYes(text, "Comprobante Contable ");
}

// Whether a live record of voucher "NOMINA" of the date is among those of
// its key, sought in the controlling order (records deleted by an undo keep
// their keys).
bool liveFrom(dbf::Table& t, const dbf::Field& number, const dbf::Field& date, xb::DayNumber end) {
    for (t.seek(Value::text("NOMINA" + xb::date::dtos(end)), true); !t.eof(); t.skip()) {
        if (xb::alltrim(number.str()) != "NOMINA" || date.day() != end) return false;
        if (!t.deleted()) return true;
    }
    return false;
}

// Whether the lines table holds lines of voucher "NOMINA" of the date:
// sought through a tag of that key when the table has one, else read.
bool postedLines(dbf::Table& md, xb::DayNumber end) {
    const dbf::Field compro = md.field("MOV_COMPRO"), fecha = md.field("MOV_FECHA");
    for (int n = 1; n <= md.orderCount(); ++n) {
        std::string key = xb::upper(md.order(n).keyExpression());
        std::erase(key, ' ');
        if (key == "MOV_COMPRO+DTOS(MOV_FECHA)" && md.order(n).forExpression().empty() &&
            md.fieldInfo(md.fieldIndex("MOV_COMPRO")).length == 6) {
            md.setOrder(n);
            const bool found = liveFrom(md, compro, fecha, end);
            md.setOrder(0);
            return found;
        }
    }
    md.setOrder(0);
    for (md.goTop(); !md.eof(); md.skip())
        if (xb::alltrim(compro.str()) == "NOMINA" && fecha.day() == end) return true;
    return false;
}

bool headerPosted(dbf::Table& cd, xb::DayNumber end) {
    if (cd.orderCount() < 1) {
        const dbf::Field numero = cd.field("COM_NUMERO"), fecha = cd.field("COM_FECHA");
        for (cd.goTop(); !cd.eof(); cd.skip())
            if (xb::alltrim(numero.str()) == "NOMINA" && fecha.day() == end) return true;
        return false;
    }
    cd.setOrder(1);
    const bool found = liveFrom(cd, cd.field("COM_NUMERO"), cd.field("COM_FECHA"), end);
    cd.setOrder(0);
    return found;
}

// Another program changing a voucher table's index (the accounting module
// posting a voucher of its own) holds the index's lock for a moment: waited
// for here, before anything is written, at most as long as one change of an
// index waits (for both indexes together). One still held then stops the
// posting with nothing written, naming the index.
void indexesFree(std::initializer_list<dbf::Table*> tables) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(dbf::io::kIndexLockMs);
    for (dbf::Table* t : tables) {
        const std::string cdx = dbf::productionIndexPath(*t);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (cdx.empty() || dbf::io::indexWriterGone(cdx, std::max<int>(0, static_cast<int>(left.count())))) continue;
        const std::string name(dbf::path::baseName(t->path()));
        throw Stop{"No se grab\xF3 el asiento NOMINA: otro programa (el sistema administrativo u otro usuario) "
                   "est\xE1 cambiando el \xEDndice " + fileName(cdx) + " de la tabla de comprobantes " + name +
                       " y no termin\xF3 en " + std::to_string(dbf::io::kIndexLockMs / 1000) +
                       " segundos. No se grab\xF3 nada: registre el asiento de nuevo en unos momentos, cuando ese "
                       "programa haya terminado.",
                   "Aviso de la Red"};
    }
}

// ---- the posting -----------------------------------------------------------------------

core::ParamDialog* dialog = nullptr;

// Closes area E (TABLAP and its lock) and the payroll tables on leaving.
struct Cleanup {
    ~Cleanup() {
        try {
            closePayroll();
            dbf::workspace().close("BD2");
        } catch (...) {
        }
    }
};

void appendHeader(dbf::Table& cd, xb::DayNumber end) {
    if (!cd.append()) throw dbf::Error(dbf::ErrorKind::Write, "APPEND", cd.path(), "the record could not be added");
    cd.put("COM_NUMERO", Value::text("NOMINA"));
    cd.put("COM_FECHA", Value::date(end));
    cd.put("COM_DEBE", Value::number(0));
    cd.put("COM_HABER", Value::number(0));
    cd.put("COM_USUARI", Value::text("00"));
    cd.put("COM_TIPO", Value::text("NOM"));
    cd.put("COM_ACTUAL", Value::text("N"));
    cd.put("COM_OK", Value::logical(false));
    cd.put("COM_DESCRI", Value::text("ASIENTO NOMINA"));
}

void appendLine(dbf::Table& md, const Line& l, xb::DayNumber end, double factor) {
    if (!md.append()) throw dbf::Error(dbf::ErrorKind::Write, "APPEND", md.path(), "the record could not be added");
    md.put("MOV_CUENTA", Value::text(l.cuenta));
    md.put("MOV_TIPO", Value::text("NM"));
    md.put("MOV_DOCUME", Value::text(l.codigo));
    md.put("MOV_COMPRO", Value::text("NOMINA"));
    md.put("MOV_FECHA", Value::date(end));
    md.put("MOV_ORIGEN", Value::text("NOM"));
    md.put("MOV_USUARI", Value::text("00"));
    md.put("MOV_DESCRI", Value::text(l.nombre));
    md.put("MOV_MONTO", Value::number(l.monto * factor));
    md.put("MOV_ACTUAL", Value::text("N"));
    md.put("MOV_NUMREG", Value::number(0));
    md.put("MOV_ALTERA", Value::logical(false));
    md.put("MOV_CODMAE", Value::text(""));
}

// What a posting ends with: the closing list, or the stop box.
void post(std::vector<std::string>& closing) {
    Cleanup cleanup;
    const core::NtxWorkTable work = tablap();
    dbf::Table* w = takeWorkTable(work);

    // A posting that was cut short is undone first, whatever its date.
    if (auto j = readJournal()) {
        const std::vector<std::string> notices = undo(*j);
        // A file left as it was is told, and the posting stops there: the
        // user sees to that file first.
        if (!notices.empty()) {
            std::string text = "Se anul\xF3 en parte el asiento NOMINA interrumpido del " + ddmmyyyy(j->date) + ".";
            for (const auto& n : notices) text += "\r\n" + n;
            throw Stop{text};
        }
        closing.push_back("Se anul\xF3 el asiento NOMINA interrumpido del " + ddmmyyyy(j->date));
    }

    const Value fin = core::slot("CRGO_F1");
    if (!fin.isDate() || fin.day() == 0) throw Stop{"Indique la fecha final"};
    const xb::DayNumber end = fin.day();
    const int year = xb::date::toYmd(end).year;

    for (const char* t : {"QZHISTO", "QZTRABJ", "QZCONCT", "QZDEPCTA"})
        if (!dbf::path::exists(BD88(t))) throw missing(BD88(t));
    for (const char* i : {"QZTRABJ1", "QZCONCT1", "QZDEPCTA"})
        if (!dbf::path::exists(IND88(i))) throw missing(IND88(i));
    const std::string mdPath = core::BD(linesName(year)), cdPath = core::BD(headerName(year));
    if (!dbf::path::exists(mdPath)) throw missing(mdPath);
    if (!dbf::path::exists(cdPath)) throw missing(cdPath);

    Payroll p;
    p.histo = openPayroll("QZHISTO", "");
    p.trabj = openPayroll("QZTRABJ", "QZTRABJ1");
    p.conct = openPayroll("QZCONCT", "QZCONCT1");
    p.depcta = openPayroll("QZDEPCTA", "QZDEPCTA");
    p.codcta = p.depcta->field("DEP_CODCTA");
    // A stale payroll index would seek a worker or an account wrongly: the
    // voucher would go to the wrong accounts.
    for (dbf::Table* t : {p.trabj, p.conct, p.depcta}) dbf::checkIndexes(*t);

    const std::set<std::string> scanned = fill(*w, p, end);
    work.index();
    const std::vector<Line> lines = linesOf(*w);
    if (lines.empty()) throw Stop{"No hay n\xF3mina para " + mmyyyy(end)};
    const double factor = year < 2008 ? 1000 : 1;
    // Asked before the voucher tables are locked, so that no one waits on
    // them while the question is shown.
    if (!balancedOrConfirmed(balanceOf(*w, scanned, factor), end)) throw Declined{};

    // Lines table first, then headers: every posting locks in this order.
    auto md = openLocked(mdPath, linesName(year), true);
    auto cd = openLocked(cdPath, headerName(year), true);
    // Every index the appends keep up is there and agrees with its table,
    // checked under the locks (no one writes them meanwhile).
    for (dbf::Table* t : {md.get(), cd.get()}) {
        if (!t->missingIndex().empty())
            throw Stop{"No existe el \xEDndice " + fileName(t->missingIndex()) + " de la tabla " +
                       fileName(t->path()) + "; recup\xE9relo o " + dbf::advice::rebuildIndex(t->path())};
        dbf::checkIndexes(*t);
    }

    if (postedLines(*md, end)) throw Stop{"El asiento NOMINA del " + ddmmyyyy(end) + " ya fue registrado"};
    const bool header = !headerPosted(*cd, end);
    indexesFree({md.get(), cd.get()});

    Journal j;
    j.date = end;
    j.cdCount = cd->recCount();
    j.mdCount = md->recCount();
    j.lines = static_cast<std::uint32_t>(lines.size());
    j.cdTags = tagsOf(*cd);
    j.mdTags = tagsOf(*md);
    j.cdDbf = idOf(cd->path());
    j.mdDbf = idOf(md->path());
    j.cdCdx = idOf(dbf::productionIndexPath(*cd));
    j.mdCdx = idOf(dbf::productionIndexPath(*md));
    try {
        writeJournal(j);
    } catch (const xb::Error& e) {
        throw Stop{"No se grab\xF3 el asiento NOMINA: " + std::string(e.what())};
    }
    try {
        if (header) appendHeader(*cd, end);
        for (const Line& l : lines) appendLine(*md, l, end, factor);
        syncToDisk(*md);
        syncToDisk(*cd);
        removeJournal();
    } catch (const std::exception& e) {
        const std::string cause = e.what();
        // The failed posting is undone at once: the tables are let go and
        // taken again for the undo.
        try {
            md.reset();
        } catch (...) {
        }
        try {
            cd.reset();
        } catch (...) {
        }
        std::string text = "No se grab\xF3 el asiento NOMINA: " + cause;
        try {
            for (const auto& n : undo(j)) text += "\r\n" + n;
        } catch (...) {
            // The journal stays: the next posting undoes it.
        }
        throw Stop{text};
    }
    md.reset();
    cd.reset();
    closing.push_back("Asiento de Nomina Creado Satifactoriamente");
}

}  // namespace

Outcome POST() {
    Outcome o;
    try {
        post(o.closing);
        o.posted = true;
    } catch (const Stop& s) {
        o.stop = s.text;
        o.stopCaption = s.caption;
    } catch (const Declined&) {
        o.declined = true;
    }
    return o;
}

namespace {

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    const Outcome o = POST();
    if (!o.closing.empty()) kit::msgList(o.closing, "Alert");
    if (!o.posted) {
        if (!o.declined) kit::msgStop(o.stop, o.stopCaption);
        return;
    }
    if (dialog) dialog->close();
}

}  // namespace

void INFCONT1() {
    kit::CallFrame frame("INFCONT1");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::text("A301,D026,A007,A012,A216,A219,A244,D020,D608" + std::string(35, ' ')));
    core::setSlot("CRGO_C2", Value::text("A505,A996,A997" + std::string(36, ' ')));
    core::setSlot("CRGO_C3", Value::text("A199,A220,A998,A024" + std::string(32, ' ')));

    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    o.criterionCaption = "Procesando:";
    core::ParamDialog dlg("Comprobante Contable ", o);
    const double listWidth = 7 * 20;
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("Sueldos Y Salario:").fixedWidth(listWidth));
    dlg.criterion(core::critField("Comisiones:").fixedWidth(listWidth));
    dlg.criterion(core::critField("Bonificacion").fixedWidth(listWidth));
    dlg.buttons({core::accept([] { ACEPTAR(); }, "&Aceptar  "), core::exitButton("&Salir    "),
                 core::rangeButton("&Rango    "), core::criterionButton("&Criterio ")});
    dialog = &dlg;
    try {
        dlg.run();
    } catch (...) {
        dialog = nullptr;
        throw;
    }
    dialog = nullptr;
}

namespace {
const bool registered = core::registerEntry("INFCONT1", INFCONT1);
}  // namespace

}  // namespace cashbank::cont1
