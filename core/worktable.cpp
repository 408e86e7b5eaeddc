#include "core/worktable.h"

#include "core/globals.h"
#include "core/paths.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"

#include <algorithm>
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

dbf::Table& CdxWorkTable::open() const {
    auto& ws = dbf::workspace();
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
    auto& ws = dbf::workspace();
    if (!dbf::path::exists(cdxPath())) {
        dbf::Table& t = openExclusive(*this);
        dbf::TagOptions opts;
        opts.descending = descending;
        dbf::indexOnTag(t, key, tag, opts, indexPath.empty() ? std::string() : host(cdxPath()));
        ws.close(alias);
    }
    dbf::Table& t = openExclusive(*this);
    if (t.orderCount() >= 1) t.setOrder(1);
    t.goTop();
    return t;
}

// ---- fill ----------------------------------------------------------------------------------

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

void WorkFill::put(std::string_view field, const xb::Value& v) { t_.put(field, v); }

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
