#include "core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dbf/lock.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/wholefile.h"

namespace core {

namespace {

// A settings file holds a few dozen lines; anything beyond this is not one.
constexpr off_t kMaxSettingsBytes = 1 << 20;

// The file's text as stored: 8-bit (code page 1252, as the business suite
// writes it), UTF-8 (as editors save it, most often with a byte-order mark),
// or UTF-16 (what an editor writes when asked for "Unicode", with its mark;
// the profile service reads and writes such a file in UTF-16). The lines are
// handled as code units of the file's own kind, so every line that is not
// written stays unit for unit as it was.
enum class Encoding { Cp1252, Utf8, Utf16Le, Utf16Be };

// Code points and UTF-8 sequences are read by the code page module, which
// also tells a UTF-8 file without a mark from a code page 1252 one (report
// templates are told apart the same way).
using xb::cp::unicodeTo1252;
using xb::cp::utf8Sequence;

// The characters of a text of the file as code page 1252 bytes, -1 for each
// one that code page lacks (a byte that is no UTF-8 in a UTF-8 file among
// them).
std::vector<int> chars1252(std::string_view s, Encoding e) {
    std::vector<int> out;
    out.reserve(s.size());
    if (e != Encoding::Utf8) {
        for (char c : s) out.push_back(static_cast<unsigned char>(c));
        return out;
    }
    while (!s.empty()) {
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(s, cp);
        out.push_back(n ? unicodeTo1252(cp) : -1);
        s.remove_prefix(n ? n : 1);
    }
    return out;
}
std::vector<int> chars1252(std::u16string_view s, Encoding) {
    std::vector<int> out;
    out.reserve(s.size());
    for (char16_t u : s) out.push_back(unicodeTo1252(u));
    return out;
}

template <class C>
using View = std::basic_string_view<C>;
template <class C>
using Text = std::basic_string<C>;

template <class C>
bool isBlank(C c) { return c == C(' ') || c == C('\t'); }

template <class C>
View<C> trimBlanks(View<C> s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trimTrailing(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Upper case of a code page 1252 byte: ASCII letters and the accented
// letters (0xE0..0xFE except the division sign 0xF7).
unsigned char upper1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    return c;
}

// A name of the file against a name asked for (code page 1252).
template <class C>
bool sameName(View<C> a, std::string_view b, Encoding e) {
    const std::vector<int> chars = chars1252(a, e);
    if (chars.size() != b.size()) return false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] < 0 ||
            upper1252(static_cast<unsigned char>(chars[i])) != upper1252(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A value of the file in code page 1252; a character that it lacks becomes
// '?', as the profile service gives it to an 8-bit program.
template <class C>
std::string as1252(View<C> s, Encoding e) {
    std::string out;
    out.reserve(s.size());
    for (int c : chars1252(s, e)) out += c < 0 ? '?' : static_cast<char>(c);
    return out;
}

// A code page 1252 text as units of the file.
template <class C>
Text<C> from1252(std::string_view s, Encoding e) {
    if constexpr (std::is_same_v<C, char>) {
        return e == Encoding::Utf8 ? xb::cp::cp1252ToUtf8(s) : std::string(s);
    } else {
        Text<C> out;
        out.reserve(s.size());
        for (char c : s) out += static_cast<C>(xb::cp::cp1252ToUnicode(static_cast<unsigned char>(c)));
        return out;
    }
}

// One line of the file as stored: its text without the line end, and where
// it lies in the file (the line end included in `end`).
struct Line {
    std::size_t begin = 0;
    std::size_t textEnd = 0;  // end of the text, before CR LF / LF
    std::size_t end = 0;      // after the line end
};

template <class C>
std::vector<Line> splitLines(const Text<C>& data) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t nl = data.find(C('\n'), pos);
        Line l;
        l.begin = pos;
        if (nl == Text<C>::npos) {
            l.end = data.size();
            l.textEnd = data.size();
        } else {
            l.end = nl + 1;
            l.textEnd = nl;
        }
        if (l.textEnd > l.begin && data[l.textEnd - 1] == C('\r')) --l.textEnd;
        lines.push_back(l);
        pos = l.end;
    }
    return lines;
}

// "[name]" (blanks allowed around): the section name; nullopt for any other line.
template <class C>
std::optional<View<C>> sectionName(View<C> text) {
    text = trimBlanks(text);
    if (text.size() < 2 || text.front() != C('[')) return std::nullopt;
    std::size_t close = text.find(C(']'));
    if (close == View<C>::npos) return std::nullopt;
    return trimBlanks(text.substr(1, close - 1));
}

template <class C>
struct KeyLine {
    View<C> key;
    View<C> value;
};

template <class C>
std::optional<KeyLine<C>> keyLine(View<C> text) {
    std::size_t eq = text.find(C('='));
    if (eq == View<C>::npos) return std::nullopt;
    return KeyLine<C>{trimBlanks(text.substr(0, eq)), trimBlanks(text.substr(eq + 1))};
}

template <class C>
View<C> lineText(const Text<C>& data, const Line& l) {
    return View<C>(data.data() + l.begin, l.textEnd - l.begin);
}

// Where a key stands in the file.
struct Found {
    bool section = false;
    std::size_t sectionLast = 0;  // index of the section's last non-blank line
    bool key = false;
    std::size_t keyLine = 0;
};

template <class C>
Found locate(const Text<C>& data, const std::vector<Line>& lines,
             std::string_view section, std::string_view key, Encoding e) {
    Found f;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        View<C> text = lineText(data, lines[i]);
        if (auto name = sectionName(text)) {
            if (inSection) break;  // the first section of that name is the one used
            if (sameName(*name, section, e)) {
                inSection = true;
                f.section = true;
                f.sectionLast = i;
            }
            continue;
        }
        if (!inSection) continue;
        if (!trimBlanks(text).empty()) f.sectionLast = i;
        if (f.key) continue;
        if (auto kl = keyLine(text); kl && sameName(kl->key, key, e)) {
            f.key = true;
            f.keyLine = i;
        }
    }
    return f;
}

// The value of the key, nullopt when the file lacks it.
template <class C>
std::optional<std::string> valueOf(const Text<C>& data, std::string_view section, std::string_view key,
                                   Encoding e) {
    auto lines = splitLines(data);
    Found f = locate(data, lines, section, key, e);
    if (!f.key) return std::nullopt;
    return as1252(keyLine(lineText(data, lines[f.keyLine]))->value, e);
}

// The file's text with key=value written into the section: the value of an
// existing key replaced (its first occurrence), the key added at the end of
// its section, or the section added at the end; in the file's line ends
// (CR LF for a file without any).
template <class C>
Text<C> withKey(const Text<C>& data, std::string_view section, std::string_view key, std::string_view value,
                Encoding e) {
    auto lines = splitLines(data);
    const C crlf[] = {C('\r'), C('\n'), C(0)};
    const bool useCrLf = data.empty() || data.find(crlf) != Text<C>::npos;
    const Text<C> eol = useCrLf ? Text<C>(crlf) : Text<C>(1, C('\n'));
    const Text<C> keyUnits = from1252<C>(key, e), valueUnits = from1252<C>(value, e);

    Text<C> out;
    Found f = locate(data, lines, section, key, e);
    if (f.key) {
        // Keep the key as the file spells it and the line's own ending.
        const Line& l = lines[f.keyLine];
        View<C> text = lineText(data, l);
        out.append(data, 0, l.begin);
        out.append(trimBlanks(text.substr(0, text.find(C('=')))));
        out += C('=');
        out.append(valueUnits);
        out.append(data, l.textEnd, Text<C>::npos);
    } else if (f.section) {
        const Line& l = lines[f.sectionLast];
        out.append(data, 0, l.end);
        if (l.end == l.textEnd) out += eol;  // last line of the file had no line end
        out.append(keyUnits);
        out += C('=');
        out.append(valueUnits);
        out += eol;
        out.append(data, l.end, Text<C>::npos);
    } else {
        out = data;
        if (!out.empty() && out.back() != C('\n')) out += eol;
        out += C('[');
        out.append(from1252<C>(section, e));
        out += C(']');
        out += eol;
        out.append(keyUnits);
        out += C('=');
        out.append(valueUnits);
        out += eol;
    }
    return out;
}

// The settings file's bytes taken apart: the encoding, its byte-order mark
// as found (none for a file without one), the text, and a last odd byte of a
// UTF-16 file (half a unit), kept as it is.
struct Contents {
    Encoding encoding = Encoding::Cp1252;
    std::string mark;
    std::string bytes;      // code page 1252 and UTF-8: the text after the mark
    std::u16string units;   // UTF-16: the text after the mark
    std::string stray;
};

// Whether the file is plainly UTF-16 without a byte-order mark, and in which
// order: every unit whole (an even length) and none of them zero (code page
// 1252 text holds no zero byte), and at least three units in four with the
// same byte zero, the high one (little-endian) or the low one (big-endian):
// the text of a settings file is mostly ASCII, whose units have a zero high
// byte. A file of code page 1252 text never looks so.
std::optional<Encoding> plainUtf16(std::string_view data) {
    if (data.empty() || data.size() % 2) return std::nullopt;
    std::size_t highZero = 0, lowZero = 0;
    const std::size_t n = data.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const bool first = data[2 * i] == '\0', second = data[2 * i + 1] == '\0';
        if (first && second) return std::nullopt;
        highZero += second;
        lowZero += first;
    }
    if (highZero * 4 >= n * 3) return Encoding::Utf16Le;
    if (lowZero * 4 >= n * 3) return Encoding::Utf16Be;
    return std::nullopt;
}

Contents decode(std::string data) {
    Contents c;
    if (data.starts_with(xb::cp::kUtf8Mark)) {
        c.encoding = Encoding::Utf8;
        c.mark = data.substr(0, xb::cp::kUtf8Mark.size());
        c.bytes = data.substr(xb::cp::kUtf8Mark.size());
        return c;
    }
    std::size_t skip = 0;
    if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF")) {
        c.encoding = data[0] == '\xFF' ? Encoding::Utf16Le : Encoding::Utf16Be;
        c.mark = data.substr(0, 2);
        skip = 2;
    } else if (auto e = plainUtf16(data)) {
        c.encoding = *e;
    } else {
        c.encoding = xb::cp::plainUtf8(data) ? Encoding::Utf8 : Encoding::Cp1252;
        c.bytes = std::move(data);
        return c;
    }
    const bool le = c.encoding == Encoding::Utf16Le;
    const std::size_t n = (data.size() - skip) / 2;
    c.units.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto lo = static_cast<unsigned char>(data[skip + 2 * i + (le ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(data[skip + 2 * i + (le ? 1 : 0)]);
        c.units[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    if ((data.size() - skip) % 2) c.stray = data.substr(data.size() - 1);
    return c;
}

bool isUtf16(const Contents& c) { return c.encoding == Encoding::Utf16Le || c.encoding == Encoding::Utf16Be; }

// The file's bytes for a text in its encoding: the mark it had, the text,
// and the stray byte of a UTF-16 file.
std::string encode(const Contents& c, const std::string& text) { return c.mark + text; }
std::string encode(const Contents& c, const std::u16string& units) {
    const bool le = c.encoding == Encoding::Utf16Le;
    std::string out = c.mark;
    out.reserve(c.mark.size() + units.size() * 2 + c.stray.size());
    for (char16_t u : units) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += le ? lo : hi;
        out += le ? hi : lo;
    }
    out += c.stray;
    return out;
}

// How long a run waits for a lock that another program holds on the
// settings file, as NETUSE waits for a table: two seconds.
constexpr int kLockWaitMs = 2000;
// A read made without the lock is taken when two reads in a row agree; at
// most this many reads, kUnlockedReadPauseMs apart.
constexpr int kUnlockedReadTries = 10;
constexpr int kUnlockedReadPauseMs = 20;

// Settings files that another program was found holding in this run: not
// waited for again (a start reads some twenty keys), only tried.
std::set<std::string>& heldFiles() {
    static std::set<std::string> held;
    return held;
}

// Takes an open-file-description lock on the whole file (shared for reading,
// exclusive for writing) so that two runs never see half a write. Waits at
// most kLockWaitMs for another program's lock (not at all once it was found
// held in this run); false when the lock was not had.
bool lockWhole(int fd, dbf::lock::Kind kind, const std::filesystem::path& file) {
    const bool heldBefore = heldFiles().count(file.string()) != 0;
    if (dbf::lock::lockWithin(fd, 0, 0, kind, heldBefore ? 0 : kLockWaitMs)) return true;
    heldFiles().insert(file.string());
    return false;
}

// A settings file that is there and cannot be used, naming it and what to
// do: "el archivo de configuraci\xF3n <name> no se puede usar (<why>): ...".
SettingsError refused(const std::filesystem::path& file, const std::string& why) {
    return SettingsError("el archivo de configuraci\xF3n " + xb::cp::hostTo1252(file.string()) +
                         " no se puede usar (" + why +
                         "): restaure el archivo de la copia de respaldo, o qu\xEDtelo para que se escriba de "
                         "nuevo con los valores de siempre, y ejecute el reporte de nuevo");
}

// Throws when the open file is no settings file (before it is locked: a
// pipe or a device is not waited for).
struct stat examine(int fd, const std::filesystem::path& file) {
    struct stat st;
    if (fstat(fd, &st) != 0) throw refused(file, "no se puede examinar: " + xb::readCause(errno));
    if (!S_ISREG(st.st_mode)) throw refused(file, xb::notAFileCause(st.st_mode));
    return st;
}

// Reads the whole open file; throws when it is not a settings file.
std::string readAll(int fd, const std::filesystem::path& file) {
    const struct stat st = examine(fd, file);
    if (st.st_size > kMaxSettingsBytes)
        throw refused(file, "tiene " + std::to_string(static_cast<long long>(st.st_size)) +
                                " bytes, demasiado grande para un archivo de configuraci\xF3n");
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        ssize_t n = pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw refused(file, "no se pudo leer: " + xb::readCause(errno));
        }
        if (n == 0) break;  // shrank meanwhile
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string numberText(const xb::Value& v) {
    double d = v.num();
    int dec = v.decimals() > 0 ? v.decimals() : 0;
    if (v.decimals() < 0 && d != std::floor(d)) dec = 2;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", dec, d);
    return buf;
}

// The number at the start of a text (blanks first allowed), 0 when none.
double leadingNumber(std::string_view s) {
    s = trimBlanks(s);
    std::string digits;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) digits += s[i++];
    bool point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c == '.' && !point) {
            point = true;
            digits += c;
        } else {
            break;
        }
    }
    if (digits.empty() || digits == "-" || digits == "+" || digits == ".") return 0.0;
    return std::strtod(digits.c_str(), nullptr);
}

bool exactlyEqual(const xb::Value& a, const xb::Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case xb::Type::Text: return a.str() == b.str();
    case xb::Type::Logical: return a.log() == b.log();
    case xb::Type::Number: return a.num() == b.num();
    case xb::Type::Date: return a.day() == b.day();
    case xb::Type::Nil: return true;
    case xb::Type::Block: return a.blk() == b.blk();
    }
    return false;
}

}  // namespace

Settings::Settings(std::filesystem::path file, SettingsAccess access) : file_(std::move(file)), access_(access) {}

std::string Settings::readString(std::string_view section, std::string_view key,
                                 std::string_view deflt) const {
    std::string fallback(trimTrailing(deflt));
    // Not blocking: a pipe or device put in the file's place must not hold
    // the run (it is refused as not a regular file).
    int opened = -1;
    if (const xb::ReadStatus st = xb::openRegularFile(file_.string(), O_RDONLY, opened); !st.ok()) {
        if (st.error == ENOENT || st.error == ENOTDIR) return fallback;  // no file: the default
        throw refused(file_, st.problem);
    }
    Fd fd(opened);
    std::string bytes;
    if (lockWhole(fd.get(), dbf::lock::Kind::Read, file_)) {
        bytes = readAll(fd.get(), file_);
    } else {
        // Another program holds the file: read as it stands, once two reads
        // agree (no half-written file is taken), and go on.
        bytes = readAll(fd.get(), file_);
        for (int i = 1; i < kUnlockedReadTries; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kUnlockedReadPauseMs));
            std::string again = readAll(fd.get(), file_);
            if (again == bytes) break;
            bytes = std::move(again);
        }
    }
    Contents c = decode(bytes);
    std::optional<std::string> v = isUtf16(c) ? valueOf(c.units, section, key, c.encoding)
                                              : valueOf(c.bytes, section, key, c.encoding);
    return v ? *v : fallback;
}

bool Settings::writeString(std::string_view section, std::string_view key,
                           std::string_view value) {
    if (access_ == SettingsAccess::ReadOnly) return false;
    int opened = -1;
    if (const xb::ReadStatus st = xb::openRegularFile(file_.string(), O_RDWR | O_CREAT, opened); !st.ok()) {
        struct stat sb;
        if (::stat(file_.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode))
            throw refused(file_, st.problem);
        return false;
    }
    Fd fd(opened);
    // Held by another program past the wait: the key is not written back
    // (the run goes on with what it read).
    if (!lockWhole(fd.get(), dbf::lock::Kind::Write, file_)) return false;
    // The file read whole first (which refuses what is no settings file),
    // then written back in its own encoding and line ends.
    Contents c = decode(readAll(fd.get(), file_));
    const std::string out = isUtf16(c) ? encode(c, withKey(c.units, section, key, value, c.encoding))
                                       : encode(c, withKey(c.bytes, section, key, value, c.encoding));

    std::size_t put = 0;
    while (put < out.size()) {
        ssize_t n = pwrite(fd.get(), out.data() + put, out.size() - put, static_cast<off_t>(put));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        put += static_cast<std::size_t>(n);
    }
    if (ftruncate(fd.get(), static_cast<off_t>(out.size())) != 0) return false;
    return true;
}

std::string Settings::toText(const xb::Value& v) {
    switch (v.type()) {
    case xb::Type::Text: return v.str();
    case xb::Type::Logical: return v.log() ? ".T." : ".F.";
    case xb::Type::Number: return numberText(v);
    default: return std::string();
    }
}

xb::Value Settings::Get(std::string_view section, std::string_view key, const xb::Value& deflt) {
    std::string text = readString(section, key, toText(deflt));
    xb::Value result;
    switch (deflt.type()) {
    case xb::Type::Logical: {
        std::string up;
        for (char c : text) up += static_cast<char>(upper1252(static_cast<unsigned char>(c)));
        result = xb::Value::logical(up == ".T.");
        break;
    }
    case xb::Type::Number:
        result = xb::Value::number(leadingNumber(text), deflt.width(), deflt.decimals());
        break;
    default:
        result = xb::Value::text(std::move(text));
        break;
    }
    if (access_ == SettingsAccess::ReadWrite && exactlyEqual(result, deflt)) Set(section, key, deflt);
    return result;
}

bool Settings::Set(std::string_view section, std::string_view key, const xb::Value& value) {
    return writeString(section, key, toText(value));
}

}  // namespace core
