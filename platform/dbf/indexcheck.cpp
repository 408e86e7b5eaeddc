#include "platform/dbf/indexcheck.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbf/indexkey.h"
#include "platform/xbase/date.h"

namespace dbf {

namespace {

// Tries of a check of a table that others may write, and the pause between.
constexpr int kTries = 3;
constexpr auto kPause = std::chrono::milliseconds(200);

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Key bytes as the user reads them: texts as they stand, numbers and dates
// of a CDX as their values.
std::string shown(const KeyShape& shape, const unsigned char* key) {
    if (shape.format == KeyFormat::Cdx && shape.type == KeyType::Number) {
        char b[48];
        std::snprintf(b, sizeof b, "%.15g", cdxDoubleValue(key));
        return b;
    }
    if (shape.format == KeyFormat::Cdx && shape.type == KeyType::Date) {
        const double day = cdxDoubleValue(key);
        return day == 0 ? std::string("(empty date)") : xb::date::dtos(static_cast<xb::DayNumber>(day));
    }
    std::string s(reinterpret_cast<const char*>(key), shape.length);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return "\"" + s + "\"";
}

std::string stale(const KeyIndex& k, const Table& t, const std::string& what) {
    return "tag " + k.name + " of table " + baseName(t.path()) + ": " + what +
           ": the index is stale; rebuild the index with the business suite";
}

std::optional<Error> checkOrder(Table& t, KeyIndex& k) {
    auto refuse = [&](const std::string& what) {
        return Error(ErrorKind::Corrupt, "INDEX", k.file, stale(k, t, what));
    };
    k.ensureReady();
    const std::uint32_t n = t.recCount();
    const bool plain = k.forExpr.empty() && !k.unique;
    if (plain && k.list.size() != n)
        return refuse("it holds " + std::to_string(k.list.size()) + " keys for " + std::to_string(n) +
                      " records");
    std::vector<bool> seen(static_cast<std::size_t>(n) + 1, false);
    std::string expect;
    std::optional<Error> found;
    const std::size_t len = k.shape.length;
    for (std::size_t b = 0; b < k.list.blockCount() && !found; ++b) {
        const unsigned char* keys = k.list.blockKeys(b);
        const std::uint32_t* recs = k.list.blockRecs(b);
        for (std::size_t i = 0; i < k.list.blockSize(b); ++i) {
            const std::uint32_t r = recs[i];
            const unsigned char* key = keys + i * len;
            if (r == 0 || r > n) {
                found = refuse("an entry " + shown(k.shape, key) + " leads to record " + std::to_string(r) +
                               ", past the " + std::to_string(n) + " records of the table");
                break;
            }
            if (seen[r]) {
                found = refuse("record " + std::to_string(r) + " has two entries");
                break;
            }
            seen[r] = true;
            if (!k.keyOf(r, expect)) {
                found = refuse("record " + std::to_string(r) + " has the entry " + shown(k.shape, key) +
                               " but does not meet the FOR condition \"" + k.forExpr + "\"");
                break;
            }
            if (expect.compare(0, len, reinterpret_cast<const char*>(key), len) != 0) {
                found = refuse("record " + std::to_string(r) + " has the key " +
                               shown(k.shape, reinterpret_cast<const unsigned char*>(expect.data())) +
                               " but the index holds " + shown(k.shape, key) + " for it");
                break;
            }
        }
    }
    if (found) return found;
    for (std::uint32_t r = 1; r <= n; ++r) {
        if (seen[r] || !k.keyOf(r, expect)) continue;
        const auto* e = reinterpret_cast<const unsigned char*>(expect.data());
        if (k.unique) {
            // One record of each key: another record of this key is there.
            const std::size_t at = k.list.lowerBound(e, len, 0);
            if (k.list.matches(at, e, len)) continue;
        }
        return refuse("record " + std::to_string(r) + " with the key " + shown(k.shape, e) +
                      " has no entry in the index");
    }
    return std::nullopt;
}

// The first disagreement of any order of the table.
std::optional<Error> checkOnce(Table& t) {
    for (int n = 1; n <= t.orderCount(); ++n)
        if (auto* o = dynamic_cast<KeyOrder*>(&t.order(n)))
            if (auto e = checkOrder(t, o->index())) return e;
    return std::nullopt;
}

}  // namespace

void checkIndexes(Table& table) {
    const bool atEnd = table.eof();
    const std::uint32_t at = table.recno();
    // Others write the table meanwhile only when it is shared and not held
    // whole by this program.
    const bool othersMayWrite = table.shared() && !table.isFileLocked();
    std::optional<Error> problem;
    for (int tries = 1;; ++tries) {
        problem = checkOnce(table);
        if (!problem || !othersMayWrite || tries >= kTries) break;
        std::this_thread::sleep_for(kPause);
        table.revalidate();
    }
    if (atEnd) table.goTop();
    else table.goTo(at);
    if (problem) throw *problem;
}

}  // namespace dbf
