#include "platform/dbf/indexcheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbf/advice.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/io.h"
#include "platform/dbf/relook.h"
#include "platform/xbase/date.h"
#include "platform/xbase/wholefile.h"

namespace dbf {

namespace {

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// ---------------------------------------------------------------- the sums

// A 64-bit hash of one (key, record) pair: the key's bytes eight at a time,
// then the record, each step mixed by the finaliser of SplitMix64. Sums of
// it over a set of pairs do not depend on the order they are met in.
inline std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t pairHash(const unsigned char* key, std::size_t len, std::uint32_t recno) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ len;
    std::size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, key + i, 8);
        h = mix(h ^ w);
    }
    if (i < len) {
        std::uint64_t w = 0;
        std::memcpy(&w, key + i, len - i);
        h = mix(h ^ w ^ (std::uint64_t(len - i) << 56));
    }
    return mix(h ^ (std::uint64_t(recno) * 0xFF51AFD7ED558CCDull));
}

// ---------------------------------------------------------------- one order checked whole

// A relocation of a walk whose file changed under it is tried this many
// times in a row, with growing pauses: a file that held still at the last
// try is damaged (its error stands), one that changed at every try leaves
// the check unfinished.
constexpr int kRelocateTries = 20;
// Rounds of a check started again because the index file was replaced
// (another file put at its path, or the file written anew with its orders
// elsewhere) while it ran. A file written in place is no replaced file: its
// pages are read afresh and the walk goes on. A file replaced in every
// round leaves the check unfinished (CheckUnfinished), never agreeing.
constexpr int kRounds = 4;
// Looks for the records another program holds without keys, each after a
// wait that one of them ended by getting its keys or being let go (each
// record is waited for once: the looks end long before this).
constexpr int kAddingLooks = 64;

std::atomic<std::uint64_t> checksMade{0};

class WholeCheck {
public:
    WholeCheck(Table& t, KeyIndex& k, bool others) : t_(t), k_(k), others_(others) {
        for (int n = 1; n <= t_.orderCount() && !file_; ++n)
            if (auto* o = dynamic_cast<KeyOrder*>(&t_.order(n)); o && &o->index() == &k_) file_ = &o->file();
    }

    // The first disagreement that stayed, or nothing when every entry and
    // every record were met and found agreeing. Throws CheckUnfinished when
    // the file kept being replaced (or changed at every relocation of the
    // walk) so that the check could not get to its end.
    std::optional<Disagreement> run() {
        for (int round = 1;; ++round) {
            restart_ = false;
            adding_.reset();
            leftOut_ = 0;
            auto d = once();
            if (!restart_) return d;
            if (round >= kRounds)
                unfinished(advice::es("el archivo fue reemplazado ") + std::to_string(round) +
                           advice::es(" veces mientras se revisaba"));
        }
    }

    // Records that another program is adding, left out of the check.
    std::uint32_t leftOut() const { return leftOut_; }

private:
    // One round; restart_ set when it stopped because the index file was
    // replaced (the round is then made again).
    std::optional<Disagreement> once() {
        paged_ = k_.readByPages();
        if (!paged_) k_.ensureReady();
        len_ = k_.shape.length;
        std::uint32_t n = t_.recCount();
        const bool plain = k_.forExpr.empty() && !k_.unique;
        if (plain) {
            std::uint64_t keys = countKeys();
            // Keys short by the records another program is adding: they
            // are left out below.
            auto agrees = [&] {
                adding_.reset();
                if (keys >= n) return keys == n;
                adding_ = readWhileWritten(
                    [&] { return t_.recordsBeingAdded(n, [&](std::uint32_t r) { return entryOf(r); }, n - keys); },
                    [&] { return paged_ && k_.pages->refresh(); });
                // Held records are waited for: one that got its keys
                // meanwhile is counted at the look again.
                return keys + adding_->size() == n && awaitKeys() != Table::KeysAwaited::Changed;
            };
            if (!agrees()) {
                const bool agreed = others_ && lookAgain([&] {
                    reread();
                    if (restart_) return true;
                    n = t_.recCount();
                    keys = countKeys(true);
                    return agrees();
                });
                if (restart_) return std::nullopt;
                if (!agreed) {
                    Disagreement d;
                    d.kind = Disagreement::Kind::Count;
                    d.keys = keys;
                    d.records = n;
                    return d;
                }
            }
        }
        // The walk over the entries: a bit per record met.
        const bool detailed = k_.unique;
        std::vector<bool> seen(std::size_t(n) + 1, false);
        std::uint64_t sumEntries = 0;
        bool compareEach = false;
        std::optional<Disagreement> found;
        std::string lastKey;
        std::uint32_t lastRec = 0;
        walk([&](const unsigned char* key, std::uint32_t r) {
            const bool sameKey = lastKey.size() == len_ && std::memcmp(lastKey.data(), key, len_) == 0;
            const bool sameAsLast = sameKey && r == lastRec;
            const std::uint32_t keyBefore = sameKey ? lastRec : 0;
            lastKey.assign(reinterpret_cast<const char*>(key), len_);
            lastRec = r;
            const std::string& entry = lastKey;
            if (r == 0 || r > n) {
                if (r != 0) {
                    const std::uint32_t now = t_.recCount();
                    if (r <= now) {
                        n = now;
                        seen.resize(std::size_t(n) + 1, false);
                    }
                }
                if (r == 0 || r > n) {
                    if (!settlePastEnd(r, entry)) {
                        found = Disagreement{Disagreement::Kind::PastEnd, r, entry, {}, 0, t_.recCount()};
                        return false;
                    }
                    if (restart_) return false;
                    // The entry is gone (the walk goes on in the file as it
                    // is now), or its record was appended meanwhile: the
                    // entry is then checked as every other, against the
                    // record that now stands there.
                    const std::uint32_t now = t_.recCount();
                    if (r == 0 || r > now) return true;
                    n = now;
                    seen.resize(std::size_t(n) + 1, false);
                }
            }
            if (seen[r]) {
                // One entry met twice in a row: a walk that went on into
                // pages another program was splitting meets it twice, the
                // index read afresh does not.
                if (sameAsLast ? !settleTwice(r, entry) : !settle(r, entry)) {
                    found = Disagreement{Disagreement::Kind::Twice, r, entry, {}, 0, 0};
                    return false;
                }
                compareEach = true;
                return !restart_;
            }
            seen[r] = true;
            // A unique order holds a key once: a second entry of it stands
            // when the index read afresh still has it.
            if (k_.unique && keyBefore != 0 && !settleKeyTwice(entry)) {
                found = Disagreement{Disagreement::Kind::KeyTwice, r, entry, {}, 0, 0, keyBefore};
                return false;
            }
            if (restart_) return false;
            if (detailed) return compare(r, entry, found);
            sumEntries += pairHash(key, len_, r);
            return true;
        });
        if (found || restart_) return found;
        // The records in record order.
        std::uint64_t sumRecords = 0;
        for (std::uint32_t r = 1; r <= n; ++r) {
            if (!k_.keyOfRecord(r, key_)) {
                if (seen[r]) compareEach = true;  // an entry for a record the FOR condition leaves out
                continue;
            }
            if (seen[r]) {
                if (!detailed) sumRecords += pairHash(bytes(key_), len_, r);
                continue;
            }
            // A unique order lacks a key whose entry went with the record
            // that held it (its key changed, the record left out by its FOR
            // condition) while other records still have it: its upkeep
            // gives the key to no other record until the order is rebuilt,
            // here as in the xBase programs. A record of the table whose
            // key no entry holds is therefore never missed.
            if (k_.unique) continue;
            if (beingAdded(r, n)) {
                ++leftOut_;
                continue;
            }
            if (!settle(r, {})) {
                Disagreement d{Disagreement::Kind::Missing, r, {}, {}, 0, 0};
                if (!k_.keyOf(r, d.record)) d.record.clear();
                return d;
            }
            if (restart_) return std::nullopt;
        }
        if (detailed || (!compareEach && sumEntries == sumRecords)) return std::nullopt;
        // Some entry holds another key than its record: each compared.
        walk([&](const unsigned char* key, std::uint32_t r) {
            if (r == 0 || r > n) return true;  // looked at again above
            return compare(r, std::string(reinterpret_cast<const char*>(key), len_), found);
        });
        return found;
    }

    // Whether record r has the entry's key; when not, looked at again, and
    // the disagreement kept in `found` when it stays. False stops the walk.
    bool compare(std::uint32_t r, const std::string& entry, std::optional<Disagreement>& found) {
        if (k_.hasKey(r, entry)) return true;
        if (settle(r, entry)) return !restart_;
        Disagreement d;
        d.recno = r;
        d.entry = entry;
        if (k_.keyOf(r, d.record)) {
            d.kind = Disagreement::Kind::KeyDiffers;
        } else {
            d.kind = Disagreement::Kind::NotMet;
            d.record.clear();
        }
        found = d;
        return false;
    }

    // The order's keys: those the walk reads, or (`fresh`) those of the file
    // as it is now.
    std::uint64_t countKeys(bool fresh = false) {
        if (paged_ || (fresh && fromFile())) return k_.pages->countEntries();
        return k_.list.size();
    }

    // Whether a look again reads the file as it is now through its pages
    // (an order this open holds whole walks the keys it read, but each
    // look asks the file).
    bool fromFile() { return paged_ || (others_ && k_.pagesUsable()); }

    // The index read afresh. A file written in place (another program's
    // keys going in) is the same file: its pages are read again where they
    // are, and the walk finds its place again by its key. Only a file
    // replaced (IndexFile::replaced) is read anew and the round starts
    // again.
    void reread() {
        if (file_ && file_->replaced()) {
            (void)reloadReplacedIndexes(t_);
            restart_ = true;
            return;
        }
        if (k_.pages && fromFile()) k_.pages->reread();
        resync_ = true;
    }

    // The check cannot get to its end: `why` in the engine's words.
    [[noreturn]] void unfinished(const std::string& why) {
        throw CheckUnfinished("INDEX", k_.file, advice::checkUnfinished(t_.path(), k_.file, k_.name, why),
                              advice::checkUnfinishedCause(t_.path(), k_.file, k_.name, why));
    }

    // Record r and the index as they are now agree: the record's entry is
    // there under its key (unique: an entry of its key), and an entry
    // `old` met for it is gone unless it is the record's key. Looked at
    // for settings().staleWait when others may write the table.
    bool settle(std::uint32_t r, const std::string& old) {
        auto look = [&] {
            reread();
            if (restart_) return true;
            std::string now;
            bool in = false;
            if (t_.reloadRecord(r)) {
                in = k_.keyOf(r, now);
                // A unique order may lack the record's key (see once()).
                if (in && !k_.unique && !holds(now, r)) return false;
            }
            return old.empty() || (in && old == now) || !holds(old, r);
        };
        if (!others_) return look();
        return lookAgain(look);
    }

    // An entry met twice in a row: gone once the index is read afresh when
    // others write the file page by page under the walk (a whole list read
    // once holds what the file held).
    bool settleTwice(std::uint32_t r, const std::string& entry) {
        if (!others_ || !paged_) return false;
        return lookAgain([&] {
            reread();
            if (restart_) return true;
            return !holdsTwice(entry, r);
        });
    }

    // A second entry of `key` in a unique order, met by a walk that went on
    // while another program moved keys (the first entry's record took
    // another key and a record of this key got its entry): gone once the
    // index is read afresh.
    bool settleKeyTwice(const std::string& key) {
        if (!others_ || !paged_) return false;
        return lookAgain([&] {
            reread();
            if (restart_) return true;
            return !holdsKeyTwice(key);
        });
    }

    // An entry past the last record: the record appended meanwhile, or the
    // entry gone.
    bool settlePastEnd(std::uint32_t r, const std::string& entry) {
        auto look = [&] {
            reread();
            if (restart_) return true;
            return (r != 0 && r <= t_.recCount()) || !holds(entry, r);
        };
        if (!others_) return false;
        return lookAgain(look);
    }

    // What the order holds of record r as it stands.
    Table::Entry entryOf(std::uint32_t r) {
        std::string key;
        if (!k_.keyOfRecord(r, key)) return Table::Entry::LeftOut;
        return (k_.unique ? holdsAny(key) : holds(key, r)) ? Table::Entry::Held : Table::Entry::Lacking;
    }

    // Whether record r, which has no entry, is one another program is
    // adding (looked for once a round, when the count did not already).
    // A record held without keys is waited for (Table::awaitKeys) and
    // left out only when its wait is over; one that gets its entry
    // meanwhile is looked at as any other.
    bool beingAdded(std::uint32_t r, std::uint32_t n) {
        for (int looks = 1;; ++looks) {
            if (!adding_)
                adding_ = readWhileWritten(
                    [&] { return t_.recordsBeingAdded(n, [&](std::uint32_t a) { return entryOf(a); }, n); },
                    [&] { return paged_ && k_.pages->refresh(); });
            if (std::find(adding_->begin(), adding_->end(), r) == adding_->end()) return false;
            if (looks >= kAddingLooks) return true;
            const Table::KeysAwaited waited = awaitKeys();
            if (waited == Table::KeysAwaited::Waited) return true;
            // Given its keys meanwhile: looked at as any other record.
            if (waited == Table::KeysAwaited::Keyed || restart_) return false;
            adding_.reset();  // one of them changed: looked for again
        }
    }

    // Waits for the records of adding_ to get their keys (Table::awaitKeys).
    Table::KeysAwaited awaitKeys() {
        return t_.awaitKeys(*adding_, [&](std::uint32_t a) { return entryOf(a); }, [&] {
            reread();
            return !restart_;
        });
    }

    // Whether the index holds (key, r) / any entry of `key`.
    bool holds(const std::string& key, std::uint32_t r) {
        if (!fromFile()) {
            const std::size_t i = k_.list.lowerBound(bytes(key), len_, r);
            return i < k_.list.size() && k_.list.rec(i) == r && k_.list.matches(i, bytes(key), len_);
        }
        KeyPages& pg = *k_.pages;
        pg.begin();
        KeyPages::Path p;
        bool ok = pg.lowerBound(bytes(key), len_, p);
        const std::uint64_t bound = pg.entryBound();
        for (std::uint64_t steps = 0; ok && steps <= bound; ++steps) {
            if (pg.compare(pg.key(p), bytes(key), len_) != 0) return false;
            if (pg.rec(p) == r) return true;
            ok = pg.next(p);
        }
        return false;
    }
    // Whether the index holds the entry (key, r) more than once.
    bool holdsTwice(const std::string& key, std::uint32_t r) {
        KeyPages& pg = *k_.pages;
        pg.begin();
        KeyPages::Path p;
        bool ok = pg.lowerBound(bytes(key), len_, p);
        const std::uint64_t bound = pg.entryBound();
        int met = 0;
        for (std::uint64_t steps = 0; ok && steps <= bound; ++steps) {
            if (pg.compare(pg.key(p), bytes(key), len_) != 0) return false;
            if (pg.rec(p) == r && ++met == 2) return true;
            ok = pg.next(p);
        }
        return false;
    }
    // Whether the index holds two entries or more of `key`.
    bool holdsKeyTwice(const std::string& key) {
        if (!paged_) {
            const std::size_t i = k_.list.lowerBound(bytes(key), len_, 0);
            return i + 1 < k_.list.size() && k_.list.matches(i, bytes(key), len_) &&
                   k_.list.matches(i + 1, bytes(key), len_);
        }
        KeyPages& pg = *k_.pages;
        pg.begin();
        KeyPages::Path p;
        if (!pg.lowerBound(bytes(key), len_, p) || pg.compare(pg.key(p), bytes(key), len_) != 0) return false;
        return pg.next(p) && pg.compare(pg.key(p), bytes(key), len_) == 0;
    }
    bool holdsAny(const std::string& key) {
        if (!fromFile()) {
            const std::size_t i = k_.list.lowerBound(bytes(key), len_, 0);
            return i < k_.list.size() && k_.list.matches(i, bytes(key), len_);
        }
        KeyPages& pg = *k_.pages;
        pg.begin();
        KeyPages::Path p;
        return pg.lowerBound(bytes(key), len_, p) && pg.compare(pg.key(p), bytes(key), len_) == 0;
    }

    // Calls f(key, recno) for every entry in key order until it returns
    // false. Read page by page: when the file changes under the walk
    // (another program writes it, or a look again read it afresh), the
    // walk goes on after the last entry met, in the file as it is now.
    template <class F>
    void walk(F f) {
        if (!paged_) {
            const KeyList& l = k_.list;
            for (std::size_t b = 0; b < l.blockCount(); ++b)
                for (std::size_t i = 0; i < l.blockSize(b); ++i)
                    if (!f(l.blockKeys(b) + i * len_, l.blockRecs(b)[i])) return;
            return;
        }
        KeyPages& pg = *k_.pages;
        KeyPages::Path p;
        std::string last;
        std::uint32_t lastRec = 0;
        bool have = false;
        // The first entry after (last, lastRec), or the first of all.
        auto locate = [&]() -> bool {
            for (int tries = 1;; ++tries) {
                try {
                    pg.begin();
                    if (!have) return pg.first(p);
                    bool ok = pg.lowerBound(bytes(last), len_, p);
                    while (ok && pg.compare(pg.key(p), bytes(last), len_) == 0 && pg.rec(p) <= lastRec) ok = pg.next(p);
                    return ok;
                } catch (const Error& e) {
                    if (e.kind() != ErrorKind::Corrupt || !pg.refresh()) throw;
                    // Changed at every try: the walk cannot go on.
                    if (tries >= kRelocateTries)
                        unfinished(advice::es("cambió en cada uno de ") + std::to_string(kRelocateTries) +
                                   advice::es(" intentos de retomar el recorrido: ") + e.problem());
                }
                // A writer busy on a loaded machine: let it finish.
                if (tries > 1) std::this_thread::sleep_for(std::min(kFirstLook * (1 << std::min(tries - 2, 7)), kLongestLook));
            }
        };
        resync_ = false;
        bool ok = locate();
        const std::uint64_t bound = pg.entryBound();
        std::uint64_t steps = 0;
        while (ok) {
            const unsigned char* key = pg.key(p);
            const std::uint32_t r = pg.rec(p);
            if (have && pg.compare(key, bytes(last), len_) < 0)
                pg.fail(advice::keysOutOfOrder(keyInWords(k_, last)));
            if (++steps > bound) pg.fail(advice::tooManyKeys());
            last.assign(reinterpret_cast<const char*>(key), len_);
            lastRec = r;
            have = true;
            if (!f(key, r) || restart_) return;
            if (resync_) {
                resync_ = false;
                ok = locate();
                continue;
            }
            try {
                ok = pg.next(p);
            } catch (const Error& e) {
                if (e.kind() != ErrorKind::Corrupt || !pg.refresh()) throw;
                ok = locate();
            }
        }
    }

    Table& t_;
    KeyIndex& k_;
    IndexFile* file_ = nullptr;  // the order's file
    bool others_;
    bool paged_ = false;
    std::size_t len_ = 0;
    bool restart_ = false;  // the index file was replaced: the round starts again
    bool resync_ = false;   // the index was read afresh: the walk finds its place again
    std::string key_;
    // The records another program is adding (Table::recordsBeingAdded),
    // once looked for this round; and how many the check left out.
    std::optional<std::vector<std::uint32_t>> adding_;
    std::uint32_t leftOut_ = 0;
};

// ---------------------------------------------------------------- checks remembered

// The file of checks that passed (settings().checkCacheFile): a first line
// kCacheHead, then one line per order:
//   <table path> TAB <index path> TAB <order name> TAB <12 numbers>
// the numbers being device, inode, size, time of modification and time of
// status change (nanoseconds) of the table, the same of the index file,
// and the order's root page and change counter. A line that does not read
// so is left out; a file of another first line (damaged, foreign, of
// another version) counts as empty. It is written beside and renamed in
// (the user's own file).
constexpr const char* kCacheHead = "reportes index checks 2";
constexpr std::size_t kCacheMaxBytes = 1u << 20;  // far above kCacheLines lines
constexpr std::size_t kCacheLines = 2000;          // the oldest go first
// A temporary file of the file of checks (xb::WholeFile: "." + its name +
// "." + six characters) that has not changed for this long is left by a
// run killed while it wrote it: another run writes its own in a moment.
constexpr auto kStaleTemp = std::chrono::minutes(10);
constexpr std::size_t kTempSuffix = 6;

struct CacheLine {
    std::string name;  // table TAB index TAB order
    std::uint64_t values[12] = {};
};

std::vector<CacheLine> readCache(const std::string& path) {
    std::vector<CacheLine> lines;
    std::string text;
    if (!xb::readWholeFile(path, kCacheMaxBytes, text).ok()) return lines;
    std::size_t at = text.find('\n');
    if (at == std::string::npos || text.compare(0, at, kCacheHead) != 0) return lines;
    ++at;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a last line cut short
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t t3 = line.rfind('\t');
        if (t3 == std::string::npos) continue;
        CacheLine c;
        c.name = line.substr(0, t3);
        if (std::count(c.name.begin(), c.name.end(), '\t') != 2) continue;
        const char* s = line.c_str() + t3 + 1;
        bool good = true;
        for (auto& v : c.values) {
            char* e = nullptr;
            if (*s < '0' || *s > '9') {
                good = false;
                break;
            }
            v = std::strtoull(s, &e, 10);
            s = e;
            if (*s == ' ') ++s;
        }
        if (good && *s == '\0') lines.push_back(std::move(c));
    }
    return lines;
}

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Removes the temporary files of the file of checks that killed runs left
// beside it (regular files of its temporary name, not written for
// kStaleTemp).
void clearStaleTemps(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = "." + target.filename().string() + ".";
    const std::int64_t before = nowNs() - std::chrono::duration_cast<std::chrono::nanoseconds>(kStaleTemp).count();
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kTempSuffix || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Its time of modification: a run writing it moves it on with every write.
        const std::int64_t written = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (written < before) (void)::unlink(it->path().c_str());
    }
}

void writeCache(const std::string& path, const std::vector<CacheLine>& lines) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    clearStaleTemps(path);
    std::string text = std::string(kCacheHead) + "\n";
    const std::size_t from = lines.size() > kCacheLines ? lines.size() - kCacheLines : 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
        text += lines[i].name;
        text += '\t';
        for (int v = 0; v < 12; ++v) {
            if (v) text += ' ';
            text += std::to_string(lines[i].values[v]);
        }
        text += '\n';
    }
    // A cache that cannot be written costs a check at the next run only.
    (void)xb::writeWholeFile(path, text);
}

// What identifies the table and the order's index as they are now; false
// when the system cannot tell (nothing is remembered then).
bool identify(Table& t, KeyIndex& k, CacheLine& c) {
    std::error_code ec;
    const auto table = std::filesystem::absolute(t.path(), ec).string();
    const auto index = std::filesystem::absolute(k.file, ec).string();
    for (const std::string* s : std::initializer_list<const std::string*>{&table, &index, &k.name})
        if (s->find_first_of("\t\n") != std::string::npos || s->empty()) return false;
    c.name = table + '\t' + index + '\t' + k.name;
    const io::FileStamp a = io::stampAt(t.path()), b = io::stampAt(k.file);
    if ((a.dev == 0 && a.ino == 0) || (b.dev == 0 && b.ino == 0)) return false;
    std::uint32_t root = 0;
    std::uint64_t counter = 0;
    if (k.pages && !k.loaded) k.pages->currentMark(root, counter);
    const std::uint64_t v[12] = {a.dev, a.ino, a.size, static_cast<std::uint64_t>(a.modified),
                                 static_cast<std::uint64_t>(a.changed),
                                 b.dev, b.ino, b.size, static_cast<std::uint64_t>(b.modified),
                                 static_cast<std::uint64_t>(b.changed),
                                 root,  counter};
    std::copy(std::begin(v), std::end(v), c.values);
    return true;
}

// Whether both files of a line were last changed long enough before a
// check that started at `startNs` for the check to be remembered.
bool settledLine(const CacheLine& c, std::int64_t startNs) {
    const auto settle = std::chrono::duration_cast<std::chrono::nanoseconds>(settings().checkSettle);
    for (int at : {0, 5}) {
        io::FileStamp f;
        f.modified = static_cast<std::int64_t>(c.values[at + 3]);
        f.changed = static_cast<std::int64_t>(c.values[at + 4]);
        if (!settledForCheck(f, startNs, settle)) return false;
    }
    return true;
}

bool sameValues(const CacheLine& a, const CacheLine& b) {
    return std::equal(std::begin(a.values), std::end(a.values), std::begin(b.values));
}

// ---------------------------------------------------------------- wording

// A disagreement in words (advice.h), keys shown as the order shows them.
std::string inWords(KeyIndex& k, const Disagreement& d) {
    switch (d.kind) {
    case Disagreement::Kind::Count:
        return advice::keyCount(d.keys, static_cast<std::uint32_t>(d.records));
    case Disagreement::Kind::PastEnd:
        return advice::pastTheEnd(d.recno, static_cast<std::uint32_t>(d.records));
    case Disagreement::Kind::Twice:
        return advice::twoEntries(d.recno);
    case Disagreement::Kind::KeyTwice:
        return advice::uniqueKeyTwice(d.other, d.recno, k.keyText(d.entry));
    case Disagreement::Kind::NotMet:
        return advice::forNotMet(d.recno, k.keyText(d.entry), k.forExpr);
    case Disagreement::Kind::KeyDiffers:
        return advice::wrongKey(d.recno, k.keyText(d.record), k.keyText(d.entry));
    case Disagreement::Kind::Missing:
        return advice::noEntry(d.recno, d.record.empty() ? std::string("?") : k.keyText(d.record));
    }
    return {};
}

// The refusal of an order a run moves through, worded as the table's own
// checks word theirs (a work table: run the report again).
Error runRefusal(Table& t, KeyIndex& k, const Disagreement& d) {
    return Error(ErrorKind::Corrupt, "INDEX", k.file, t.staleAdvice(k.name, inWords(k, d)));
}

// The refusal of the check a program makes before it writes the table.
Error postingRefusal(Table& t, KeyIndex& k, const Disagreement& d) {
    return Error(ErrorKind::Corrupt, "INDEX", k.file, advice::staleIndex(t.path(), k.name, inWords(k, d)));
}

}  // namespace

std::string keyInWords(KeyIndex& order, const std::string& key) { return order.keyText(key); }

std::optional<Disagreement> findDisagreement(Table& table, KeyIndex& order, bool othersMayWrite,
                                             std::uint32_t* beingAdded) {
    ++checksMade;
    WholeCheck check(table, order, othersMayWrite);
    auto d = check.run();
    if (beingAdded) *beingAdded = check.leftOut();
    return d;
}

std::uint64_t wholeChecksMade() { return checksMade.load(); }

bool settledForCheck(const io::FileStamp& file, std::int64_t startNs, std::chrono::nanoseconds settle) {
    const std::int64_t last = std::max(file.modified, file.changed);
    return last <= startNs && startNs - last >= settle.count();
}

void checkOrderWhole(Table& table, Order& order) {
    auto* ko = dynamic_cast<KeyOrder*>(&order);
    if (!ko || !ko->index().bound()) {
        order.wholeCheckDone();
        return;
    }
    KeyIndex& k = ko->index();
    const std::string cache = settings().checkCacheFile;
    const std::int64_t start = nowNs();
    CacheLine before;
    // The order's shape and page reader ready, so that its mark can be read.
    if (k.shape.length == 0) k.fixSpec();
    (void)k.readByPages();
    const bool known = !cache.empty() && identify(table, k, before);
    std::vector<CacheLine> lines;
    if (known) {
        lines = readCache(cache);
        for (const CacheLine& c : lines)
            if (c.name == before.name && sameValues(c, before)) {
                order.wholeCheckDone();
                return;
            }
    }
    const bool othersMayWrite = table.shared() && !table.isFileLocked();
    std::uint32_t adding = 0;
    if (auto d = findDisagreement(table, k, othersMayWrite, &adding)) throw runRefusal(table, k, *d);
    // Records still held without keys after their wait are told, never
    // left out in silence (the run may refuse to go on without them).
    table.tellLeftOut(adding);
    order.wholeCheckDone();
    // A check that left out records being added proves nothing of them
    // once their writer is gone: it is made again next time.
    CacheLine after;
    if (adding != 0 || !known || !identify(table, k, after) || !sameValues(before, after)) return;
    // A file changed within the clock's tick of the check may be changed
    // again under the same times: the check is made again next time.
    if (!settledLine(after, start)) return;
    lines = readCache(cache);  // as another run may have left it meanwhile
    std::erase_if(lines, [&](const CacheLine& c) { return c.name == after.name; });
    lines.push_back(after);
    writeCache(cache, lines);
}

std::optional<Error> orderDisagreement(Table& table, Order& order) {
    auto* ko = dynamic_cast<KeyOrder*>(&order);
    if (!ko || !ko->index().bound()) return std::nullopt;
    KeyIndex& k = ko->index();
    const bool atEnd = table.eof();
    const std::uint32_t at = table.recno();
    std::optional<Error> problem;
    if (auto d = findDisagreement(table, k, table.shared() && !table.isFileLocked())) problem = runRefusal(table, k, *d);
    else order.wholeCheckDone();
    if (atEnd || !table.loadRecord(at)) table.goTo(table.recCount() + 1);
    return problem;
}

void checkIndexes(Table& table, std::uint32_t* beingAdded) {
    if (beingAdded) *beingAdded = 0;
    const bool atEnd = table.eof();
    const std::uint32_t at = table.recno();
    // Others write the table meanwhile only when it is shared and not held
    // whole by this program.
    const bool othersMayWrite = table.shared() && !table.isFileLocked();
    // An index that is not the company's (another table's copied over
    // this one's, a tag made unique or with another FOR, one with fewer
    // tags) is named before its keys are looked at.
    for (int n = 1; n <= table.orderCount() + 1; ++n) table.compareWithCatalogue(n);
    // Checked here: no second check when the table first moves through them.
    for (int n = 1; n <= table.orderCount(); ++n) table.order(n).wholeCheckDone();
    std::optional<Error> problem;
    std::optional<CheckUnfinished> unfinished;
    for (int n = 1; n <= table.orderCount() && !problem && !unfinished; ++n)
        if (auto* o = dynamic_cast<KeyOrder*>(&table.order(n)))
            if (o->index().bound()) {
                std::uint32_t adding = 0;
                try {
                    if (auto d = findDisagreement(table, o->index(), othersMayWrite, &adding))
                        problem = postingRefusal(table, o->index(), *d);
                } catch (const CheckUnfinished& e) {
                    unfinished = e;
                }
                if (beingAdded) *beingAdded = std::max(*beingAdded, adding);
            }
    if (atEnd) table.goTop();
    else table.goTo(at);
    if (problem) throw *problem;
    if (unfinished) throw *unfinished;
}

}  // namespace dbf
