#include "platform/dbf/indexkey.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <thread>
#include <cctype>

#include "platform/dbf/advice.h"
#include "platform/dbf/path.h"
#include "platform/dbf/relook.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/table.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/runtime.h"
#include "platform/xbase/date.h"

namespace dbf {

namespace {

// Largest key a CDX tag can hold (an interior node must take two entries:
// 500 bytes / 2 - 8 bytes of record and child pointers, as FoxPro allows).
constexpr std::uint16_t kMaxCdxKey = 240;
// Largest NTX key (a page of 1024 bytes must hold at least four items).
constexpr std::uint16_t kMaxNtxKey = 250;

std::string typeName(KeyType t) {
    switch (t) {
    case KeyType::Text: return "texto";
    case KeyType::Number: return advice::es("número");
    case KeyType::Date: return "fecha";
    case KeyType::Logical: return advice::es("lógico");
    }
    return "?";
}

}  // namespace

// ---- encoding ---------------------------------------------------------------

void cdxDouble(double v, unsigned char out[8]) {
    if (v == 0.0) v = 0.0;  // -0 sorts as 0
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    if (bits >> 63) bits = ~bits;
    else bits |= std::uint64_t{1} << 63;
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(bits & 0xFF);
        bits >>= 8;
    }
}

double cdxDoubleValue(const unsigned char in[8]) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
    if (bits >> 63) bits &= ~(std::uint64_t{1} << 63);
    else bits = ~bits;
    return std::bit_cast<double>(bits);
}

bool cdxDayKey(double v) {
    if (v == 0) return true;
    return std::isfinite(v) && v >= xb::kFirstDay && v <= xb::kLastDay && v == std::floor(v);
}

std::string numberText(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

std::string ntxNumber(double v, int width, int decimals) {
    if (width <= 0) return std::string();
    if (decimals < 0) decimals = 0;
    double r = xb::round(v, decimals);
    bool negative = r < 0.0;
    std::string s = xb::str(std::fabs(r), width, decimals);
    if (s.size() != static_cast<std::size_t>(width)) s.resize(static_cast<std::size_t>(width), ' ');
    if (s[0] == '*') {
        // Too wide for the key: past every key of its sign, so that it
        // still sorts (and a seek of it lands at the end or the start).
        return std::string(static_cast<std::size_t>(width), negative ? '!' : ':');
    }
    for (char& c : s)
        if (c == ' ') c = '0';
    if (negative) {
        for (char& c : s)
            if (c >= '0' && c <= '9') c = static_cast<char>(0x5C - c);
    }
    return s;
}

KeyShape keySpecOf(KeyFormat format, const xb::Value& sample) {
    KeyShape s;
    s.format = format;
    switch (sample.type()) {
    case xb::Type::Text:
        s.type = KeyType::Text;
        s.length = static_cast<std::uint16_t>(std::min<std::size_t>(sample.str().size(), 0xFFFF));
        break;
    case xb::Type::Number:
        s.type = KeyType::Number;
        if (format == KeyFormat::Cdx) {
            s.length = 8;
        } else {
            int w = sample.width() > 0 ? sample.width() : xb::kDefaultNumWidth;
            int d = sample.decimals() > 0 ? sample.decimals() : 0;
            s.width = static_cast<std::int16_t>(w);
            s.decimals = static_cast<std::int16_t>(d);
            s.length = static_cast<std::uint16_t>(w);
        }
        break;
    case xb::Type::Date:
        s.type = KeyType::Date;
        s.length = 8;
        break;
    case xb::Type::Logical:
        s.type = KeyType::Logical;
        s.length = 1;
        break;
    default:
        s.length = 0;  // refused by the caller
        break;
    }
    return s;
}

static void padText(std::string_view t, std::size_t len, std::string& out) {
    out.assign(t.substr(0, std::min(t.size(), len)));
    out.resize(len, ' ');
}

void encodeKey(const KeyShape& shape, const xb::Value& v, std::string& out, const std::string& file) {
    KeyType vt;
    switch (v.type()) {
    case xb::Type::Text: vt = KeyType::Text; break;
    case xb::Type::Number: vt = KeyType::Number; break;
    case xb::Type::Date: vt = KeyType::Date; break;
    case xb::Type::Logical: vt = KeyType::Logical; break;
    default:
        throw Error(ErrorKind::Argument, "INDEX", file, advice::es("la expresión de clave no da un texto, número, fecha ni lógico"));
    }
    if (vt != shape.type)
        throw Error(ErrorKind::Argument, "INDEX", file,
                    advice::es("la expresión de clave da un valor de tipo ") + typeName(vt) + advice::es(" donde el índice guarda uno de tipo ") +
                        typeName(shape.type));
    switch (vt) {
    case KeyType::Text:
        padText(v.str(), shape.length, out);
        return;
    case KeyType::Logical:
        out.assign(1, v.log() ? 'T' : 'F');
        return;
    case KeyType::Number:
        if (shape.format == KeyFormat::Cdx) {
            out.resize(8);
            cdxDouble(v.num(), reinterpret_cast<unsigned char*>(out.data()));
        } else {
            out = ntxNumber(v.num(), shape.width, shape.decimals);
            out.resize(shape.length, ' ');
        }
        return;
    case KeyType::Date:
        if (shape.format == KeyFormat::Cdx) {
            out.resize(8);
            cdxDouble(static_cast<double>(v.day()), reinterpret_cast<unsigned char*>(out.data()));
        } else {
            out = xb::date::dtos(v.day());
        }
        return;
    }
}

bool encodeSeek(const KeyShape& shape, const xb::Value& v, std::string& out) {
    // Keys that are text in the file (every NTX key, CDX text keys) take a
    // text as a prefix.
    bool textual = shape.format == KeyFormat::Ntx || shape.type == KeyType::Text ||
                   shape.type == KeyType::Logical;
    switch (v.type()) {
    case xb::Type::Text:
        if (!textual) return false;
        out.assign(v.str().data(), std::min<std::size_t>(v.str().size(), shape.length));
        return true;
    case xb::Type::Number:
        if (shape.type != KeyType::Number) return false;
        if (shape.format == KeyFormat::Cdx) {
            out.resize(8);
            cdxDouble(v.num(), reinterpret_cast<unsigned char*>(out.data()));
        } else {
            out = ntxNumber(v.num(), shape.width, shape.decimals);
        }
        return true;
    case xb::Type::Date:
        if (shape.type == KeyType::Date && shape.format == KeyFormat::Cdx) {
            out.resize(8);
            cdxDouble(static_cast<double>(v.day()), reinterpret_cast<unsigned char*>(out.data()));
            return true;
        }
        if (shape.type == KeyType::Date || shape.type == KeyType::Text) {
            // A date sought in a DTOS key is sought as its DTOS text.
            out = xb::date::dtos(v.day());
            if (out.size() > shape.length) out.resize(shape.length);
            return true;
        }
        return false;
    case xb::Type::Logical:
        if (shape.type != KeyType::Logical) return false;
        out.assign(1, v.log() ? 'T' : 'F');
        return true;
    default:
        return false;
    }
}

// ---- KeyList ----------------------------------------------------------------

std::uint64_t KeyList::Version::next() {
    // 0 is no list's version (a cursor that stands nowhere holds it).
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void KeyList::reset(std::uint16_t keyLength, bool descending) {
    keyLen_ = keyLength;
    desc_ = descending;
    size_ = 0;
    blocks_.clear();
    version_.bump();
    startsValid_ = false;
    cacheValid_ = false;
}

int KeyList::compare(const unsigned char* a, std::uint32_t ra, const unsigned char* b,
                     std::uint32_t rb) const {
    int c = std::memcmp(a, b, keyLen_);
    if (c != 0) return desc_ ? (c < 0 ? 1 : -1) : (c < 0 ? -1 : 1);
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

int KeyList::comparePrefix(const unsigned char* entry, const unsigned char* key, std::size_t len) const {
    int c = len ? std::memcmp(entry, key, len) : 0;
    if (c == 0) return 0;
    return desc_ ? (c < 0 ? 1 : -1) : (c < 0 ? -1 : 1);
}

void KeyList::assignSorted(const std::vector<unsigned char>& keys, const std::vector<std::uint32_t>& recs) {
    blocks_.clear();
    size_ = recs.size();
    version_.bump();
    startsValid_ = false;
    cacheValid_ = false;
    const std::size_t per = kMaxBlock / 2 + kMaxBlock / 4;  // room to grow
    for (std::size_t i = 0; i < recs.size(); i += per) {
        std::size_t n = std::min(per, recs.size() - i);
        Block b;
        b.keys.assign(keys.begin() + static_cast<std::ptrdiff_t>(i * keyLen_),
                      keys.begin() + static_cast<std::ptrdiff_t>((i + n) * keyLen_));
        b.recs.assign(recs.begin() + static_cast<std::ptrdiff_t>(i),
                      recs.begin() + static_cast<std::ptrdiff_t>(i + n));
        blocks_.push_back(std::move(b));
    }
}

void KeyList::rebuildStarts() const {
    starts_.resize(blocks_.size());
    std::size_t s = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        starts_[b] = s;
        s += blocks_[b].size();
    }
    startsValid_ = true;
}

void KeyList::locate(std::size_t i) const {
    if (cacheValid_) {
        if (i >= cacheStart_ && i < cacheStart_ + blocks_[cacheBlock_].size()) return;
        std::size_t end = cacheStart_ + blocks_[cacheBlock_].size();
        if (i >= end && cacheBlock_ + 1 < blocks_.size() && i < end + blocks_[cacheBlock_ + 1].size()) {
            ++cacheBlock_;
            cacheStart_ = end;
            return;
        }
    }
    if (!startsValid_) rebuildStarts();
    auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
    cacheBlock_ = static_cast<std::size_t>(it - starts_.begin()) - 1;
    cacheStart_ = starts_[cacheBlock_];
    cacheValid_ = true;
}

const unsigned char* KeyList::key(std::size_t i) const {
    locate(i);
    return blocks_[cacheBlock_].keys.data() + (i - cacheStart_) * keyLen_;
}

std::uint32_t KeyList::rec(std::size_t i) const {
    locate(i);
    return blocks_[cacheBlock_].recs[i - cacheStart_];
}

std::size_t KeyList::blockOf(std::size_t i, std::size_t& offset) const {
    locate(i);
    offset = i - cacheStart_;
    return cacheBlock_;
}

std::size_t KeyList::findBlock(const unsigned char* key, std::size_t len, std::uint32_t recno) const {
    // First block whose last entry is not before the target.
    std::size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        const Block& b = blocks_[mid];
        const unsigned char* last = b.keys.data() + (b.size() - 1) * keyLen_;
        int c = len < keyLen_ ? comparePrefix(last, key, len) : compare(last, b.recs.back(), key, recno);
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

std::size_t KeyList::lowerBound(const unsigned char* key, std::size_t len, std::uint32_t recno) const {
    if (len > keyLen_) len = keyLen_;
    std::size_t b = findBlock(key, len, recno);
    if (b == blocks_.size()) return size_;
    const Block& blk = blocks_[b];
    std::size_t lo = 0, hi = blk.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        const unsigned char* e = blk.keys.data() + mid * keyLen_;
        int c = len < keyLen_ ? comparePrefix(e, key, len) : compare(e, blk.recs[mid], key, recno);
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    if (!startsValid_) rebuildStarts();
    return starts_[b] + lo;
}

std::size_t KeyList::upperBound(const unsigned char* key, std::size_t len) const {
    if (len > keyLen_) len = keyLen_;
    // First entry whose prefix is after the key: binary search over blocks by
    // their last entry, then inside the block.
    std::size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        const Block& b = blocks_[mid];
        if (comparePrefix(b.keys.data() + (b.size() - 1) * keyLen_, key, len) <= 0) lo = mid + 1;
        else hi = mid;
    }
    if (lo == blocks_.size()) return size_;
    const Block& blk = blocks_[lo];
    std::size_t l = 0, h = blk.size();
    while (l < h) {
        std::size_t mid = (l + h) / 2;
        if (comparePrefix(blk.keys.data() + mid * keyLen_, key, len) <= 0) l = mid + 1;
        else h = mid;
    }
    if (!startsValid_) rebuildStarts();
    return starts_[lo] + l;
}

bool KeyList::matches(std::size_t i, const unsigned char* k, std::size_t len) const {
    if (i >= size_) return false;
    if (len > keyLen_) len = keyLen_;
    return len == 0 || std::memcmp(key(i), k, len) == 0;
}

bool KeyList::insert(const unsigned char* k, std::uint32_t recno) {
    std::size_t b = 0;
    if (blocks_.empty()) {
        blocks_.emplace_back();
    } else {
        b = findBlock(k, keyLen_, recno);
        if (b == blocks_.size()) b = blocks_.size() - 1;
    }
    Block& blk = blocks_[b];
    std::size_t lo = 0, hi = blk.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (compare(blk.keys.data() + mid * keyLen_, blk.recs[mid], k, recno) < 0) lo = mid + 1;
        else hi = mid;
    }
    if (lo < blk.size() && compare(blk.keys.data() + lo * keyLen_, blk.recs[lo], k, recno) == 0) return false;
    blk.keys.insert(blk.keys.begin() + static_cast<std::ptrdiff_t>(lo * keyLen_), k, k + keyLen_);
    blk.recs.insert(blk.recs.begin() + static_cast<std::ptrdiff_t>(lo), recno);
    if (blk.size() > kMaxBlock) {
        std::size_t half = blk.size() / 2;
        Block nb;
        nb.keys.assign(blk.keys.begin() + static_cast<std::ptrdiff_t>(half * keyLen_), blk.keys.end());
        nb.recs.assign(blk.recs.begin() + static_cast<std::ptrdiff_t>(half), blk.recs.end());
        blk.keys.resize(half * keyLen_);
        blk.recs.resize(half);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(nb));
    }
    ++size_;
    version_.bump();
    startsValid_ = false;
    cacheValid_ = false;
    return true;
}

bool KeyList::erase(const unsigned char* k, std::uint32_t recno) {
    std::size_t b = findBlock(k, keyLen_, recno);
    if (b == blocks_.size()) return false;
    Block& blk = blocks_[b];
    std::size_t lo = 0, hi = blk.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (compare(blk.keys.data() + mid * keyLen_, blk.recs[mid], k, recno) < 0) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= blk.size() || compare(blk.keys.data() + lo * keyLen_, blk.recs[lo], k, recno) != 0) return false;
    blk.keys.erase(blk.keys.begin() + static_cast<std::ptrdiff_t>(lo * keyLen_),
                   blk.keys.begin() + static_cast<std::ptrdiff_t>((lo + 1) * keyLen_));
    blk.recs.erase(blk.recs.begin() + static_cast<std::ptrdiff_t>(lo));
    if (blk.recs.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    --size_;
    version_.bump();
    startsValid_ = false;
    cacheValid_ = false;
    return true;
}

std::size_t KeyList::findRecord(std::uint32_t recno) const {
    std::size_t base = 0;
    for (const Block& b : blocks_) {
        for (std::size_t i = 0; i < b.size(); ++i)
            if (b.recs[i] == recno) return base + i;
        base += b.size();
    }
    return npos;
}

void KeyList::forEach(const std::function<void(const unsigned char*, std::uint32_t)>& f) const {
    for (const Block& b : blocks_)
        for (std::size_t i = 0; i < b.size(); ++i) f(b.keys.data() + i * keyLen_, b.recs[i]);
}

std::uint32_t KeyList::maxRecord() const {
    std::uint32_t m = 0;
    for (const Block& b : blocks_)
        for (std::uint32_t r : b.recs) m = std::max(m, r);
    return m;
}

// ---- KeyIndex ---------------------------------------------------------------

void KeyIndex::bind(KeyBinding b) {
    binding = std::move(b);
    shape.length = 0;  // fixed again from the blank record at first use
    rawUse_ = 0;
    haveLastDate_ = false;
}

bool KeyIndex::rawUsable() {
    if (rawUse_ == 0) {
        // The record's bytes are the key where the key is a plain run of
        // fields whose lengths make the key's length.
        std::size_t len = 0;
        for (const auto& p : binding.raw) len += p.length;
        const bool text = shape.type == KeyType::Text && !binding.rawDate && len == shape.length;
        const bool date = binding.rawDate && format == KeyFormat::Cdx && shape.type == KeyType::Date && len == 8;
        const bool ntxDate = binding.rawDate && format == KeyFormat::Ntx && shape.type == KeyType::Date && len == shape.length;
        rawUse_ = !binding.raw.empty() && binding.record && (text || date || ntxDate) ? 1 : 2;
    }
    return rawUse_ == 1;
}

bool KeyIndex::rawDateKey(const char* d) {
    if (!haveLastDate_ || std::memcmp(d, lastDate_, 8) != 0) {
        int v[8];
        bool digits = true, blank = true;
        for (int i = 0; i < 8; ++i) {
            v[i] = d[i] - '0';
            if (v[i] < 0 || v[i] > 9) digits = false;
            if (d[i] != ' ') blank = false;
        }
        haveLastDate_ = digits || blank;
        if (haveLastDate_) {
            xb::DayNumber day = xb::kEmptyDate;
            if (digits)
                day = xb::date::fromYmd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5],
                                        v[6] * 10 + v[7]);
            cdxDouble(static_cast<double>(day), lastDateKey_);
            std::memcpy(lastDate_, d, 8);
        }
    }
    return haveLastDate_ && std::memcmp(d, lastDate_, 8) == 0;
}

bool KeyIndex::hasKey(std::uint32_t recno, const std::string& key) {
    if (!bound()) return true;  // nothing to work the key out with
    if (binding.condition && !included(recno)) return false;
    if (rawUsable() && key.size() == shape.length && binding.record) {
        const char* rec = binding.record(recno);
        if (!binding.rawDate || format == KeyFormat::Ntx) {
            const char* k = key.data();
            bool same = true;
            for (const auto& p : binding.raw) {
                if (std::memcmp(rec + p.offset, k, p.length) != 0) {
                    same = false;
                    break;
                }
                k += p.length;
            }
            if (same) return true;
        } else {
            // A CDX date key: the day number of the field's YYYYMMDD.
            if (rawDateKey(rec + binding.raw[0].offset) && std::memcmp(lastDateKey_, key.data(), 8) == 0)
                return true;
        }
        // Bytes that differ may still make the same key (a date written
        // another way): the key worked out decides.
    }
    if (!keyOf(recno, keyBuf_)) return false;
    return keyBuf_ == key;
}

bool KeyIndex::keyOfRecord(std::uint32_t recno, std::string& out) {
    if (!bound() || !rawUsable() || !binding.record) return keyOf(recno, out);
    if (binding.condition && !included(recno)) return false;
    const char* rec = binding.record(recno);
    if (!binding.rawDate || format == KeyFormat::Ntx) {
        out.clear();
        for (const auto& p : binding.raw) out.append(rec + p.offset, p.length);
        return true;
    }
    if (!rawDateKey(rec + binding.raw[0].offset)) return keyOf(recno, out);
    out.assign(reinterpret_cast<const char*>(lastDateKey_), 8);
    return true;
}

std::string KeyIndex::keyText(const std::string& key) const {
    if (key.size() == 8 && format == KeyFormat::Cdx && (shape.type == KeyType::Number || shape.type == KeyType::Date)) {
        const double v = cdxDoubleValue(reinterpret_cast<const unsigned char*>(key.data()));
        if (shape.type == KeyType::Date) {
            if (!cdxDayKey(v))
                throw Error(ErrorKind::Corrupt, "INDEX", file,
                            "orden " + name + ": una clave de fecha guarda " + numberText(v) +
                                advice::es(", que no es una fecha: el índice está dañado"));
            return xb::date::dtoc(static_cast<xb::DayNumber>(v));
        }
        char b[64];
        std::snprintf(b, sizeof b, "%.15g", v);
        return b;
    }
    // Texts are stored in code page 850; messages are in 1252. Trailing
    // blanks are the key's padding.
    std::string text = xb::cp::cp850To1252(key);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void KeyIndex::verify() {
    if (!bound()) return;
    auto refuse = [this](const char* which, const std::string& text, const std::string& cause) {
        return Error(ErrorKind::Corrupt, "INDEX", file,
                     advice::foreignIndex(binding.table, name, advice::expression(which, text) + ": " + cause));
    };
    // A field the company gives the table and its file lacks: the table is
    // not the company's (another program changed it), whatever the index.
    const auto& companyField = settings().catalogueField;
    for (const std::string* field : {&binding.keyUnknownName, &binding.forUnknownName})
        if (!field->empty() && companyField && companyField(binding.table, *field))
            throw Error(ErrorKind::Corrupt, "USE", binding.table,
                        advice::tableLacksField(binding.table, *field, file, name));
    if (!binding.keyUnknown.empty()) throw refuse("key", keyExpr, binding.keyUnknown);
    if (!binding.forUnknown.empty()) throw refuse("FOR", forExpr, binding.forUnknown);
    // The key and the FOR condition must work out on this table: on the
    // blank record and on the first record (a key that names the table's
    // fields but applies a function to a field of the wrong type fails
    // there, and would fail at the first append's index upkeep). Every
    // function a key may call is registered before the first table opens
    // (the run time's and the table engine's own at their first use, the
    // program's at start-up), so one that is unknown here is not ours.
    auto cause = [](const std::exception& e) {
        if (const auto* de = dynamic_cast<const Error*>(&e)) return de->problem();
        if (const auto* xe = dynamic_cast<const xb::Error*>(&e)) {
            std::string c = xe->description();
            if (!xe->operation().empty()) c += ": " + xe->operation();
            return c;
        }
        return std::string(e.what());
    };
    auto cannot = [&](const char* which, const std::string& text, const std::exception& e, std::uint32_t recno) {
        return Error(ErrorKind::Corrupt, "INDEX", file,
                     advice::keyUnworkable(binding.table, name,
                                           advice::expression(which, text) + " " + advice::notWorkedOut(recno, cause(e))));
    };
    xb::Value sample;
    try {
        sample = binding.key(0);
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::Argument || !e.file().empty()) throw;
        throw cannot("key", keyExpr, e, 0);
    } catch (const xb::Error& e) {
        throw cannot("key", keyExpr, e, 0);
    }
    if (binding.condition) {
        try {
            (void)binding.condition(0);
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::Argument || !e.file().empty()) throw;
            throw cannot("FOR", forExpr, e, 0);
        } catch (const xb::Error& e) {
            throw cannot("FOR", forExpr, e, 0);
        }
    }
    const KeyShape s = keySpecOf(format, sample);
    if (s.length == 0) return;  // no key type, or an empty text: fixSpec refuses it at first use
    if (fileKeyLength != 0 && s.length != fileKeyLength)
        throw refuse("key", keyExpr,
                     advice::keyLengthDiffers(fileKeyLength, s.length) + " (" + typeName(s.type) + ")");
    if (format == KeyFormat::Ntx && fileDecimals > 0 && s.type != KeyType::Number)
        throw refuse("key", keyExpr,
                     advice::es("la cabecera da una clave numérica con ") + std::to_string(fileDecimals) +
                         " decimales, pero la clave da un valor de tipo " + typeName(s.type));
    // The first record, read where the table stands and put back after.
    if (!binding.onFirstRecord) return;
    binding.onFirstRecord([&] {
        const char* which = "key";
        try {
            std::string bytes;
            KeyShape keyShape = s;
            if (format == KeyFormat::Ntx && s.type == KeyType::Number && fileKeyLength != 0)
                keyShape.decimals = fileDecimals;
            encodeKey(keyShape, binding.key(1), bytes, file);
            which = "FOR";
            if (binding.condition) (void)binding.condition(1);
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::Argument || (!e.file().empty() && e.file() != file)) throw;
            throw cannot(which, std::string(which) == "key" ? keyExpr : forExpr, e, 1);
        } catch (const xb::Error& e) {
            throw cannot(which, std::string(which) == "key" ? keyExpr : forExpr, e, 1);
        }
    });
}

void KeyIndex::fixSpec() {
    bool usable = bound();
    xb::Value sample;
    if (usable) {
        try {
            sample = keyValue(0);
        } catch (const std::exception&) {
            // An expression this run time cannot evaluate: the keys can still
            // be read (as text); maintaining them will report the error.
            if (fileKeyLength == 0) throw;
            usable = false;
        }
    }
    if (usable) {
        shape = keySpecOf(format, sample);
        if (shape.length == 0)
            throw Error(ErrorKind::Argument, "INDEX", file,
                        advice::es("la expresión de clave \"") + keyExpr + advice::es("\" no da un texto, número, fecha ni lógico"));
    } else {
        shape = KeyShape{};
        shape.format = format;
        shape.type = KeyType::Text;
        shape.length = fileKeyLength;
    }
    std::uint16_t maxKey = format == KeyFormat::Cdx ? kMaxCdxKey : kMaxNtxKey;
    if (shape.length == 0 || shape.length > maxKey)
        throw Error(ErrorKind::Argument, "INDEX", file,
                    "la clave \"" + keyExpr + "\" tiene " + std::to_string(shape.length) + " bytes, fuera de 1.." +
                        std::to_string(maxKey));
    if (fileKeyLength != 0 && fileKeyLength != shape.length)
        throw Error(ErrorKind::Corrupt, "INDEX", file,
                    "orden " + name + ": " + advice::keyLengthDiffers(fileKeyLength, shape.length) + " (\"" + keyExpr + "\")");
    if (format == KeyFormat::Ntx && shape.type == KeyType::Number && fileKeyLength != 0)
        shape.decimals = fileDecimals;
    list.reset(shape.length, descending);
}

void KeyIndex::ensureReady() {
    if (shape.length == 0) {
        fixSpec();
        loaded = false;
    }
    if (!loaded) {
        loaded = true;
        dropKept();
        try {
            if (loader) loader(*this);
        } catch (...) {
            loaded = false;
            list.reset(shape.length, descending);
            throw;
        }
        // The changes of this open not yet written (recorded by pages, or
        // made on keys read before another program wrote the file) made on
        // the keys as the file has them.
        for (const KeyChange& c : changes) {
            const auto* k = reinterpret_cast<const unsigned char*>(c.key.data());
            if (!c.add) {
                list.erase(k, c.recno);
            } else if (!unique || !list.matches(list.lowerBound(k, shape.length, 0), k, shape.length)) {
                list.insert(k, c.recno);
            }
        }
    }
}

void KeyIndex::readyForChange() {
    if (loaded) return;
    if (!byPages) return ensureReady();
    if (shape.length == 0) {
        fixSpec();
        loaded = false;
    }
}

bool KeyIndex::readyByPages() {
    if (loaded || !pagesUsable()) return false;
    // The path from the root to the first key read: an order the upkeep
    // cannot go down refuses the change before the record is written.
    readWhileWritten(
        [&] {
            pages->begin();
            KeyPages::Path a;
            return pages->first(a);
        },
        [&] { return pages->refresh(); });
    byPages = true;
    return true;
}

void KeyIndex::reread() {
    dropKept();
    if (!loaded || rebuilt) return;
    loaded = false;
    ensureReady();
}

void KeyIndex::discard() {
    dropKept();
    dirty = false;
    rebuilt = false;
    changes.clear();
    loaded = false;
    list.reset(shape.length, descending);
    ++generation;
}

void KeyIndex::undoWritten(IndexFile& f) {
    if (lastWritten.empty()) return;
    const std::vector<KeyChange> undo = std::move(lastWritten);
    lastWritten.clear();
    f.readyForWrite(*this);
    for (auto c = undo.rbegin(); c != undo.rend(); ++c) {
        if (c->add) remove(c->recno, c->key);
        else add(c->recno, c->key);
    }
    f.flush();
    lastWritten.clear();
}

bool KeyIndex::readByPages() {
    // Changes recorded by pages and not yet written: the keys are read
    // whole and the changes made on them.
    if (loaded || dirty) return false;
    return pagesUsable();
}

bool KeyIndex::pagesUsable() {
    if (!pages) return false;
    if (shape.length == 0) fixSpec();
    pages->setShape(shape.length, descending);
    pages->setWatched(binding.shared);
    if (!pagesChecked) {
        // Some writers keep a descending tag in ascending order (and files
        // may be damaged): such keys are read whole, where they are turned
        // round or refused.
        const bool turned = readWhileWritten(
            [&] {
                pages->begin();
                KeyPages::Path a, b;
                return pages->first(a) && pages->last(b) &&
                       pages->compare(pages->key(a), pages->key(b), shape.length) > 0;
            },
            [&] { return pages->refresh(); });
        if (turned) {
            pages.reset();
            return false;
        }
        pagesChecked = true;
    }
    return true;
}

namespace {

// An error of the key or FOR expression of an order, naming the index file
// and the order: "<file>: order <name>: key expression "<text>": <cause>".
Error expressionError(const KeyIndex& k, const xb::Error& e, const char* which, const std::string& text) {
    ErrorKind kind = ErrorKind::Argument;
    std::string cause;
    if (const auto* de = dynamic_cast<const Error*>(&e)) {
        kind = de->kind();
        // An error of this file says the problem only; one of another file
        // (the table, another index) keeps that file's name.
        cause = de->file().empty() || de->file() == k.file ? de->problem() : de->description();
    } else {
        cause = e.description();
        if (!e.operation().empty()) cause += ": " + e.operation();
    }
    return Error(kind, "INDEX", k.file,
                 "order " + k.name + ": " + which + " expression \"" + text + "\": " + cause);
}

}  // namespace

xb::Value KeyIndex::keyValue(std::uint32_t recno) {
    try {
        return binding.key(recno);
    } catch (const xb::Error& e) {
        throw expressionError(*this, e, "key", keyExpr);
    }
}

bool KeyIndex::included(std::uint32_t recno) {
    if (!binding.condition) return true;
    try {
        return binding.condition(recno);
    } catch (const xb::Error& e) {
        throw expressionError(*this, e, "FOR", forExpr);
    }
}

bool KeyIndex::keyOf(std::uint32_t recno, std::string& out) {
    if (!included(recno)) return false;
    encodeKey(shape, keyValue(recno), out, file);
    return true;
}

void KeyIndex::build() {
    if (!bound())
        throw Error(ErrorKind::Argument, "INDEX", file, "el orden " + name + advice::es(" no tiene su expresión de clave ligada a una tabla"));
    fileKeyLength = 0;
    fixSpec();
    dropKept();
    loaded = true;  // nothing to read: the keys come from the records
    const std::size_t len = shape.length;
    std::uint32_t count = binding.recordCount ? binding.recordCount() : 0;
    std::vector<unsigned char> keys;
    std::vector<std::uint32_t> recs;
    keys.reserve(static_cast<std::size_t>(count) * len);
    recs.reserve(count);
    std::string k;
    for (std::uint32_t r = 1; r <= count; ++r) {
        if (!keyOf(r, k)) continue;
        keys.insert(keys.end(), k.begin(), k.end());
        recs.push_back(r);
    }
    std::vector<std::uint32_t> perm(recs.size());
    std::iota(perm.begin(), perm.end(), 0u);
    const unsigned char* kp = keys.data();
    const bool desc = descending;
    // Records were read in ascending order, so a stable sort on the key
    // alone keeps equal keys in record order.
    std::stable_sort(perm.begin(), perm.end(), [kp, len, desc](std::uint32_t a, std::uint32_t b) {
        int c = std::memcmp(kp + a * len, kp + b * len, len);
        return desc ? c > 0 : c < 0;
    });
    std::vector<unsigned char> sk;
    std::vector<std::uint32_t> sr;
    sk.reserve(keys.size());
    sr.reserve(recs.size());
    for (std::size_t i = 0; i < perm.size(); ++i) {
        const unsigned char* p = kp + static_cast<std::size_t>(perm[i]) * len;
        if (unique && !sr.empty() && std::memcmp(sk.data() + sk.size() - len, p, len) == 0) continue;
        sk.insert(sk.end(), p, p + len);
        sr.push_back(recs[perm[i]]);
    }
    list.assignSorted(sk, sr);
    dirty = true;
    rebuilt = true;
    changes.clear();
}

void KeyIndex::loadEntries(std::vector<unsigned char>& keys, std::vector<std::uint32_t>& recs) {
    const std::size_t len = shape.length;
    const std::size_t n = recs.size();
    auto ordered = [&](bool desc) {
        for (std::size_t i = 1; i < n; ++i) {
            int c = std::memcmp(keys.data() + (i - 1) * len, keys.data() + i * len, len);
            if (desc ? c < 0 : c > 0) return false;
        }
        return true;
    };
    if (!ordered(descending)) {
        // Some writers keep a descending tag in ascending order and read it
        // backwards; take such a file in its logical order.
        if (descending && ordered(false)) {
            std::reverse(recs.begin(), recs.end());
            for (std::size_t i = 0, j = n ? n - 1 : 0; i < j; ++i, --j)
                std::swap_ranges(keys.begin() + static_cast<std::ptrdiff_t>(i * len),
                                 keys.begin() + static_cast<std::ptrdiff_t>((i + 1) * len),
                                 keys.begin() + static_cast<std::ptrdiff_t>(j * len));
        } else {
            throw Error(ErrorKind::Corrupt, "INDEX", file, "orden " + name + advice::es(": las claves están fuera de orden"));
        }
    }
    // Equal keys in record order.
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && std::memcmp(keys.data() + i * len, keys.data() + j * len, len) == 0) ++j;
        if (j - i > 1) std::sort(recs.begin() + static_cast<std::ptrdiff_t>(i), recs.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    list.assignSorted(keys, recs);
}

void KeyIndex::add(std::uint32_t recno, const std::string& key) {
    if (!loaded && byPages) {
        // The upkeep leaves out a key a unique order holds already.
        dirty = true;
        changes.push_back({true, recno, key});
        return;
    }
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (unique && list.matches(list.lowerBound(k, shape.length, 0), k, shape.length)) return;
    if (list.insert(k, recno)) {
        dirty = true;
        if (!rebuilt) changes.push_back({true, recno, key});
    }
}

void KeyIndex::remove(std::uint32_t recno, const std::string& key) {
    if (!loaded && byPages) {
        // The upkeep removes the entry of that key and record when the file has it.
        dirty = true;
        changes.push_back({false, recno, key});
        return;
    }
    if (list.erase(reinterpret_cast<const unsigned char*>(key.data()), recno)) {
        dirty = true;
        if (!rebuilt) changes.push_back({false, recno, key});
    }
}

void KeyIndex::clear() {
    if (shape.length == 0 && (bound() || fileKeyLength != 0)) fixSpec();
    list.reset(shape.length, descending);
    dropKept();
    loaded = true;
    dirty = true;
    rebuilt = true;
    changes.clear();
}

void KeyIndex::written(bool alone) {
    dirty = false;
    rebuilt = false;
    lastWritten.insert(lastWritten.end(), changes.begin(), changes.end());
    changes.clear();
    if (!alone) {
        dropKept();
    } else if (loaded) {
        // The list took the same changes as the pages: it is the file's.
        kept_ = std::move(list);
        haveKept_ = true;
    }
    loaded = false;
    list.reset(shape.length, descending);
    ++generation;
}

bool KeyIndex::resume() {
    if (!haveKept_ || loaded || shape.length == 0 || kept_.keyLength() != shape.length) {
        dropKept();
        return false;
    }
    list = std::move(kept_);
    haveKept_ = false;
    kept_.reset(0, false);
    loaded = true;
    return true;
}

// ---- KeyOrder ---------------------------------------------------------------

KeyOrder::KeyOrder(std::shared_ptr<IndexFile> file, KeyIndex* index) : file_(std::move(file)), idx_(index) {}

void KeyOrder::follow() {
    if (!idx_->binding.shared || idx_->dirty) return;
    if (++movesUnlooked_ >= kFollowMoves) {
        movesUnlooked_ = 0;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook_ >= kFollowEvery) {
            lastLook_ = now;
            file_->reloadIfReplaced();
        }
    }
    if (generation_ == idx_->generation) return;
    generation_ = idx_->generation;
    // Read afresh (here, by another order of the file, or by the table): the
    // cursor finds its key and record again in the file as it is now.
    if ((state_ == State::On || state_ == State::Between) && idx_->readByPages()) {
        guarded([this] {
            idx_->pages->begin();
            replace();
            return 0;
        });
    }
}

bool KeyOrder::lookAtTheEnd() {
    // A walk that ran off its end looks at once whether the file was
    // replaced: keys added there by another program are then walked too.
    if (!idx_->binding.shared || idx_->dirty || curKey_.empty()) return false;
    const std::string key = curKey_;
    const std::uint32_t rec = curRec_;
    lastLook_ = std::chrono::steady_clock::now();
    if (!file_->reloadIfReplaced() || !idx_->readByPages()) return false;
    generation_ = idx_->generation;
    guarded([this, &key, rec] {
        idx_->pages->begin();
        pagedPlace(key, rec);
        if (state_ == State::Between) gone_ = rec;  // its entry moved: visited already
        return 0;
    });
    return true;
}

void KeyOrder::refresh() {
    idx_->ensureReady();
    if ((state_ == State::On || state_ == State::Between) && version_ != idx_->list.version()) {
        const KeyList& l = idx_->list;
        const auto* k = reinterpret_cast<const unsigned char*>(curKey_.data());
        std::size_t p = l.lowerBound(k, l.keyLength(), curRec_);
        pos_ = p;
        version_ = l.version();
        state_ = (p < l.size() && l.rec(p) == curRec_ && std::memcmp(l.key(p), k, l.keyLength()) == 0)
                     ? State::On
                     : State::Between;
        if (state_ == State::On) view(p);
    }
}

void KeyOrder::view(std::size_t i) {
    const KeyList& l = idx_->list;
    blk_ = l.blockOf(i, off_);
    blkLen_ = l.blockSize(blk_);
    blkKeys_ = l.blockKeys(blk_);
    blkRecs_ = l.blockRecs(blk_);
}

std::uint32_t KeyOrder::take() {
    curRec_ = blkRecs_[off_];
    // The key is kept (a copy, the list may change under the cursor) so
    // that the cursor finds its place again after a change. Keys are short:
    // copied in fixed-size pieces that overlap, not byte by byte.
    const std::size_t len = curKey_.size();
    const unsigned char* src = blkKeys_ + off_ * len;
    char* dst = curKey_.data();
    if (len >= 8 && len <= 16) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + len - 8, src + len - 8, 8);
    } else if (len >= 4 && len < 8) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + len - 4, src + len - 4, 4);
    } else {
        std::memcpy(dst, src, len);
    }
    return curRec_;
}

std::uint32_t KeyOrder::stand(std::size_t i) {
    const KeyList& l = idx_->list;
    if (i >= l.size()) {
        state_ = State::Eof;
        return 0;
    }
    state_ = State::On;
    pos_ = i;
    version_ = l.version();
    view(i);
    curKey_.resize(l.keyLength());
    return take();
}

std::uint32_t KeyOrder::first() {
    follow();
    if (idx_->readByPages()) return guarded([this] { idx_->pages->begin(); return pagedFirst(); });
    refresh();
    return stand(0);
}

std::uint32_t KeyOrder::last() {
    follow();
    if (idx_->readByPages()) return guarded([this] { idx_->pages->begin(); return pagedLast(); });
    refresh();
    std::size_t n = idx_->list.size();
    return n ? stand(n - 1) : stand(0);
}

std::uint32_t KeyOrder::next() {
    // A walk through the order: the next entry of the block, or the first
    // of the next block, without searching or re-checking the index.
    if (current()) {
        if (off_ + 1 < blkLen_) {
            ++off_;
            ++pos_;
            return take();
        }
        const KeyList& l = idx_->list;
        if (blk_ + 1 < l.blockCount()) {
            ++blk_;
            off_ = 0;
            blkLen_ = l.blockSize(blk_);
            blkKeys_ = l.blockKeys(blk_);
            blkRecs_ = l.blockRecs(blk_);
            ++pos_;
            return take();
        }
        state_ = State::Eof;  // past the last key
        return 0;
    }
    return nextSlow();
}

std::uint32_t KeyOrder::nextSlow() {
    follow();
    if (idx_->readByPages()) {
        const std::uint32_t r = guarded([this] { return pagedNext(); });
        if (r || !lookAtTheEnd()) return r;
        return guarded([this] { return pagedNext(); });
    }
    refresh();
    switch (state_) {
    case State::Bof: return stand(0);
    case State::Eof: return 0;
    case State::On: return stand(pos_ + 1);
    case State::Between: return stand(pos_);
    }
    return 0;
}

std::uint32_t KeyOrder::prev() {
    if (current()) {
        if (off_ > 0) {
            --off_;
            --pos_;
            return take();
        }
        if (blk_ > 0) {
            const KeyList& l = idx_->list;
            --blk_;
            blkLen_ = l.blockSize(blk_);
            off_ = blkLen_ - 1;
            blkKeys_ = l.blockKeys(blk_);
            blkRecs_ = l.blockRecs(blk_);
            --pos_;
            return take();
        }
        state_ = State::Bof;  // before the first key
        return 0;
    }
    return prevSlow();
}

std::uint32_t KeyOrder::prevSlow() {
    follow();
    if (idx_->readByPages()) {
        const std::uint32_t r = guarded([this] { return pagedPrev(); });
        if (r || !lookAtTheEnd()) return r;
        return guarded([this] { return pagedPrev(); });
    }
    refresh();
    switch (state_) {
    case State::Eof: return last();
    case State::Bof: return 0;
    case State::On:
    case State::Between:
        if (pos_ == 0) {
            state_ = State::Bof;
            return 0;
        }
        return stand(pos_ - 1);
    }
    return 0;
}

Order::SeekResult KeyOrder::seek(const xb::Value& key) {
    follow();
    const bool paged = idx_->readByPages();
    if (!paged) refresh();
    std::string& s = seekBuf_;
    if (!encodeSeek(idx_->shape, key, s)) {
        state_ = State::Eof;
        return {};
    }
    if (paged) return guarded([this, &s] { return pagedSeek(s, false); });
    const KeyList& l = idx_->list;
    const auto* k = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t p = l.lowerBound(k, s.size(), 0);
    SeekResult r;
    r.found = l.matches(p, k, s.size());
    r.recno = stand(p);
    return r;
}

Order::SeekResult KeyOrder::seekLast(const xb::Value& key) {
    follow();
    const bool paged = idx_->readByPages();
    if (!paged) refresh();
    std::string s;
    if (!encodeSeek(idx_->shape, key, s)) {
        state_ = State::Eof;
        return {};
    }
    if (paged) return guarded([this, &s] { return pagedSeek(s, true); });
    const KeyList& l = idx_->list;
    const auto* k = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t p = l.upperBound(k, s.size());
    SeekResult r;
    if (p > 0 && l.matches(p - 1, k, s.size())) {
        r.found = true;
        r.recno = stand(p - 1);
    } else {
        r.recno = stand(p);
    }
    return r;
}

void KeyOrder::sync(std::uint32_t recno) {
    follow();
    const bool paged = idx_->readByPages();
    if (!paged) refresh();
    std::uint32_t count = idx_->binding.recordCount ? idx_->binding.recordCount() : 0;
    if (recno == 0 || recno > count || !idx_->bound()) {
        state_ = State::Eof;
        return;
    }
    std::string k;
    encodeKey(idx_->shape, idx_->keyValue(recno), k, idx_->file);
    if (paged) {
        guarded([this, &k, recno] {
            idx_->pages->begin();
            pagedPlace(k, recno);
            return 0;
        });
        return;
    }
    const KeyList& l = idx_->list;
    std::size_t p = l.lowerBound(reinterpret_cast<const unsigned char*>(k.data()), l.keyLength(), recno);
    if (p < l.size() && l.rec(p) == recno && std::memcmp(l.key(p), k.data(), l.keyLength()) == 0) {
        stand(p);
    } else {
        // The record has no key here (left out by the FOR condition): stand
        // between its neighbours.
        state_ = State::Between;
        pos_ = p;
        version_ = l.version();
        curKey_ = k;
        curRec_ = recno;
    }
}

std::uint32_t KeyOrder::position() {
    if (idx_->readByPages()) {
        return guarded([this]() -> std::uint32_t {
            if (state_ != State::On) return 0;
            // Counted from the first key: the keys before the cursor's run.
            KeyPages& pg = *idx_->pages;
            pg.begin();
            const std::uint64_t bound = pg.entryBound();
            KeyPages::Path p;
            std::uint64_t n = 0;
            for (bool on = pg.first(p);
                 on && pg.compare(pg.key(p), reinterpret_cast<const unsigned char*>(run_.key.data()), run_.key.size()) < 0;
                 on = pg.next(p))
                if (++n > bound) pg.fail(advice::tooManyKeys());
            return static_cast<std::uint32_t>(n + ri_ + 1);
        });
    }
    refresh();
    if (state_ == State::On) return static_cast<std::uint32_t>(pos_ + 1);
    return 0;
}

std::uint32_t KeyOrder::keyCount() {
    if (idx_->readByPages()) {
        return guarded([this] {
            KeyPages& pg = *idx_->pages;
            pg.begin();
            const std::uint64_t bound = pg.entryBound();
            KeyPages::Path p;
            std::uint64_t n = 0;
            for (bool on = pg.first(p); on; on = pg.next(p))
                if (++n > bound) pg.fail(advice::tooManyKeys());
            return static_cast<std::uint32_t>(n);
        });
    }
    idx_->ensureReady();
    return static_cast<std::uint32_t>(idx_->list.size());
}

double KeyOrder::share() {
    if (idx_->readByPages()) {
        if (state_ != State::On || !haveRun_) return -1;
        // Where the cursor's run of equal keys begins in the tree, and
        // (a run may span pages) how far into it the cursor stands.
        const double from = idx_->pages->share(run_.first);
        if (run_.recs.size() < 2) return from;
        const double to = idx_->pages->share(run_.last);
        return from + (to - from) * double(ri_) / double(run_.recs.size() - 1);
    }
    refresh();
    if (state_ != State::On) return -1;
    const std::size_t n = idx_->list.size();
    return n > 1 ? double(pos_) / double(n - 1) : 0.0;
}

std::uint32_t KeyOrder::goShare(double share) {
    if (idx_->readByPages()) {
        return guarded([this, share]() -> std::uint32_t {
            KeyPages& pg = *idx_->pages;
            pg.begin();
            KeyPages::Path p;
            if (!pg.atShare(share, p)) {
                state_ = State::Eof;
                haveRun_ = false;
                return 0;
            }
            // The cursor stands in the run of the entry reached, on its record.
            const std::string key(reinterpret_cast<const char*>(pg.key(p)), pg.keyLength());
            pagedPlace(key, pg.rec(p));
            return state_ == State::On ? curRec_ : 0;
        });
    }
    refresh();
    const std::size_t n = idx_->list.size();
    if (n == 0) return stand(0);
    const double s = std::clamp(share > 0 ? share : 0.0, 0.0, 1.0);  // NaN: the first
    return stand(static_cast<std::size_t>(s * double(n - 1) + 0.5));
}

void KeyOrder::onAppend(std::uint32_t recno) {
    idx_->readyForChange();
    std::string k;
    if (idx_->keyOf(recno, k)) idx_->add(recno, k);
}

void KeyOrder::readyForWrite() { file_->readyForWrite(*idx_); }

void KeyOrder::discard() {
    idx_->discard();
    pending_.clear();
}

void KeyOrder::undoWritten() { idx_->undoWritten(*file_); }

void KeyOrder::beforeWrite(std::uint32_t recno) {
    file_->readyForWrite(*idx_);
    std::pair<bool, std::string> old;
    old.first = idx_->keyOf(recno, old.second);
    for (auto& p : pending_)
        if (p.first == recno) {
            p.second = std::move(old);
            return;
        }
    pending_.emplace_back(recno, std::move(old));
}

void KeyOrder::afterWrite(std::uint32_t recno) {
    idx_->readyForChange();
    std::string nk;
    bool in = idx_->keyOf(recno, nk);
    auto it = std::find_if(pending_.begin(), pending_.end(), [recno](const auto& p) { return p.first == recno; });
    if (it != pending_.end()) {
        bool oldIn = it->second.first;
        std::string ok = std::move(it->second.second);
        pending_.erase(it);
        if (oldIn == in && (!in || ok == nk)) return;
        if (oldIn) idx_->remove(recno, ok);
        if (in) idx_->add(recno, nk);
        return;
    }
    // No key remembered: find the record's entry the slow way.
    idx_->ensureReady();
    KeyList& l = idx_->list;
    std::size_t i = l.findRecord(recno);
    if (i != KeyList::npos) {
        if (in && std::memcmp(l.key(i), nk.data(), l.keyLength()) == 0) return;
        std::string ok(reinterpret_cast<const char*>(l.key(i)), l.keyLength());
        idx_->remove(recno, ok);
    }
    if (in) idx_->add(recno, nk);
}

void KeyOrder::onZap() {
    idx_->clear();
    pending_.clear();
    haveRun_ = false;
    state_ = State::Eof;
}

void KeyOrder::flush() { file_->flush(); }

bool KeyOrder::near(long steps, std::size_t& block, std::size_t& at) const {
    const KeyList& l = idx_->list;
    if (state_ != State::On || version_ != l.version()) return false;
    std::size_t b = blk_;
    if (steps >= 0) {
        std::size_t i = off_ + static_cast<std::size_t>(steps);
        std::size_t len = blkLen_;
        for (int hops = 0; i >= len; ++hops) {
            if (hops == 2 || b + 1 >= l.blockCount()) return false;
            i -= len;
            len = l.blockSize(++b);
        }
        block = b;
        at = i;
        return true;
    }
    std::size_t back = static_cast<std::size_t>(-steps);
    if (back <= off_) {
        block = b;
        at = off_ - back;
        return true;
    }
    back -= off_;  // steps back from the first entry of block b
    for (int hops = 0; hops < 2 && b > 0; ++hops) {
        std::size_t len = l.blockSize(--b);
        if (back <= len) {
            block = b;
            at = len - back;
            return true;
        }
        back -= len;
    }
    return false;
}

std::uint32_t KeyOrder::upcoming(long steps) {
    if (idx_->readByPages()) {
        std::uint32_t r = 0;
        return upcomingRun(steps, &r, 1) ? r : 0;
    }
    std::size_t b, at;
    if (!near(steps, b, at)) return 0;
    return b == blk_ ? blkRecs_[at] : idx_->list.blockRecs(b)[at];
}

std::size_t KeyOrder::upcomingRun(long steps, std::uint32_t* out, std::size_t count) {
    if (idx_->readByPages()) {
        // The rest of the cursor's run, then the keys after it in the file
        // (their records in file order: a hint).
        if (state_ != State::On || count == 0) return 0;
        KeyPages& pg = *idx_->pages;
        const long size = static_cast<long>(run_.recs.size());
        long i = static_cast<long>(ri_) + steps;
        std::size_t n = 0;
        if (steps >= 0) {
            while (n < count && i < size) out[n++] = run_.recs[static_cast<std::size_t>(i++)];
            long skip = i - size;
            KeyPages::Path p = run_.last;
            try {
                while (n < count && pg.next(p))
                    if (skip > 0) --skip;
                    else out[n++] = pg.rec(p);
            } catch (const Error&) {
                // the walk itself reports a damaged page when it gets there
            }
        } else {
            while (n < count && i >= 0 && i < size) out[n++] = run_.recs[static_cast<std::size_t>(i--)];
            long skip = i >= 0 ? 0 : -1 - i;
            KeyPages::Path p = run_.first;
            try {
                while (n < count && pg.prev(p))
                    if (skip > 0) --skip;
                    else out[n++] = pg.rec(p);
            } catch (const Error&) {
            }
        }
        return n;
    }
    std::size_t b, at;
    if (count == 0 || !near(steps, b, at)) return 0;
    const KeyList& l = idx_->list;
    const std::uint32_t* recs = l.blockRecs(b);
    std::size_t len = l.blockSize(b);
    std::size_t n = 0;
    if (steps >= 0) {
        for (;;) {
            std::size_t take = std::min(count - n, len - at);
            std::memcpy(out + n, recs + at, take * sizeof *out);
            n += take;
            if (n == count || ++b >= l.blockCount()) break;
            recs = l.blockRecs(b);
            len = l.blockSize(b);
            at = 0;
        }
    } else {
        for (;;) {
            for (std::size_t i = at + 1; i-- > 0 && n < count;) out[n++] = recs[i];
            if (n == count || b == 0) break;
            --b;
            recs = l.blockRecs(b);
            at = l.blockSize(b) - 1;
        }
    }
    return n;
}

bool KeyOrder::cursorMatches(const xb::Value& key) {
    const bool paged = idx_->readByPages();
    if (!paged) refresh();
    if (state_ != State::On) return false;
    std::string s;
    if (!encodeSeek(idx_->shape, key, s)) return false;
    if (paged) return std::memcmp(run_.key.data(), s.data(), std::min(s.size(), run_.key.size())) == 0;
    return idx_->list.matches(pos_, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// ---- KeyOrder: reading through the file's pages -------------------------------

template <class F>
auto KeyOrder::guarded(F f) -> decltype(f()) {
    // Another program may write the file again while the step runs anew (a
    // busy writer on a loaded machine does, many times over): the step is
    // run again as long as each failure met a file that changed meanwhile,
    // with pauses growing from the second try so that the writer finishes,
    // until the bound of the waits for a stale index.
    const auto until = std::chrono::steady_clock::now() + settings().staleWait;
    std::chrono::steady_clock::duration pause = kFirstLook / 2;
    bool place = false;
    for (int tries = 0;; ++tries) {
        try {
            // The file was rewritten under the cursor: find its place in the
            // file as it is now (a step leaves the cursor as it was until it
            // succeeds).
            if (place) replace();
            return f();
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::Corrupt || !idx_->pages || !idx_->pages->refresh()) {
                if (!haveRun_) state_ = State::Eof;  // the run is gone with the step
                throw;
            }
            if (std::chrono::steady_clock::now() >= until) {
                // The file changed at every look: a writer that does not finish.
                if (!haveRun_) state_ = State::Eof;
                if (advice::worded(e.problem())) throw;
                throw Error(ErrorKind::Corrupt, e.operation(), e.file(),
                            advice::busyIndex(idx_->binding.table, idx_->file, idx_->name,
                                              std::chrono::ceil<std::chrono::seconds>(settings().staleWait).count(),
                                              e.problem()));
            }
        }
        if (tries == 0) place = state_ == State::On || state_ == State::Between;
        if (tries > 0) {
            std::this_thread::sleep_for(pause);
            pause = std::min<std::chrono::steady_clock::duration>(pause * 2, kLongestLook);
            // The try goes by the file as it is after the pause.
            idx_->pages->refresh();
        }
    }
}

void KeyOrder::gather(const KeyPages::Path& at, bool forward) {
    // Built in place (no allocation once the run's buffers have grown): a
    // failure leaves no run.
    haveRun_ = false;
    KeyPages& pg = *idx_->pages;
    const std::size_t len = pg.keyLength();
    run_.key.assign(reinterpret_cast<const char*>(pg.key(at)), len);
    run_.recs.clear();
    run_.recs.push_back(pg.rec(at));
    KeyPages::Path& start = forward ? run_.first : run_.last;
    KeyPages::Path& end = forward ? run_.last : run_.first;  // the far end of the run so far
    if (&start != &at) start = at;
    if (&end != &at) end = at;
    KeyPages::Path& q = scratch_;
    const auto* key = reinterpret_cast<const unsigned char*>(run_.key.data());
    const std::uint64_t bound = pg.entryBound();
    for (;;) {
        q = end;
        if (!(forward ? pg.next(q) : pg.prev(q))) break;
        const int c = pg.compare(pg.key(q), key, len);
        if (forward ? c < 0 : c > 0) {
            char page[16];
            std::snprintf(page, sizeof page, "0x%X", q.back().node->page);
            pg.fail(advice::es("las claves están fuera de orden en la página ") + page);
        }
        if (c != 0) break;
        run_.recs.push_back(pg.rec(q));
        if (run_.recs.size() > bound) pg.fail(advice::tooManyKeys());
        std::swap(end, q);
    }
    // Equal keys in record order, whatever order the file has them in.
    if (run_.recs.size() > 1) {
        if (!forward) std::reverse(run_.recs.begin(), run_.recs.end());
        if (!std::is_sorted(run_.recs.begin(), run_.recs.end())) std::sort(run_.recs.begin(), run_.recs.end());
        auto twice = std::adjacent_find(run_.recs.begin(), run_.recs.end());
        if (twice != run_.recs.end())
            pg.fail("se llega dos veces al registro " + std::to_string(*twice) + advice::es(" bajo una misma clave (un ciclo en el árbol del índice)"));
    }
    haveRun_ = true;
}

std::uint32_t KeyOrder::pagedStand(std::size_t i) {
    state_ = State::On;
    ri_ = i;
    version_ = 0;  // no list version: the cursor re-locates if the keys are read whole
    curKey_ = run_.key;
    curRec_ = run_.recs[i];
    return curRec_;
}

std::uint32_t KeyOrder::pagedFirst() {
    gone_ = 0;
    KeyPages::Path p;
    if (!idx_->pages->first(p)) {
        state_ = State::Eof;
        haveRun_ = false;
        return 0;
    }
    gather(p, true);
    return pagedStand(0);
}

std::uint32_t KeyOrder::pagedLast() {
    gone_ = 0;
    KeyPages::Path p;
    if (!idx_->pages->last(p)) {
        state_ = State::Eof;
        haveRun_ = false;
        return 0;
    }
    gather(p, false);
    return pagedStand(run_.recs.size() - 1);
}

std::uint32_t KeyOrder::pagedStepNext() {
    switch (state_) {
    case State::Bof: return pagedFirst();
    case State::Eof: return 0;
    case State::On:
        if (ri_ + 1 < run_.recs.size()) return pagedStand(ri_ + 1);
        break;
    case State::Between:
        if (!haveRun_) {
            state_ = State::Eof;
            return 0;
        }
        if (ri_ < run_.recs.size()) return pagedStand(ri_);
        break;
    }
    // On from the run's last entry, stepping its path in place.
    KeyPages& pg = *idx_->pages;
    KeyPages::Path& p = run_.last;
    if (!pg.next(p)) {
        state_ = State::Eof;
        haveRun_ = false;
        return 0;
    }
    if (pg.compare(pg.key(p), reinterpret_cast<const unsigned char*>(run_.key.data()), run_.key.size()) <= 0) {
        char page[16];
        std::snprintf(page, sizeof page, "0x%X", p.back().node->page);
        pg.fail(advice::es("las claves están fuera de orden en la página ") + page);
    }
    gather(p, true);
    return pagedStand(0);
}

std::uint32_t KeyOrder::pagedStepPrev() {
    switch (state_) {
    case State::Eof: return pagedLast();
    case State::Bof: return 0;
    case State::On:
    case State::Between:
        if (!haveRun_) return pagedLast();
        if (ri_ > 0) return pagedStand(ri_ - 1);
        break;
    }
    KeyPages& pg = *idx_->pages;
    KeyPages::Path& p = run_.first;
    if (!pg.prev(p)) {
        state_ = State::Bof;
        haveRun_ = false;
        return 0;
    }
    if (pg.compare(pg.key(p), reinterpret_cast<const unsigned char*>(run_.key.data()), run_.key.size()) >= 0) {
        char page[16];
        std::snprintf(page, sizeof page, "0x%X", p.back().node->page);
        pg.fail(advice::es("las claves están fuera de orden en la página ") + page);
    }
    gather(p, false);
    return pagedStand(run_.recs.size() - 1);
}

// A step after the cursor found its place again in a changed file: the
// record it stood on, whose entry another program moved, was visited
// already and is passed over once.
std::uint32_t KeyOrder::pagedNext() {
    const std::uint32_t gone = gone_;
    gone_ = 0;
    const std::uint32_t r = pagedStepNext();
    return r && r == gone ? pagedStepNext() : r;
}

std::uint32_t KeyOrder::pagedPrev() {
    const std::uint32_t gone = gone_;
    gone_ = 0;
    const std::uint32_t r = pagedStepPrev();
    return r && r == gone ? pagedStepPrev() : r;
}

void KeyOrder::replace() {
    const bool wasOn = state_ == State::On;
    const std::string key = curKey_;
    const std::uint32_t rec = curRec_;
    pagedPlace(key, rec);
    if (wasOn && state_ == State::Between) gone_ = rec;
}

Order::SeekResult KeyOrder::pagedSeek(const std::string& s, bool last) {
    gone_ = 0;
    KeyPages& pg = *idx_->pages;
    pg.begin();
    const auto* k = reinterpret_cast<const unsigned char*>(s.data());
    auto matches = [&](const unsigned char* key) { return s.empty() || std::memcmp(key, k, s.size()) == 0; };
    KeyPages::Path p;
    SeekResult r;
    if (!last) {
        if (!pg.lowerBound(k, s.size(), p)) {
            state_ = State::Eof;
            haveRun_ = false;
            return r;
        }
        gather(p, true);
        r.found = matches(reinterpret_cast<const unsigned char*>(run_.key.data()));
        r.recno = pagedStand(0);
        return r;
    }
    // The last of the matching keys: the one before the first key after them.
    const bool after = pg.lowerBound(k, s.size(), p, true);
    KeyPages::Path q = p;
    const bool before = after ? pg.prev(q) : pg.last(q);
    if (before && matches(pg.key(q))) {
        gather(q, false);
        r.found = true;
        r.recno = pagedStand(run_.recs.size() - 1);
        return r;
    }
    if (!after) {
        state_ = State::Eof;
        haveRun_ = false;
        return r;
    }
    gather(p, true);
    r.recno = pagedStand(0);
    return r;
}

void KeyOrder::pagedPlace(const std::string& key, std::uint32_t recno) {
    gone_ = 0;
    KeyPages& pg = *idx_->pages;
    KeyPages::Path p;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    haveRun_ = false;
    ri_ = 0;
    if (pg.lowerBound(k, key.size(), p)) {
        gather(p, true);
        if (run_.key == key) {
            auto it = std::lower_bound(run_.recs.begin(), run_.recs.end(), recno);
            if (it != run_.recs.end() && *it == recno) {
                pagedStand(static_cast<std::size_t>(it - run_.recs.begin()));
                return;
            }
            ri_ = static_cast<std::size_t>(it - run_.recs.begin());
        }
    }
    // Not there (left out by the FOR condition): between its neighbours.
    state_ = State::Between;
    version_ = 0;
    curKey_ = key;
    curRec_ = recno;
}

// ---- the hookup to a table ----------------------------------------------------

namespace {

// A field value of the blank record.
xb::Value blankValue(const FieldInfo& f) {
    switch (f.type) {
    case 'C': return xb::Value::text(std::string(static_cast<std::size_t>(f.length), ' '));
    case 'N': case 'F': return xb::Value::number(0.0, f.length, f.decimals);
    case 'I': return xb::Value::number(0.0, 11, 0);
    case 'B': return xb::Value::number(0.0, 20, f.decimals);
    case 'Y': return xb::Value::number(0.0, 20, 4);
    case 'D': case 'T': return xb::Value::emptyDate();
    case 'L': return xb::Value::logical(false);
    default: return xb::Value::text(std::string());
    }
}

// The fields of one table as a key expression sees them: the table is the
// selected (and only) work area, so bare names are its fields, and so are
// the fields named through an alias.
class TableFields : public xb::DataSource {
public:
    explicit TableFields(Table& t) : t_(t) {}
    bool blank = false;  // evaluating on the blank record

    int selectedArea() const override { return 1; }
    // Any alias is this table: a program that opened the table under
    // another alias ("QZCONCT->CON_CODIGO") wrote it into the key, and the
    // key's fields were checked at the bind to be this table's own.
    int areaOf(std::string_view alias) const override {
        (void)alias;
        return 1;
    }
    void select(int) override {}
    int fieldIndex(int area, std::string_view name) const override {
        return area == 1 ? t_.fieldIndex(name) : -1;
    }
    xb::Value getField(int area, int index) const override {
        (void)area;
        if (blank) return blankValue(t_.fieldInfo(index));
        return t_.get(index);
    }
    void putField(int, int, const xb::Value&) override {
        throw Error(ErrorKind::Argument, "INDEX", t_.path(), advice::es("una expresión de clave no puede grabar un campo"));
    }
    int fieldCount(int area) const override { return area == 1 ? t_.fieldCount() : -1; }
    bool fieldText(int area, int index, std::string_view& out) const override {
        if (blank || area != 1 || index < 0 || index >= t_.fieldCount()) return false;
        const FieldInfo& f = t_.fieldInfo(index);
        if (f.type != 'C') return false;
        out = std::string_view(t_.record() + f.offset, static_cast<std::size_t>(f.length));
        return true;
    }
    std::uint64_t generation() const override { return 1; }

private:
    Table& t_;
};

struct SourceGuard {
    xb::DataSource* saved;
    explicit SourceGuard(xb::DataSource* d) : saved(xb::rt().dataSource()) { xb::rt().setDataSource(d); }
    ~SourceGuard() { xb::rt().setDataSource(saved); }
    SourceGuard(const SourceGuard&) = delete;
    SourceGuard& operator=(const SourceGuard&) = delete;
};

// A compiled expression, or the reason it did not compile (reported when the
// order is first used, so that one odd tag does not stop the table opening).
struct Compiled {
    xb::Expression expr;
    std::string error;
};

std::shared_ptr<Compiled> compileText(const std::string& text) {
    auto c = std::make_shared<Compiled>();
    try {
        c->expr = xb::Expression::compile(text);
    } catch (const std::exception& e) {
        c->error = std::string("no se puede compilar: ") + e.what();
    }
    return c;
}

// The first name of a compiled text that is not a field of the table, in
// words; "" when there is none (or the text did not compile: its first use
// says so). A bare name that is no field would be read as a memory
// variable, which no index of the table's own keys on; an ALIAS->FIELD is
// checked by its field alone, as the alias is the one the table is opened
// under, which an index cannot know.
// The first name the compiled text reads that is no field of the table:
// in words (advice::notAField), and `name` alone; "" when there is none.
std::string unknownField(const Table& t, const Compiled& c, std::string& name) {
    name.clear();
    if (!c.error.empty()) return {};
    for (const xb::FieldUse& u : xb::fieldUses(c.expr))
        if (t.fieldIndex(u.name) < 0) {
            name = u.name;
            return advice::notAField((u.alias.empty() ? std::string() : u.alias + "->") + u.name,
                                     xb::cp::hostTo1252(path::fileName(t.path())));
        }
    return {};
}

// The key text as a plain run of the table's fields, each part a field of
// type C or DTOS of a field of type D ("FAC_TIPO+FAC_NUMERO",
// "COM_NUMERO+DTOS(COM_FECHA)"), or one field of type D alone (a date key):
// the parts' places in the record. False for any other text.
bool rawParts(const Table& t, const std::string& text, std::vector<KeyBinding::RawPart>& parts, bool& date) {
    parts.clear();
    date = false;
    auto trim = [](std::string_view v) {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        return v;
    };
    auto upper = [](std::string_view v) {
        std::string u(v);
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
    };
    std::string_view rest = text;
    std::size_t count = 0;
    bool bareDate = false;
    for (;;) {
        const std::size_t plus = rest.find('+');
        std::string_view part = trim(rest.substr(0, plus));
        bool dtos = false;
        const std::string u = upper(part);
        if (u.size() > 6 && u.compare(0, 4, "DTOS") == 0 && u.back() == ')') {
            std::string_view inner = trim(std::string_view(u).substr(4));
            if (inner.empty() || inner.front() != '(') return false;
            part = trim(part.substr(part.find('(') + 1, part.size() - part.find('(') - 2));
            dtos = true;
        }
        if (const std::size_t arrow = part.find("->"); arrow != std::string_view::npos) part = trim(part.substr(arrow + 2));
        if (part.empty() || part.find_first_of("()+-*/$<>=!.,\"' ") != std::string_view::npos) return false;
        const int i = t.fieldIndex(part);
        if (i < 0) return false;
        const FieldInfo& f = t.fieldInfo(i);
        if (dtos ? f.type != 'D' : (f.type != 'C' && f.type != 'D')) return false;
        if (!dtos && f.type == 'D') bareDate = true;
        parts.push_back({f.offset, static_cast<std::uint32_t>(f.length)});
        ++count;
        if (plus == std::string_view::npos) break;
        rest = rest.substr(plus + 1);
    }
    if (bareDate) {
        // A date field is a key alone (a date key); beside others it is no text.
        if (count != 1) return false;
        date = true;
    }
    return true;
}

}  // namespace

KeyBinding bindToTable(Table& table, const std::string& keyExpr, const std::string& forExpr) {
    // The record functions a key may call are the engine's own.
    registerTableFunctions();
    auto fields = std::make_shared<TableFields>(table);
    Table* t = &table;
    auto stand = [t, fields](std::uint32_t r) {
        if (r == 0) {
            fields->blank = true;
            return;
        }
        fields->blank = false;
        if (t->eof() || t->recno() != r) {
            if (!t->loadRecord(r))
                throw Error(ErrorKind::Corrupt, "INDEX", t->path(),
                            advice::es("un índice lleva al registro ") + std::to_string(r) + advice::es(", más allá del final de la tabla"));
        }
    };
    KeyBinding b;
    // A text that does not compile is reported without a file: the index
    // that evaluates it names itself and the expression (KeyIndex::keyValue).
    auto key = compileText(keyExpr);
    b.keyUnknown = unknownField(table, *key, b.keyUnknownName);
    // Fields and record functions alike are the indexed table's and its
    // record's, whatever the workspace has selected.
    b.key = [t, fields, stand, key](std::uint32_t r) {
        if (!key->error.empty()) throw Error(ErrorKind::Argument, "INDEX", "", key->error);
        stand(r);
        SourceGuard g(fields.get());
        KeyRecordScope record(*t);
        return key->expr.eval();
    };
    if (!forExpr.empty()) {
        auto cond = compileText(forExpr);
        b.forUnknown = unknownField(table, *cond, b.forUnknownName);
        b.condition = [t, fields, stand, cond](std::uint32_t r) {
            if (!cond->error.empty()) throw Error(ErrorKind::Argument, "INDEX", "", cond->error);
            stand(r);
            SourceGuard g(fields.get());
            KeyRecordScope record(*t);
            return cond->expr.test();
        };
    }
    b.recordCount = [t]() { return t->recCount(); };
    b.shared = table.shared();
    b.table = table.path();
    b.onFirstRecord = [t](const std::function<void()>& f) {
        if (t->recCount() == 0) return;
        const bool atEnd = t->eof(), atStart = t->bof();
        const std::uint32_t at = t->recno();
        // Back where it stood: on its record, or at the end of the file
        // (at both ends: a table with no visible record, as the top found it).
        auto back = [&] {
            if (!atEnd) t->loadRecord(at);
            else if (atStart) t->goTop();
            else t->goTo(t->recCount() + 1);
        };
        try {
            f();
        } catch (...) {
            try {
                back();
            } catch (...) {
            }
            throw;
        }
        back();
    };
    if (key->error.empty() && rawParts(table, keyExpr, b.raw, b.rawDate))
        b.record = [t, stand](std::uint32_t r) {
            stand(r);
            return t->record();
        };
    else
        b.raw.clear();
    return b;
}

void reindexTable(Table& table) {
    std::uint32_t saved = table.eof() ? 0 : table.recno();
    std::vector<IndexFile*> done;
    for (int n = 1; n <= table.orderCount(); ++n) {
        auto* o = dynamic_cast<KeyOrder*>(&table.order(n));
        if (!o) continue;
        IndexFile* f = &o->file();
        if (std::find(done.begin(), done.end(), f) != done.end()) continue;
        done.push_back(f);
        f->reindex();
    }
    if (saved) table.goTo(saved);
    else table.goTop();
}

// ---- index files replaced under the table ----------------------------------------

void KeyIndex::takeHeader(const KeyIndex& from) {
    keyExpr = from.keyExpr;
    forExpr = from.forExpr;
    descending = from.descending;
    unique = from.unique;
    fileKeyLength = from.fileKeyLength;
    fileDecimals = from.fileDecimals;
    shape.length = 0;
    list.reset(0, descending);
    dropKept();
    loaded = false;
    dirty = false;
    rebuilt = false;
    changes.clear();
    pagesChecked = false;
    countChecked = false;
    ++generation;
}

bool KeyIndex::sameHeader(const KeyIndex& other) const {
    return keyExpr == other.keyExpr && forExpr == other.forExpr && descending == other.descending &&
           unique == other.unique && fileKeyLength == other.fileKeyLength;
}

bool KeyOrder::keyCountDue() {
    return !idx_->countChecked && idx_->bound() && idx_->forExpr.empty() && !idx_->unique;
}

std::uint64_t KeyOrder::countKeys() {
    if (idx_->readByPages()) return idx_->pages->countEntries();
    idx_->ensureReady();
    return idx_->list.size();
}

bool KeyOrder::agrees(std::uint32_t recno) {
    if (state_ != State::On || curRec_ != recno) return false;
    return idx_->hasKey(recno, curKey_);
}

void KeyOrder::reread() {
    if (idx_->pages && !idx_->loaded) idx_->pages->reread();
}

bool KeyOrder::recordKey(std::uint32_t recno, std::string& out) {
    out.clear();
    if (!idx_->bound()) return false;
    return idx_->keyOf(recno, out);
}

std::string KeyOrder::cursorKey() {
    return state_ == State::On || state_ == State::Between ? curKey_ : std::string();
}

std::uint32_t KeyOrder::seekKey(const std::string& key, std::uint32_t recno) {
    const bool paged = idx_->readByPages();
    if (!paged) refresh();
    if (key.size() != idx_->shape.length) return first();
    if (paged)
        return guarded([this, &key, recno] {
            idx_->pages->begin();
            pagedPlace(key, recno);
            return state_ == State::On ? curRec_ : pagedNext();
        });
    const KeyList& l = idx_->list;
    return stand(l.lowerBound(reinterpret_cast<const unsigned char*>(key.data()), key.size(), recno));
}

void KeyOrder::forget() {
    state_ = State::Eof;
    haveRun_ = false;
    run_ = Run{};
    scratch_.clear();
    version_ = 0;
    pos_ = 0;
    curKey_.clear();
    curRec_ = 0;
    blkKeys_ = nullptr;
    blkRecs_ = nullptr;
    pending_.clear();
}

bool reloadReplacedIndexes(Table& table) {
    std::vector<IndexFile*> files;
    for (int n = 1; n <= table.orderCount(); ++n)
        if (auto* o = dynamic_cast<KeyOrder*>(&table.order(n)))
            if (std::find(files.begin(), files.end(), &o->file()) == files.end()) files.push_back(&o->file());
    bool any = false;
    for (IndexFile* f : files) {
        if (!f->reloadIfReplaced()) continue;
        any = true;
        for (int n = 1; n <= table.orderCount(); ++n) {
            auto* o = dynamic_cast<KeyOrder*>(&table.order(n));
            if (!o || &o->file() != f) continue;
            KeyIndex& k = o->index();
            k.bind(bindToTable(table, k.keyExpr, k.forExpr));
            // An index of another table copied over this one is refused as
            // at the open.
            k.verify();
            o->forget();
        }
    }
    return any;
}

}  // namespace dbf
