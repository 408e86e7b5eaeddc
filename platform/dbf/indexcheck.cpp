#include "platform/dbf/indexcheck.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbf/advice.h"
#include "platform/dbf/indexkey.h"

namespace dbf {

namespace {

// Tries of a check of a table that others may write, and the pause between.
constexpr int kTries = 3;
constexpr auto kPause = std::chrono::milliseconds(200);

// Key bytes as the person reads them.
std::string shown(const KeyIndex& k, const unsigned char* key) {
    return k.keyText(std::string(reinterpret_cast<const char*>(key), k.shape.length));
}

std::optional<Error> checkOrder(Table& t, KeyIndex& k) {
    auto refuse = [&](const std::string& what) {
        return Error(ErrorKind::Corrupt, "INDEX", k.file, advice::staleIndex(t.path(), k.name, what));
    };
    k.ensureReady();
    const std::uint32_t n = t.recCount();
    const bool plain = k.forExpr.empty() && !k.unique;
    if (plain && k.list.size() != n)
        return refuse(advice::keyCount(k.list.size(), n));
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
                found = refuse(advice::pastTheEnd(r, n));
                break;
            }
            if (seen[r]) {
                found = refuse(advice::twoEntries(r));
                break;
            }
            seen[r] = true;
            if (!k.keyOf(r, expect)) {
                found = refuse(advice::forNotMet(r, shown(k, key), k.forExpr));
                break;
            }
            if (expect.compare(0, len, reinterpret_cast<const char*>(key), len) != 0) {
                found = refuse(
                    advice::wrongKey(r, shown(k, reinterpret_cast<const unsigned char*>(expect.data())), shown(k, key)));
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
        return refuse(advice::noEntry(r, shown(k, e)));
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
