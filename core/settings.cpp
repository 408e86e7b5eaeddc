#include "core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace core {

namespace {

// A settings file holds a few dozen lines; anything beyond this is not one.
constexpr off_t kMaxSettingsBytes = 1 << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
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

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper1252(static_cast<unsigned char>(a[i])) !=
            upper1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One line of the file as stored: its text without the line end, and where
// it lies in the file (the line end included in `end`).
struct Line {
    std::size_t begin = 0;
    std::size_t textEnd = 0;  // end of the text, before CR LF / LF
    std::size_t end = 0;      // after the line end
};

std::vector<Line> splitLines(const std::string& data) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t nl = data.find('\n', pos);
        Line l;
        l.begin = pos;
        if (nl == std::string::npos) {
            l.end = data.size();
            l.textEnd = data.size();
        } else {
            l.end = nl + 1;
            l.textEnd = nl;
        }
        if (l.textEnd > l.begin && data[l.textEnd - 1] == '\r') --l.textEnd;
        lines.push_back(l);
        pos = l.end;
    }
    return lines;
}

// "[name]" (blanks allowed around): the section name; nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view text) {
    text = trimBlanks(text);
    if (text.size() < 2 || text.front() != '[') return std::nullopt;
    std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trimBlanks(text.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view text) {
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{trimBlanks(text.substr(0, eq)), trimBlanks(text.substr(eq + 1))};
}

// Where a key stands in the file.
struct Found {
    bool section = false;
    std::size_t sectionLast = 0;  // index of the section's last non-blank line
    bool key = false;
    std::size_t keyLine = 0;
};

Found locate(const std::string& data, const std::vector<Line>& lines,
             std::string_view section, std::string_view key) {
    Found f;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view text(data.data() + lines[i].begin, lines[i].textEnd - lines[i].begin);
        if (auto name = sectionName(text)) {
            if (inSection) break;  // the first section of that name is the one used
            if (sameName(*name, section)) {
                inSection = true;
                f.section = true;
                f.sectionLast = i;
            }
            continue;
        }
        if (!inSection) continue;
        if (!trimBlanks(text).empty()) f.sectionLast = i;
        if (f.key) continue;
        if (auto kl = keyLine(text); kl && sameName(kl->key, key)) {
            f.key = true;
            f.keyLine = i;
        }
    }
    return f;
}

// Takes an open-file-description lock on the whole file (shared for reading,
// exclusive for writing) so that two runs never see half a write.
bool lockWhole(int fd, short type) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    while (fcntl(fd, F_OFD_SETLKW, &fl) == -1) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Reads the whole open file; throws when it is not a settings file.
std::string readAll(int fd, const std::filesystem::path& file) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        throw SettingsError("settings file " + file.string() + ": cannot be examined (" +
                            std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode))
        throw SettingsError("settings file " + file.string() + ": not a regular file");
    if (st.st_size > kMaxSettingsBytes)
        throw SettingsError("settings file " + file.string() + ": " +
                            std::to_string(static_cast<long long>(st.st_size)) +
                            " bytes, too large for a settings file");
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        ssize_t n = pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SettingsError("settings file " + file.string() + ": read failed (" +
                                std::strerror(errno) + ")");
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

Settings::Settings(std::filesystem::path file) : file_(std::move(file)) {}

std::string Settings::readString(std::string_view section, std::string_view key,
                                 std::string_view deflt) const {
    std::string fallback(trimTrailing(deflt));
    Fd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fallback;  // missing or unreadable: the default
    if (!lockWhole(fd.get(), F_RDLCK)) return fallback;
    std::string data = readAll(fd.get(), file_);
    auto lines = splitLines(data);
    Found f = locate(data, lines, section, key);
    if (!f.key) return fallback;
    const Line& l = lines[f.keyLine];
    auto kl = keyLine(std::string_view(data.data() + l.begin, l.textEnd - l.begin));
    return std::string(kl->value);
}

bool Settings::writeString(std::string_view section, std::string_view key,
                           std::string_view value) {
    Fd fd(::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0) return false;
    if (!lockWhole(fd.get(), F_WRLCK)) return false;
    std::string data = readAll(fd.get(), file_);
    auto lines = splitLines(data);
    const std::string eol = (data.empty() || data.find("\r\n") != std::string::npos) ? "\r\n" : "\n";

    std::string out;
    Found f = locate(data, lines, section, key);
    if (f.key) {
        // Keep the key as the file spells it and the line's own ending.
        const Line& l = lines[f.keyLine];
        std::string_view text(data.data() + l.begin, l.textEnd - l.begin);
        std::string_view keyText = trimBlanks(text.substr(0, text.find('=')));
        out.append(data, 0, l.begin);
        out.append(keyText);
        out += '=';
        out.append(value);
        out.append(data, l.textEnd, std::string::npos);
    } else if (f.section) {
        const Line& l = lines[f.sectionLast];
        out.append(data, 0, l.end);
        if (l.end == l.textEnd) out += eol;  // last line of the file had no line end
        out.append(key);
        out += '=';
        out.append(value);
        out += eol;
        out.append(data, l.end, std::string::npos);
    } else {
        out = data;
        if (!out.empty() && out.back() != '\n') out += eol;
        out += '[';
        out.append(section);
        out += ']';
        out += eol;
        out.append(key);
        out += '=';
        out.append(value);
        out += eol;
    }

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
    if (exactlyEqual(result, deflt)) Set(section, key, deflt);
    return result;
}

bool Settings::Set(std::string_view section, std::string_view key, const xb::Value& value) {
    return writeString(section, key, toText(value));
}

}  // namespace core
