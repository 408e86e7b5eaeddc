#include "core/worktable.h"

#include "core/globals.h"
#include "core/paths.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"

#include <cctype>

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

dbf::Table& openExclusive(const CdxWorkTable& w) {
    auto& ws = dbf::workspace();
    ws.close(w.alias);
    dbf::Workspace::Use how;
    how.newArea = true;
    how.driver = "DBFCDX";
    how.alias = w.alias;
    how.shared = false;
    ws.use(w.path, how);
    dbf::Table& t = ws.area(w.alias);
    // An index file of another name is not the production index: it is
    // opened explicitly so that it stays maintained.
    if (!w.indexPath.empty() && dbf::path::exists(w.cdxPath()) && t.orderCount() == 0)
        dbf::openIndex(t, host(w.cdxPath()));
    return t;
}

}  // namespace

bool sameStructure(const dbf::Table& t, const dbf::Structure& s) {
    if (t.fieldCount() != static_cast<int>(s.size())) return false;
    for (int i = 0; i < t.fieldCount(); ++i) {
        const dbf::FieldInfo& f = t.fieldInfo(i);
        const dbf::FieldSpec& w = s[static_cast<std::size_t>(i)];
        const int dec = (w.type == 'N' || w.type == 'F') ? w.decimals : 0;
        const int fdec = (f.type == 'N' || f.type == 'F') ? f.decimals : 0;
        if (xb::upper(f.name) != xb::upper(w.name) || f.type != std::toupper(static_cast<unsigned char>(w.type)) ||
            f.length != w.length || fdec != dec)
            return false;
    }
    return true;
}

bool sameStructure(const std::string& systemPath, const dbf::Structure& s) {
    try {
        auto t = dbf::Table::open(host(systemPath), {.shared = true, .readOnly = true});
        return sameStructure(*t, s);
    } catch (const std::exception&) {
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

dbf::Table& CdxWorkTable::open() const {
    auto& ws = dbf::workspace();
    // A table of the same name in another layout (another report's) is
    // created anew, and its index with it.
    ws.close(alias);
    if (copyStructureOf.empty() && dbf::path::exists(path) && !sameStructure(path, structure)) {
        dbf::path::remove(path);
        dbf::path::remove(cdxPath());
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
    dbf::Table& t = openExclusive(*this);
    if (zap) t.zap();
    return t;
}

dbf::Table& CdxWorkTable::index() const {
    if (!dbf::path::exists(cdxPath())) buildTags(*this, openExclusive(*this));
    dbf::Table& t = openExclusive(*this);
    if (t.orderCount() >= 1) t.setOrder(1);
    t.goTop();
    return t;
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

}  // namespace core
