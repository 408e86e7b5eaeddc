#include "core/worktable.h"

#include "core/globals.h"
#include "core/paths.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/lock.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/kit/kit.h"
#include "platform/xbase/date.h"
#include "platform/xbase/error.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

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

}  // namespace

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
    auto& ws = dbf::workspace();
    // A previous run of the process may still hold the table in area E; it
    // is closed before the file is replaced.
    ws.close(alias());
    ws.close(kAreaE);
    if (deleteFirst) {
        dbf::path::remove(tablePath());
        dbf::path::remove(indexPath());
    }
    ws.selectNumber(kAreaE);
    ws.create(tablePath(), structure, "DBFNTX");
    dbf::Workspace::Use how;
    how.newArea = false;
    how.driver = "DBFNTX";
    how.alias = alias();
    how.shared = true;
    ws.use(tablePath(), how);
    return ws.area(alias());
}

dbf::Table& NtxWorkTable::index() const {
    auto& ws = dbf::workspace();
    {
        dbf::Table& t = ws.area(alias());
        dbf::TagOptions opts;
        opts.descending = descending;
        dbf::indexOnNtx(t, key, host(indexPath()), opts);
    }
    ws.close(alias());
    ws.selectNumber(kAreaE);
    dbf::Workspace::Use how;
    how.newArea = false;
    how.driver = "DBFNTX";
    how.alias = alias();
    how.shared = true;
    ws.use(tablePath(), how);
    dbf::Table& t = ws.area(alias());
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

dbf::Table& openExclusive(const CdxWorkTable& w, bool shared = false) {
    auto& ws = dbf::workspace();
    ws.close(w.alias);
    dbf::Workspace::Use how;
    how.newArea = true;
    how.driver = "DBFCDX";
    how.alias = w.alias;
    how.shared = shared;
    if (!ws.use(w.path, how))
        throw xb::Error("USE", {xb::Value::text(w.path)},
                        w.path + (shared ? ": the work table could not be opened (held by another run)"
                                         : ": the work table is held by another run (exclusive open refused)"),
                        xb::ErrorCode::External, "DBFCDX");
    dbf::Table& t = ws.area(w.alias);
    // An index file of another name is not the production index: it is
    // opened explicitly so that it stays maintained.
    if (!w.indexPath.empty() && dbf::path::exists(w.cdxPath()) && t.orderCount() == 0)
        dbf::openIndex(t, host(w.cdxPath()));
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
    auto& ws = dbf::workspace();
    if (dbf::path::exists(path)) {
        ws.close(alias);
        if (!matchesDeclared()) {
            dbf::path::remove(path);
            dbf::path::remove(cdxPath());
        }
    }
    if (!dbf::path::exists(path)) {
        ws.close(alias);
        if (!copyStructureOf.empty()) {
            auto src = dbf::Table::open(host(copyStructureOf), {.shared = true, .readOnly = true});
            dbf::copyStructure(*src, host(path), structure);
        } else {
            ws.create(path, structure);
        }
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
    if (!dbf::path::exists(cdxPath())) buildTags(*this, openExclusive(*this));
    dbf::Table& t = openExclusive(*this, sharedAfterIndex);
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
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw dbf::Error(dbf::ErrorKind::Create, "LOCK", path,
                         std::string("cannot open the lock file: ") + std::strerror(errno));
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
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

WorkFill::WorkFill(dbf::Table& t, std::vector<std::string> keyFields, Find how) : t_(t), how_(how) {
    for (const auto& k : keyFields) keys_.push_back(t_.field(k));
}

WorkFill::KeyedRow& WorkFill::current() { return keyed_.at(current_); }

bool WorkFill::row(const std::vector<xb::Value>& keys) {
    if (how_ == Find::Keyed) {
        // The key as the locate compares it: each value's trimmed text (a
        // date as DTOS), separated so that parts cannot run together.
        std::string k;
        for (const auto& v : keys) {
            k += v.isDate() ? xb::date::dtos(v.day()) : xb::trim(v.str());
            k += '\x01';
        }
        auto [it, fresh] = index_.try_emplace(std::move(k), keyed_.size());
        if (fresh) keyed_.push_back({keys, {}, {}});
        current_ = it->second;
        return !fresh;
    }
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

namespace {

void addTo(std::vector<std::pair<int, double>>& sums, int index, double amount) {
    for (auto& [i, a] : sums)
        if (i == index) {
            a += amount;
            return;
        }
    sums.emplace_back(index, amount);
}

}  // namespace

void WorkFill::add(int fieldNumber, double amount) {
    if (how_ == Find::Keyed) {
        addTo(current().sums, fieldNumber - 1, amount);
        return;
    }
    dbf::Field f = t_.field(fieldNumber - 1);
    f.put(xb::Value::number(f.num() + amount));
}

void WorkFill::add(std::string_view field, double amount) {
    if (how_ == Find::Keyed) {
        addTo(current().sums, t_.field(field).index(), amount);
        return;
    }
    dbf::Field f = t_.field(field);
    f.put(xb::Value::number(f.num() + amount));
}

void WorkFill::put(std::string_view field, const xb::Value& v) {
    if (how_ == Find::Keyed) {
        const int i = t_.field(field).index();
        for (auto& [n, val] : current().values)
            if (n == i) {
                val = v;
                return;
            }
        current().values.emplace_back(i, v);
        return;
    }
    t_.put(field, v);
}

void WorkFill::finish() {
    if (how_ != Find::Keyed) return;
    for (const KeyedRow& r : keyed_) {
        t_.append();
        t_.lockRecord();
        for (std::size_t i = 0; i < keys_.size() && i < r.keys.size(); ++i) keys_[i].put(r.keys[i]);
        for (const auto& [i, v] : r.values) t_.put(i, v);
        // Each amount is added to the field's value as the per-record fill
        // adds it: the stored sum is the field's rounding of the total.
        for (const auto& [i, a] : r.sums) t_.field(i).put(xb::Value::number(a));
    }
    t_.unlock();
    keyed_.clear();
    index_.clear();
}

WorkRows::WorkRows(dbf::Table& t, Mode m) : t_(t), mode_(m) {
    for (int i = 0; i < t_.fieldCount(); ++i) {
        types_.push_back(t_.fieldInfo(i).type);
        decimals_.push_back(t_.fieldInfo(i).decimals);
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
    put(field, xb::Value::number(sum));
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
