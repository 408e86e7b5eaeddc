// DBF tables of the dBase III / FoxPro family.
//
// File layout (numbers little-endian):
//   header, 32 bytes
//     0      version: 0x03 dBase III / FoxPro without memo, 0x83 dBase III
//            with DBT memo, 0x8B dBase IV with memo, 0xF5 FoxPro 2 with FPT
//            memo, 0x30 / 0x31 / 0x32 Visual FoxPro, 0xFB FoxBASE ...
//     1-3    date of the last update: year - 1900, month, day
//     4-7    record count
//     8-9    header length: where the first record starts
//     10-11  record length, deleted flag included
//     12-27  reserved (transaction and encryption flags, LAN bytes)
//     28     table flags (Visual FoxPro: 0x01 structural CDX, 0x02 memo)
//     29     code page mark (0x02 = code page 850)
//     30-31  reserved
//   field descriptors, 32 bytes each, ended by the byte 0x0D (some writers
//            put 0x0A there instead: taken when the header length says the
//            header ends right after it)
//     0-10   name, padded with bytes 0
//     11     type letter
//     12-15  displacement in the record (Visual FoxPro; others leave 0)
//     16     length
//     17     decimals (C fields: the high byte of a length above 255)
//     18     field flags (Visual FoxPro: 0x01 system, 0x02 nullable, 0x04 binary)
//     19-31  autoincrement values, reserved
//   Visual FoxPro: 263 bytes of database back-link after the 0x0D
//   records: a deleted flag (' ' or '*') then the fields, as text:
//     C text padded with blanks; N F right-aligned number; D "yyyymmdd";
//     L one of "TtYyFfNn?" or blank; M G memo block number (10 digits, or
//     4 bytes binary in Visual FoxPro); I int32; B double; Y int64 / 10000;
//     T Julian day + milliseconds (two int32)
//   the end-of-file byte 0x1A after the last record (not always present).
#include "platform/dbf/table.h"
#include "platform/dbf/relook.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dbf/advice.h"
#include "platform/dbf/io.h"
#include "platform/xbase/wholefile.h"
#include "platform/dbf/lock.h"
#include "platform/dbf/memo.h"
#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"

namespace dbf {

// ---------------------------------------------------------------- errors

namespace {

// The file is a host path (UTF-8); the error's texts are code page 1252
// like every message, so the name goes in converted once.
std::string errorDescription(const std::string& file, const std::string& problem) {
    return file.empty() ? problem : xb::cp::hostTo1252(file) + ": " + problem;
}

std::vector<xb::Value> errorArgs(const std::string& file) {
    std::vector<xb::Value> a;
    if (!file.empty()) a.push_back(xb::Value::text(xb::cp::hostTo1252(file)));
    return a;
}

}  // namespace

Error::Error(ErrorKind kind, std::string operation, std::string file, std::string problem)
    : xb::Error(std::move(operation), errorArgs(file), errorDescription(file, problem),
                static_cast<xb::ErrorCode>(static_cast<int>(kind)), "DBF"),
      kind_(kind),
      file_(std::move(file)),
      problem_(std::move(problem)) {
    // A missing or unreadable file can be put back while the program waits.
    allowRetry(kind == ErrorKind::Open);
}

Error::Error(Told, ErrorKind kind, std::string operation, std::string file, std::string problem,
             std::string description)
    : xb::Error(std::move(operation), errorArgs(file), std::move(description),
                static_cast<xb::ErrorCode>(static_cast<int>(kind)), "DBF"),
      kind_(kind),
      file_(std::move(file)),
      problem_(std::move(problem)) {}

Error Error::writeFailed(std::string operation, std::string file, int err) {
    const std::string cause = xb::writeCause(file, err);
    // "<stem>~<run>-<serial><ext>": the name of its place instead.
    std::string description = xb::notWritten(xb::cp::hostTo1252(path::placeOf(file)), cause);
    return Error(Told{}, ErrorKind::Write, std::move(operation), std::move(file), cause, std::move(description));
}

Error Error::said(ErrorKind kind, std::string operation, std::string file, std::string problem) {
    std::string description = problem;
    return Error(Told{}, kind, std::move(operation), path::placeOf(file), std::move(problem), std::move(description));
}

LockRefused::LockRefused(std::string operation, std::string file, bool exclusive)
    : Error(ErrorKind::Open, std::move(operation), file, advice::tableHeld(file, exclusive)) {
    // Not an error of its own: the work areas set the network-error flag.
    allowRetry(false);
}

CheckUnfinished::CheckUnfinished(std::string operation, std::string file, std::string problem, std::string cause)
    : Error(ErrorKind::Unfinished, std::move(operation), std::move(file), std::move(problem)),
      cause_(std::move(cause)) {}

// ---------------------------------------------------------------- settings

Settings& settings() {
    static Settings s;
    return s;
}

std::string normalizeDriver(std::string_view name) {
    std::string up;
    for (char c : name) {
        if (c == ' ') continue;
        up += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    if (up.empty()) return normalizeDriver(settings().defaultDriver.empty() ? "DBFCDX" : settings().defaultDriver);
    if (up == "DBFCDX" || up == "DBFNTX") return up;
    return {};
}

// ---------------------------------------------------------------- helpers

namespace {

constexpr std::uint32_t kHeaderSize = 32;
constexpr std::uint32_t kDescriptorSize = 32;
constexpr std::uint32_t kVfpBacklink = 263;
constexpr unsigned char kHeaderEnd = 0x0D;
// The end of the field list that some writers put instead of 0x0D.
constexpr unsigned char kHeaderEndLf = 0x0A;
constexpr unsigned char kFileEnd = 0x1A;
constexpr std::uint8_t kCodePage850 = 0x02;
// Read-ahead block of a scan.
constexpr std::size_t kBlockBytes = 64 * 1024;
// How many keys ahead a walk through an order asks for its records, and
// for how many at a time (once every so many steps).
constexpr long kPrefetchKeys = 32;
constexpr std::size_t kPrefetchRun = 16;
// Steps of a walk through an order after which the mapping's page tables
// are made whole (at least; a thirty-second of the table for a large one).
constexpr std::uint32_t kPopulateAfter = 4096;
// Locks of other programs looked at for the records they are adding (one
// system call each): far above the people who add records at one time.
constexpr std::size_t kLocksLooked = 1024;
// How long an append waits for another process's append (milliseconds).
constexpr int kAppendWaitMs = 1000;
// How long an append, holding the header, waits for its new record's lock
// (milliseconds): only a program taking its own append back holds it.
constexpr int kNewRecordWaitMs = 100;

bool isVfp(std::uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }

// Version bytes of the dBase III / FoxPro family that this engine reads.
bool knownVersion(std::uint8_t v) {
    switch (v) {
    case 0x02:  // FoxBASE
    case 0x03:  // dBase III, FoxPro, Clipper without memo
    case 0x30: case 0x31: case 0x32:  // Visual FoxPro
    case 0x43: case 0x63:  // dBase IV SQL
    case 0x83:  // dBase III with memo
    case 0x8B:  // dBase IV with memo
    case 0x8E:  // dBase IV with SQL table
    case 0xB3:  // Flagship
    case 0xCB:  // dBase IV SQL with memo
    case 0xE5:  // HiPer-Six with memo
    case 0xF5:  // FoxPro 2 with memo
    case 0xFB:  // FoxBASE with memo
        return true;
    default:
        return false;
    }
}

bool dbtMemo(std::uint8_t v) { return v == 0x83 || v == 0x8B || v == 0xCB; }

// Whether a 0x0A at `pos`, where a field descriptor would begin, ends the
// field list: the header length must say the header ends right after it
// (a byte 0 of padding, or Visual FoxPro's back-link, allowed). No field
// name begins with 0x0A, but a 0x0A followed by room for more descriptors
// is a damaged header, not an end.
bool listEndsAt(std::size_t pos, std::size_t headLen) {
    const std::size_t rest = headLen - pos - 1;
    return rest < kDescriptorSize || rest == kVfpBacklink || rest == kVfpBacklink + 1;
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
    return b;
}

// The file beside `hostPath` with the same stem and extension `ext`
// (without regard to case); "" when there is none.
std::string findSibling(const std::string& hostPath, std::string_view ext) {
    std::size_t slash = hostPath.rfind('/');
    std::string dir = slash == std::string::npos ? "." : hostPath.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string want = stem + std::string(ext);
    std::string prefix = slash == std::string::npos ? "" : hostPath.substr(0, slash + 1);
    struct stat st;
    if (::stat((prefix + want).c_str(), &st) == 0) return prefix + want;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    std::string best;
    while (dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        if (equalNoCase(n, want) && (best.empty() || n < best)) best = std::string(n);
    }
    ::closedir(d);
    return best.empty() ? std::string() : prefix + best;
}

// The new memo file of a created table: the table's stem with ".fpt" in the
// case of the table's extension.
std::string memoPathFor(const std::string& hostPath) {
    std::size_t slash = hostPath.rfind('/');
    std::size_t dot = hostPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return hostPath + ".fpt";
    std::string ext = hostPath.substr(dot + 1);
    bool upper = !ext.empty() && std::all_of(ext.begin(), ext.end(), [](char c) {
        return !(c >= 'a' && c <= 'z');
    });
    return hostPath.substr(0, dot) + (upper ? ".FPT" : ".fpt");
}

const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number stored as text: blanks around it, an optional sign, digits and a
// point. A blank field, or one filled with asterisks, reads as 0.
double parseNumber(const char* p, int len) {
    int i = 0;
    while (i < len && p[i] == ' ') ++i;
    bool neg = false;
    if (i < len && (p[i] == '-' || p[i] == '+')) {
        neg = p[i] == '-';
        ++i;
    }
    std::uint64_t mant = 0;
    int digits = 0;
    int frac = -1;
    bool slow = false;
    for (; i < len; ++i) {
        char c = p[i];
        if (c >= '0' && c <= '9') {
            if (digits >= 18) {
                slow = true;
                break;
            }
            mant = mant * 10 + static_cast<unsigned>(c - '0');
            if (mant) ++digits;
            if (frac >= 0) ++frac;
        } else if (c == '.' && frac < 0) {
            frac = 0;
        } else {
            break;
        }
    }
    if (!slow) {
        for (; i < len; ++i) {
            if (p[i] != ' ' && p[i] != '\0') {
                slow = true;
                break;
            }
        }
    }
    if (slow) {
        // Exponents, long digit strings, junk: the C library decides; junk
        // (overflow asterisks included) reads as 0.
        char buf[72];
        int n = std::min(len, 71);
        std::memcpy(buf, p, static_cast<std::size_t>(n));
        buf[n] = '\0';
        char* end = nullptr;
        double v = std::strtod(buf, &end);
        return (end == buf || !std::isfinite(v)) ? 0.0 : v;
    }
    double v = static_cast<double>(mant);
    if (frac > 0) v /= kPow10[frac];
    return neg ? -v : v;
}

xb::DayNumber parseDate(const char* p) {
    if (p[0] == ' ' || p[0] == '\0') return xb::kEmptyDate;
    int y = 0, m = 0, d = 0;
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return xb::date::stod(std::string_view(p, 8));
    }
    y = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    m = (p[4] - '0') * 10 + (p[5] - '0');
    d = (p[6] - '0') * 10 + (p[7] - '0');
    return xb::date::fromYmd(y, m, d);
}

std::int32_t readI32(const char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::int64_t readI64(const char* p) {
    std::int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
double readF64(const char* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace

// ---------------------------------------------------------------- Field

const FieldInfo& Field::info() const { return table_->fields_[static_cast<std::size_t>(index_)]; }

std::string_view Field::raw() const {
    const FieldInfo& f = info();
    return std::string_view(table_->cur_ + f.offset, static_cast<std::size_t>(f.length));
}

double Field::num() const {
    const FieldInfo& f = info();
    const char* p = table_->cur_ + f.offset;
    switch (f.type) {
    case 'N': case 'F': return parseNumber(p, f.length);
    case 'I': return readI32(p);
    case 'B': return readF64(p);
    case 'Y': return static_cast<double>(readI64(p)) / 10000.0;
    default: return table_->get(index_).num();
    }
}

xb::DayNumber Field::day() const {
    const FieldInfo& f = info();
    const char* p = table_->cur_ + f.offset;
    if (f.type == 'D') return parseDate(p);
    if (f.type == 'T') return readI32(p);
    return xb::kEmptyDate;
}

bool Field::log() const {
    const FieldInfo& f = info();
    if (f.type != 'L') return false;
    char c = table_->cur_[f.offset];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

std::string Field::str() const {
    const FieldInfo& f = info();
    if (f.type == 'C') return std::string(raw());
    return table_->get(index_).str();
}

xb::Value Field::value() const { return table_->get(index_); }

void Field::put(const xb::Value& v) const { table_->put(index_, v); }

// ---------------------------------------------------------------- open

namespace {
Table::ProductionIndexHook& hookSlot() {
    static Table::ProductionIndexHook h;
    return h;
}
}  // namespace

void Table::setProductionIndexHook(ProductionIndexHook hook) { hookSlot() = std::move(hook); }
const Table::ProductionIndexHook& Table::productionIndexHook() { return hookSlot(); }

namespace {
Table::IndexReloadHook& reloadHookSlot() {
    static Table::IndexReloadHook h;
    return h;
}
}  // namespace

void Table::setIndexReloadHook(IndexReloadHook hook) { reloadHookSlot() = std::move(hook); }

namespace {
Table::WholeCheckHook& wholeCheckSlot() {
    static Table::WholeCheckHook h;
    return h;
}
}  // namespace

void Table::setWholeCheckHook(WholeCheckHook hook) { wholeCheckSlot() = std::move(hook); }

void Table::checkWholeFirst() {
    if (!orderNo_ || !shared_ || workTable_ || checkingWhole_ || !wholeCheckSlot()) return;
    Order& o = *orders_[static_cast<std::size_t>(orderNo_ - 1)];
    if (!o.wholeCheckDue()) return;
    flush();
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(checkingWhole_);
    const std::uint32_t at = recno_;
    const bool atEnd = eof_, atStart = bof_, wasFound = found_;
    // Back where it stood, the record read as it is now.
    auto back = [&] {
        if (atEnd || !readRecord(at, true)) {
            setPhantom();
        } else {
            recno_ = at;
            eof_ = false;
        }
        bof_ = atStart;
        found_ = wasFound;
        orderSynced_ = false;
        blockFirst_ = blockCount_ = 0;
    };
    try {
        wholeCheckSlot()(*this, o);
    } catch (...) {
        try {
            back();
        } catch (...) {
        }
        throw;
    }
    back();
}

void Table::holdOpenByte(int fd) const {
    if (!lock::tryLock(fd, lock::kOpenByte, 1, heldAlone_ ? lock::Kind::Write : lock::Kind::Read))
        throw LockRefused("USE", path_, !shared_);
    // An exclusive open that holds a read lock (its file may not be written
    // here) is alone when no other open holds the byte at all. Asked
    // through this descriptor: its own lock is no other open's.
    if (!shared_ && !heldAlone_ && lock::lockedByAnother(fd, lock::kOpenByte, 1)) {
        lock::unlock(fd, lock::kOpenByte, 1);
        throw LockRefused("USE", path_, true);
    }
}

std::unique_ptr<Table> Table::open(const std::string& hostPath, const OpenOptions& opts) {
    std::unique_ptr<Table> t(new Table);
    t->path_ = hostPath;
    t->shared_ = opts.shared;
    t->readOnly_ = opts.readOnly;
    t->driver_ = normalizeDriver(opts.driver);
    if (t->driver_.empty())
        throw Error(ErrorKind::Argument, "USE", hostPath, "unknown driver \"" + opts.driver + "\"");

    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0)
        throw Error(ErrorKind::Open, "USE", hostPath, advice::tableMissing(hostPath));
    // A folder or a pipe under the table's name is told as what it is (a
    // pipe is never opened: that would wait for a writer).
    if (!S_ISREG(st.st_mode)) throw Error(ErrorKind::Open, "USE", hostPath, advice::notATableFile(hostPath, st.st_mode));
    // A table the user may not write is still read (writes then fail). An
    // exclusive open holds the open byte with a write lock, which only a
    // descriptor open for writing can take: a read-only exclusive open opens
    // its file so where the user may (this open still writes nothing), and
    // keeps every other open out as long as it lasts.
    const bool exclusiveRead = !t->shared_ && t->readOnly_;
    const io::OpenedFile of = io::openDataFile(hostPath, t->readOnly_ && !exclusiveRead, "USE", "la tabla");
    t->fd_ = of.fd;
    t->readOnly_ = t->readOnly_ || of.readOnly;
    t->heldAlone_ = !t->shared_ && !of.readOnly;
    t->holdOpenByte(t->fd_);

    t->stamp_ = io::stampOf(t->fd_);
    try {
        t->readHeader();
        t->openMemo();

        t->blockCap_ = static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / t->recLen_));
        t->block_.assign(static_cast<std::size_t>(t->blockCap_) * t->recLen_, ' ');
        t->goTop();

        if (t->driver_ == "DBFCDX" && hookSlot()) hookSlot()(*t);
    } catch (const Error& e) {
        // A damaged table, memo file or production index: the person is
        // told what to do with it, the engine's words kept for support.
        if (e.kind() != ErrorKind::Corrupt || advice::worded(e.problem())) throw;
        throw Error(ErrorKind::Corrupt, e.operation(), e.file(),
                    advice::damaged(hostPath, e.file().empty() ? hostPath : e.file(), e.problem()));
    }
    return t;
}

namespace {
// Reads of a header that disagrees with its file's size, and the pause
// between them.
constexpr int kHeaderLooks = 3;
constexpr auto kHeaderPause = std::chrono::milliseconds(20);
}  // namespace

void Table::readHeader() {
    const std::string& hostPath = path_;
    std::uint64_t size = io::fileSize(fd_, hostPath);
    if (size < kHeaderSize)
        throw Error(ErrorKind::Corrupt, "USE", hostPath,
                    advice::tooShortForHeader(size));
    unsigned char h32[kHeaderSize];
    io::readAt(fd_, h32, kHeaderSize, 0, hostPath);
    std::uint32_t headLen = io::le16(h32 + 8);
    if (headLen < kHeaderSize + 1)
        throw Error(ErrorKind::Corrupt, "USE", hostPath,
                    advice::es("la cabecera dice medir ") + std::to_string(headLen) + advice::es(" bytes, menos que una cabecera"));
    if (headLen > size)
        throw Error(ErrorKind::Corrupt, "USE", hostPath,
                    advice::es("la cabecera dice medir ") + std::to_string(headLen) + advice::es(" bytes, más allá del final del archivo (") +
                        std::to_string(size) + " bytes)");
    std::vector<unsigned char> head(headLen);
    // The size is taken again after the header is read: another program
    // appends a record and then raises the record count, so a count read
    // before the size never needs more bytes than the file has. A header
    // that still disagrees with its file is read once more, after a
    // moment, before it is refused (a writer held up between the two).
    for (int look = 1;; ++look) {
        if (io::readAt(fd_, head.data(), headLen, 0, hostPath) != headLen)
            throw Error(ErrorKind::Corrupt, "USE", hostPath, advice::es("el archivo es más corto que su cabecera"));
        size = io::fileSize(fd_, hostPath);
        try {
            parseHeader(head.data(), headLen, size);
            break;
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::Corrupt || look >= kHeaderLooks || io::le16(head.data() + 8) != headLen) throw;
        }
        std::this_thread::sleep_for(kHeaderPause);
    }
    checkFirstRecord();
}

void Table::parseHeader(const unsigned char* h, std::size_t headLen, std::uint64_t fileSize) {
    version_ = h[0];
    if (!knownVersion(version_)) {
        // dBase 5 and 7 lay out their fields in another way (48-byte
        // descriptors): a sound file of another format, not a damaged one.
        if (version_ == 0x04 || version_ == 0x8C)
            throw Error(ErrorKind::Format, "USE", path_,
                        advice::foreignFormat(path_, "dBase 7", advice::es("byte de versión ") + hex2(version_)));
        if (version_ == 0x05)
            throw Error(ErrorKind::Format, "USE", path_,
                        advice::foreignFormat(path_, "dBase 5", advice::es("byte de versión ") + hex2(version_)));
        throw Error(ErrorKind::Corrupt, "USE", path_, advice::es("byte de versión desconocido ") + hex2(version_));
    }
    lastUpdate_ = {h[1] + 1900, h[2], h[3]};
    count_ = io::le32(h + 4);
    headerLen_ = static_cast<std::uint32_t>(headLen);
    recLen_ = io::le16(h + 10);
    codePage_ = h[29];
    if (recLen_ < 1)
        throw Error(ErrorKind::Corrupt, "USE", path_, advice::es("la cabecera da registros de 0 bytes"));

    // Field descriptors up to the 0x0D byte.
    std::vector<FieldInfo> all;
    std::size_t pos = kHeaderSize;
    bool ended = false;
    std::uint32_t offset = 1;
    while (pos < headLen) {
        if (h[pos] == kHeaderEnd || (h[pos] == kHeaderEndLf && listEndsAt(pos, headLen))) {
            ended = true;
            break;
        }
        if (pos + kDescriptorSize > headLen) break;
        const unsigned char* d = h + pos;
        FieldInfo f;
        std::size_t n = 0;
        while (n < 11 && d[n] != 0) ++n;
        f.name.assign(reinterpret_cast<const char*>(d), n);
        while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
        for (char& c : f.name) c = upperAscii(c);
        f.type = upperAscii(static_cast<char>(d[11]));
        f.length = d[16];
        f.decimals = d[17];
        f.flags = isVfp(version_) ? d[18] : 0;
        std::string which = "campo " + std::to_string(all.size() + 1) +
                            (f.name.empty() ? std::string() : " (" + f.name + ")");
        if (f.name.empty())
            throw Error(ErrorKind::Corrupt, "USE", path_, which + " no tiene nombre");
        auto bad = [&](const std::string& what) {
            throw Error(ErrorKind::Corrupt, "USE", path_, which + ": " + what);
        };
        switch (f.type) {
        case 'C':
            // Clipper keeps the high byte of a long text's length in the
            // decimals byte.
            f.length = d[16] + d[17] * 256;
            f.decimals = 0;
            if (f.length < 1) bad("campo de texto de largo 0");
            break;
        case 'N': case 'F':
            if (f.length < 1 || f.length > 32) bad(advice::es("ancho numérico ") + std::to_string(f.length));
            if (f.decimals > f.length) bad(advice::es("más decimales que ancho"));
            break;
        case 'D': if (f.length != 8) bad("campo de fecha de ancho " + std::to_string(f.length)); break;
        case 'L': if (f.length != 1) bad(advice::es("campo lógico de ancho ") + std::to_string(f.length)); break;
        case 'M': case 'G': case 'P': case 'W':
            if (f.length != 10 && f.length != 4) bad("campo memo de ancho " + std::to_string(f.length));
            if (f.type == 'P' || f.type == 'W') f.type = 'M';
            break;
        case 'I': if (f.length != 4) bad("campo entero de ancho " + std::to_string(f.length)); break;
        case 'B': if (f.length != 8) bad("campo doble de ancho " + std::to_string(f.length)); break;
        case 'Y': if (f.length != 8) bad("campo de moneda de ancho " + std::to_string(f.length)); break;
        case 'T': if (f.length != 8) bad("campo de fecha y hora de ancho " + std::to_string(f.length)); break;
        case '0':  // Visual FoxPro null flags: a system field
            if (f.length < 1) bad("campo de marcas de nulos de largo 0");
            f.flags |= 0x01;
            break;
        case 'V': case 'Q':
            // Visual FoxPro 9's Varchar and Varbinary (their true length is
            // kept in the null flags), Harbour's variant fields: sound
            // tables that this engine does not read.
            throw Error(ErrorKind::Format, "USE", path_,
                        advice::foreignFormat(path_, isVfp(version_) ? "Visual FoxPro 9" : "Harbour (HiPer-Six)",
                                              "el campo " + f.name + " es de tipo " +
                                                  (isVfp(version_) ? (f.type == 'V' ? "Varchar" : "Varbinary")
                                                                   : "variante") +
                                                  " (" + std::string(1, f.type) + ")"));
        default:
            bad("tipo de campo desconocido '" + std::string(1, f.type) + "' (" +
                hex2(static_cast<unsigned char>(d[11])) + ")");
        }
        f.offset = offset;
        offset += static_cast<std::uint32_t>(f.length);
        all.push_back(std::move(f));
        pos += kDescriptorSize;
    }
    if (!ended)
        throw Error(ErrorKind::Corrupt, "USE", path_,
                    advice::es("la lista de campos no termina con 0x0D dentro de los ") + std::to_string(headLen) +
                        advice::es(" bytes que la cabecera dice medir: no caben en ella"));
    fieldsEnd_ = static_cast<std::uint32_t>(pos + 1);
    if (all.empty()) throw Error(ErrorKind::Corrupt, "USE", path_, "la tabla no tiene campos");
    if (offset != recLen_)
        throw Error(ErrorKind::Corrupt, "USE", path_,
                    "la cabecera da registros de " + std::to_string(recLen_) + " bytes, y los campos suman 1 + " +
                        std::to_string(offset - 1) + " bytes");
    const std::uint64_t need = std::uint64_t(headerLen_) + std::uint64_t(count_) * recLen_;
    if (need > fileSize)
        throw Error(ErrorKind::Corrupt, "USE", path_,
                    "los " + std::to_string(count_) + " registros que dice la cabecera necesitan " + std::to_string(need) +
                        " bytes, pero el archivo tiene " + std::to_string(fileSize));

    blank_.assign(recLen_, ' ');
    for (const FieldInfo& f : all) {
        bool binary = f.type == 'I' || f.type == 'B' || f.type == 'Y' || f.type == 'T' || f.type == '0' ||
                      (f.isMemo() && f.length == 4);
        if (binary) std::memset(blank_.data() + f.offset, 0, static_cast<std::size_t>(f.length));
        if (f.isMemo() && f.length == 4) memoBinaryPtr_ = true;
        if (!(f.flags & 0x01)) fields_.push_back(f);
    }
}

void Table::openMemo() {
    bool hasMemo = std::any_of(fields_.begin(), fields_.end(), [](const FieldInfo& f) { return f.isMemo(); });
    if (!hasMemo) return;
    const char* first = dbtMemo(version_) ? ".dbt" : ".fpt";
    const char* second = dbtMemo(version_) ? ".fpt" : ".dbt";
    std::string p = findSibling(path_, first);
    const char* used = first;
    if (p.empty()) {
        p = findSibling(path_, second);
        used = second;
    }
    if (p.empty()) {
        // Named as the table's suite names it: the table's stem, the
        // extension in the case of the table's.
        std::string want = memoPathFor(path_);
        if (dbtMemo(version_))
            want.replace(want.size() - 3, 3, want.compare(want.size() - 3, 3, "FPT") == 0 ? "DBT" : "dbt");
        throw Error(ErrorKind::Open, "USE", path_, advice::missingMemo(path_, path::fileName(want)));
    }
    memoPath_ = p;
    memo_ = MemoFile::open(p, std::strcmp(used, ".fpt") == 0 ? MemoFile::Kind::Fpt : MemoFile::Kind::Dbt,
                           readOnly_);
}

Table::~Table() {
    try {
        flush();
        if (headerDirty_ && !readOnly_) writeHeaderCount();
    } catch (...) {
        // Closing must not throw; what could not be written is lost with
        // the error already reported by the write itself.
    }
    try {
        flushOrders();
    } catch (...) {
    }
    orders_.clear();
    memo_.reset();
    if (fd_ >= 0) ::close(fd_);  // releases every lock of this open
}

// ---------------------------------------------------------------- create

void Table::create(const std::string& hostPath, const Structure& structure) {
    auto bad = [&](const std::string& what) { throw Error(ErrorKind::Create, "DBCREATE", hostPath, what); };
    if (structure.empty()) bad("the structure has no fields");
    bool vfp = false, memo = false;
    for (const FieldSpec& s : structure) {
        char t = upperAscii(s.type);
        if (t == 'I' || t == 'B' || t == 'Y' || t == 'T') vfp = true;
        if (t == 'M') memo = true;
    }
    std::vector<FieldInfo> fields;
    std::uint32_t offset = 1;
    for (const FieldSpec& s : structure) {
        FieldInfo f;
        f.name = s.name;
        for (char& c : f.name) c = upperAscii(c);
        f.type = upperAscii(s.type);
        f.length = s.length;
        f.decimals = s.decimals;
        std::string which = "field \"" + s.name + "\"";
        if (f.name.empty() || f.name.size() > 10) bad(which + ": a name needs 1 to 10 characters");
        if (!((f.name[0] >= 'A' && f.name[0] <= 'Z') || f.name[0] == '_'))
            bad(which + ": a name begins with a letter");
        for (char c : f.name)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                bad(which + ": a name holds letters, digits and _ only");
        for (const FieldInfo& g : fields)
            if (g.name == f.name) bad(which + ": the name is given twice");
        switch (f.type) {
        case 'C':
            if (f.length < 1 || f.length > (vfp ? 254 : 65535)) bad(which + ": text length " + std::to_string(f.length));
            f.decimals = 0;
            break;
        case 'N': case 'F':
            if (f.length < 1 || f.length > 20) bad(which + ": numeric width " + std::to_string(f.length));
            if (f.decimals < 0 || f.decimals > 15 || (f.decimals > 0 && f.decimals >= f.length))
                bad(which + ": " + std::to_string(f.decimals) + " decimals in width " + std::to_string(f.length));
            break;
        case 'D': f.length = 8; f.decimals = 0; break;
        case 'L': f.length = 1; f.decimals = 0; break;
        case 'M': f.length = vfp ? 4 : 10; f.decimals = 0; break;
        case 'I': f.length = 4; f.decimals = 0; break;
        case 'B': f.length = 8; if (f.decimals < 0 || f.decimals > 15) f.decimals = 0; break;
        case 'Y': f.length = 8; f.decimals = 4; break;
        case 'T': f.length = 8; f.decimals = 0; break;
        default: bad(which + ": unknown field type '" + std::string(1, s.type) + "'");
        }
        f.offset = offset;
        offset += static_cast<std::uint32_t>(f.length);
        if (offset > 65535) bad("the record is longer than 65535 bytes");
        fields.push_back(std::move(f));
    }
    const std::uint32_t n = static_cast<std::uint32_t>(fields.size());
    std::uint32_t headLen = kHeaderSize + n * kDescriptorSize + 1 + (vfp ? kVfpBacklink : 0);
    if (headLen > 65535) bad("too many fields");

    std::vector<unsigned char> h(headLen + 1, 0);
    h[0] = vfp ? 0x30 : (memo ? 0xF5 : 0x03);
    xb::Ymd today = xb::date::toYmd(xb::date::today());
    h[1] = static_cast<unsigned char>(today.year - 1900);
    h[2] = static_cast<unsigned char>(today.month);
    h[3] = static_cast<unsigned char>(today.day);
    io::putLe32(&h[4], 0);
    io::putLe16(&h[8], static_cast<std::uint16_t>(headLen));
    io::putLe16(&h[10], static_cast<std::uint16_t>(offset));
    h[28] = (vfp && memo) ? 0x02 : 0x00;
    h[29] = kCodePage850;
    for (std::uint32_t i = 0; i < n; ++i) {
        const FieldInfo& f = fields[i];
        unsigned char* d = &h[kHeaderSize + i * kDescriptorSize];
        std::memcpy(d, f.name.data(), f.name.size());
        d[11] = static_cast<unsigned char>(f.type);
        if (vfp) io::putLe32(d + 12, f.offset);
        if (f.type == 'C') {
            d[16] = static_cast<unsigned char>(f.length & 0xFF);
            d[17] = static_cast<unsigned char>(f.length >> 8);
        } else {
            d[16] = static_cast<unsigned char>(f.length);
            d[17] = static_cast<unsigned char>(f.decimals);
        }
        if (vfp && (f.type == 'M')) d[18] = 0x04;  // binary: no code page translation
    }
    h[kHeaderSize + n * kDescriptorSize] = kHeaderEnd;
    h[headLen] = kFileEnd;

    int fd = -1;
    if (const xb::ReadStatus st = xb::openRegularFile(hostPath, O_RDWR | O_CREAT, fd); !st.ok())
        bad("cannot create: " + st.problem);
    // Never replace a file that another open is using.
    if (!lock::tryLock(fd, lock::kOpenByte, 1, lock::Kind::Write)) {
        ::close(fd);
        bad(advice::tableInUseForCreate(hostPath));
    }
    try {
        io::truncate(fd, 0, hostPath);
        io::writeAt(fd, h.data(), h.size(), 0, hostPath);
    } catch (const Error& e) {
        ::close(fd);
        if (e.kind() == ErrorKind::Write) throw;  // names the file and the cause already
        bad(e.problem());
    }
    ::close(fd);
    if (memo) MemoFile::createFpt(memoPathFor(hostPath));
}

void copyStructure(Table& source, const std::string& hostPath, const Structure& extra) {
    Structure s = source.structure();
    s.insert(s.end(), extra.begin(), extra.end());
    Table::create(hostPath, s);
}

// ---------------------------------------------------------------- structure

int Table::fieldIndex(std::string_view name) const {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (equalNoCase(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

Field Table::field(std::string_view name) {
    int i = fieldIndex(name);
    if (i < 0) throw Error(ErrorKind::Argument, "FIELD", path_, "no field named \"" + std::string(name) + "\"");
    return Field(this, i);
}

Field Table::field(int index) {
    if (index < 0 || index >= fieldCount())
        throw Error(ErrorKind::Argument, "FIELD", path_, "no field number " + std::to_string(index + 1));
    return Field(this, index);
}

Structure Table::structure() const {
    Structure s;
    for (const FieldInfo& f : fields_) s.push_back({f.name, f.type, f.length, f.decimals});
    return s;
}

// ---------------------------------------------------------------- records

bool Table::hidden(const char* rec) const { return rec[0] == '*' && settings().hideDeleted; }

std::uint32_t Table::recCount() {
    if (shared_) refreshCount();
    return count_;
}

void Table::refreshCount() {
    unsigned char b[4];
    if (!headerFromMap(b)) {
        if (io::readAt(fd_, b, 4, 4, path_) != 4) return;
    }
    std::uint32_t n = io::le32(b);
    if (n == count_) return;
    // Another open appended (or zapped): trust the header as far as the
    // file holds the records.
    std::uint64_t size = io::fileSize(fd_, path_);
    std::uint64_t fits = size > headerLen_ ? (size - headerLen_) / recLen_ : 0;
    if (n > fits) n = static_cast<std::uint32_t>(fits);
    if (n < count_) blockFirst_ = blockCount_ = 0;  // records gone
    count_ = n;
}

void Table::checkFirstRecord() {
    // The header length says where the records start. Some writers pad the
    // header after the 0x0D (Visual FoxPro's back-link, a byte 0 of older
    // dBase writers), so a longer header is no fault in itself; but the
    // first record must then begin there, with its deletion flag.
    if (count_ == 0) return;
    unsigned char flag = 0;
    if (io::readAt(fd_, &flag, 1, headerLen_, path_) != 1) return;  // the size check has spoken
    if (flag == ' ' || flag == '*') return;
    throw Error(ErrorKind::Corrupt, "USE", path_,
                advice::es("la cabecera dice medir ") + std::to_string(headerLen_) + " bytes, y la lista de campos (" +
                    std::to_string(fieldsEnd_) + " bytes hasta el 0x0D) no concuerda: el primer registro empieza con " +
                    hex2(flag) + advice::es(", no con una marca de borrado (blanco o *)"));
}

void Table::badRecord(std::uint32_t r) {
    const std::string found = hex2(static_cast<unsigned char>(cur_[0]));
    setPhantom();  // nothing of the bad bytes stays current
    throw Error(ErrorKind::Corrupt, "READ", path_,
                advice::damaged(path_, path_,
                                "el registro " + std::to_string(r) + " empieza con " + found +
                                    advice::es(", no con una marca de borrado (blanco o *): el largo de la cabecera (") +
                                    std::to_string(headerLen_) + ") o el de los registros (" +
                                    std::to_string(recLen_) + ") no concuerda con los registros"));
}

bool Table::readRecord(std::uint32_t r, bool fresh) {
    if (!fetchRecord(r, fresh)) return false;
    // Every record begins with its deletion flag; anything else there means
    // the records are not where the header says.
    if (cur_[0] != ' ' && cur_[0] != '*') badRecord(r);
    return true;
}

bool Table::fetchRecord(std::uint32_t r, bool fresh) {
    if (r < 1 || r > count_) return false;
    if (!fresh && blockFirst_ && r >= blockFirst_ && r < blockFirst_ + blockCount_) {
        cur_ = block_.data() + std::size_t(r - blockFirst_) * recLen_;
        lastRead_ = r;
        return true;
    }
    // Read ahead only while the reads run in record order (the record after
    // the last one read, or the one before it going backwards), doubling
    // the read-ahead up to the whole buffer with each such read. Any other
    // record (a seek, a step through an index order, a GOTO) is read alone:
    // through the file's mapping when there is one, else with one read.
    const bool forward = lastRead_ && r == lastRead_ + 1;
    const bool backward = lastRead_ && r + 1 == lastRead_;
    lastRead_ = r;
    const std::uint64_t at = headerLen_ + std::uint64_t(r - 1) * recLen_;
    std::uint32_t start = r;
    std::uint32_t n = 1;
    // Once a table is mapped, every record is read there: a walk through
    // an index order runs in record order for a stretch and then jumps,
    // and a read-ahead copied into the buffer at each stretch would cost a
    // system call and a copy of records the mapping already shows.
    if (map_.mapped() && map_.covers(at, recLen_) && mapRecord(at)) {
        ahead_ = 1;
        if (fresh || (blockFirst_ && r >= blockFirst_ && r < blockFirst_ + blockCount_))
            blockFirst_ = blockCount_ = 0;
        return true;
    }
    if ((forward || backward) && !(fresh && shared_)) {
        ahead_ = std::min(blockCap_, std::max(minAhead(), ahead_ * 2));
        if (forward) {
            n = std::min<std::uint32_t>(ahead_, count_ - r + 1);
        } else {
            start = r >= ahead_ ? r - ahead_ + 1 : 1;
            n = r - start + 1;
        }
    } else {
        ahead_ = 1;
        if (mapRecord(at)) {
            // A fresh read: the block may hold an older copy of the record.
            if (fresh || (blockFirst_ && r >= blockFirst_ && r < blockFirst_ + blockCount_))
                blockFirst_ = blockCount_ = 0;
            return true;
        }
    }
    std::size_t want = std::size_t(n) * recLen_;
    std::size_t got = io::readAt(fd_, block_.data(), want, headerLen_ + std::uint64_t(start - 1) * recLen_, path_);
    std::uint32_t whole = static_cast<std::uint32_t>(got / recLen_);
    if (whole <= r - start) {
        blockFirst_ = blockCount_ = 0;
        throw Error(ErrorKind::Corrupt, "READ", path_,
                    "el registro " + std::to_string(r) + advice::es(" queda más allá del final del archivo"));
    }
    blockFirst_ = start;
    blockCount_ = whole;
    cur_ = block_.data() + std::size_t(r - start) * recLen_;
    return true;
}

bool Table::mapRecord(std::uint64_t at) {
    if (mapOff_) return false;
    if (!map_.covers(at, recLen_)) {
        // First random read, or the file grew past the mapping: map the whole
        // file as it is now. Records up to count_ lie inside the file
        // (refreshCount and the open checked its size).
        std::uint64_t size = io::fileSize(fd_, path_);
        if (at + recLen_ > size) return false;  // the read of the file tells
        if (map_.mapped()) cur_ = blank_.data();  // should the mapping be dropped
        if (!map_.map(fd_, size)) return false;
    }
    const char* p = map_.at(at);
    // Touch both ends of the record now, so that a file cut short under the
    // mapping shows here and not in the middle of a field read.
    (void)*static_cast<const volatile char*>(p);
    (void)*static_cast<const volatile char*>(p + recLen_ - 1);
    // A cut inside the record's last page shows no fault, only bytes 0:
    // the record must still lie inside the file.
    const bool inside = map_.reaches(fd_, at + recLen_);
    if (map_.faulted()) {
        // Another program shortened the file: stop mapping it and let the
        // read of the file tell what is there.
        cur_ = blank_.data();
        map_.unmap();
        mapOff_ = true;
        refreshCount();
        return false;
    }
    if (!inside) return false;  // the read of the file tells what is missing
    cur_ = const_cast<char*>(p);
    return true;
}

bool Table::headerFromMap(unsigned char count[4]) {
    // The count lies in the first page, which a mapped file always has;
    // with the file cut to nothing, the guard's page of zeros tells.
    if (mapOff_ || !map_.covers(4, 4)) return false;
    std::memcpy(count, map_.at(4), 4);
    const bool inside = map_.reaches(fd_, 8);
    if (!map_.faulted()) return inside;
    cur_ = blank_.data();
    map_.unmap();
    mapOff_ = true;
    return false;
}

std::uint32_t Table::minAhead() const {
    // About 4 KiB of records: the first read-ahead of a run.
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(4096 / recLen_));
}

void Table::setPhantom() {
    recno_ = count_ + 1;
    cur_ = blank_.data();
    eof_ = true;
    orderSynced_ = false;
}

bool Table::reloadRecord(std::uint32_t r) {
    flush();
    if (r > count_ && shared_) refreshCount();
    if (!readRecord(r, true)) return false;
    recno_ = r;
    eof_ = false;
    orderSynced_ = false;
    return true;
}

bool Table::loadRecord(std::uint32_t r) {
    flush();
    if (r > count_ && shared_) refreshCount();
    if (!readRecord(r, false)) return false;
    recno_ = r;
    eof_ = false;
    orderSynced_ = false;
    return true;
}

void Table::positionFirstVisible(std::uint32_t from, int dir) {
    std::uint32_t r = from;
    for (;;) {
        if (r < 1) break;
        if (r > count_ && shared_ && dir > 0) refreshCount();
        if (r > count_) break;
        readRecord(r, false);
        if (!hidden(cur_)) {
            recno_ = r;
            eof_ = false;
            return;
        }
        r = dir > 0 ? r + 1 : r - 1;
    }
    setPhantom();
}

bool Table::orderStep(int dir) {
    Order& o = *orders_[static_cast<std::size_t>(orderNo_ - 1)];
    std::uint32_t r;
    if (eof_ && dir < 0) {
        r = o.last();
    } else {
        if (!orderSynced_) o.sync(recno_);
        r = dir > 0 ? o.next() : o.prev();
    }
    orderSynced_ = true;
    while (r) {
        if (r > count_) refreshCount();
        if (r > count_)
            pastTheEnd(o, r, "SKIP");
        // A step in an order that runs in record order reads ahead like a
        // skip in record order; any other step reads the one record, and
        // every kPrefetchRun steps the memory is asked for the records of a
        // run of keys further on, so that the walk does not wait for each
        // record in turn.
        readRecord(r, false);
        checkReached(o, r);
        if (map_.mapped() && ++orderSteps_ % kPrefetchRun == 0) {
            // A walk long enough to reach much of the table has the
            // mapping's page tables made in one go.
            if (orderSteps_ == std::max<std::uint32_t>(kPopulateAfter, count_ / 32 / kPrefetchRun * kPrefetchRun))
                map_.populate(headerLen_ + std::uint64_t(count_) * recLen_);
            prefetchAhead(o, dir);
        }
        if (!hidden(cur_)) {
            recno_ = r;
            eof_ = false;
            return true;
        }
        r = dir > 0 ? o.next() : o.prev();
    }
    return false;
}

// ---------------------------------------------------------------- indexes checked against the table

std::string Table::staleAdvice(const std::string& order, const std::string& what) const {
    return workTable_ ? advice::staleWorkIndex(path_, order, what) : advice::staleIndex(path_, order, what);
}

void Table::pastTheEnd(Order& o, std::uint32_t r, const char* op) {
    const std::string index = o.indexFile();
    if (index.empty())
        throw Error(ErrorKind::Corrupt, op, path_, "orden " + o.name() + ": " + advice::pastTheEnd(r, count_));
    throw Error(ErrorKind::Corrupt, op, index, staleAdvice(o.name(), advice::pastTheEnd(r, count_)));
}

void Table::rereadOrder(Order& o, std::uint32_t r) {
    if (reloadHookSlot()) reloadHookSlot()(*this);
    o.reread();
    o.sync(r);
    orderSynced_ = true;
}

void Table::checkReached(Order& o, std::uint32_t r) {
    recno_ = r;
    eof_ = false;
    if (o.keyCountDue()) {
        std::string entry = o.cursorKey();
        checkCount(o, r);
        if (!o.agrees(r)) recheckKey(o, r, entry);
        return;
    }
    if (!o.agrees(r)) recheckKey(o, r, o.cursorKey());
}

void Table::checkCount(Order& o, std::uint32_t r) {
    if (shared_) refreshCount();
    std::uint64_t keys = o.countKeys();
    if (keys != count_) {
        // Keys short by the records another program is adding: the index
        // agrees with the table as a reader has it.
        std::size_t leftOut = 0;
        auto agrees = [&] {
            leftOut = 0;
            if (keys >= count_) return keys == count_;
            std::size_t adding = 0;
            const KeysAwaited waited = addedByOthers(o, count_, count_ - keys, r, adding);
            if (waited == KeysAwaited::Changed || keys + adding != count_) return false;
            // Records that got their keys while waited for are counted.
            leftOut = waited == KeysAwaited::Waited ? adding : 0;
            return true;
        };
        // The first look too may meet the index while another program
        // writes it: that is a no, and the looks again read it afresh.
        auto firstLook = [&] {
            try {
                return agrees();
            } catch (const Error& e) {
                if (e.kind() != ErrorKind::Corrupt) throw;
                return false;
            }
        };
        const bool agreed = firstLook() || lookAgain([&] {
            rereadOrder(o, r);
            refreshCount();
            keys = o.countKeys();
            return agrees();
        });
        if (!agreed)
            throw Error(ErrorKind::Corrupt, "INDEX", o.indexFile(),
                        staleAdvice(o.name(), advice::keyCount(keys, count_)));
        // Read afresh: the record too, and the cursor on its entry.
        readRecord(r, true);
        recno_ = r;
        eof_ = false;
        rereadOrder(o, r);
        if (leftOut != 0) tellLeftOut(static_cast<std::uint32_t>(leftOut));
    }
    o.keyCountChecked();
}

Table::KeysAwaited Table::addedByOthers(Order& o, std::uint32_t records, std::size_t enough, std::uint32_t r, std::size_t& adding) {
    std::string key;
    auto entry = [&](std::uint32_t a) {
        if (!o.recordKey(a, key)) return Entry::LeftOut;
        return o.seekKey(key, a) == a && o.cursorKey() == key ? Entry::Held : Entry::Lacking;
    };
    const std::vector<std::uint32_t> held = recordsBeingAdded(records, entry, enough);
    adding = held.size();
    // Fewer than the keys lack: this look met the index and the table at
    // two moments of another program's writes (or a stale index); the
    // caller looks again at once, without a wait.
    if (held.size() != enough) return KeysAwaited::Changed;
    return awaitKeys(held, entry, [&] {
        rereadOrder(o, r);
        return true;
    });
}

namespace {
// When this process first found each record of a table (by its host path)
// held by another open without its keys: its wait runs from then.
struct HeldSince {
    std::mutex mutex;
    std::map<std::string, std::map<std::uint32_t, std::chrono::steady_clock::time_point>> tables;
};
HeldSince& heldSince() {
    static HeldSince h;
    return h;
}
}  // namespace

Table::KeysAwaited Table::awaitKeys(const std::vector<std::uint32_t>& held,
                                    const std::function<Entry(std::uint32_t)>& entry,
                                    const std::function<bool()>& reread) {
    if (held.empty()) return KeysAwaited::Keyed;
    const auto first = std::chrono::steady_clock::now();
    auto until = first;
    {
        HeldSince& h = heldSince();
        std::lock_guard<std::mutex> lock(h.mutex);
        auto& since = h.tables[path_];
        for (std::uint32_t r : held) until = std::max(until, since.try_emplace(r, first).first->second + settings().addingWait);
    }
    // Each record, in the index and the record as they are now: Keyed when
    // every one has its entry; Waited while those without it are still
    // locked by another open; Changed when one was let go without it.
    auto look = [&] {
        bool allKeyed = true;
        for (std::uint32_t r : held) {
            if (!reloadRecord(r)) return KeysAwaited::Changed;
            const Entry e = entry(r);
            if (e == Entry::Held) continue;
            if (e == Entry::LeftOut) return KeysAwaited::Changed;
            allKeyed = false;
            if (!lock::heldByAnother(fd_, lock::recordByte(r), 1)) return KeysAwaited::Changed;
        }
        return allKeyed ? KeysAwaited::Keyed : KeysAwaited::Waited;
    };
    std::chrono::steady_clock::duration pause = kFirstLook;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return KeysAwaited::Waited;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
        pause = std::min<std::chrono::steady_clock::duration>(pause * 2, kLongestLook);
        try {
            if (!reread()) return KeysAwaited::Changed;
            const KeysAwaited now = look();
            if (now != KeysAwaited::Waited) return now;
        } catch (const Error& e) {
            // The index met while another program writes it: the caller
            // looks again as it looks at any such index.
            if (e.kind() != ErrorKind::Corrupt) throw;
            return KeysAwaited::Changed;
        }
    }
}

void Table::tellLeftOut(std::uint32_t records) const {
    if (records == 0 || workTable_ || !settings().recordsLeftOut) return;
    settings().recordsLeftOut(path_, records);
}

std::vector<std::uint32_t> Table::recordsBeingAdded(std::uint32_t records,
                                                    const std::function<Entry(std::uint32_t)>& entry,
                                                    std::size_t enough) {
    std::vector<std::uint32_t> out;
    if (!shared_ || fileLocked_ || enough == 0 || records == 0) return out;
    // Record r's lock byte is kHeaderByte - r: records `records` down to 1
    // lie on [recordByte(records), kHeaderByte). Lower bytes are higher
    // records.
    std::vector<lock::Range> held = lock::heldByOthers(fd_, lock::recordByte(records), records, kLocksLooked);
    std::sort(held.begin(), held.end(), [](const lock::Range& a, const lock::Range& b) { return a.start < b.start; });
    for (const lock::Range& h : held) {
        const auto high = static_cast<std::uint32_t>(lock::kHeaderByte - h.start);
        const auto low = static_cast<std::uint32_t>(lock::kHeaderByte - (h.start + h.len - 1));
        for (std::uint32_t a = high; a >= low && a >= 1; --a) {
            const Entry e = entry(a);
            if (e == Entry::Held) break;
            if (e == Entry::Lacking) {
                out.push_back(a);
                if (out.size() >= enough) return out;
            }
        }
    }
    return out;
}

void Table::recheckKey(Order& o, std::uint32_t r, const std::string& entry) {
    const bool agreed = lookAgain([&] {
        // The record and the index as they are now: the record's entry
        // looked for under the key the record has now.
        if (r > count_) refreshCount();
        if (!readRecord(r, true)) return false;
        rereadOrder(o, r);
        return o.agrees(r);
    });
    if (agreed) return;
    std::string key;
    const bool in = o.recordKey(r, key);
    const std::string what = in ? advice::wrongKey(r, o.keyText(key), o.keyText(entry))
                                : advice::forNotMet(r, o.keyText(entry), o.forExpression());
    throw Error(ErrorKind::Corrupt, "INDEX", o.indexFile(), staleAdvice(o.name(), what));
}

void Table::prefetchAhead(Order& o, int dir) {
    // Asked all at once, the reads (and the address lookups they need)
    // overlap instead of waiting one after another.
    std::uint32_t ahead[kPrefetchRun];
    std::size_t n = o.upcomingRun(dir * kPrefetchKeys, ahead, kPrefetchRun);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t a = ahead[i];
        if (a == 0 || a > count_) continue;
        std::uint64_t at = headerLen_ + std::uint64_t(a - 1) * recLen_;
        if (!map_.covers(at, recLen_)) continue;
        // Both ends: a record may lie across two cache lines.
        __builtin_prefetch(map_.at(at));
        __builtin_prefetch(map_.at(at + recLen_ - 1));
    }
}

namespace {
// The clock of Table::lastStep().
std::uint64_t g_steps = 0;
}  // namespace

void Table::goTop() {
    checkWholeFirst();
    lastStep_ = ++g_steps;
    flush();
    found_ = false;
    bof_ = false;
    if (shared_) {
        refreshCount();
        blockFirst_ = blockCount_ = 0;
    }
    if (orderNo_) {
        Order& o = *orders_[static_cast<std::size_t>(orderNo_ - 1)];
        std::uint32_t r = o.first();
        orderSynced_ = true;
        bool got = false;
        if (r) {
            // first() already stands on r: check it, then step on.
            if (r > count_) refreshCount();
            if (r <= count_) {
                readRecord(r, shared_);
                checkReached(o, r);
                if (!hidden(cur_)) {
                    recno_ = r;
                    eof_ = false;
                    got = true;
                }
            }
            if (!got) got = orderStep(+1);
        }
        if (!got) setPhantom();
    } else {
        positionFirstVisible(1, +1);
    }
    if (eof_) bof_ = true;
}

void Table::goBottom() {
    checkWholeFirst();
    lastStep_ = ++g_steps;
    flush();
    found_ = false;
    bof_ = false;
    if (shared_) {
        refreshCount();
        blockFirst_ = blockCount_ = 0;
    }
    if (orderNo_) {
        eof_ = true;  // so that orderStep(-1) starts from last()
        if (!orderStep(-1)) setPhantom();
    } else {
        positionFirstVisible(count_, -1);
    }
    if (eof_) bof_ = true;
}

void Table::goTo(std::uint32_t r) {
    flush();
    found_ = false;
    bof_ = false;
    if (shared_ && r > count_) refreshCount();
    if (r >= 1 && r <= count_) {
        readRecord(r, true);
        recno_ = r;
        eof_ = false;
        orderSynced_ = false;
    } else {
        setPhantom();
    }
}

void Table::skip(long n) {
    if (n != 0) {
        checkWholeFirst();
        lastStep_ = ++g_steps;
    }
    flush();
    found_ = false;
    if (n == 0) {
        if (!eof_) readRecord(recno_, true);
        return;
    }
    if (n > 0) {
        bof_ = false;
        for (long i = 0; i < n && !eof_; ++i) {
            bool moved = orderNo_ ? orderStep(+1) : false;
            if (!orderNo_) {
                positionFirstVisible(recno_ + 1, +1);
                moved = !eof_;
            }
            if (!moved) setPhantom();
        }
        return;
    }
    for (long i = 0; i < -n; ++i) {
        const std::uint32_t was = recno_;
        const bool wasEof = eof_;
        bool moved;
        if (orderNo_) {
            moved = orderStep(-1);
        } else {
            std::uint32_t from = eof_ ? count_ : recno_ - 1;
            if (shared_ && eof_) refreshCount(), from = count_;
            std::uint32_t r = from;
            moved = false;
            while (r >= 1) {
                readRecord(r, false);
                if (!hidden(cur_)) {
                    recno_ = r;
                    eof_ = false;
                    moved = true;
                    break;
                }
                --r;
            }
        }
        if (!moved) {
            // Before the first record: BOF, standing where we were (or at
            // the end of an empty table).
            bof_ = true;
            orderSynced_ = false;
            if (wasEof) {
                setPhantom();
            } else {
                recno_ = was;
                readRecord(was, false);
                eof_ = false;
            }
            return;
        }
    }
}

bool Table::locate(std::function<bool()> cond) {
    // A look-up from the top, not a walk of the run (lastStep()).
    const std::uint64_t step = lastStep_;
    locateCond_ = std::move(cond);
    goTop();
    while (!eof_) {
        if (!locateCond_ || locateCond_()) {
            found_ = true;
            lastStep_ = step;
            return true;
        }
        skip(1);
    }
    found_ = false;
    lastStep_ = step;
    return false;
}

bool Table::continueLocate() {
    if (!locateCond_) {
        found_ = false;
        return false;
    }
    skip(1);
    while (!eof_) {
        if (locateCond_()) {
            found_ = true;
            return true;
        }
        skip(1);
    }
    found_ = false;
    return false;
}

std::uint32_t Table::count(const std::function<bool()>& cond) {
    const std::uint64_t step = lastStep_;  // a count, not a walk of the run
    std::uint32_t n = 0;
    for (goTop(); !eof_; skip(1))
        if (!cond || cond()) ++n;
    lastStep_ = step;
    return n;
}

// ---------------------------------------------------------------- values

xb::Value Table::get(int index) const {
    if (index < 0 || index >= fieldCount())
        throw Error(ErrorKind::Argument, "FIELDGET", path_, "no field number " + std::to_string(index + 1));
    const FieldInfo& f = fields_[static_cast<std::size_t>(index)];
    const char* p = cur_ + f.offset;
    switch (f.type) {
    case 'C': return xb::Value::text(std::string_view(p, static_cast<std::size_t>(f.length)));
    case 'N': case 'F': return xb::Value::number(parseNumber(p, f.length), f.length, f.decimals);
    case 'D': return xb::Value::date(parseDate(p));
    case 'L': return xb::Value::logical(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
    case 'I': return xb::Value::number(readI32(p), 11, 0);
    case 'B': return xb::Value::number(readF64(p), 20, f.decimals);
    case 'Y': return xb::Value::number(static_cast<double>(readI64(p)) / 10000.0, 20, 4);
    case 'T': return xb::Value::date(readI32(p));
    case 'M': case 'G': {
        std::uint32_t block = 0;
        if (f.length == 4) {
            block = static_cast<std::uint32_t>(readI32(p));
        } else {
            for (int i = 0; i < f.length; ++i) {
                char c = p[i];
                if (c == ' ' || c == '\0') continue;
                if (c < '0' || c > '9')
                    throw Error(ErrorKind::Corrupt, "FIELDGET", path_,
                                advice::damaged(path_, path_, advice::memoPointerNotNumber(f.name, recno_)));
                block = block * 10 + static_cast<std::uint32_t>(c - '0');
            }
        }
        if (block == 0 || eof_) return xb::Value::text(std::string());
        try {
            return xb::Value::text(memo_->read(block));
        } catch (const Error& e) {
            // A damaged memo file: named with the table, the field and the
            // record, and what to do about it.
            if (e.kind() != ErrorKind::Corrupt || advice::worded(e.problem())) throw;
            throw Error(ErrorKind::Corrupt, e.operation(), e.file(),
                        advice::damaged(path_, e.file(),
                                        "campo " + f.name + " del registro " + std::to_string(recno_) + ": " +
                                            e.problem()));
        }
    }
    default: return xb::Value();
    }
}

xb::Value Table::get(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw Error(ErrorKind::Argument, "FIELDGET", path_, "no field named \"" + std::string(name) + "\"");
    return get(i);
}

void Table::put(std::string_view name, const xb::Value& v) {
    int i = fieldIndex(name);
    if (i < 0) throw Error(ErrorKind::Argument, "FIELDPUT", path_, "no field named \"" + std::string(name) + "\"");
    put(i, v);
}

void Table::requireWritable(const char* op) {
    if (readOnly_) throw Error(ErrorKind::Write, op, path_, advice::tableReadOnly(path_));
}

void Table::beforeChange() {
    if (eof_) throw Error(ErrorKind::Argument, "FIELDPUT", path_, "no current record (end of file)");
    requireWritable("FIELDPUT");
    if (shared_ && !fileLocked_ && !isRecordLocked(recno_))
        throw Error(ErrorKind::LockRequired, "FIELDPUT", path_,
                    advice::writtenWithoutLock(path_, recno_));
    if (!dirty_) {
        if (cur_ < block_.data() || cur_ >= block_.data() + block_.size()) {
            // Read through the mapping, which is read-only: the record is
            // changed in the buffer, as the only record there.
            std::memcpy(block_.data(), cur_, recLen_);
            blockFirst_ = recno_;
            blockCount_ = 1;
            cur_ = block_.data();
        }
        for (auto& o : orders_) o->beforeWrite(recno_);
        if (!orders_.empty() && !appendedHere(recno_)) before_.try_emplace(recno_, cur_, cur_ + recLen_);
        dirty_ = true;
    }
}

namespace {

// A number as a numeric field of the table stores it (right-aligned, its
// decimals, no "-0") into `buf`; false when it does not fit the field.
bool numberText(const FieldInfo& f, double x, char* buf, std::size_t size) {
    if (!std::isfinite(x)) return false;
    double r = xb::round(x, f.decimals);
    if (r == 0) r = 0;  // no "-0"
    const int n = std::snprintf(buf, size, "%*.*f", f.length, f.decimals, r);
    return n >= 0 && n <= f.length;
}

}  // namespace

bool Table::fits(int index, const xb::Value& v) const {
    if (index < 0 || index >= fieldCount() || !v.isNumber()) return true;
    const FieldInfo& f = fields_[static_cast<std::size_t>(index)];
    switch (f.type) {
    case 'N': case 'F': {
        char buf[72];
        return numberText(f, v.num(), buf, sizeof buf);
    }
    case 'I': {
        const double r = std::round(v.num());
        return r >= -2147483648.0 && r <= 2147483647.0;
    }
    case 'Y': return std::fabs(std::round(v.num() * 10000.0)) < 9.2e18;
    default: return true;
    }
}

void Table::refuseWidth(int index, const xb::Value& v) const {
    const FieldInfo& f = fields_.at(static_cast<std::size_t>(index));
    const WidthFault fault{f.name, v, f.length, f.decimals};
    std::string words = settings().widthWords ? settings().widthWords(*this, fault) : std::string();
    if (words.empty()) words = advice::tooWide(path_, f.name, advice::figure(v.num(), f.decimals), f.length, f.decimals);
    throw Error::said(ErrorKind::DataWidth, "FIELDPUT", path_, std::move(words));
}

void Table::put(int index, const xb::Value& v) {
    if (index < 0 || index >= fieldCount())
        throw Error(ErrorKind::Argument, "FIELDPUT", path_, "no field number " + std::to_string(index + 1));
    const FieldInfo& f = fields_[static_cast<std::size_t>(index)];
    auto mismatch = [&] {
        throw Error(ErrorKind::Argument, "FIELDPUT", path_,
                    std::string("type mismatch: ") + v.typeLetter() + " value for " + f.type + " field " + f.name);
    };
    auto width = [&] { refuseWidth(index, v); };
    // Check the value before anything changes.
    char buf[72];
    std::string memoText;
    switch (f.type) {
    case 'C': case 'M': case 'G': if (!v.isText()) mismatch(); break;
    case 'N': case 'F': case 'I': case 'B': case 'Y': if (!v.isNumber()) mismatch(); break;
    case 'D': case 'T': if (!v.isDate()) mismatch(); break;
    case 'L': if (!v.isLogical()) mismatch(); break;
    default: mismatch();
    }
    if (f.type == 'N' || f.type == 'F') {
        if (!numberText(f, v.num(), buf, sizeof buf)) width();
    }
    beforeChange();
    char* p = cur_ + f.offset;
    switch (f.type) {
    case 'C': {
        const std::string& s = v.str();
        std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(f.length));
        std::memcpy(p, s.data(), n);
        std::memset(p + n, ' ', static_cast<std::size_t>(f.length) - n);
        break;
    }
    case 'N': case 'F': std::memcpy(p, buf, static_cast<std::size_t>(f.length)); break;
    case 'D': {
        if (v.day() == xb::kEmptyDate) std::memset(p, ' ', 8);
        else xb::date::dtos(v.day(), p);
        break;
    }
    case 'L': p[0] = v.log() ? 'T' : 'F'; break;
    case 'I': {
        double r = std::round(v.num());
        if (r < -2147483648.0 || r > 2147483647.0) width();
        std::int32_t i = static_cast<std::int32_t>(r);
        std::memcpy(p, &i, 4);
        break;
    }
    case 'B': { double d = v.num(); std::memcpy(p, &d, 8); break; }
    case 'Y': {
        double r = std::round(v.num() * 10000.0);
        if (!(std::fabs(r) < 9.2e18)) width();
        std::int64_t i = static_cast<std::int64_t>(r);
        std::memcpy(p, &i, 8);
        break;
    }
    case 'T': {
        std::int32_t d = v.day(), ms = 0;
        std::memcpy(p, &d, 4);
        std::memcpy(p + 4, &ms, 4);
        break;
    }
    case 'M': case 'G': {
        if (!memo_) throw Error(ErrorKind::Write, "FIELDPUT", path_, "the table has no memo file");
        std::uint32_t old = 0;
        if (f.length == 4) {
            old = static_cast<std::uint32_t>(readI32(p));
        } else {
            for (int i = 0; i < f.length; ++i)
                if (p[i] >= '0' && p[i] <= '9') old = old * 10 + static_cast<std::uint32_t>(p[i] - '0');
        }
        std::uint32_t block = memo_->write(old, v.str(), shared_);
        if (f.length == 4) {
            std::memcpy(p, &block, 4);
        } else if (block == 0) {
            std::memset(p, ' ', static_cast<std::size_t>(f.length));
        } else {
            std::snprintf(buf, sizeof buf, "%*u", f.length, block);
            std::memcpy(p, buf, static_cast<std::size_t>(f.length));
        }
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------- changes

void Table::flush() {
    if (!dirty_) return;
    dirty_ = false;
    headerDirty_ = true;
    io::writeAt(fd_, cur_, recLen_, headerLen_ + std::uint64_t(recno_ - 1) * recLen_, path_);
    try {
        for (auto& o : orders_) o->afterWrite(recno_);
    } catch (...) {
        takeBack();
        throw;
    }
}

void Table::flushOrders() {
    for (auto& o : orders_) o->forgetWritten();
    try {
        for (auto& o : orders_) o->flush();
    } catch (...) {
        takeBack(true);
        throw;
    }
    for (auto& o : orders_) o->forgetWritten();
    before_.clear();
    appended_.clear();
}

void Table::noteAppended(std::uint32_t r) {
    if (!appended_.empty() && appended_.back().second + 1 == r) appended_.back().second = r;
    else appended_.emplace_back(r, r);
}

bool Table::appendedHere(std::uint32_t r) const {
    if (appended_.empty()) return false;
    // Mostly the last run (the record just appended).
    if (r >= appended_.back().first) return r <= appended_.back().second;
    auto it = std::upper_bound(appended_.begin(), appended_.end(), r,
                               [](std::uint32_t x, const auto& run) { return x < run.first; });
    return it != appended_.begin() && r <= std::prev(it)->second;
}

void Table::takeBack(bool undoWrites) noexcept {
    dirty_ = false;
    const std::uint32_t stood = recno_;
    const bool atEnd = eof_;
    std::vector<std::uint32_t> kept;  // appended, another program's record after them
    bool headerHeld = false;
    try {
        // Records changed: as they were. Records appended: gone again when
        // they are still the last of the table (the file keeps its length);
        // one another program appended after stays, blank and deleted.
        for (const auto& [r, was] : before_)
            io::writeAt(fd_, was.data(), recLen_, headerLen_ + std::uint64_t(r - 1) * recLen_, path_);
        if (!appended_.empty()) {
            const bool lockHeader = shared_ && !fileLocked_;
            const bool locked =
                !lockHeader || lock::lockWithin(fd_, lock::kHeaderByte, 1, lock::Kind::Write, kAppendWaitMs);
            headerHeld = lockHeader && locked;
            std::uint32_t n = count_;
            unsigned char b[4];
            if (shared_ && io::readAt(fd_, b, 4, 4, path_) == 4) n = io::le32(b);
            const std::uint32_t had = n;
            std::vector<char> gone;  // a blank, deleted record
            for (auto run = appended_.rbegin(); run != appended_.rend(); ++run)
                for (std::uint32_t r = run->second;; --r) {
                    if (locked && r == n) {
                        --n;
                    } else {
                        if (gone.empty()) {
                            gone = blank_;
                            gone[0] = '*';
                        }
                        io::writeAt(fd_, gone.data(), recLen_, headerLen_ + std::uint64_t(r - 1) * recLen_, path_);
                        kept.push_back(r);
                    }
                    if (r == run->first) break;
                }
            if (n != had) {
                const unsigned char end = kFileEnd;
                io::writeAt(fd_, &end, 1, headerLen_ + std::uint64_t(n) * recLen_, path_);
                count_ = n;
                appending_ = true;
                writeHeaderCount();
                appending_ = false;
                // The locks of the records that went go with them: another
                // program's append takes their numbers again.
                if (lockHeader)
                    std::erase_if(lockedRecords_, [&](std::uint32_t l) {
                        if (l <= n) return false;
                        lock::unlock(fd_, lock::recordByte(l), 1);
                        return true;
                    });
            }
        }
    } catch (...) {
        appending_ = false;
    }
    if (headerHeld) lock::unlock(fd_, lock::kHeaderByte, 1);
    before_.clear();
    appended_.clear();
    // The orders: what they hold of those records forgotten, then what
    // files that took it already hold taken out again.
    for (auto& o : orders_) o->discard();
    for (auto& o : orders_) {
        try {
            if (undoWrites) o->undoWritten();
        } catch (...) {
        }
    }
    for (auto& o : orders_) o->forgetWritten();
    blockFirst_ = blockCount_ = 0;
    if (!kept.empty()) {
        // Records that stay (blank, deleted) keep the keys they have now.
        for (std::uint32_t r : kept)
            for (auto& o : orders_) {
                try {
                    o->readyForWrite();
                    o->onAppend(r);
                } catch (...) {
                }
            }
        for (auto& o : orders_) {
            try {
                o->flush();
            } catch (...) {
            }
            o->forgetWritten();
        }
        blockFirst_ = blockCount_ = 0;
        recno_ = stood;
        eof_ = atEnd;
    }
    orderSynced_ = false;
    try {
        if (eof_ || recno_ > count_ || !readRecord(recno_, true)) setPhantom();
    } catch (...) {
        setPhantom();
    }
}

void Table::writeHeaderCount() {
    unsigned char h[8];
    xb::Ymd today = xb::date::toYmd(xb::date::today());
    h[0] = version_;
    h[1] = static_cast<unsigned char>(today.year - 1900);
    h[2] = static_cast<unsigned char>(today.month);
    h[3] = static_cast<unsigned char>(today.day);
    io::putLe32(h + 4, count_);
    // A shared open wrote the count when it appended, under the header
    // lock; without the file lock another open may have appended since, so
    // only the date of the last change is written then (never a count
    // lower than the file's).
    if (shared_ && !fileLocked_ && !appending_) io::writeAt(fd_, h + 1, 3, 1, path_);
    else io::writeAt(fd_, h + 1, 7, 1, path_);
    headerDirty_ = false;
}

void Table::commit() {
    flush();
    if (headerDirty_ && !readOnly_) writeHeaderCount();
    flushOrders();
    ::fdatasync(fd_);
}

bool Table::append() {
    requireWritable("APPEND");
    flush();
    found_ = false;
    // Every order of a shared open ready to take the new record's key (its
    // file read as it is now, another program may have written it) before
    // the record is written: one that cannot refuses the append with the
    // table as it was. An exclusive open's orders are this program's alone.
    if (shared_)
        for (auto& o : orders_) o->readyForWrite();
    // Without the file lock, the header byte is held while the count is
    // read and raised, and the new record is locked before it is let go:
    // another program that takes the file lock in between finds the record
    // this open's, and an append that returns true always holds it.
    const bool lockHeader = shared_ && !fileLocked_;
    if (lockHeader && !lock::lockWithin(fd_, lock::kHeaderByte, 1, lock::Kind::Write, kAppendWaitMs))
        return false;
    std::uint32_t r = 0;
    bool recordLocked = false;
    try {
        if (shared_) refreshCount();
        r = count_ + 1;
        if (lockHeader) {
            // Nobody holds a record past the count but a program that is
            // taking its own append back: a moment for it, then nothing is
            // written and the caller is told.
            if (!lock::lockWithin(fd_, lock::recordByte(r), 1, lock::Kind::Write, kNewRecordWaitMs)) {
                lock::unlock(fd_, lock::kHeaderByte, 1);
                return false;
            }
            recordLocked = true;
        }
        std::vector<char> rec(blank_);
        rec.push_back(static_cast<char>(kFileEnd));
        io::writeAt(fd_, rec.data(), rec.size(), headerLen_ + std::uint64_t(r - 1) * recLen_, path_);
        count_ = r;
        // Other opens learn the new count at once; an exclusive open writes
        // it when it commits or closes.
        if (shared_) {
            appending_ = true;
            writeHeaderCount();
            appending_ = false;
        } else {
            headerDirty_ = true;
        }
    } catch (...) {
        // The count stays as the header has it: the record is not there.
        appending_ = false;
        if (r != 0) count_ = r - 1;
        if (recordLocked) lock::unlock(fd_, lock::recordByte(r), 1);
        if (lockHeader) lock::unlock(fd_, lock::kHeaderByte, 1);
        throw;
    }
    if (lockHeader) {
        // The new record is this open's, locked; other record locks go.
        for (std::uint32_t l : lockedRecords_) lock::unlock(fd_, lock::recordByte(l), 1);
        lockedRecords_.assign(1, r);
        lock::unlock(fd_, lock::kHeaderByte, 1);
    }
    // Stand on the new record: it becomes the only one in the block.
    std::memcpy(block_.data(), blank_.data(), recLen_);
    blockFirst_ = r;
    blockCount_ = 1;
    cur_ = block_.data();
    recno_ = r;
    eof_ = false;
    bof_ = false;
    orderSynced_ = false;
    if (!orders_.empty()) noteAppended(r);
    try {
        for (auto& o : orders_) o->onAppend(r);
    } catch (...) {
        takeBack();
        throw;
    }
    return true;
}

void Table::deleteRecord() {
    beforeChange();
    cur_[0] = '*';
}

void Table::recall() {
    beforeChange();
    cur_[0] = ' ';
}

void Table::zap() {
    requireWritable("ZAP");
    if (shared_ && !fileLocked_)
        throw Error(ErrorKind::Exclusive, "ZAP", path_, advice::needsExclusive(path_, "vaciar la tabla"));
    dirty_ = false;
    count_ = 0;
    io::truncate(fd_, headerLen_, path_);
    unsigned char end = kFileEnd;
    io::writeAt(fd_, &end, 1, headerLen_, path_);
    writeHeaderCount();
    if (memo_) memo_->zap();
    blockFirst_ = blockCount_ = 0;
    for (auto& o : orders_) o->onZap();
    before_.clear();
    appended_.clear();
    found_ = false;
    setPhantom();
    bof_ = true;
}

// ---------------------------------------------------------------- locks

bool Table::isRecordLocked(std::uint32_t r) const {
    if (!shared_ || fileLocked_) return true;
    return std::find(lockedRecords_.begin(), lockedRecords_.end(), r) != lockedRecords_.end();
}

bool Table::lockRecord(std::uint32_t r) {
    if (r == 0) r = recno_;
    if (!shared_ || fileLocked_) return true;
    if (r > count_) refreshCount();
    if (r < 1 || r > count_) return false;
    if (std::find(lockedRecords_.begin(), lockedRecords_.end(), r) != lockedRecords_.end()) return true;
    flush();
    if (!lock::tryLock(fd_, lock::recordByte(r), 1, readOnly_ ? lock::Kind::Read : lock::Kind::Write))
        return false;
    lockedRecords_.push_back(r);
    // What the record holds now, under the lock.
    blockFirst_ = blockCount_ = 0;
    if (r == recno_ && !eof_) readRecord(r, true);
    return true;
}

bool Table::lockFile() {
    if (!shared_) return true;
    if (fileLocked_) return true;
    flush();
    if (!lock::tryLock(fd_, lock::fileLockStart(), lock::fileLockLength(),
                       readOnly_ ? lock::Kind::Read : lock::Kind::Write))
        return false;  // the record locks stay as they were
    // The record bytes this open held are now part of the file lock.
    lockedRecords_.clear();
    fileLocked_ = true;
    refreshCount();
    blockFirst_ = blockCount_ = 0;
    if (!eof_) readRecord(recno_, true);
    return true;
}

void Table::unlock(std::uint32_t r) {
    flush();
    if (!shared_) return;
    if (r == 0) {
        if (fileLocked_) lock::unlock(fd_, lock::fileLockStart(), lock::fileLockLength());
        fileLocked_ = false;
        for (std::uint32_t l : lockedRecords_) lock::unlock(fd_, lock::recordByte(l), 1);
        lockedRecords_.clear();
        return;
    }
    auto it = std::find(lockedRecords_.begin(), lockedRecords_.end(), r);
    if (it == lockedRecords_.end()) return;
    lockedRecords_.erase(it);
    if (!fileLocked_) lock::unlock(fd_, lock::recordByte(r), 1);
}

// ---------------------------------------------------------------- orders

int Table::addOrder(std::unique_ptr<Order> order) {
    flush();
    orders_.push_back(std::move(order));
    return static_cast<int>(orders_.size());
}

namespace {
// "no order number n"; when the production index was not there, that is
// what the person is told.
std::string noOrder(const std::string& table, int n, const std::string& missingIndex) {
    if (!missingIndex.empty()) return advice::missingIndex(table, missingIndex, n);
    return "no order number " + std::to_string(n);
}
}  // namespace

Order& Table::order(int n) {
    if (n < 1 || n > orderCount())
        throw Error(ErrorKind::NoOrder, "ORDER", path_, noOrder(path_, n, missingIndex_));
    return *orders_[static_cast<std::size_t>(n - 1)];
}

int Table::orderByName(std::string_view name) const {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    for (std::size_t i = 0; i < orders_.size(); ++i)
        if (equalNoCase(orders_[i]->name(), name)) return static_cast<int>(i + 1);
    return 0;
}

namespace {

// A key expression as compared with the catalogue's: upper case, without
// the blanks and the ALIAS-> that programs write differently, texts in
// quotes as they stand.
std::string comparableKey(std::string_view key) {
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (quote) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            out += c;
        } else if (c == '-' && i + 1 < key.size() && key[i + 1] == '>') {
            // ALIAS->: the name before the arrow goes with it.
            while (!out.empty() && (std::isalnum(static_cast<unsigned char>(out.back())) || out.back() == '_'))
                out.pop_back();
            ++i;
        } else if (c != ' ' && c != '\t') {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

}  // namespace

void Table::compareWithCatalogue(int n) {
    const auto& catalogueTag = settings().catalogueTag;
    if (n < 1 || workTable_ || !catalogueTag) return;
    if (n > orderCount()) {
        // An order past the production index's last tag that the catalogue
        // gives it: the file is another table's index with fewer tags.
        if (!missingIndex_.empty() || orders_.empty()) return;
        const std::string file = orders_.front()->indexFile();
        if (file.size() < 4 || !equalNoCase(std::string_view(file).substr(file.size() - 4), ".cdx")) return;
        if (const auto expected = catalogueTag(path_, file, n))
            throw Error(ErrorKind::NoOrder, "DBSETORDER", file, advice::missingTag(path_, file, expected->name, n));
        return;
    }
    const std::size_t at = static_cast<std::size_t>(n - 1);
    if (at < keyCompared_.size() && keyCompared_[at]) return;
    Order& o = *orders_[at];
    const std::string file = o.indexFile();
    if (file.empty()) return;
    const auto expected = catalogueTag(path_, file, n);
    if (expected) {
        if (comparableKey(expected->key) != comparableKey(o.keyExpression()))
            throw Error(ErrorKind::Corrupt, "DBSETORDER", file,
                        advice::foreignIndex(path_, o.name(),
                                             "su clave es \"" + o.keyExpression() + "\", y la del orden " +
                                                 std::to_string(n) + " de la tabla " + advice::tableName(path_) +
                                                 " es \"" + expected->key + "\""));
        // The key is the catalogue's: what else makes the tag the company's.
        std::string differs;
        auto add = [&](const std::string& what) { differs += (differs.empty() ? "" : "; ") + what; };
        if (o.unique() != expected->unique) add(advice::uniqueDiffers(o.unique()));
        if (o.descending() != expected->descending) add(advice::directionDiffers(o.descending()));
        if (comparableKey(o.forExpression()) != comparableKey(expected->forExpr))
            add(advice::forDiffers(o.forExpression(), expected->forExpr));
        if (!differs.empty())
            throw Error(ErrorKind::Corrupt, "DBSETORDER", file, advice::notTheCompanys(path_, file, o.name(), n, differs));
    }
    if (keyCompared_.size() < orders_.size()) keyCompared_.resize(orders_.size(), false);
    keyCompared_[at] = true;
}

void Table::setOrder(int n) {
    if (n < 0 || n > orderCount()) {
        compareWithCatalogue(n);
        throw Error(ErrorKind::NoOrder, "DBSETORDER", path_, noOrder(path_, n, missingIndex_));
    }
    compareWithCatalogue(n);
    flush();
    orderNo_ = n;
    orderSynced_ = false;
}

void Table::clearOrders() {
    flush();
    flushOrders();
    orders_.clear();
    keyCompared_.clear();
    orderNo_ = 0;
    orderSynced_ = false;
}

void Table::removeOrder(int n) {
    if (n < 1 || n > orderCount())
        throw Error(ErrorKind::NoOrder, "ORDLISTCLEAR", path_, "no order number " + std::to_string(n));
    flush();
    orders_[static_cast<std::size_t>(n - 1)]->flush();
    orders_.erase(orders_.begin() + (n - 1));
    keyCompared_.clear();
    if (orderNo_ == n) orderNo_ = 0;
    else if (orderNo_ > n) --orderNo_;
    orderSynced_ = false;
}

bool Table::seek(const xb::Value& key, bool soft, bool last) {
    flush();
    if (!orderNo_) throw Error(ErrorKind::NoOrder, "DBSEEK", path_, "no controlling order to seek in");
    checkWholeFirst();
    bof_ = false;
    if (shared_) refreshCount();
    Order& o = *orders_[static_cast<std::size_t>(orderNo_ - 1)];
    Order::SeekResult res = last ? o.seekLast(key) : o.seek(key);
    orderSynced_ = true;
    std::uint32_t r = res.recno;
    bool matched = res.found;
    bool stepped = false;
    while (r) {
        if (r > count_) refreshCount();
        if (r > count_)
            pastTheEnd(o, r, "DBSEEK");
        readRecord(r, shared_);
        checkReached(o, r);
        if (!hidden(cur_)) break;
        r = last ? o.prev() : o.next();
        stepped = true;
    }
    // Stepping past hidden records keeps the match only while the keys still
    // match; running off the order's end leaves nothing found.
    if (stepped && matched) matched = r && o.cursorMatches(key);
    found_ = matched;
    if (r && (matched || soft)) {
        recno_ = r;
        eof_ = false;
        return found_;
    }
    setPhantom();
    return found_;
}

double Table::share() {
    flush();
    if (eof_) return -1;
    if (!orderNo_) {
        if (shared_) refreshCount();
        return count_ > 1 ? double(recno_ - 1) / double(count_ - 1) : 0.0;
    }
    Order& o = *orders_[static_cast<std::size_t>(orderNo_ - 1)];
    if (!orderSynced_) o.sync(recno_);
    orderSynced_ = true;
    return o.share();
}

void Table::goShare(double share) {
    checkWholeFirst();
    flush();
    found_ = false;
    bof_ = false;
    if (shared_) refreshCount();
    const double s = share > 0 ? std::min(share, 1.0) : 0.0;  // NaN: the top
    if (!orderNo_) {
        const auto r = static_cast<std::uint32_t>(s * (count_ > 0 ? count_ - 1 : 0) + 0.5) + 1;
        positionFirstVisible(r, +1);
        if (eof_) positionFirstVisible(std::min(r, count_), -1);
        if (eof_) bof_ = true;
        return;
    }
    Order& o = *orders_[static_cast<std::size_t>(orderNo_ - 1)];
    const std::uint32_t r = o.goShare(s);
    orderSynced_ = true;
    if (r) {
        if (r > count_) refreshCount();
        if (r > count_)
            pastTheEnd(o, r, "GOTO");
        readRecord(r, shared_);
        checkReached(o, r);
        if (!hidden(cur_)) {
            recno_ = r;
            eof_ = false;
            return;
        }
        // A hidden record: the next visible one, else the one before.
        recno_ = r;
        eof_ = false;
        if (orderStep(+1)) return;
        o.goShare(s);
        if (orderStep(-1)) return;
    }
    setPhantom();
    bof_ = true;
}

// ---------------------------------------------------------------- files replaced under the open

namespace {

// "largo de la cabecera 520 en vez de 296": how a header read again differs from
// the one the open holds ("" when the structure is the same).
std::string structureChange(std::uint32_t headLen, std::uint32_t recLen, const std::vector<FieldInfo>& fields,
                            std::uint32_t wasHeadLen, std::uint32_t wasRecLen, const std::vector<FieldInfo>& was) {
    auto instead = [](const char* what, std::uint32_t now, std::uint32_t before) {
        return std::string(what) + " " + std::to_string(now) + " en vez de " + std::to_string(before);
    };
    if (recLen != wasRecLen) return instead("largo de los registros", recLen, wasRecLen);
    if (headLen != wasHeadLen) return instead("largo de la cabecera", headLen, wasHeadLen);
    if (fields.size() != was.size()) return instead("cantidad de campos", std::uint32_t(fields.size()), std::uint32_t(was.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& a = fields[i];
        const FieldInfo& b = was[i];
        if (a.name != b.name || a.type != b.type || a.length != b.length || a.decimals != b.decimals ||
            a.offset != b.offset)
            return "el campo " + std::to_string(i + 1) + " es " + a.name + " " + a.type + "(" + std::to_string(a.length) +
                   "," + std::to_string(a.decimals) + ") en vez de " + b.name + " " + b.type + "(" +
                   std::to_string(b.length) + "," + std::to_string(b.decimals) + ")";
    }
    return {};
}

}  // namespace

bool Table::revalidateFile() {
    if (io::unchanged(fd_, path_, stamp_)) return false;
    // Another file at the path (renamed over it) is opened in place of the
    // old one; a file rewritten in place is read through the descriptor
    // there is (a second descriptor closed would drop this open's locks).
    const bool other = io::replacedAtPath(path_, stamp_);
    int fd = fd_;
    if (other) {
        if (const xb::ReadStatus st = xb::openRegularFile(path_, readOnly_ && !heldAlone_ ? O_RDONLY : O_RDWR, fd);
            !st.ok())
            throw Error(ErrorKind::Open, "USE", path_,
                        "la tabla fue reemplazada y no se puede abrir de nuevo: " + st.problem);
        try {
            holdOpenByte(fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    // The header read again into a second table object, checked as an open
    // checks it, then compared with this one's.
    // The memo file is opened again with it (it may have been replaced too,
    // and its header read again tells its block size).
    Table probe;
    probe.path_ = path_;
    probe.fd_ = fd;
    probe.readOnly_ = readOnly_;
    struct Release {
        Table& t;
        ~Release() { t.fd_ = -1; }  // the descriptor is not the probe's to close
    } release{probe};
    io::FileStamp stamp;
    try {
        io::readSettled(path_, [&] {
            stamp = io::stampOf(fd);
            probe.fields_.clear();
            probe.memo_.reset();
            probe.memoPath_.clear();
            probe.readHeader();
            probe.openMemo();
        });
        const std::string change =
            structureChange(probe.headerLen_, probe.recLen_, probe.fields_, headerLen_, recLen_, fields_);
        if (!change.empty())
            throw Error(ErrorKind::Corrupt, "USE", path_,
                        "la tabla fue reemplazada por otra de distinta estructura (" + change +
                            "): vuelva a ejecutar el reporte para leer la tabla nueva");
    } catch (...) {
        if (other) ::close(fd);
        throw;
    }
    if (other) {
        ::close(fd_);  // with it go the locks this open held on the old file
        fd_ = fd;
        lockedRecords_.clear();
        fileLocked_ = false;
    }
    memo_ = std::move(probe.memo_);
    memoPath_ = probe.memoPath_;
    stamp_ = stamp;
    version_ = probe.version_;
    lastUpdate_ = probe.lastUpdate_;
    codePage_ = probe.codePage_;
    count_ = probe.count_;
    // Nothing read before stays: the block, the mapping (made again at the
    // next read at random), the current record.
    cur_ = blank_.data();
    map_.unmap();
    mapOff_ = false;
    blockFirst_ = blockCount_ = 0;
    lastRead_ = 0;
    ahead_ = 1;
    orderSteps_ = 0;
    if (eof_) {
        setPhantom();
        return other;
    }
    if (!other && recno_ >= 1 && recno_ <= count_) {
        readRecord(recno_, true);
        return false;
    }
    return true;
}

bool Table::revalidate() {
    if (fd_ < 0 || (!shared_ && !readOnly_)) return false;
    flush();
    // The key the controlling order stands on, to stand on it again.
    std::string key;
    const std::uint32_t at = recno_;
    if (orderNo_ && !eof_ && orderSynced_) key = orders_[static_cast<std::size_t>(orderNo_ - 1)]->cursorKey();
    const bool moved = revalidateFile();
    const bool reread = reloadHookSlot() && reloadHookSlot()(*this);
    if (!moved && !reread) return false;
    found_ = false;
    bof_ = false;
    if (!orderNo_) {
        if (moved && !eof_ && recno_ >= 1 && recno_ <= count_) goTo(recno_);
        else if (moved) goTop();
        return true;
    }
    if (key.empty()) {
        goTop();
        return true;
    }
    Order& o = *orders_[static_cast<std::size_t>(orderNo_ - 1)];
    // The entry of the same key and record; where that record no longer
    // carries the key (a file put in place holds other records under the
    // same numbers), the first entry of the key.
    std::uint32_t r = o.seekKey(key, at);
    if (!r || o.cursorKey() != key) r = o.seekKey(key, 0);
    orderSynced_ = true;
    if (r) {
        if (r > count_) refreshCount();
        if (r > count_)
            pastTheEnd(o, r, "SEEK");
        readRecord(r, true);
        checkReached(o, r);
        if (!hidden(cur_) || orderStep(+1)) return true;
    }
    // No key at or after it: the last row.
    goBottom();
    return true;
}

}  // namespace dbf
