#include "core/worktable.h"

#include "core/globals.h"
#include "core/paths.h"
#include "platform/dbf/advice.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/lock.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/io.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/codepage.h"
#include "platform/kit/kit.h"
#include "platform/kit/onquit.h"
#include "platform/xbase/date.h"
#include "platform/xbase/error.h"
#include "platform/xbase/wholefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace core {

namespace {

// The temporary folder of the per-user work tables (BD1T's).
constexpr const char* kTemp = "\\VURUZORE\\KVRTEM\\";
// Work area E.
constexpr int kAreaE = 5;

std::string host(const std::string& systemPath) { return dbf::path::resolve(systemPath); }

// The path with its extension replaced, in the letter case of the old one.
std::string withExtension(const std::string& path, std::string_view upperExt) {
    std::string p = path;
    const auto slash = p.find_last_of("\\/");
    const auto dot = p.rfind('.');
    std::string oldExt;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        oldExt = p.substr(dot);
        p.erase(dot);
    }
    const bool lowerCase = !oldExt.empty() && std::islower(static_cast<unsigned char>(oldExt.back()));
    return p + (lowerCase ? xb::lower(upperExt) : std::string(upperExt));
}

// ---- whole creation -------------------------------------------------------------------

// A host path cut into its folder (with the final '/'), stem and extension
// (with its dot; "" when none).
struct HostName {
    std::string dir, stem, ext;
    explicit HostName(const std::string& host) {
        const auto slash = host.rfind('/');
        dir = slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
        const auto dot = name.rfind('.');
        stem = dot == std::string::npos ? name : name.substr(0, dot);
        ext = dot == std::string::npos ? std::string() : name.substr(dot);
    }
    // The memo file that a table of this extension gets (".FPT" in the case
    // of the extension, as the table engine names it).
    std::string memo(const std::string& stemOf) const {
        const bool lower = ext.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
        return dir + stemOf + (lower ? ".fpt" : ".FPT");
    }
};

bool hasMemo(const dbf::Structure& s) {
    return std::any_of(s.begin(), s.end(), [](const dbf::FieldSpec& f) { return f.type == 'M' || f.type == 'm'; });
}

// The marker between a table's stem and the number of the run that writes
// it beside its place.
constexpr char kBeside = '~';
// The byte a run locks in a table it writes beside its place, for as long
// as the table is there: one past every byte the table engine locks, so
// that the table's own opens, appends and locks go on as in any table.
constexpr std::int64_t kBesideByte = dbf::lock::kOpenByte + 1;

// Whether `name` is stem + "~" + a run's number + ext (letter case aside).
bool isBesideName(const std::string& name, const HostName& t) {
    const std::string up = xb::upper(name);
    const std::string head = xb::upper(t.stem) + kBeside, tail = xb::upper(t.ext);
    if (up.size() <= head.size() + tail.size() || up.compare(0, head.size(), head) != 0 ||
        up.compare(up.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (std::size_t i = head.size(); i < up.size() - tail.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(up[i])) && up[i] != '-') return false;
    return true;
}

// The writer of a table beside its place holds a write lock on its
// kBesideByte until the rename; a file of that form whose lock can be taken
// was left by a run cut short and is removed with its memo file.
void removeLeftovers(const HostName& t) {
    DIR* d = ::opendir(t.dir.empty() ? "." : t.dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (isBesideName(e->d_name, t)) names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& n : names) {
        const std::string path = t.dir + n;
        int fd = -1;
        if (!xb::openRegularFile(path, O_RDWR, fd).ok()) continue;
        if (dbf::lock::tryLock(fd, kBesideByte, 1, dbf::lock::Kind::Write)) {
            ::unlink(path.c_str());
            ::unlink(t.memo(HostName(path).stem).c_str());
        }
        ::close(fd);
    }
}

// An index file built beside a table holds no lock of its own: one whose
// run (the number before the dash in its name) no longer lives was left by
// a run cut short between building it and putting it in place.
void removeIndexLeftovers(const HostName& t) {
    DIR* d = ::opendir(t.dir.empty() ? "." : t.dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (isBesideName(e->d_name, t)) names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& n : names) {
        const std::size_t mark = n.find(kBeside) + 1;
        const long run = std::strtol(n.c_str() + mark, nullptr, 10);
        if (run > 0 && ::kill(static_cast<pid_t>(run), 0) != 0 && errno == ESRCH) ::unlink((t.dir + n).c_str());
    }
}

}  // namespace

namespace {

// A table of this run written beside its place and not yet put there.
struct Beside {
    std::string system;  // system path of the table beside (for an open)
    std::string table;   // its host path
    std::string memo;    // its memo file ("" when the table has none)
    int guard = -1;      // this run's lock on it until it is put in place
};

void dropBeside(Beside& b) {
    if (!b.table.empty()) ::unlink(b.table.c_str());
    if (!b.memo.empty()) ::unlink(b.memo.c_str());
    if (b.guard >= 0) ::close(b.guard);
    b.guard = -1;
}

// The tables of this run filled beside their place, by the host path of
// their place: a table stays here from create() to its putting in place. A
// run that ends without putting one in place (it found nothing to list)
// removes it then; a run cut short leaves it to the next run, which removes
// it (removeLeftovers).
struct Pending : std::map<std::string, Beside> {
    ~Pending() {
        for (auto& [target, b] : *this) dropBeside(b);
    }
};

Pending& pending() {
    static Pending m;
    // A run that ends on an error ends without destructors.
    static const bool told = (kit::onQuit([] {
                                  for (auto& [target, b] : m) dropBeside(b);
                                  m.clear();
                              }),
                              true);
    (void)told;
    return m;
}

// Gives up a table of this run left beside `target` by a fill that did
// not end (its area is closed first by the caller).
void forgetBeside(const std::string& target) {
    auto it = pending().find(target);
    if (it == pending().end()) return;
    dropBeside(it->second);
    pending().erase(it);
}

// Creates the table `systemPath` beside its place, empty, under a name of
// its own (the table's name, "~", the number of the run and of the file,
// its extension), guarded by this run's lock on it. Files of that form that
// a run cut short left behind are removed first.
Beside makeBeside(const std::string& systemPath, const dbf::Structure& structure) {
    const std::string target = host(systemPath);
    const HostName t(target);
    removeLeftovers(t);

    static unsigned serial = 0;
    Beside b;
    for (int attempt = 0; attempt < 100 && b.guard < 0; ++attempt) {
        const std::string name = t.stem + kBeside + std::to_string(::getpid()) + "-" + std::to_string(++serial) + t.ext;
        b.table = t.dir + name;
        b.guard = ::open(b.table.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (b.guard < 0 && errno != EEXIST) {
            const int e = errno;
            b.table.clear();
            throw dbf::Error::writeFailed("DBCREATE", target, e);
        }
        const auto slash = systemPath.find_last_of("\\/");
        b.system = (slash == std::string::npos ? std::string() : systemPath.substr(0, slash + 1)) + name;
    }
    if (b.guard < 0)
        throw dbf::Error(dbf::ErrorKind::Create, "DBCREATE", target, "cannot find a free name beside the work table");
    dbf::lock::tryLock(b.guard, kBesideByte, 1, dbf::lock::Kind::Write);
    if (hasMemo(structure)) b.memo = t.memo(HostName(b.table).stem);
    try {
        dbf::Table::create(b.table, structure);
    } catch (const dbf::Error& e) {
        // Named by the work table's own name.
        dropBeside(b);
        if (e.kind() == dbf::ErrorKind::Write) throw;  // already names its place
        throw dbf::Error(dbf::ErrorKind::Create, "DBCREATE", target, e.problem());
    } catch (...) {
        dropBeside(b);
        throw;
    }
    return b;
}

// Whether another open uses the table at `target` (a host path): its open
// byte cannot be locked. A missing table is used by nobody; a file that
// cannot be opened is an error naming it.
bool usedElsewhere(const std::string& target, int& old) {
    old = -1;
    if (const xb::ReadStatus st = xb::openRegularFile(target, O_RDWR, old); !st.ok()) {
        if (st.error == ENOENT) return false;
        throw dbf::Error(dbf::ErrorKind::Create, "DBCREATE", target, st.problem);
    }
    if (dbf::lock::tryLock(old, dbf::lock::kOpenByte, 1, dbf::lock::Kind::Write)) return false;
    ::close(old);
    old = -1;
    return true;
}

// Puts the table of `b` in place at `target`, with its memo file and the
// index files built beside it (pairs of the file beside and its place):
// the table first, then each index, so that an index never stands beside
// a table it was not built from. Returns false, with nothing changed, while
// another open uses the old table; `b` is given up on any other failure,
// which is an error naming the file.
bool putInPlace(Beside& b, const std::string& target, const std::vector<std::pair<std::string, std::string>>& indexes) {
    int old = -1;
    try {
        if (usedElsewhere(target, old)) return false;
    } catch (...) {
        dropBeside(b);
        for (const auto& [beside, place] : indexes) ::unlink(beside.c_str());
        throw;
    }
    const HostName t(target);
    const auto failed = [&](const std::string& file) {
        const int e = errno;
        if (old >= 0) ::close(old);
        dropBeside(b);
        for (const auto& [beside, place] : indexes) ::unlink(beside.c_str());
        throw dbf::Error::writeFailed("DBCREATE", file, e);
    };
    if (!b.memo.empty() && ::rename(b.memo.c_str(), t.memo(t.stem).c_str()) != 0) failed(t.memo(t.stem));
    if (::rename(b.table.c_str(), target.c_str()) != 0) failed(target);
    b.table.clear();
    b.memo.clear();
    for (const auto& [beside, place] : indexes) {
        if (::rename(beside.c_str(), place.c_str()) != 0) {
            // The new table is in place: an old index would disagree with
            // it, so it goes, and the next run builds it again.
            const int e = errno;
            ::unlink(place.c_str());
            errno = e;
            failed(place);
        }
    }
    if (old >= 0) ::close(old);
    dropBeside(b);
    return true;
}

// An index file that could not be written beside its table is told as
// every write that fails is, by the name of its place; the index writer
// gives the system's words after its own, and those are mapped back.
[[noreturn]] void indexNotWritten(const dbf::Error& e, const std::string& place) {
    if (e.kind() == dbf::ErrorKind::Write)
        for (const int err : {ENOSPC, EDQUOT, EFBIG, EIO, EROFS, EACCES, EPERM}) {
            const std::string words = std::strerror(err);
            const std::string& p = e.problem();
            if (p.size() >= words.size() && p.compare(p.size() - words.size(), words.size(), words) == 0)
                throw dbf::Error::writeFailed(e.operation(), place, err);
        }
    throw e;
}

// Puts the table of this run filled beside `target` (its area closed) in
// place with its index files; another open that uses the old table may end
// while the person waits ("&Retry").
void placeFilled(const std::string& target, const std::vector<std::pair<std::string, std::string>>& indexes) {
    const auto it = pending().find(target);
    if (it == pending().end()) return;
    try {
        xb::retrying([&] {
            if (!putInPlace(it->second, target, indexes)) workTableHeld(target);
        });
    } catch (...) {
        dropBeside(it->second);
        for (const auto& [beside, place] : indexes) ::unlink(beside.c_str());
        pending().erase(it);
        throw;
    }
    pending().erase(it);
}

// The host path of an index file built beside the table `b` stands for:
// the index's own name with the table's mark of the run.
std::string indexBeside(const Beside& b, const std::string& indexHost) {
    const HostName table(b.table), index(indexHost);
    const auto mark = table.stem.rfind(kBeside);
    return index.dir + index.stem + table.stem.substr(mark) + index.ext;
}

}  // namespace

bool createWhole(const std::string& systemPath, const dbf::Structure& structure) {
    const std::string target = host(systemPath);
    forgetBeside(target);
    Beside b = makeBeside(systemPath, structure);
    if (!putInPlace(b, target, {})) {
        dropBeside(b);
        return false;
    }
    return true;
}

std::string workTableHeldText(const std::string& hostPath) {
    const std::string table = dbf::advice::tableName(hostPath);
    const std::string user = xb::alltrim(xb::upper(USU()));
    // A table named with the user code is this user's own: the run that
    // holds it is another of the same user.
    const bool own = !user.empty() && table.size() > user.size() &&
                     table.compare(table.size() - user.size(), user.size(), user) == 0;
    const std::string todo = "espere a que termine (o ciérrelo) y elija Retry, o ejecute el reporte de nuevo cuando "
                             "termine";
    if (own)
        return "el usuario " + user +
               xb::cp::utf8To1252(" ya está haciendo este reporte, u otro que usa la misma tabla de trabajo ") +
               table + xb::cp::utf8To1252(", en otra ventana que aún no ha terminado: " + todo);
    return "la tabla de trabajo " + table +
           xb::cp::utf8To1252(" la tiene abierta otro reporte, de este usuario o de otro, que aún no ha terminado: " +
                              todo);
}

void workTableHeld(const std::string& hostPath, dbf::ErrorKind kind, const char* operation) {
    dbf::Error e(kind, operation, hostPath, workTableHeldText(hostPath));
    e.allowRetry();
    throw e;
}

std::string perUserTable(std::string_view prefix) { return BD1T(std::string(prefix) + USU()); }

std::string perUserIndex(std::string_view prefix) {
    return std::string(kTemp) + std::string(prefix) + USU() + ".CDX";
}

// ---- NTX scheme ------------------------------------------------------------------------

std::string NtxWorkTable::tablePath() const {
    return place == WorkPlace::Root ? BD2(name) : BD1T(name);
}

std::string NtxWorkTable::indexPath() const {
    const std::string& n = indexName.empty() ? name : indexName;
    return place == WorkPlace::Root ? IND2(n) : IND1T(n);
}

std::string NtxWorkTable::alias() const { return place == WorkPlace::Root ? "BD2" : "BD1T"; }

dbf::Table& NtxWorkTable::create() const {
    return xb::retrying([this]() -> dbf::Table& { return createOnce(); });
}

dbf::Table& NtxWorkTable::createOnce() const {
    auto& ws = dbf::workspace();
    // A previous run of the process may still hold the table in area E; it
    // is closed, and a table it left beside its place unfilled goes.
    ws.close(alias());
    ws.close(kAreaE);
    const std::string target = host(tablePath());
    forgetBeside(target);
    removeIndexLeftovers(HostName(host(indexPath())));
    // The old table is replaced only when no other open uses it: told now,
    // before the fill, and checked again when the new one goes in place.
    if (int old = -1; usedElsewhere(target, old)) workTableHeld(target);
    else if (old >= 0) ::close(old);
    ws.selectNumber(kAreaE);
    Beside b = makeBeside(tablePath(), structure);
    const std::string system = b.system;
    pending()[target] = std::move(b);
    dbf::Workspace::Use how;
    how.newArea = false;
    how.driver = "DBFNTX";
    how.alias = alias();
    how.shared = true;
    try {
        ws.use(system, how);
    } catch (...) {
        forgetBeside(target);
        throw;
    }
    ws.area(alias()).setWorkTable(true, key);
    return ws.area(alias());
}

void NtxWorkTable::placeWhole() const {
    auto& ws = dbf::workspace();
    const std::string target = host(tablePath());
    const auto it = pending().find(target);
    const bool beside = it != pending().end() && ws.isOpen(alias()) && ws.area(alias()).path() == it->second.table;
    ws.close(alias());
    if (beside) placeFilled(target, {});
}

dbf::Table* NtxWorkTable::createHeld() const {
    auto& ws = dbf::workspace();
    ws.close(alias());
    ws.close(kAreaE);
    // Made anew when missing, of other fields, or damaged (a run cut short
    // by an older version of this program).
    bool make = !dbf::path::exists(tablePath());
    if (!make) {
        try {
            auto t = dbf::Table::open(host(tablePath()), {.shared = true, .readOnly = true, .driver = "DBFNTX"});
            make = !sameStructure(t->structure(), structure);
        } catch (const dbf::LockRefused&) {
            return nullptr;
        } catch (const dbf::Error& e) {
            if (e.kind() != dbf::ErrorKind::Corrupt) throw;
            make = true;
        }
    }
    // Another open keeps the file from being replaced: another run uses it.
    if (make && !createWhole(tablePath(), structure)) return nullptr;
    ws.selectNumber(kAreaE);
    dbf::Workspace::Use how;
    how.newArea = false;
    how.driver = "DBFNTX";
    how.alias = alias();
    how.shared = true;
    if (!ws.use(tablePath(), how)) return nullptr;
    dbf::Table& t = ws.area(alias());
    t.setWorkTable(true, key);
    // Another run may have replaced the file between the check and the open.
    if (!t.lockFile() || !sameStructure(t.structure(), structure)) {
        ws.close(alias());
        return nullptr;
    }
    t.zap();
    return &t;
}

dbf::Table& NtxWorkTable::index() const {
    auto& ws = dbf::workspace();
    if (held) {
        dbf::Table& t = ws.area(alias());
        dbf::TagOptions opts;
        opts.descending = descending;
        t.clearOrders();
        const int n = dbf::indexOnNtx(t, key, host(indexPath()), opts);
        t.setOrder(n);
        t.goTop();
        return t;
    }
    const std::string target = host(tablePath()), index = host(indexPath());
    {
        dbf::Table& t = ws.area(alias());
        dbf::TagOptions opts;
        opts.descending = descending;
        const auto it = pending().find(target);
        if (it != pending().end() && t.path() == it->second.table) {
            // Filled beside its place: the index is built beside it too,
            // and both go in place only when whole.
            const std::string beside = indexBeside(it->second, index);
            try {
                dbf::indexOnNtx(t, key, beside, opts);
            } catch (const dbf::Error& e) {
                ws.close(alias());
                ::unlink(beside.c_str());
                forgetBeside(target);
                indexNotWritten(e, index);
            } catch (...) {
                ws.close(alias());
                ::unlink(beside.c_str());
                forgetBeside(target);
                throw;
            }
            ws.close(alias());
            placeFilled(target, {{beside, index}});
        } else {
            dbf::indexOnNtx(t, key, index, opts);
        }
    }
    ws.close(alias());
    ws.selectNumber(kAreaE);
    dbf::Workspace::Use how;
    how.newArea = false;
    how.driver = "DBFNTX";
    how.alias = alias();
    how.shared = true;
    if (!ws.use(tablePath(), how)) workTableHeld(host(tablePath()), dbf::ErrorKind::Open, "USE");
    dbf::Table& t = ws.area(alias());
    t.setWorkTable(true, key);
    const int n = dbf::openNtxIndex(t, host(indexPath()));
    t.setOrder(n);
    t.goTop();
    return t;
}

// ---- CDX scheme ------------------------------------------------------------------------

std::string CdxWorkTable::cdxPath() const {
    return indexPath.empty() ? withExtension(path, ".CDX") : indexPath;
}

namespace {

// Whether an error of the table engine is a damaged index file of the work
// table (its own file, not the table).
bool damagedIndex(const dbf::Error& e, const CdxWorkTable& w) {
    return e.kind() == dbf::ErrorKind::Corrupt && dbf::path::exists(w.cdxPath()) &&
           e.file() == host(w.cdxPath());
}

// Opens the work table (or, when `file` is given, the table filled beside
// its place, by its system path) under its alias.
dbf::Table& openExclusive(const CdxWorkTable& w, bool shared = false, const std::string& file = {}) {
    auto& ws = dbf::workspace();
    ws.close(w.alias);
    dbf::Workspace::Use how;
    how.newArea = true;
    how.driver = "DBFCDX";
    how.alias = w.alias;
    how.shared = shared;
    bool opened = false;
    const std::vector<WorkTag> tags = w.allTags();
    const std::string key = tags.empty() ? std::string() : tags.front().key;
    if (!file.empty()) {
        if (!ws.use(file, how)) workTableHeld(host(w.path));
        ws.area(w.alias).setWorkTable(true, key);
        return ws.area(w.alias);
    }
    try {
        opened = ws.use(w.path, how);
    } catch (const dbf::Error& e) {
        // A damaged index of the work table (a run cut short while it was
        // built) is deleted; the tags are built again from the rows.
        if (!damagedIndex(e, w)) throw;
        ws.close(w.alias);
        dbf::path::remove(w.cdxPath());
        opened = ws.use(w.path, how);
    }
    if (!opened) workTableHeld(host(w.path), dbf::ErrorKind::Open, "USE");
    dbf::Table& t = ws.area(w.alias);
    t.setWorkTable(true, key);
    // An index file of another name is not the production index: it is
    // opened explicitly so that it stays maintained.
    if (!w.indexPath.empty() && dbf::path::exists(w.cdxPath()) && t.orderCount() == 0) {
        try {
            dbf::openIndex(t, host(w.cdxPath()));
        } catch (const dbf::Error& e) {
            if (!damagedIndex(e, w)) throw;
            dbf::path::remove(w.cdxPath());
        }
    }
    return t;
}

}  // namespace

bool sameStructure(const dbf::Table& t, const dbf::Structure& s) { return sameStructure(t.structure(), s); }

bool sameStructure(const std::string& systemPath, const dbf::Structure& s) {
    // A damaged work table is made anew like one of another layout; a table
    // that cannot be opened (held exclusively by another run) is an error,
    // never a reason to delete it.
    try {
        auto t = dbf::Table::open(host(systemPath), {.shared = true, .readOnly = true, .driver = "DBFNTX"});
        return sameStructure(*t, s);
    } catch (const dbf::LockRefused&) {
        workTableHeld(host(systemPath), dbf::ErrorKind::Open, "USE");
    } catch (const dbf::Error& e) {
        if (e.kind() != dbf::ErrorKind::Corrupt) throw;
        return false;
    }
}

std::vector<WorkTag> CdxWorkTable::allTags() const {
    if (!tags.empty()) return tags;
    return {WorkTag{tag, key, descending}};
}

namespace {

// Builds every tag of `w` over its open table (the index file is created
// when missing) and closes the alias.
void buildTags(const CdxWorkTable& w, dbf::Table& t) {
    for (const WorkTag& g : w.allTags()) {
        dbf::TagOptions opts;
        opts.descending = g.descending;
        dbf::indexOnTag(t, g.key, g.name, opts, w.indexPath.empty() ? std::string() : host(w.cdxPath()));
    }
    dbf::workspace().close(w.alias);
}

}  // namespace

dbf::Structure CdxWorkTable::expectedStructure() const {
    if (copyStructureOf.empty()) return structure;
    auto src = dbf::Table::open(host(copyStructureOf), {.shared = true, .readOnly = true});
    dbf::Structure s = src->structure();
    s.insert(s.end(), structure.begin(), structure.end());
    return s;
}

bool CdxWorkTable::matchesDeclared() const {
    // The table alone, without its index file (which goes with an old
    // table whatever its state).
    return sameStructure(path, expectedStructure());
}

dbf::Table& CdxWorkTable::open() const {
    return xb::retrying([this]() -> dbf::Table& { return openOnce(); });
}

dbf::Table& CdxWorkTable::openOnce() const {
    auto& ws = dbf::workspace();
    if (rebuildIndex && indexPath.empty()) {
        // Built anew on every run: filled beside its place, and put in place
        // with its index by index(), so that a run that fails (a full disk)
        // leaves the earlier table and index as they were.
        ws.close(alias);
        const std::string target = host(path);
        forgetBeside(target);
        removeIndexLeftovers(HostName(host(cdxPath())));
        if (int old = -1; usedElsewhere(target, old)) workTableHeld(target);
        else if (old >= 0) ::close(old);
        Beside b = makeBeside(path, expectedStructure());
        const std::string system = b.system;
        pending()[target] = std::move(b);
        try {
            return openExclusive(*this, false, system);
        } catch (...) {
            ws.close(alias);
            forgetBeside(target);
            throw;
        }
    }
    if (dbf::path::exists(path)) {
        ws.close(alias);
        if (!matchesDeclared()) {
            dbf::path::remove(path);
            dbf::path::remove(cdxPath());
        }
    }
    if (!dbf::path::exists(path)) {
        ws.close(alias);
        if (!createWhole(path, expectedStructure()))
            workTableHeld(host(path));
    }
    if (rebuildIndex && dbf::path::exists(cdxPath())) {
        ws.close(alias);
        dbf::path::remove(cdxPath());
    }
    dbf::Table& t = openExclusive(*this);
    if (zap) t.zap();
    return t;
}

dbf::Table& CdxWorkTable::index() const {
    return xb::retrying([this]() -> dbf::Table& { return indexOnce(); });
}

dbf::Table& CdxWorkTable::indexOnce() const {
    auto& ws = dbf::workspace();
    const std::string target = host(path);
    if (const auto it = pending().find(target);
        it != pending().end() && ws.isOpen(alias) && ws.area(alias).path() == it->second.table) {
        // Filled beside its place: the tags go into the production index
        // beside it, then both go in place.
        dbf::Table& filled = ws.area(alias);
        std::string beside;
        try {
            for (const WorkTag& g : allTags()) {
                dbf::TagOptions opts;
                opts.descending = g.descending;
                dbf::indexOnTag(filled, g.key, g.name, opts);
                if (beside.empty()) beside = dbf::productionIndexPath(filled);
            }
        } catch (...) {
            if (beside.empty()) beside = dbf::productionIndexPath(filled);
            ws.close(alias);
            if (!beside.empty()) ::unlink(beside.c_str());
            forgetBeside(target);
            try {
                throw;
            } catch (const dbf::Error& e) {
                indexNotWritten(e, host(cdxPath()));
            }
        }
        ws.close(alias);
        placeFilled(target, {{beside, host(cdxPath())}});
        dbf::Table& t = openExclusive(*this, sharedAfterIndex);
        if (t.orderCount() >= 1) t.setOrder(1);
        t.goTop();
        return t;
    }
    // Opening removes a damaged index file; the tags are then built anew.
    if (dbf::path::exists(cdxPath())) openExclusive(*this, sharedAfterIndex);
    if (!dbf::path::exists(cdxPath())) buildTags(*this, openExclusive(*this));
    dbf::Table& t = openExclusive(*this, sharedAfterIndex);
    if (t.orderCount() >= 1) t.setOrder(1);
    t.goTop();
    return t;
}

dbf::Table& CdxWorkTable::recreate() const {
    return xb::retrying([this]() -> dbf::Table& { return recreateOnce(); });
}

dbf::Table& CdxWorkTable::recreateOnce() const {
    auto& ws = dbf::workspace();
    ws.close(alias);
    dbf::path::remove(path);
    dbf::path::remove(cdxPath());
    if (!createWhole(path, expectedStructure()))
        workTableHeld(host(path));
    {
        dbf::Table& t = openExclusive(*this);
        dbf::TagOptions opts;
        opts.descending = descending;
        dbf::indexOnTag(t, key, tag, opts, indexPath.empty() ? std::string() : host(cdxPath()));
        ws.close(alias);
    }
    dbf::Table& t = openExclusive(*this, true);
    if (t.orderCount() >= 1) t.setOrder(1);
    t.goTop();
    return t;
}

// ---- lock of a table that another program reads ------------------------------------

namespace {
// The byte of the lock file that the lock covers.
constexpr std::int64_t kLockByte = 0;
// The user code kept in the lock file (codes are at most 32 characters).
constexpr std::size_t kHolderMax = 64;
}  // namespace

WorkTableLock::WorkTableLock(std::string tablePath) : table_(std::move(tablePath)) {}

WorkTableLock::~WorkTableLock() { release(); }

std::string WorkTableLock::lockPath() const { return withExtension(table_, ".LCK"); }

void WorkTableLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool WorkTableLock::tryTake(std::string_view user) {
    release();
    const std::string path = host(lockPath());
    // Without blocking, a regular file only (a pipe in its place is refused).
    const int fd = dbf::io::openFileToWrite(path, O_RDWR | O_CREAT, 0666, dbf::ErrorKind::Create, "LOCK",
                                            "no se puede abrir el archivo de bloqueo de la tabla de trabajo");
    if (!dbf::lock::tryLock(fd, kLockByte, 1, dbf::lock::Kind::Write)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // The holder's user code, for the message of a run that is refused.
    const std::string code(user.substr(0, kHolderMax));
    if (::ftruncate(fd_, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd_, code.data(), code.size(), 0);
    }
    return true;
}

std::string WorkTableLock::holder() const {
    const std::string path = host(lockPath());
    // Without blocking: a pipe in the lock file's place is not waited for.
    int fd = -1;
    if (!xb::openRegularFile(path, O_RDONLY, fd).ok()) return {};
    char buf[kHolderMax];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    ::close(fd);
    std::string code = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    // Only a code of letters and digits is shown.
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    return code;
}

std::string WorkTableLock::busyMessage() const {
    std::string name = table_;
    if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    const std::string who = holder();
    return "La tabla " + name + " est\xE1 en uso por el trabajo de impresi\xF3n" +
           (who.empty() ? std::string() : " del usuario " + who) +
           ", que a\xFAn no ha terminado.\rIntente de nuevo cuando se haya impreso.";
}

bool WorkTableLock::acquire() {
    if (tryTake(xb::alltrim(USU()))) return true;
    kit::msgStop(busyMessage(), "Aviso de la Red");
    return false;
}

bool WorkTableLock::startReader(std::string_view commandLine) {
    if (fd_ < 0) return kit::startProgram(commandLine);
    // The locked open goes to the program: inherited across its start.
    const int flags = ::fcntl(fd_, F_GETFD);
    if (flags >= 0) ::fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC);
    bool started = false;
    try {
        started = kit::startProgram(commandLine);
    } catch (...) {
        release();
        throw;
    }
    // This run's hold ends here; the program's (when it started) lasts
    // until it ends.
    release();
    return started;
}

bool sameStructure(const dbf::Structure& a, const dbf::Structure& b) {
    if (a.size() != b.size()) return false;
    const auto up = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    const auto decimals = [&](const dbf::FieldSpec& f) {
        return up(f.type) == 'N' || up(f.type) == 'F' ? f.decimals : 0;
    };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (xb::upper(a[i].name) != xb::upper(b[i].name) || up(a[i].type) != up(b[i].type) ||
            a[i].length != b[i].length || decimals(a[i]) != decimals(b[i]))
            return false;
    return true;
}

dbf::Table& CdxWorkTable::rebuild() const {
    auto& ws = dbf::workspace();
    ws.close(alias);
    dbf::path::remove(cdxPath());
    buildTags(*this, openExclusive(*this));
    return index();
}

dbf::Table& CdxWorkTable::reindex() const {
    dbf::Table& t = index();
    dbf::reindexTable(t);
    if (t.orderCount() >= 1) t.setOrder(1);
    t.goTop();
    return t;
}

// ---- fill ----------------------------------------------------------------------------------

namespace {

// A field's value as a person reads it in a refusal: a text trimmed and
// cut, a number or date as the run time shows it; "" when blank.
std::string shownValue(const xb::Value& v) {
    if (v.isText()) {
        std::string t = xb::alltrim(v.str());
        if (t.size() > 30) t = t.substr(0, 30) + "...";
        return t.empty() ? std::string() : "\"" + t + "\"";
    }
    if (xb::empty(v)) return {};
    return xb::describe(v);
}

// "CODIGO \"0001234\", LOTES \"A1\"": the fields of `names` that the
// table has, with their values on its current record (blank ones left out).
std::string fieldsShown(const dbf::Table& t, const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        const int i = t.fieldIndex(n);
        if (i < 0) continue;
        const std::string v = shownValue(t.get(i));
        if (v.empty()) continue;
        if (!out.empty()) out += ", ";
        out += t.fieldInfo(i).name + " " + v;
    }
    return out;
}

// The fields by which a person finds a business record: its codes and its
// documents ("MOV_CODIGO", "MOV_DOCUME", "FAC_NUMERO"), the first three by
// their place in the record; the first two text fields when it has none.
std::vector<std::string> findingFields(const dbf::Table& t) {
    std::vector<std::string> names, texts;
    for (int i = 0; i < t.fieldCount() && names.size() < 3; ++i) {
        const dbf::FieldInfo& f = t.fieldInfo(i);
        const std::size_t bar = f.name.find('_');
        const std::string part = f.name.substr(bar == std::string::npos ? 0 : bar + 1);
        const bool finding = part.rfind("COD", 0) == 0 || part.rfind("DOC", 0) == 0 || part.rfind("NUM", 0) == 0 ||
                             part.rfind("FAC", 0) == 0;
        if (finding && (f.type == 'C' || f.type == 'N')) names.push_back(f.name);
        if (f.type == 'C' && texts.size() < 2) texts.push_back(f.name);
    }
    return names.empty() ? texts : names;
}

// The names a work table's key reads ("CODIGO+LOTES": CODIGO, LOTES).
std::vector<std::string> keyFields(const std::string& key) {
    std::vector<std::string> names;
    if (key.empty()) return names;
    try {
        for (const xb::FieldUse& u : xb::fieldUses(xb::Expression::compile(key)))
            if (u.alias.empty()) names.push_back(u.name);
    } catch (const xb::Error&) {
    }
    return names;
}

}  // namespace

std::string figureTooLarge(const dbf::Table& t, const dbf::WidthFault& fault) {
    using xb::cp::utf8To1252;
    if (!t.workTable()) return {};
    const std::string table = dbf::advice::tableName(dbf::path::placeOf(t.path()));
    std::string words = utf8To1252("la cifra " + fault.field + " del reporte no cabe en su tabla de trabajo ") +
                        table + ": " + dbf::advice::figure(fault.value.num(), fault.decimals) +
                        utf8To1252(" pasa de lo que guarda el campo " + fault.field + " (") +
                        dbf::advice::numericCapacity(fault.length, fault.decimals) + ")";
    // The row being written, by its key.
    if (!t.eof() && t.recno() > 0) {
        const std::string row = fieldsShown(t, keyFields(t.workKey()));
        if (!row.empty()) words += ", en la fila de " + row;
    }
    // The business record the run stands on in the table it walks.
    const dbf::Workspace& ws = dbf::workspace();
    const dbf::Table* walked = nullptr;
    for (int n = 1; n <= dbf::Workspace::kMaxAreas; ++n) {
        const dbf::Table* a = ws.tableAt(n);
        if (!a || a == &t || a->workTable() || a->eof() || a->lastStep() == 0) continue;
        if (!walked || a->lastStep() > walked->lastStep()) walked = a;
    }
    std::string where;
    if (walked) {
        const std::string found = fieldsShown(*walked, findingFields(*walked));
        words += utf8To1252(", con los datos del registro ") + std::to_string(walked->recno()) + " de la tabla " +
                 dbf::advice::tableName(walked->path()) + (found.empty() ? std::string() : " (" + found + ")");
        where = utf8To1252(" en ese registro y en los que suman con él");
    }
    return words + utf8To1252("; revise" + std::string(where.empty() ? " en los datos" : "")) + where +
           utf8To1252(" las cantidades, los costos y los precios: una cifra tan grande suele venir de un dato mal "
                      "escrito (una cantidad o un costo con cifras de más); corríjalo en el sistema administrativo y "
                      "ejecute el reporte de nuevo");
}

WorkFill::WorkFill(dbf::Table& t, std::vector<std::string> keyFields, Find how) : t_(t), how_(how) {
    for (const auto& k : keyFields) keys_.push_back(t_.field(k));
}

bool WorkFill::row(const std::vector<xb::Value>& keys) {
    bool found = false;
    if (how_ == Find::Seek) {
        if (keys.size() == 1) {
            found = t_.seek(keys[0]);
        } else {
            std::string k;
            for (const auto& v : keys) k += v.isDate() ? xb::date::dtos(v.day()) : v.str();
            found = t_.seek(xb::Value::text(k));
        }
    } else {
        found = t_.locate([&] {
            for (std::size_t i = 0; i < keys_.size() && i < keys.size(); ++i)
                if (!xb::opCompare("=", keys_[i].value(), keys[i])) return false;
            return true;
        });
    }
    if (!found) t_.append();
    t_.lockRecord();
    for (std::size_t i = 0; i < keys_.size() && i < keys.size(); ++i) keys_[i].put(keys[i]);
    return found;
}

void WorkFill::add(int fieldNumber, double amount) {
    dbf::Field f = t_.field(fieldNumber - 1);
    f.put(xb::Value::number(f.num() + amount));
}

void WorkFill::add(std::string_view field, double amount) {
    dbf::Field f = t_.field(field);
    f.put(xb::Value::number(f.num() + amount));
}

void WorkFill::put(std::string_view field, const xb::Value& v) {
    t_.put(field, v);
}

WorkRows::WorkRows(dbf::Table& t, Mode m) : t_(t), mode_(m) {
    for (int i = 0; i < t_.fieldCount(); ++i) {
        const dbf::FieldInfo& f = t_.fieldInfo(i);
        types_.push_back(f.type);
        decimals_.push_back(f.decimals);
        // Below this a sum fits its field whatever its sign: its whole
        // places less one for the sign (a field of N places with D decimals
        // shows N - D - 1 before the point).
        const int whole = f.length - (f.decimals > 0 ? f.decimals + 1 : 0) - 1;
        surely_.push_back(f.type == 'N' || f.type == 'F' ? (whole > 0 ? std::pow(10.0, whole) : 0.0) : 1e300);
    }
}

bool WorkRows::row(std::string_view key) { return row(key, Stamp{0, ++seq_}); }

bool WorkRows::row(std::string_view key, Stamp s) {
    stamp_ = s;
    auto it = rows_.find(key);
    const bool found = it != rows_.end();
    if (mode_ == Mode::Direct) {
        if (found) {
            t_.goTo(it->second);
        } else {
            t_.append();
            rows_.emplace(std::string(key), t_.recno());
        }
        t_.lockRecord();
        return found;
    }
    if (found) {
        cur_ = &buf_[it->second];
        if (s < cur_->first) cur_->first = s;
    } else {
        rows_.emplace(std::string(key), static_cast<std::uint32_t>(buf_.size()));
        buf_.push_back(Row{s, Stamp{-1e300, 0}, std::vector<xb::Value>(types_.size())});
        cur_ = &buf_.back();
    }
    return found;
}

xb::Value WorkRows::get(int field) const {
    if (mode_ == Mode::Direct) return t_.get(field);
    const xb::Value& v = cur_->values.at(static_cast<std::size_t>(field));
    if (!v.isNil()) return v;
    switch (types_[static_cast<std::size_t>(field)]) {
        case 'N':
        case 'F': return xb::Value::number(0);
        case 'D': return xb::Value::emptyDate();
        case 'L': return xb::Value::logical(false);
        default: return xb::Value::text(std::string(t_.fieldInfo(field).length, ' '));
    }
}

void WorkRows::add(int field, double amount) {
    const double sum = xb::round(get(field).num() + amount, decimals_[static_cast<std::size_t>(field)]);
    const xb::Value v = xb::Value::number(sum);
    // A sum kept in memory is refused at the line that makes it too large,
    // as the line's own write would be, while that line is the current one.
    if (mode_ == Mode::Buffered && !(std::fabs(sum) < surely_[static_cast<std::size_t>(field)]) && !t_.fits(field, v))
        t_.refuseWidth(field, v);
    put(field, v);
}

void WorkRows::put(int field, const xb::Value& v) {
    if (mode_ == Mode::Direct) {
        t_.put(field, v);
        return;
    }
    cur_->values.at(static_cast<std::size_t>(field)) = v;
}

void WorkRows::putLast(int field, const xb::Value& v) {
    if (mode_ == Mode::Direct) {
        t_.put(field, v);
        return;
    }
    // The write stands unless a later line (in the order read on behalf
    // of) wrote the row's last-line fields already; those fields are
    // written together by each line.
    if (!(stamp_ < cur_->last)) {
        cur_->last = stamp_;
        put(field, v);
    }
}

void WorkRows::putLast(int field, std::string_view text) {
    if (mode_ == Mode::Direct) {
        t_.put(field, xb::Value::text(std::string(text)));
        return;
    }
    if (stamp_ < cur_->last) return;
    cur_->last = stamp_;
    xb::Value& v = cur_->values.at(static_cast<std::size_t>(field));
    if (v.isText() && v.str() == text) return;
    v = xb::Value::text(std::string(text));
}

void WorkRows::flush() {
    if (mode_ != Mode::Buffered) return;
    std::vector<std::uint32_t> order(buf_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return buf_[a].first < buf_[b].first; });
    for (std::uint32_t i : order) {
        t_.append();
        const Row& r = buf_[i];
        for (std::size_t f = 0; f < r.values.size(); ++f)
            if (!r.values[f].isNil()) t_.put(static_cast<int>(f), r.values[f]);
    }
    t_.unlock();
    t_.commit();
}

}  // namespace core
